/*
 * Drives the expense breakdown screen with an in-memory expense list and a fake clock, and checks
 * its grouping, texts, period bounds, and loading, empty and error states. A test fills the
 * fixture's list, builds the screen, and lets it load through a reader function that filters the
 * list by the requested period. Time moves only when the tests advance the clock, so a slow load
 * can be held open and overtaken. The delay and the failure flag shape a read, so they are set
 * before the load they are meant for. The grouping itself is also checked directly, without a
 * screen.
 */
#include "cash_drawer_report_harness.h"

#include "features/expenses/data/expense_repository.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "features/reports/presentation/expense_breakdown/expense_breakdown_screen.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/friendly_empty_state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Both amount fields get the same number, so the expense reads as dinars either way. The id is
// built from amount and category, so two expenses equal in both share an id.
ExpenseRecord expense(ExpenseCategory category, double amount, Timestamp date,
                      ExpenseType type = ExpenseType::general)
{
    ExpenseRecord e;
    e.id = QString::number(amount) + expenseCategoryName(category);
    e.shopId = u"shop"_s;
    e.category = category;
    e.expenseType = type;
    e.amountInPrimaryCurrency = amount;
    e.amountIqd = amount;
    e.date = date;
    e.createdAt = date;
    return e;
}

// Owns everything the screen is given. The tests change the list, delay and failure flag, and the
// reader looks at them on each load.
class ExpenseBreakdownScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // Layout direction belongs to the whole application, so TearDown has to put it back or
        // later tests would run mirrored.
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override
    {
        // The screen goes while the clock, the shop and the list it reads are still alive;
        // draining then runs what its destruction left queued.
        screen.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The repository's own window: from the start to the Iraq midnight after the end's Iraq day.
    static QCoro::Task<QList<ExpenseRecord>> read(ExpenseBreakdownScreenTest *t, Timestamp start, Timestamp end)
    {
        // Counted before any suspension, so settle() can tell that a load has begun even while it
        // sleeps. The fixture arrives as a plain pointer parameter, which lives in the coroutine
        // frame and doesn't depend on the calling lambda.
        ++t->reads;
        // Copied once: a test may change the delay while this read sleeps, and only later reads
        // see the new value.
        const std::chrono::milliseconds delay = t->delay;
        if (delay.count() > 0)
            co_await t->clock->sleep(delay);
        // Fails one read only. The flag is cleared before the throw, so a retry succeeds without
        // help from the test.
        if (t->failing) {
            t->failing = false;
            throw std::runtime_error("the box could not be read");
        }
        // The bound is exclusive: for an end on 10 March, 23:59:30 that day counts and 00:00 on
        // the 11th doesn't.
        const Timestamp bound = ExpenseRepository::windowEnd(end);
        QList<ExpenseRecord> found;
        for (const ExpenseRecord &e : t->expenses)
            if (start <= e.date && e.date < bound)
                found.append(e);
        co_return found;
    }

    // Builds, shows and loads the screen in one go. The returned pointer stays owned by the
    // fixture and dies in TearDown.
    ExpenseBreakdownScreen *open()
    {
        screen = std::make_unique<ExpenseBreakdownScreen>(
            [this](QString, Timestamp start, Timestamp end) { return read(this, start, end); }, &shop, clock);
        screen->resize(900, 760);
        screen->show();
        settle();
        return screen.get();
    }
    // Moves the clock 50 ms per pass until a read has begun and the screen has left loading. The
    // read count is never reset, so after the first load only the content check holds the loop. It
    // can't be used where no read is expected.
    void settle()
    {
        processEventsUntil([&] {
            clock->advance(std::chrono::milliseconds(50));
            return screen->content() != ExpenseBreakdownScreen::Content::loading && reads > 0;
        });
        drainEvents();
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(aSundayNoonInIraq());
    // Handed to the screen by address, so it must outlive it.
    ManualShopSource shop{ShopState::of(ShopAccess{u"shop"_s, u"owner"_s, {}, u"IQD"_s})};
    QList<ExpenseRecord> expenses;
    int reads = 0;
    bool failing = false;
    std::chrono::milliseconds delay{0};
    // Declared last, so it is destroyed before the members it uses even if TearDown didn't reset
    // it.
    std::unique_ptr<ExpenseBreakdownScreen> screen;
};

TEST_F(ExpenseBreakdownScreenTest, TheBreakdownGroupsByLabelLeavesOutSupplierPaymentsAndSortsByAmount)
{
    const Timestamp t = iraqMoment(QDate(2026, 3, 3), QTime(10, 0));
    struct Row {
        const char *name;
        QList<ExpenseRecord> expenses;
        QList<std::pair<QString, double>> lines;
        double total;
    };
    // The salaries row shows that summing comes before sorting: 300 + 400 = 700 goes above 500,
    // though neither part would. The tie between taxes and supplies needs a stable order, and an
    // expense of 0 still makes a line.
    const Row rows[] = {
        {"supplier payments only", {expense(ExpenseCategory::inventory, 9000, t, ExpenseType::purchasePayment)}, {}, 0},
        {"an inventory expense of type general",
         {expense(ExpenseCategory::inventory, 4000, t)},
         {{u"دفع للمورد"_s, 4000}},
         4000},
        {"rent then transportation",
         {expense(ExpenseCategory::transportation, 25000, t), expense(ExpenseCategory::rent, 75000, t)},
         {{u"إيجار"_s, 75000}, {u"نقل"_s, 25000}},
         100000},
        {"two of one category on one line",
         {expense(ExpenseCategory::salaries, 300, t), expense(ExpenseCategory::other, 500, t),
          expense(ExpenseCategory::salaries, 400, t)},
         {{u"رواتب"_s, 700}, {u"أخرى"_s, 500}},
         1200},
        {"equal amounts keep their first order",
         {expense(ExpenseCategory::taxes, 100, t), expense(ExpenseCategory::supplies, 100, t)},
         {{u"ضرائب"_s, 100}, {u"لوازم"_s, 100}},
         200},
        {"one expense of 0", {expense(ExpenseCategory::marketing, 0, t)}, {{u"تسويق"_s, 0}}, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ExpenseBreakdownScreen::Breakdown b = ExpenseBreakdownScreen::breakdownOf(row.expenses);
        // Compares the order of the lines as well as their labels and sums.
        EXPECT_EQ(b.categories, row.lines);
        EXPECT_EQ(b.total, row.total);
    }
    EXPECT_EQ(ExpenseBreakdownScreen::shareText(75000, 100000), u"75.0%"_s);
    EXPECT_EQ(ExpenseBreakdownScreen::shareText(1, 3), u"33.3%"_s);
    // A total of 0 must not be divided by; the share is then 0.0%.
    EXPECT_EQ(ExpenseBreakdownScreen::shareText(0, 0), u"0.0%"_s);
}

TEST_F(ExpenseBreakdownScreenTest, RentAndTransportationShowTheirTotalAndShares)
{
    const Timestamp t = iraqMoment(QDate(2026, 3, 3), QTime(10, 0));
    // The supplier payment would show if it leaked in: the total would be 150,000 and the rent's
    // share 50.0%.
    expenses = {expense(ExpenseCategory::transportation, 25000, t), expense(ExpenseCategory::rent, 75000, t),
                expense(ExpenseCategory::inventory, 50000, t, ExpenseType::purchasePayment)};
    open();
    ASSERT_EQ(screen->content(), ExpenseBreakdownScreen::Content::list);
    EXPECT_EQ(screen->bar()->titleLabel()->text(), u"المصاريف حسب الفئة"_s);
    EXPECT_EQ(screen->totalLabel()->text(), u"100,000 د.ع"_s);
    const QList<QStringList> expected{{u"إيجار"_s, u"75,000 د.ع"_s, u"75.0%"_s}, {u"نقل"_s, u"25,000 د.ع"_s, u"25.0%"_s}};
    EXPECT_EQ(screen->shownCategories(), expected);
    // The whole Iraq month, days to come included.
    EXPECT_EQ(screen->periodChip()->text(), u"1/3/2026 — 31/3/2026"_s);
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(screen->grab().save(QDir(dir).filePath(u"expense_breakdown_wide.png"_s)));
    screen->resize(390, 760);
    // Lets the layout take the new width before the picture is taken.
    drainEvents();
    EXPECT_TRUE(screen->grab().save(QDir(dir).filePath(u"expense_breakdown_narrow.png"_s)));
}

TEST_F(ExpenseBreakdownScreenTest, AZeroTotalStillListsItsLineAtNoShare)
{
    // A line with amount 0 is still a line, so the list is chosen by whether lines exist and not
    // by the total.
    expenses = {expense(ExpenseCategory::marketing, 0, iraqMoment(QDate(2026, 3, 3), QTime(10, 0)))};
    open();
    ASSERT_EQ(screen->content(), ExpenseBreakdownScreen::Content::list);
    EXPECT_EQ(screen->totalLabel()->text(), u"0 د.ع"_s);
    EXPECT_EQ(screen->shownCategories(), (QList<QStringList>{{u"تسويق"_s, u"0 د.ع"_s, u"0.0%"_s}}));
}

TEST_F(ExpenseBreakdownScreenTest, OnlySupplierPaymentsGiveTheEmptyState)
{
    // The read does return a record here; the empty state comes from the breakdown having no lines
    // left.
    expenses = {expense(ExpenseCategory::inventory, 9000, iraqMoment(QDate(2026, 3, 3), QTime(10, 0)),
                        ExpenseType::purchasePayment)};
    open();
    ASSERT_EQ(screen->content(), ExpenseBreakdownScreen::Content::empty);
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u"ما في مصاريف"_s);
}

TEST_F(ExpenseBreakdownScreenTest, TheIraqDaysDecideWhatCountsWhateverTheMachineZone)
{
    // Late on the last Iraq day of the picked period, and a minute before its first.
    expenses = {expense(ExpenseCategory::rent, 1000, iraqMoment(QDate(2026, 3, 10), QTime(23, 59, 30))),
                expense(ExpenseCategory::utilities, 2000, iraqMoment(QDate(2026, 3, 4), QTime(23, 59))),
                expense(ExpenseCategory::salaries, 4000, iraqMoment(QDate(2026, 3, 11), QTime(0, 0)))};
    open();
    // Midnight on the 11th in Iraq is 21:00 UTC on the 10th, so a period cut by UTC days would
    // wrongly take in the salaries.
    screen->pickRange(QDate(2026, 3, 5), QDate(2026, 3, 10));
    settle();
    EXPECT_EQ(screen->quickChips()->selected(), ReportQuickRange::custom);
    EXPECT_EQ(screen->startDate(), ShopDateUtils::startOfDayIraq(QDate(2026, 3, 5)));
    EXPECT_EQ(screen->shownCategories(), (QList<QStringList>{{u"إيجار"_s, u"1,000 د.ع"_s, u"100.0%"_s}}));
    EXPECT_EQ(screen->periodChip()->text(), u"5/3/2026 — 10/3/2026"_s);

    // The chips give Iraq days too: today is Sunday the 15th, the week from Saturday the 14th.
    expenses.append(expense(ExpenseCategory::taxes, 500, iraqMoment(QDate(2026, 3, 14), QTime(0, 0, 1))));
    expenses.append(expense(ExpenseCategory::supplies, 700, iraqMoment(QDate(2026, 3, 13), QTime(23, 59, 59))));
    // The chip at index 2 is the week. The two added expenses lie one second after and one second
    // before its first midnight, so just the taxes remain.
    QTest::mouseClick(screen->quickChips()->chips().at(2), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->shownCategories(), (QList<QStringList>{{u"ضرائب"_s, u"500 د.ع"_s, u"100.0%"_s}}));
}

TEST_F(ExpenseBreakdownScreenTest, AFailureShowsTheErrorAndItsRetryLoadsAgain)
{
    expenses = {expense(ExpenseCategory::rent, 1000, iraqMoment(QDate(2026, 3, 3), QTime(10, 0)))};
    // Must be set before open(), because the first load is the one that uses it up.
    failing = true;
    open();
    ASSERT_EQ(screen->content(), ExpenseBreakdownScreen::Content::error);
    auto *retry = screen->errorPage()->findChild<QPushButton *>();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), u"إعادة المحاولة"_s);
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->content(), ExpenseBreakdownScreen::Content::list);
}

TEST_F(ExpenseBreakdownScreenTest, AChipDuringASlowLoadShowsTheNewerPeriod)
{
    expenses = {expense(ExpenseCategory::rent, 1000, iraqMoment(QDate(2026, 3, 3), QTime(10, 0))),
                expense(ExpenseCategory::taxes, 300, iraqMoment(QDate(2026, 3, 15), QTime(10, 0)))};
    delay = std::chrono::milliseconds(4000);
    // Built by hand because open() would settle and so wait out the slow load.
    screen = std::make_unique<ExpenseBreakdownScreen>(
        [this](QString, Timestamp start, Timestamp end) { return read(this, start, end); }, &shop, clock);
    screen->show();
    drainEvents();
    ASSERT_EQ(screen->content(), ExpenseBreakdownScreen::Content::loading);
    // The read already sleeping keeps its own 4,000 ms; the one started by the chip answers at
    // once.
    delay = std::chrono::milliseconds(0);
    QTest::mouseClick(screen->quickChips()->chips().at(0), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(screen->content(), ExpenseBreakdownScreen::Content::list);
    // 50 steps of 100 ms make 5,000 ms, enough for the old month's read to finish. If its result
    // were accepted, the rent would appear beside the taxes.
    for (int i = 0; i < 50; ++i) {
        clock->advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(screen->shownCategories(), (QList<QStringList>{{u"ضرائب"_s, u"300 د.ع"_s, u"100.0%"_s}}));
}

TEST_F(ExpenseBreakdownScreenTest, WithoutAShopNothingIsRead)
{
    // Set before the screen is built, so it never sees a shop. Events are drained instead of
    // calling settle(), which waits for a read.
    shop.setShopState(ShopState::none());
    screen = std::make_unique<ExpenseBreakdownScreen>(
        [this](QString, Timestamp start, Timestamp end) { return read(this, start, end); }, &shop, clock);
    drainEvents();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(screen->content(), ExpenseBreakdownScreen::Content::empty);
}

} // namespace
} // namespace norvale::test
