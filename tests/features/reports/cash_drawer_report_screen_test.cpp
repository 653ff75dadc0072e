/*
 * Drives CashDrawerReportScreen through its own widgets and checks the figures, cards, period line
 * and states it ends up showing. Most tests fill `reads`, call open() to build and show the
 * screen, then click and call settle() before they look at the result. The fixture keeps the
 * controller it hands to the screen, because settle() watches that controller's loading state. The
 * clock stands at noon on Sunday 15 March 2026, and the expected periods are all worked out from
 * that day.
 */
#include "cash_drawer_report_harness.h"

#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/cash_drawer_report/cash_drawer_report_screen.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// The screen is declared last and so destroyed first, while the reads, the shop and the controller
// it uses still exist.
class CashDrawerReportScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // The direction belongs to the whole application, so TearDown() puts it back for the tests
        // that follow.
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override
    {
        // The screen goes while its sources are alive; events still queued then run before the
        // direction changes.
        screen.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Fill `reads` before calling this: it returns after the first load has ended. A load held by
    // sessionsDelay would not end here, since nothing advances the fake clock.
    CashDrawerReportScreen *open()
    {
        controller = reads.controller();
        screen = std::make_unique<CashDrawerReportScreen>(
            [this](const QString &) { return controller; }, &shop, reads.clock);
        screen->resize(1000, 800);
        screen->show();
        settle();
        return screen.get();
    }
    void settle()
    {
        // Waits for the controller to stop loading, then drains the events so the widgets catch up
        // with its state. Without a controller the condition stays false.
        processEventsUntil([&] { return controller && !controller->state().isLoading; });
        drainEvents();
    }
    void shoot(const QString &name, int width)
    {
        screen->resize(width, 900);
        drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(screen->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // An unset property reads as an empty string, which the tests take as "no difference" or "not
    // closed".
    static QString prop(QFrame *card, const char *name) { return card->property(name).toString(); }

    CashReportReads reads;
    ManualShopSource shop{ShopState::of(ShopAccess{u"shop"_s, u"owner"_s, {}, u"IQD"_s})};
    std::shared_ptr<CashDrawerReportController> controller;
    std::unique_ptr<CashDrawerReportScreen> screen;
};

TEST_F(CashDrawerReportScreenTest, TheListShowsItsFiguresAndMarksOnlyRealDiscrepancies)
{
    // Sales cash adds up to 150,000 + 90,000 + 210,000 + 120,000 + 40,000 = 610,000. Differences
    // of 0.005 and exactly 0.01 are not discrepancies, while -5,000 and 5,000 are, and their sizes
    // add to 10,000 instead of cancelling out. The openers cover three cases: "e1" is an employee,
    // "owner" is the shop's owner id, and "gone" matches neither.
    const QDate d(2026, 3, 2);
    reads.addEmployee(u"e1"_s, u"علي حسن"_s);
    reads.addSession(u"residue"_s, u"e1"_s, iraqMoment(d, QTime(8, 0)), 0.005, 150000);
    reads.addSession(u"cent"_s, u"e1"_s, iraqMoment(d.addDays(1), QTime(8, 0)), 0.01, 90000);
    reads.addSession(u"short"_s, u"owner"_s, iraqMoment(d.addDays(2), QTime(8, 0)), -5000, 210000);
    reads.addSession(u"over"_s, u"gone"_s, iraqMoment(d.addDays(3), QTime(8, 0)), 5000, 120000);
    reads.addSession(u"open"_s, u"e1"_s, iraqMoment(QDate(2026, 3, 15), QTime(9, 30)), std::nullopt, 40000);
    // The cards show 2 operations for "short" and 1 for "open". The sale without a session belongs
    // to no card but still counts in the period's total of 4, and a sale with returns counts like
    // the others.
    reads.addSale(u"short"_s);
    reads.addSale(u"short"_s, true);
    reads.addSale(u"open"_s);
    reads.addSale(std::nullopt);
    open();
    ASSERT_EQ(screen->content(), CashDrawerReportScreen::Content::report);
    EXPECT_EQ(screen->bar()->titleLabel()->text(), u"تقرير صندوق النقد"_s);
    EXPECT_EQ(screen->bar()->pickButton()->toolTip(), u"تغيير الفترة"_s);
    EXPECT_EQ(screen->periodLine()->text(), u"من 2026/03/01 إلى 2026/03/15"_s);
    EXPECT_EQ(screen->metricValue(u"إجمالي المبيعات"_s), u"610,000 د.ع"_s);
    EXPECT_EQ(screen->metricValue(u"عدد الجلسات"_s), u"5"_s);
    EXPECT_EQ(screen->metricValue(u"عدد العمليات"_s), u"4"_s);
    // A shortage and a surplus are two problems: 10,000 in red, never 0 in green.
    EXPECT_EQ(screen->metricValue(u"الفروقات"_s), u"10,000 د.ع"_s);
    EXPECT_EQ(screen->metricIconColor(u"الفروقات"_s), CashDrawerReportScreen::kRed);

    const QList<QFrame *> cards = screen->sessionCards();
    // Stops the test on a wrong count, since the loop below indexes five cards.
    ASSERT_EQ(cards.size(), 5);
    struct Row {
        const char *name;
        bool discrepancy;
        QString employee;
        QString difference;
        bool closed;
        QString operations;
    };
    // Newest first.
    const Row rows[] = {
        {"open", false, u"علي حسن"_s, {}, false, u"1"_s},
        {"surplus of an unknown opener", true, u"موظف غير معروف"_s, u"5,000 د.ع"_s, true, u"0"_s},
        {"the owner's shortage", true, u"مالك المتجر"_s, u"-5,000 د.ع"_s, true, u"2"_s},
        {"a cent", false, u"علي حسن"_s, {}, true, u"0"_s},
        {"a residue", false, u"علي حسن"_s, {}, true, u"0"_s},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(cards[i]->property("discrepancy").toBool(), rows[i].discrepancy);
        EXPECT_EQ(prop(cards[i], "employeeName"), rows[i].employee);
        EXPECT_EQ(prop(cards[i], "difference"), rows[i].difference);
        // "closed" holds the closing text, not a flag: empty means the session is still open.
        EXPECT_EQ(prop(cards[i], "closed").isEmpty(), !rows[i].closed);
        EXPECT_EQ(prop(cards[i], "operations"), rows[i].operations);
        EXPECT_EQ(cards[i]->styleSheet().contains(u"border:2px"_s), rows[i].discrepancy);
    }
    EXPECT_EQ(prop(cards[0], "opened"), u"الفتح: 2026/03/15 09:30"_s);
    // The surplus session opened on 5 March at 08:00, and the harness ends it eight hours later.
    EXPECT_EQ(prop(cards[1], "closed"), u"الإغلاق: 2026/03/05 16:00"_s);
    shoot(u"cash_drawer_report_list_wide"_s, 1100);
    shoot(u"cash_drawer_report_list_narrow"_s, 390);
}

TEST_F(CashDrawerReportScreenTest, ResiduesAloneLeaveTheDifferencesGreen)
{
    // Half a hundredth must neither show as an amount nor turn the icon red.
    reads.addSession(u"residue"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 2), QTime(8, 0)), 0.005);
    open();
    EXPECT_EQ(screen->metricValue(u"الفروقات"_s), u"0 د.ع"_s);
    EXPECT_EQ(screen->metricIconColor(u"الفروقات"_s), CashDrawerReportScreen::kGreen);
}

TEST_F(CashDrawerReportScreenTest, TheGridHasFourThreeOrTwoColumnsByItsWidth)
{
    CashDrawerMetricsGrid grid;
    grid.setCards({new QLabel(u"1"_s), new QLabel(u"2"_s), new QLabel(u"3"_s), new QLabel(u"4"_s)});
    grid.show();
    // The limits are exclusive: a width above 800 gives four columns, above 600 three, and the
    // rest two. The pairs 801/800 and 601/600 pin both edges.
    const std::pair<int, int> rows[] = {{801, 4}, {800, 3}, {601, 3}, {600, 2}, {599, 2}};
    for (const auto &[width, columns] : rows) {
        grid.resize(width, 200);
        drainEvents();
        EXPECT_EQ(grid.columns(), columns) << width;
    }
    // On the screen the grid takes the width the page leaves it.
    reads.addSession(u"s"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 2), QTime(8, 0)), 0);
    open();
    screen->resize(1000, 800);
    drainEvents();
    EXPECT_EQ(screen->metricsGrid()->columns(), 4);
    screen->resize(700, 800);
    drainEvents();
    EXPECT_EQ(screen->metricsGrid()->columns(), 3);
    screen->resize(390, 800);
    drainEvents();
    EXPECT_EQ(screen->metricsGrid()->columns(), 2);
}

TEST_F(CashDrawerReportScreenTest, APeriodWithoutSessionsSaysSo)
{
    // Having no sessions is still a report with zero figures, not an error, so the content stays
    // `report` and the empty notice stands in place of the cards.
    open();
    ASSERT_EQ(screen->content(), CashDrawerReportScreen::Content::report);
    ASSERT_TRUE(screen->emptySessions());
    EXPECT_TRUE(screen->sessionCards().isEmpty());
    EXPECT_EQ(screen->metricValue(u"عدد الجلسات"_s), u"0"_s);
    shoot(u"cash_drawer_report_empty_wide"_s, 1100);
    shoot(u"cash_drawer_report_empty_narrow"_s, 390);
}

TEST_F(CashDrawerReportScreenTest, TheChipsLoadTheirPeriodsAndTheRetryReloadsTheOneThatFailed)
{
    // Both days lie in the month, but the week starts on Saturday 14 March, so Monday the 9th
    // drops out when the week is chosen.
    reads.addSession(u"sat"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 14), QTime(8, 0)), 0);
    reads.addSession(u"mon"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 9), QTime(8, 0)), 0);
    open();
    EXPECT_EQ(screen->quickChips()->selected(), ReportQuickRange::thisMonth);
    EXPECT_EQ(screen->sessionCards().size(), 2);

    // Both week chips cover Saturday and Sunday on a Sunday.
    QTest::mouseClick(screen->quickChips()->chips().at(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->quickChips()->selected(), ReportQuickRange::thisWeek);
    EXPECT_EQ(screen->sessionCards().size(), 1);
    EXPECT_EQ(screen->periodLine()->text(), u"من 2026/03/14 إلى 2026/03/15"_s);
    // The first action chip leads to a period with neither session. The count of 0 shows that the
    // second chip really loads the week again.
    QTest::mouseClick(screen->actionChips().at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->sessionCards().size(), 0);
    QTest::mouseClick(screen->actionChips().at(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->sessionCards().size(), 1);
    EXPECT_EQ(screen->periodLine()->text(), u"من 2026/03/14 إلى 2026/03/15"_s);

    // A picked range fails; its retry loads it again, not the month.
    reads.failingReads = 1;
    screen->pickRange(QDate(2026, 3, 9), QDate(2026, 3, 10));
    settle();
    EXPECT_EQ(screen->quickChips()->selected(), ReportQuickRange::custom);
    ASSERT_EQ(screen->content(), CashDrawerReportScreen::Content::error);
    ASSERT_TRUE(screen->errorRetry());
    QTest::mouseClick(screen->errorRetry(), Qt::LeftButton);
    settle();
    ASSERT_EQ(screen->content(), CashDrawerReportScreen::Content::report);
    EXPECT_EQ(screen->periodLine()->text(), u"من 2026/03/09 إلى 2026/03/10"_s);
    ASSERT_EQ(screen->sessionCards().size(), 1);
    // The last period asked for is the retry's: the start of 9 March to the end of 10 March. Of
    // the two sessions only Monday's lies in it.
    EXPECT_EQ(reads.asked.last().first, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 9)));
    EXPECT_EQ(reads.asked.last().second, ShopDateUtils::endOfDayIraq(QDate(2026, 3, 10)));
}

TEST_F(CashDrawerReportScreenTest, AChipDuringASlowLoadShowsTheNewerPeriod)
{
    reads.addSession(u"early"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 2), QTime(8, 0)), 0);
    reads.addSession(u"today"_s, u"owner"_s, iraqMoment(QDate(2026, 3, 15), QTime(8, 0)), 0);
    // The first read will sleep four seconds on the fake clock, which stands still. open() is not
    // used because its settle() would wait for that read.
    reads.sessionsDelay = std::chrono::milliseconds(4000);
    controller = reads.controller();
    screen = std::make_unique<CashDrawerReportScreen>([this](const QString &) { return controller; }, &shop, reads.clock);
    screen->show();
    drainEvents();
    EXPECT_EQ(screen->content(), CashDrawerReportScreen::Content::loading);
    // The waiting read has already taken its own delay, so this affects only the chip's read,
    // which answers at once.
    reads.sessionsDelay = std::chrono::milliseconds(0);
    QTest::mouseClick(screen->quickChips()->chips().at(0), Qt::LeftButton);
    settle();
    ASSERT_EQ(screen->content(), CashDrawerReportScreen::Content::report);
    EXPECT_EQ(screen->sessionCards().size(), 1);
    // Fifty steps of 100 ms make 5,000 ms, past the older read's 4,000, so it finishes now. It
    // covers the month and finds two sessions; the count must stay at today's one.
    for (int i = 0; i < 50; ++i) {
        reads.clock->advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(screen->sessionCards().size(), 1);
    EXPECT_EQ(screen->periodLine()->text(), u"من 2026/03/15 إلى 2026/03/15"_s);
}

TEST_F(CashDrawerReportScreenTest, WithoutAShopOnlyTheProgressShows)
{
    shop.setShopState(ShopState::loading());
    // The factory makes its own controller and leaves the fixture's null, so settle() cannot be
    // used and the test waits on the screen's controller() below.
    screen = std::make_unique<CashDrawerReportScreen>([this](const QString &) { return reads.controller(); }, &shop,
                                                      reads.clock);
    drainEvents();
    EXPECT_EQ(screen->content(), CashDrawerReportScreen::Content::noShop);
    EXPECT_FALSE(screen->controller());
    shop.setShopState(ShopState::of(ShopAccess{u"shop"_s, u"owner"_s, {}, u"IQD"_s}));
    // The controller appears only after the shop is known, so the pointer is tested first. Asking
    // for a report as well keeps a load that ended without one from passing.
    ASSERT_TRUE(processEventsUntil([&] {
        return screen->controller() && !screen->controller()->state().isLoading &&
               screen->controller()->state().report.has_value();
    }));
    EXPECT_EQ(screen->content(), CashDrawerReportScreen::Content::report);
}

} // namespace
} // namespace norvale::test
