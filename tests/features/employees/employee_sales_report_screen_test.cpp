/*
 * Checks the sales report of one employee: which sales, returns and cash movements count, how they
 * are summed and shown, and who may see them. A test stores records in the local store, opens the
 * screen on the seller and reads the figures back as the formatted text on show. The clock is the
 * fixture's, so "now" and the default range are known to the second. Opening or picking a range
 * starts a new read, and the helpers wait for it to finish before anything is compared. A report
 * is only shown when the seller has a sale in the range, so tests about cash or returns add one as
 * well.
 */
#include "employee_screen_fixture.h"

#include "core/config/cloud_providers.h"
#include "core/sync/sync_components.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "features/employees/presentation/employee_sales_report_screen.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "features/sales/data/sale_local_records.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

using Stat = EmployeeSalesReportScreen::Stat;

// Builds the instant in UTC, so the expected times do not move with the time zone of the machine
// running the test. Iraq is three hours ahead: 21:00 here is midnight there.
QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Hands the report what it is given, whatever the range: sales of shapes the box can't hold.
class GivenSales : public SalesRepository {
public:
    using SalesRepository::SalesRepository;
    // The shop, range and employee are ignored, so a newly picked range gets the same sales again.
    // The test has to supply sales that already belong to the seller.
    QCoro::Task<QList<Sale>> getSalesForDateRange(QString, QDateTime, QDateTime, std::optional<QString>) override
    {
        // A copy: the coroutine library moves from what co_return names.
        QList<Sale> given = sales;
        co_return given;
    }
    QList<Sale> sales;
};

// Adds helpers that write straight to the local store, bypassing the code that would record a real
// sale, return or cash movement. That lets a test pick the exact instant, employee and amount of
// each record.
class EmployeeSalesReportScreenTest : public EmployeeScreenFixture {
protected:
    void SetUp() override
    {
        EmployeeScreenFixture::SetUp();
        // "Now" is 6 December 2025, 08:53 in Iraq.
        seller = employee(u"e1"_s, u"علي حسن"_s, u"Cashier"_s, u"ali@shop.iq"_s);
    }

    // Both totals get the same figure, so a test needs only one number for a sale. The id must
    // differ between sales, because the record is saved under it.
    void addSale(const QString &id, const QString &by, const QDateTime &at, double total)
    {
        Sale sale;
        sale.id = id;
        sale.shopId = shopId;
        sale.employeeId = by;
        sale.createdAt = Timestamp::fromDateTime(at);
        sale.totalInPrimaryCurrency = total;
        sale.finalTotalAmount = total;
        SaleLocalRecords(local()).saveSale(shopId, sale);
    }

    void addReturn(const QString &id, const QString &by, const QDateTime &at, double refund)
    {
        const ReturnTransaction r{.id = id,
                                  .shopId = shopId,
                                  .refundAmountInPrimaryCurrency = refund,
                                  .processedByEmployeeId = by,
                                  .createdAt = Timestamp::fromDateTime(at)};
        local().saveReturn(shopId, r.toMap());
    }

    // The amount is stored with the sign it is given. Outflows are normally passed as positive
    // numbers with an outflow type, since the report takes the direction from the type.
    void addCash(const QString &id, const QString &by, const QDateTime &at, double amount,
                 CashMovementType type = CashMovementType::salePayment)
    {
        CashMovement m;
        m.id = id;
        m.shopId = shopId;
        m.sessionId = u"s1"_s;
        m.employeeId = by;
        m.type = type;
        m.amountIqd = amount;
        m.amountInPrimaryCurrency = amount;
        m.createdAt = Timestamp::fromDateTime(at);
        local().box(u"cash_movements"_s)->put(id, m.toMap());
    }

    // Returns only once the first read is over, so callers can compare figures at once. For a
    // state that is meant to stay loading, use show() directly, because settling would wait in
    // vain.
    EmployeeSalesReportScreen *open()
    {
        auto *screen = show([this](QWidget *parent) { return new EmployeeSalesReportScreen(container(), access(), seller, parent); },
                            QSize(480, 900));
        settle(screen);
        return screen;
    }

    // A refused viewer has no report object, so a null report counts as settled once loading is
    // over. Without that case, each refused row would wait until the time limit and fail.
    void settle(EmployeeSalesReportScreen *screen)
    {
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading() && (!screen->report() || screen->report()->isSettled()); }));
        drainEvents();
    }

    // Expected amounts go through the app's own formatter, so these tests check the sums and leave
    // the number format to others.
    static QString money(double v) { return formatPrimaryCurrency(v, u"IQD"_s); }

    Employee seller;
};

// The picked day 3 December runs from Iraq midnight (2 December 21:00 UTC) to the next Iraq
// midnight, for sales, returns and cash alike; this suite runs under three machine zones.
TEST_F(EmployeeSalesReportScreenTest, APickedDayRunsFromIraqMidnightToIraqMidnight)
{
    const QDateTime dayStart = utcAt(2025, 12, 2, 21, 0);
    const QDateTime dayEnd = utcAt(2025, 12, 3, 21, 0);
    // The amounts double at each step, so every combination has its own sum: 6000 can only be 2000
    // + 4000, the two sales inside the day. A wrong boundary would show which sale slipped in or
    // out.
    addSale(u"before"_s, u"e1"_s, dayStart.addSecs(-1), 1000);
    addSale(u"first"_s, u"e1"_s, dayStart, 2000);
    addSale(u"last"_s, u"e1"_s, dayEnd.addSecs(-1), 4000);
    addSale(u"after"_s, u"e1"_s, dayEnd, 8000);
    // Returns and cash get the same treatment with their own amounts, because each list could
    // apply the boundaries differently. The instant that starts the day belongs to it, the one
    // that ends it does not.
    addReturn(u"rBefore"_s, u"e1"_s, dayStart.addSecs(-1), 100);
    addReturn(u"rIn"_s, u"e1"_s, dayStart, 200);
    addReturn(u"rAfter"_s, u"e1"_s, dayEnd, 400);
    addCash(u"cBefore"_s, u"e1"_s, dayStart.addSecs(-1), 10);
    addCash(u"cIn"_s, u"e1"_s, dayEnd.addSecs(-1), 20);
    addCash(u"cAfter"_s, u"e1"_s, dayEnd, 40);

    EmployeeSalesReportScreen *screen = open();
    // The same date at both ends is a range of one full day, not an empty one.
    screen->setPickedRange(QDate(2025, 12, 3), QDate(2025, 12, 3));
    settle(screen);
    ASSERT_TRUE(screen->isShowingReport());
    EXPECT_EQ(screen->rangeStart(), dayStart);
    EXPECT_EQ(screen->rangeText(), u"من 2025/12/03 إلى 2025/12/03"_s);
    EXPECT_EQ(screen->statValue(Stat::salesCount), u"2"_s);
    EXPECT_EQ(screen->statValue(Stat::revenue), money(6000));
    // The average is the revenue over the sales alone, 6000 / 2. The return of 200 is shown on its
    // own and lowers neither figure.
    EXPECT_EQ(screen->statValue(Stat::averageSale), money(3000));
    EXPECT_EQ(screen->statValue(Stat::returnsCount), u"1"_s);
    EXPECT_EQ(screen->statValue(Stat::refundedTotal), money(200));
    EXPECT_EQ(screen->statValue(Stat::cashMovementCount), u"1"_s);
    EXPECT_EQ(screen->statValue(Stat::cashNet), money(20));
    EXPECT_EQ(screen->salesHeading(), u"قائمة المبيعات (2)"_s);
    // Newest first, each with its time on Iraq's clock.
    ASSERT_EQ(screen->saleRows().size(), 2);
    // The last sale is at 20:59:59 UTC, which is 23:59:59 in Iraq and still 3 December. The
    // invoice number is the sale's id in capitals.
    EXPECT_EQ(screen->saleRows()[0], (QStringList{u"فاتورة #LAST"_s, u"2025/12/03 - 11:59 م"_s, money(4000)}));
    EXPECT_EQ(screen->saleRows()[1], (QStringList{u"فاتورة #FIRST"_s, u"2025/12/03 - 12:00 ص"_s, money(2000)}));
    screenshot(*window, u"employee_sales_report"_s);
}

TEST_F(EmployeeSalesReportScreenTest, MovementsUnderAnotherIdAreNeverTheEmployees)
{
    // A day back lies well inside the default range of 30 days, so only the employee's id can keep
    // a record out.
    const QDateTime yesterday = clock.now().toDateTime().addDays(-1);
    addSale(u"s1"_s, u"e1"_s, yesterday, 5000);
    addSale(u"s2"_s, u"e2"_s, yesterday, 7000);
    // Four movements share the day, but only one carries the seller's id. Adding all of them would
    // give 24000 instead of 5000, and "system" and "online_order" must not be credited to whoever
    // is being viewed.
    addCash(u"mine"_s, u"e1"_s, yesterday, 5000);
    addCash(u"sys"_s, u"system"_s, yesterday, 9000);
    addCash(u"other"_s, u"e2"_s, yesterday, 7000);
    addCash(u"online"_s, u"online_order"_s, yesterday, 3000);
    addReturn(u"r2"_s, u"e2"_s, yesterday, 700);

    EmployeeSalesReportScreen *screen = open();
    ASSERT_TRUE(screen->isShowingReport());
    EXPECT_EQ(screen->statValue(Stat::salesCount), u"1"_s);
    EXPECT_EQ(screen->statValue(Stat::cashMovementCount), u"1"_s);
    EXPECT_EQ(screen->statValue(Stat::cashNet), money(5000));
    EXPECT_EQ(screen->statValue(Stat::returnsCount), u"0"_s);
}

TEST_F(EmployeeSalesReportScreenTest, ASaleWithoutAnIdIsNAAndNoCashIsAGreenZero)
{
    // Built from the same cloud database, local store and sync service as the container's own
    // repository; only the range query is replaced.
    auto given = std::make_shared<GivenSales>(*container().read(firestoreProvider), local(),
                                              *container().read(syncServiceProvider));
    // The id is left empty on purpose. Records in the local store are saved under their id, so
    // this sale has to be handed over by the repository.
    Sale unnumbered;
    unnumbered.shopId = shopId;
    unnumbered.employeeId = u"e1"_s;
    unnumbered.createdAt = clock.now();
    unnumbered.totalInPrimaryCurrency = 2500;
    given->sales = {unnumbered};
    // Overridden before the screen opens, so that its very first read already goes to the
    // replacement.
    container().overrideWithValue<SalesRepository>(salesRepositoryProvider, given);

    EmployeeSalesReportScreen *screen = open();
    ASSERT_TRUE(screen->isShowingReport());
    ASSERT_EQ(screen->saleRows().size(), 1);
    EXPECT_EQ(screen->saleRows()[0].value(0), u"فاتورة #N/A"_s);
    EXPECT_EQ(screen->statValue(Stat::cashMovementCount), u"0"_s);
    EXPECT_EQ(screen->statValue(Stat::cashNet), money(0));
    // Zero counts as not negative and gets the green; red is for a net below zero.
    EXPECT_EQ(screen->statColor(Stat::cashNet), QColor(0x38, 0x8E, 0x3C));

    // Below zero the net turns red: an expense is stored positive, its type says it went out.
    addCash(u"out"_s, u"e1"_s, clock.now().toDateTime().addSecs(-60), 1500, CashMovementType::expensePayment);
    // The new movement is only seen after another read, and picking a range starts one. The sale
    // stays in the report because the replacement repository ignores the range.
    screen->setPickedRange(QDate(2025, 12, 1), QDate(2025, 12, 6));
    settle(screen);
    // An empty message means that the figures themselves are on show, without a notice in their
    // place.
    EXPECT_EQ(screen->bodyMessage(), QString());
    EXPECT_EQ(screen->statValue(Stat::cashNet), money(-1500));
    EXPECT_EQ(screen->statColor(Stat::cashNet), QColor(0xD3, 0x2F, 0x2F));
}

// The net is money in less money out: every movement is stored positive and its type gives the
// direction.
TEST_F(EmployeeSalesReportScreenTest, TheCashNetTakesOutflowsOffTheInflows)
{
    const QDateTime yesterday = clock.now().toDateTime().addDays(-1);
    // This sale only makes the report appear; the cash net is taken from the movements and not
    // from sales.
    addSale(u"s1"_s, u"e1"_s, yesterday, 50000);
    // Five types bring money in and seven take it out, each with its own amount, so that a type
    // counted in the wrong direction changes the net. A new type needs a row here and a direction
    // in the report.
    const struct {
        CashMovementType type;
        double amount;
    } movements[] = {
        {CashMovementType::salePayment, 50000},      {CashMovementType::expensePayment, 20000},
        {CashMovementType::clientPayment, 4000},     {CashMovementType::installmentPayment, 3000},
        {CashMovementType::ownerDeposit, 2000},      {CashMovementType::cashIn, 1000},
        {CashMovementType::refundPayment, 1500},     {CashMovementType::purchasePayment, 2500},
        {CashMovementType::salaryPayment, 700},      {CashMovementType::ownerWithdrawal, 300},
        {CashMovementType::cashOut, 200},            {CashMovementType::bankDeposit, 100},
        // A caller that stored an outflow with a minus counts once, not twice.
        {CashMovementType::expensePayment, -400},
    };
    // Numbers the ids c1, c2 and so on, so that no movement replaces another, and ends as the
    // expected count of 13.
    int n = 0;
    for (const auto &m : movements)
        addCash(u"c%1"_s.arg(++n), u"e1"_s, yesterday, m.amount, m.type);

    EmployeeSalesReportScreen *screen = open();
    ASSERT_TRUE(screen->isShowingReport());
    EXPECT_EQ(screen->statValue(Stat::cashMovementCount), QString::number(n));
    // In: 50000 + 4000 + 3000 + 2000 + 1000; out: 20000 + 1500 + 2500 + 700 + 300 + 200 + 100 + 400.
    EXPECT_EQ(screen->statValue(Stat::cashNet), money(60000 - 25700));
    EXPECT_EQ(screen->statColor(Stat::cashNet), QColor(0x38, 0x8E, 0x3C));
}

// The seller's sales alone decide whether there is a report. With none in the range, the message
// replaces everything, even though a return and a cash movement exist.
TEST_F(EmployeeSalesReportScreenTest, ReturnsOrCashWithoutASaleShowOnlyNoSales)
{
    const QDateTime yesterday = clock.now().toDateTime().addDays(-1);
    // A sale by someone else in the same shop must not be enough to bring up the report.
    addSale(u"other"_s, u"e2"_s, yesterday, 1000);
    addReturn(u"r1"_s, u"e1"_s, yesterday, 500);
    addCash(u"c1"_s, u"e1"_s, yesterday, 500);
    EmployeeSalesReportScreen *screen = open();
    EXPECT_EQ(screen->bodyMessage(), u"ما في مبيعات في هذي الفترة"_s);
    EXPECT_FALSE(screen->isShowingReport());
    // The figures are absent, not "0", since no part of the report is built.
    EXPECT_TRUE(screen->statValue(Stat::returnsCount).isEmpty());
    EXPECT_TRUE(screen->statValue(Stat::cashMovementCount).isEmpty());
    screenshot(*window, u"employee_sales_report_empty"_s);
}

// Records are added between reads of an open screen and between two screens. A result cached by
// employee and range would pass the first reads and fail the later ones, because the range stays
// the same while the data changes.
TEST_F(EmployeeSalesReportScreenTest, EveryOpeningAndEveryPickReadsTheListsAnew)
{
    addSale(u"s1"_s, u"e1"_s, clock.now().toDateTime().addSecs(-3600), 1000);
    EmployeeSalesReportScreen *first = open();
    EXPECT_EQ(first->statValue(Stat::salesCount), u"1"_s);
    // The last day is today, so sales made later today fall inside the same picked range.
    first->setPickedRange(QDate(2025, 12, 1), QDate(2025, 12, 6));
    settle(first);
    EXPECT_EQ(first->statValue(Stat::salesCount), u"1"_s);

    addSale(u"s2"_s, u"e1"_s, clock.now().toDateTime().addSecs(-60), 2000);
    addReturn(u"r1"_s, u"e1"_s, clock.now().toDateTime().addSecs(-30), 300);
    // The same range picked again shows the new sale and return.
    first->setPickedRange(QDate(2025, 12, 1), QDate(2025, 12, 6));
    settle(first);
    EXPECT_EQ(first->statValue(Stat::salesCount), u"2"_s);
    EXPECT_EQ(first->statValue(Stat::returnsCount), u"1"_s);

    addSale(u"s3"_s, u"e1"_s, clock.now().toDateTime().addSecs(-10), 3000);
    EmployeeSalesReportScreen *again = open();
    EXPECT_EQ(again->statValue(Stat::salesCount), u"3"_s);
    // The second screen sees all three sales, 1000 + 2000 + 3000, including the one added after
    // the first screen's last read.
    EXPECT_EQ(again->statValue(Stat::revenue), money(6000));
}

// The report is open to the owner and to managers. The role is compared without regard to case but
// as a whole, so "MANAGER" gets in while "Inventory Manager" does not. As on the management
// screen, a record that failed to load refuses even the owner.
TEST_F(EmployeeSalesReportScreenTest, OnlyTheOwnerAndManagersSeeTheFigures)
{
    addSale(u"s1"_s, u"e1"_s, clock.now().toDateTime().addSecs(-3600), 1000);
    const QString refused = EmployeeSalesReportScreen::kRefused;
    struct Row {
        const char *who;
        QString account;
        EmployeeState record;
        bool sees;
    };
    const Row rows[] = {
        {"the owner without a record", u"<owner>"_s, EmployeeState::noRecord(), true},
        {"a manager", u"emp1"_s, EmployeeState::withRole(u"Manager"_s), true},
        {"a manager in lower case", u"emp1"_s, EmployeeState::withRole(u"manager"_s), true},
        {"a manager in capitals", u"emp1"_s, EmployeeState::withRole(u"MANAGER"_s), true},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"Cashier"_s), false},
        {"an inventory manager", u"emp1"_s, EmployeeState::withRole(u"Inventory Manager"_s), false},
        {"another account without a record", u"emp1"_s, EmployeeState::noRecord(), false},
        {"the record failed to load", u"<owner>"_s, EmployeeState::failed(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.who);
        account.setAccountId(row.account == u"<owner>"_s ? ownerUid : row.account);
        viewer.setEmployeeState(row.record);
        EmployeeSalesReportScreen *screen = open();
        EXPECT_EQ(screen->isShowingReport(), row.sees);
        EXPECT_EQ(screen->bodyMessage() == refused, !row.sees);
        // Hiding the figures is not enough: for a refused viewer the report must never be created,
        // so no sales are read on their behalf.
        EXPECT_EQ(screen->report() != nullptr, row.sees) << "a refused viewer reads nothing";
        if (row.record.roleText == u"Cashier"_s)
            screenshot(*window, u"employee_sales_report_refused"_s);
    }

    // While the record is on its way nothing is shown nor read; the figures come with the role.
    account.setAccountId(u"emp1"_s);
    viewer.setEmployeeState(EmployeeState::loading());
    // Opened without settling, because the screen has to be looked at while the employee's record
    // is still loading.
    auto *screen = show([this](QWidget *parent) { return new EmployeeSalesReportScreen(container(), access(), seller, parent); });
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(screen->report(), nullptr);
    // The role reaches a screen that is already open, which must then start the read by itself.
    viewer.setEmployeeState(EmployeeState::withRole(u"Manager"_s));
    settle(screen);
    EXPECT_TRUE(screen->isShowingReport());
}

TEST_F(EmployeeSalesReportScreenTest, ThePickerOffersDaysFrom2020ToTodayAndACancelChangesNothing)
{
    addSale(u"s1"_s, u"e1"_s, clock.now().toDateTime().addSecs(-3600), 1000);
    EmployeeSalesReportScreen *screen = open();
    const QDateTime openedStart = screen->rangeStart();
    EXPECT_EQ(screen->rangeEnd(), clock.now().toDateTime());
    // The default range is exactly 30 times 24 hours back from now, to the second. It does not
    // start at a midnight, unlike a picked one.
    EXPECT_EQ(openedStart, clock.now().toDateTime().addSecs(-30 * 24 * 3600));

    // The call returns the open dialog and does not wait for an answer, so the test can work with
    // it before confirming or cancelling.
    DateRangePickerDialog *picker = screen->_selectDateRange();
    drainEvents();
    EXPECT_EQ(picker->startCalendar()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(picker->endCalendar()->maximumDate(), QDate(2025, 12, 6));
    // The range is held as instants and the picker shows days, so the start is converted to Iraq's
    // date and not to the machine's.
    EXPECT_EQ(picker->startDate(), ShopDateUtils::iraqDate(openedStart));
    EXPECT_EQ(picker->endDate(), QDate(2025, 12, 6));
    EXPECT_EQ(picker->layoutDirection(), Qt::RightToLeft);
    screenshot(*picker, u"employee_sales_report_range_picker"_s);
    // A last day before the first one moves the first one with it.
    picker->setRange(QDate(2025, 11, 20), QDate(2025, 11, 25));
    // The end goes to 10 November, before the start on the 20th, so the start follows to the 10th.
    // The range can never be left reversed.
    picker->endCalendar()->setSelectedDate(QDate(2025, 11, 10));
    EXPECT_EQ(picker->startDate(), QDate(2025, 11, 10));
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    drainEvents();
    // The picker was changed before the cancel, so the untouched start shows that nothing reaches
    // the screen until the range is confirmed.
    EXPECT_EQ(screen->rangeStart(), openedStart);

    picker = screen->_selectDateRange();
    picker->setRange(QDate(2025, 12, 1), QDate(2025, 12, 5));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    settle(screen);
    EXPECT_EQ(screen->rangeStart(), ShopDateUtils::startOfDayIraq(QDate(2025, 12, 1)));
    // The screen keeps the midnight that begins the last picked day, here 5 December in Iraq. The
    // report itself still covers that whole day, so this value must not be taken as the moment the
    // figures stop.
    EXPECT_EQ(screen->rangeEnd(), ShopDateUtils::startOfDayIraq(QDate(2025, 12, 5)));
    // The report is keyed by the new start, which shows that the pick replaced the report and not
    // just the text above it.
    EXPECT_EQ(screen->report()->key().startDate, screen->rangeStart());
}

TEST_F(EmployeeSalesReportScreenTest, SaleTimesOnIraqsTwelveHourClock)
{
    struct Row {
        QDateTime at;
        QString shown;
    };
    // The rows cover the turns of a twelve-hour clock. 09:05 UTC is 12:05 in Iraq, shown as 12 and
    // not 00 in the afternoon half, and 21:30 UTC becomes 00:30 on the next date, shown as 12:30
    // in the morning half. Hours below ten keep a leading zero.
    const Row rows[] = {
        {utcAt(2025, 12, 3, 9, 5), u"2025/12/03 - 12:05 م"_s},
        {utcAt(2025, 12, 2, 21, 30), u"2025/12/03 - 12:30 ص"_s},
        {utcAt(2025, 12, 3, 5, 0), u"2025/12/03 - 08:00 ص"_s},
        {utcAt(2025, 12, 3, 20, 59), u"2025/12/03 - 11:59 م"_s},
    };
    for (const Row &row : rows)
        EXPECT_EQ(EmployeeSalesReportScreen::formatSaleTime(Timestamp::fromDateTime(row.at)), row.shown);
}

} // namespace
} // namespace norvale::test
