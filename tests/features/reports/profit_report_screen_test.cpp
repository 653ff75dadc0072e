/*
 * Shows ProfitReportScreen in a window with a controller over fake reads, then checks its labels,
 * chips, picker, export and screenshots. The reads answer from fixture fields at the time of each
 * request, so a test sets the fields first and then opens or refreshes the screen. Loading ends
 * through the event loop, which is why settle() comes before the widgets are read, except where
 * the loading state itself is tested.
 */
#include "sales_report_screen_fixture.h"

#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/profit_report/profit_report_screen.h"
#include "shared/utils/report_date_text.h"
#include "shared/widgets/date_range_picker_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace norvale::test {
namespace {

// The fake clock is set to 10:00 in Iraq on this day, so this month means 1 to 15 March.
const QDate kToday(2026, 3, 15);

// A card's figure without the left-to-right mark it is shown with.
QString shown(const QLabel *value)
{
    QString text = value->text();
    return text.remove(QChar(0x200E));
}

// A cost above the revenue gives a negative gross profit, which is how the tests make a loss.
CoreSalesFacts factsOf(double revenue, double cogs, int sales = 1)
{
    CoreSalesFacts f;
    f.netRevenue = revenue;
    f.totalCogs = cogs;
    f.grossProfit = revenue - cogs;
    f.posSaleCount = sales;
    return f;
}

class ProfitReportScreenTest : public SalesReportScreenFixture {
protected:
    // The clock belongs to the base fixture, so its set-up runs first and the time given here is
    // the one that stays.
    void SetUp() override
    {
        SalesReportScreenFixture::SetUp();
        clock->setNow(Timestamp::fromDateTime(iraqTime(kToday, 10)));
    }

    ProfitReportController::Sources sources()
    {
        ProfitReportController::Sources s;
        // The request is noted before any wait, so one still loading is counted too. With slow
        // set, the read waits 30 seconds of fake time, and the report stays loading until a test
        // moves the clock.
        s.facts = [this](QString, QDateTime start, QDateTime end) -> QCoro::Task<CoreSalesFacts> {
            asked.append({start, end});
            const CoreSalesFacts answer = facts;
            if (slow)
                co_await clock->sleep(std::chrono::seconds(30));
            co_return answer;
        };
        s.expenses = [this](QString, Timestamp, Timestamp) -> QCoro::Task<QList<ExpenseRecord>> {
            co_return QList<ExpenseRecord>(expenses);
        };
        // No movements means no damage cost, so net profit here is gross profit less expenses.
        s.movements = [](QString, QDateTime, QDateTime) -> QCoro::Task<QList<InventoryMovement>> { co_return {}; };
        s.productCosts = [](QString) { return QHash<QString, double>(); };
        s.installmentPayments = [this](QString, Timestamp, Timestamp) -> QCoro::Task<QList<InstallmentPayment>> {
            co_return QList<InstallmentPayment>(installments);
        };
        return s;
    }

    // Each call makes its own controller, so screens opened one after another share no report
    // state. The file service is looked up when it is needed, not when the screen is built.
    ProfitReportScreen::Services services()
    {
        ProfitReportScreen::Services s;
        s.shop = &shop;
        s.controller = std::make_shared<ProfitReportController>(sources());
        s.clock = clock;
        s.files = [this]() -> FileExportService * { return files.get(); };
        return s;
    }

    // The window is the screen's parent and deletes it; the pointer kept here does not own it.
    ProfitReportScreen *open()
    {
        screen = new ProfitReportScreen(services(), window.get());
        layout->addWidget(screen);
        showWindow();
        settle();
        return screen;
    }
    // Waits for the report to end and then lets the remaining events run, so the widgets show the
    // new state. It does not move the clock, so it is no use after a request made with slow set.
    void settle()
    {
        processEventsUntil([this] { return !screen->controller()->state().isLoading; });
        drainEvents();
    }
    // Chips are found by position, so the row has to follow reportQuickRangeChipOrder() and the
    // range has to be in it.
    void clickChip(ReportQuickRange range)
    {
        const int index = int(reportQuickRangeChipOrder().indexOf(range));
        screen->chips()->chips().at(index)->click();
        settle();
    }

    // The default figures give a profit of 400,000, which the instalment test counts on.
    CoreSalesFacts facts = factsOf(1'000'000, 600'000);
    bool slow = false;
    QList<ExpenseRecord> expenses;
    QList<InstallmentPayment> installments;
    QList<std::pair<QDateTime, QDateTime>> asked;
    ProfitReportScreen *screen = nullptr;
};

// Opening must ask once, not once for the screen and again for the chosen chip. The period ends
// today and not on the last day of the month.
TEST_F(ProfitReportScreenTest, OpeningRequestsOneReportForThisMonth)
{
    open();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().first, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
    EXPECT_EQ(asked.first().second, ShopDateUtils::endOfDayIraq(kToday));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::thisMonth);
    EXPECT_EQ(screen->body(), ProfitReportScreen::Body::report);
    EXPECT_EQ(screen->periodLine()->text(), ReportDateText::yMMMd(QDate(2026, 3, 1)) + u" - "_s
                                                + ReportDateText::yMMMd(kToday));
}

// Revenue of 1,000,000 less a cost of 1,150,000 is -150,000, or -15%. The banner says loss in
// words and drops the sign of the amount but keeps it on the margin. The cards keep both signs and
// show the margin with two decimals where the banner has one.
TEST_F(ProfitReportScreenTest, ALossShowsTheRedBannerWithoutItsSign)
{
    facts = factsOf(1'000'000, 1'150'000);
    open();
    EXPECT_EQ(screen->bannerAmount()->text(), u"150,000 د.ع"_s);
    // The figure stands in a left-to-right isolate; the words are the line's.
    QString margin = screen->bannerMargin()->text();
    margin.remove(QChar(0x2066)).remove(QChar(0x2069));
    EXPECT_EQ(margin, u"خسارة — هامش -15.0%"_s);
    // The loss colour is looked for as text in the style sheet, so writing the same red in another
    // form would fail here.
    EXPECT_TRUE(screen->banner()->styleSheet().contains(u"#c62828"_s)) << screen->banner()->styleSheet().toStdString();
    EXPECT_EQ(shown(screen->cardValue(u"netProfitInPrimaryCurrency"_s)), u"-150,000 د.ع"_s);
    EXPECT_EQ(shown(screen->cardValue(u"netMargin"_s)), u"-15.00%"_s);
    EXPECT_TRUE(screen->cardValue(u"netMargin"_s)->styleSheet().contains(u"#c62828"_s));
}

TEST_F(ProfitReportScreenTest, ExportWhileLoadingWritesNothing)
{
    open();
    // Set only after open() has finished the first report, so it is the refresh that hangs.
    // drainEvents() is used because settle() would wait for an end that does not come.
    slow = true;
    screen->refresh();
    drainEvents();
    ASSERT_EQ(screen->body(), ProfitReportScreen::Body::loading);
    EXPECT_FALSE(screen->exportReport());
    // The toast says that the report's data is not ready for export.
    EXPECT_EQ(toast(), u"بيانات التقرير غير جاهزة للتصدير."_s);
    EXPECT_EQ(files->calls, 0);
}

TEST_F(ProfitReportScreenTest, TheChipsAndThePickerReportTheirIraqDays)
{
    open();
    clickChip(ReportQuickRange::today);
    EXPECT_EQ(screen->periodLine()->text(), ReportDateText::yMMMd(kToday)) << "one day, one date";

    clickChip(ReportQuickRange::yesterday);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().first, ShopDateUtils::startOfDayIraq(kToday.addDays(-1)));
    EXPECT_EQ(asked.last().second, ShopDateUtils::endOfDayIraq(kToday.addDays(-1)));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::yesterday);

    // Goes the user's way through the button, the dialog and its confirm button. A range chosen
    // there selects the custom chip, the last in the row.
    screen->rangeButton()->click();
    ASSERT_TRUE(screen->picker());
    screen->picker()->setRange(QDate(2026, 3, 1), QDate(2026, 3, 3));
    screen->picker()->confirmButton()->click();
    settle();
    EXPECT_EQ(asked.last().first, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
    EXPECT_EQ(asked.last().second, ShopDateUtils::endOfDayIraq(QDate(2026, 3, 3)));
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::custom);
    EXPECT_TRUE(ReportQuickRangeChips::isChipSelected(screen->chips()->chips().last()));

    // 400 days picked: the line shows the capped period the figures cover.
    screen->pickRange(kToday.addDays(-399), kToday);
    settle();
    // The picked range has 400 days counting both ends. The cap of 366 moves its start to 365 days
    // before today, and the line above the report must name that same start.
    EXPECT_EQ(asked.last().first, ShopDateUtils::startOfDayIraq(kToday.addDays(-365)));
    EXPECT_EQ(screen->periodLine()->text(),
              ReportDateText::yMMMd(kToday.addDays(-365)) + u" - "_s + ReportDateText::yMMMd(kToday));
}

// With no revenue there is nothing to divide by, so the revenue row still says 100% and the other
// amounts 0%. The single expense makes the net -25,000.
TEST_F(ProfitReportScreenTest, TheExportIsReadBackWithItsShares)
{
    facts = factsOf(0, 0, 0);
    expenses = {ExpenseRecord{}};
    expenses.first().amountInPrimaryCurrency = 25'000;
    open();
    ASSERT_TRUE(screen->exportReport());
    // The stamp in the file name is the fake clock's time in Iraq, 15 March 2026 at 10:00.
    EXPECT_TRUE(files->name.startsWith(u"تقرير_الأرباح_20260315_1000"_s)) << files->name.toStdString();
    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().first().toString(), u"تقرير الأرباح والخسائر"_s);
    EXPECT_EQ(xlsxCell(book, 1, 1)[u"value"_s].toString(), u"المقياس"_s);
    const QStringList metrics{u"إجمالي الإيرادات"_s, u"تكلفة البضاعة المباعة"_s, u"الربح الإجمالي"_s,
                              u"المصروفات التشغيلية"_s, u"تكلفة التلف والفقدان"_s, u"صافي الربح"_s,
                              u"عدد المبيعات"_s, u"عدد المصروفات"_s, u"عدد حوادث التلف"_s};
    // Row 1 holds the headings, so metric i stands in row i + 2: operating expenses in row 5, net
    // profit in row 7 and the number of expenses in row 9. Column 2 is the value and column 3 its
    // share.
    for (int i = 0; i < metrics.size(); ++i)
        EXPECT_EQ(xlsxCell(book, i + 2, 1)[u"value"_s].toString(), metrics.at(i)) << i;
    EXPECT_EQ(xlsxCell(book, 2, 3)[u"value"_s].toString(), u"100%"_s);
    EXPECT_EQ(xlsxCell(book, 3, 3)[u"value"_s].toString(), u"0%"_s);
    EXPECT_EQ(xlsxCell(book, 5, 3)[u"value"_s].toString(), u"0%"_s);
    EXPECT_EQ(xlsxCell(book, 6, 3)[u"value"_s].toString(), u"0%"_s);
    EXPECT_EQ(xlsxCell(book, 7, 2)[u"value"_s].toString(), u"-25000.00"_s);
    EXPECT_EQ(xlsxCell(book, 9, 2)[u"value"_s].toString(), u"1"_s);
    // A count has no share of the revenue, so its cell holds a dash.
    EXPECT_EQ(xlsxCell(book, 9, 3)[u"value"_s].toString(), u"-"_s);
}

TEST_F(ProfitReportScreenTest, TheInstallmentSectionShowsOnlyWithPayments)
{
    open();
    // isHidden() asks for the section's own flag, so the result does not depend on whether its
    // parents are on show.
    EXPECT_TRUE(screen->installmentSection()->isHidden());
    InstallmentPayment p;
    p.amount = 40'000;
    installments = {p};
    screen->refresh();
    settle();
    EXPECT_FALSE(screen->installmentSection()->isHidden());
    EXPECT_EQ(shown(screen->cardValue(u"totalInstallmentPaymentsInPrimaryCurrency"_s)), u"40,000 د.ع"_s);
    // The 40,000 collected is shown in its own section and leaves the net profit at 400,000.
    EXPECT_EQ(shown(screen->cardValue(u"netProfitInPrimaryCurrency"_s)), u"400,000 د.ع"_s);
}

// Takes four pictures, a profit and a loss at a wide and a narrow width. After 150,000 of expenses
// the profit is 250,000 and the loss -300,000, and two payments of 75,000 bring the instalment
// section into view.
TEST_F(ProfitReportScreenTest, ScreenshotsOfAProfitAndOfALossFromTheHub)
{
    for (const bool loss : {false, true}) {
        facts = loss ? factsOf(1'000'000, 1'150'000, 42) : factsOf(1'000'000, 600'000, 42);
        expenses = {ExpenseRecord{}};
        expenses.first().amountInPrimaryCurrency = 150'000;
        InstallmentPayment p;
        p.amount = 75'000;
        installments = {p, p};
        for (const int width : {1100, 390}) {
            shootFromHub(
                u"profit_report"_s,
                [this](QWidget *parent) -> QWidget * { return new ProfitReportScreen(services(), parent); },
                width,
                [](QWidget *w) {
                    auto *s = qobject_cast<ProfitReportScreen *>(w);
                    // A failed ASSERT leaves only this lambda, not the test around it, but it does
                    // keep the lines below from using a null screen.
                    ASSERT_NE(s, nullptr);
                    // The picture has to show the finished report, so this waits until the loading
                    // body has been replaced.
                    processEventsUntil([s] { return s->body() == ProfitReportScreen::Body::report; });
                    EXPECT_EQ(s->body(), ProfitReportScreen::Body::report);
                },
                (loss ? u"profit_report_loss_"_s : u"profit_report_profit_"_s) + QString::number(width));
        }
    }
}

} // namespace
} // namespace norvale::test
