/*
 * Checks how outstanding balances are split into current, 31–60, 61–90 and over-90-day parts, and
 * how the controller loads and publishes that split. The first tests call the static aging
 * functions and the value types directly, with records dated relative to one as-of instant. The
 * later ones run a controller whose sources are closures over the fixture's fields: a test sets
 * the fields, runs a report and reads the controller's state. Both groups take their time from one
 * fake clock.
 */
#include "features/reports/application/aged_report_controller.h"

#include "core/base/app_error.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"

#include <gtest/gtest.h>

#include <tuple>

namespace norvale {
// GoogleTest finds PrintTo by argument-dependent lookup, so it sits in norvale and not in the test
// namespace. A failed comparison then prints the name and the four amounts.
void PrintTo(const AgingEntry &e, std::ostream *os)
{
    *os << e.name.toStdString() << " [" << e.current << ", " << e.days3160 << ", " << e.days6190 << ", " << e.over90 << "]";
}
} // namespace norvale

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

constexpr qint64 kDay = 86'400;

// 6 December 2025, 08:46:40 in Iraq.
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000);

class AgedReportControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        asOf = ShopDateUtils::endOfDayIraq(ShopDateUtils::todayInIraq(*clock));
    }

    Client client(const QString &id, const QString &name, double debt)
    {
        Client c(u"shop"_s, name, *clock);
        c.id = id;
        c.debtInPrimaryCurrency = debt;
        return c;
    }
    // daysOld counts back from asOf in exact 86,400-second days, so 31 gives a sale exactly 31
    // days old and -1 one made a day after asOf. The running number keeps the ids distinct within
    // a test.
    Sale sale(const QString &clientId, qint64 daysOld, double due, double refunded = 0)
    {
        Sale s;
        s.id = u"sale"_s + QString::number(++saleCount);
        s.clientId = clientId;
        s.createdAt = Timestamp::fromDateTime(asOf.addSecs(-daysOld * kDay));
        s.dueInPrimaryCurrency = due;
        s.refundedInPrimaryCurrency = refunded;
        return s;
    }
    static Supplier supplier(const QString &id, const QString &name, double debt)
    {
        Supplier s;
        s.id = id;
        s.name = name;
        s.debtInPrimaryCurrency = debt;
        return s;
    }
    PurchaseOrder order(const QString &supplierId, qint64 daysOld, double total, double paid,
                        PurchaseOrderStatus status = PurchaseOrderStatus::received)
    {
        PurchaseOrder o;
        o.supplierId = supplierId;
        o.orderDate = Timestamp::fromDateTime(asOf.addSecs(-daysOld * kDay));
        o.totalInPrimaryCurrency = total;
        o.paidInPrimaryCurrency = paid;
        o.status = status;
        return o;
    }
    static AgingEntry entry(const QString &name, double current, double d3160, double d6190, double over90)
    {
        return AgingEntry{name, current, d3160, d6190, over90};
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    QDateTime asOf;
    int saleCount = 0;
};

// One client owes 1000 and one sale has 1000 due, so the whole balance must land in a single
// bucket. The pairs 30/31, 60/61 and 90/91 pin both sides of each boundary: 30, 60 and 90 still
// belong to the younger bucket.
TEST_F(AgedReportControllerTest, AgesOnTheBucketBoundaries)
{
    struct Case {
        qint64 days;
        AgingEntry expected;
    };
    const Case cases[] = {
        {30, entry(u"ع"_s, 1000, 0, 0, 0)},  {31, entry(u"ع"_s, 0, 1000, 0, 0)}, {60, entry(u"ع"_s, 0, 1000, 0, 0)},
        {61, entry(u"ع"_s, 0, 0, 1000, 0)},  {90, entry(u"ع"_s, 0, 0, 1000, 0)}, {91, entry(u"ع"_s, 0, 0, 0, 1000)},
        // Made after the as-of instant: it explains nothing, and the balance is current.
        {-1, entry(u"ع"_s, 1000, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.days);
        const QList<AgingEntry> entries =
            AgedReportController::ageReceivables({client(u"c1"_s, u"ع"_s, 1000)}, {sale(u"c1"_s, c.days, 1000)}, asOf);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.at(0), c.expected);
    }
}

// The balance is matched to the unpaid part of the sales, newest first. In the first case 100,000
// takes 40,000 at 10 days, and the other 60,000 comes out of the 80,000 at 50 days. In the second
// the sales cover 120,000 of 150,000, so the last 30,000 joins the 50-day sale and makes 110,000.
// In the refund case 1000 less 2000 leaves nothing to match, yet the sale's age of 100 days still
// places the 5000.
TEST_F(AgedReportControllerTest, AClientsBalanceIsSpreadOverItsUnpaidSalesNewestFirst)
{
    struct Case {
        const char *name;
        double debt;
        QList<std::tuple<qint64, double, double>> sales;  // days old, due, refunded
        AgingEntry expected;
    };
    const Case cases[] = {
        {"explained by both sales", 100000, {{10, 40000, 0}, {50, 80000, 0}}, entry(u"ع"_s, 40000, 60000, 0, 0)},
        {"30,000 unexplained, to the oldest unpaid sale", 150000, {{10, 40000, 0}, {50, 80000, 0}},
         entry(u"ع"_s, 40000, 110000, 0, 0)},
        {"nothing due: aged by the newest sale", 100000, {{45, 0, 0}}, entry(u"ع"_s, 0, 100000, 0, 0)},
        {"no sales: current", 70000, {}, entry(u"ع"_s, 70000, 0, 0, 0)},
        {"a refund beyond its due explains nothing", 5000, {{100, 1000, 2000}}, entry(u"ع"_s, 0, 0, 0, 5000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<Sale> sales;
        for (const auto &[days, due, refunded] : c.sales)
            sales.append(sale(u"c1"_s, days, due, refunded));
        const QList<AgingEntry> entries =
            AgedReportController::ageReceivables({client(u"c1"_s, u"ع"_s, c.debt)}, sales, asOf);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.at(0), c.expected);
    }
}

// The client's balance decides who is listed, not the sales: c0 owes nothing despite a sale with
// an amount due, and c2 is in credit. The clients go in with 1000 ahead of 9000, so the expected
// order can't come from the input order.
TEST_F(AgedReportControllerTest, AccountsWithNothingToAgeAreLeftOutAndTheRestSortLargestFirst)
{
    const QList<AgingEntry> entries = AgedReportController::ageReceivables(
        {client(u"c0"_s, u"بلا دين"_s, 0), client(u"c1"_s, u"صغير"_s, 1000), client(u"c2"_s, u"دائن"_s, -3000),
         client(u"c3"_s, u"كبير"_s, 9000)},
        {sale(u"c0"_s, 5, 50000), sale(u"c2"_s, 5, 1000), sale(u"other"_s, 5, 70000)}, asOf);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).name, u"كبير"_s);
    EXPECT_EQ(entries.at(1).name, u"صغير"_s);
}

// When every order is paid, the debt takes the age of the oldest, 70 days here. In the second case
// 2000 is matched at 5 days and 4000 at 40 days; the remaining 4000 also goes to the 40-day order,
// making 8000, because the 100-day order is fully paid. A cancelled order doesn't even lend its
// age, so that debt is current.
TEST_F(AgedReportControllerTest, ASuppliersDebtIsSpreadOverItsOrders)
{
    struct Case {
        const char *name;
        double debt;
        QList<PurchaseOrder> orders;
        QList<AgingEntry> expected;
    };
    const QList<Case> cases{
        {"all orders paid: aged by the oldest", 5000,
         {order(u"s1"_s, 20, 1000, 1000), order(u"s1"_s, 70, 2000, 2000)}, {entry(u"م"_s, 0, 0, 5000, 0)}},
        {"unpaid parts newest first, the rest to the oldest unpaid order", 10000,
         {order(u"s1"_s, 5, 3000, 1000), order(u"s1"_s, 40, 4000, 0), order(u"s1"_s, 100, 1000, 1000)},
         {entry(u"م"_s, 2000, 8000, 0, 0)}},
        {"a cancelled order explains nothing", 3000,
         {order(u"s1"_s, 120, 3000, 0, PurchaseOrderStatus::cancelled)}, {entry(u"م"_s, 3000, 0, 0, 0)}},
        {"no debt, no entry", 0, {order(u"s1"_s, 120, 3000, 0)}, {}},
        {"a credit, no entry", -500, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgedReportController::agePayables({supplier(u"s1"_s, u"م"_s, c.debt)}, c.orders, asOf), c.expected);
    }
}

// The first four entries add up to 100, so their amounts read as percentages. Over 90 at 50 is not
// yet HIGH and 51 is; 61–90 and over 90 together are still LOW at 30 and MEDIUM at 31. The
// all-zero entry must come out LOW although it has no total to divide by.
TEST_F(AgedReportControllerTest, RiskLevelsUseStrictThresholds)
{
    struct Case {
        AgingEntry entry;
        const char *risk;
    };
    const Case cases[] = {
        {entry(u"x"_s, 50, 0, 0, 50), "MEDIUM"},  // over 90 exactly half
        {entry(u"x"_s, 49, 0, 0, 51), "HIGH"},
        {entry(u"x"_s, 70, 0, 10, 20), "LOW"},    // 61-90 and over 90 exactly 30 %
        {entry(u"x"_s, 69, 0, 11, 20), "MEDIUM"},
        {entry(u"x"_s, 0, 0, 0, 0), "LOW"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.entry.riskLevel(), QString::fromLatin1(c.risk)) << c.entry.over90 << " " << c.entry.days6190;
}

TEST_F(AgedReportControllerTest, TotalsAndPercentages)
{
    // An empty report has a zero total, and its percentages must be 0 rather than the NaN that 0/0
    // gives.
    const AgedReportData none{{}, u"IQD"_s};
    EXPECT_EQ(none.grandTotal(), 0.0);
    EXPECT_EQ(none.percentCurrent(), 0.0);
    EXPECT_EQ(none.percentOverdue(), 0.0);
    EXPECT_EQ(none.entityCount(), 0);
    const AgedReportData some{{entry(u"a"_s, 300, 100, 0, 0), entry(u"b"_s, 0, 0, 400, 200)}, u"IQD"_s};
    EXPECT_EQ(some.grandTotal(), 1000);
    EXPECT_DOUBLE_EQ(some.percentCurrent(), 30);
    EXPECT_DOUBLE_EQ(some.percentOverdue(), 70);
    EXPECT_EQ(some.entityCount(), 2);
}

// The controller over sources the test controls.
class AgedReportControllerRunTest : public AgedReportControllerTest {
protected:
    void SetUp() override
    {
        AgedReportControllerTest::SetUp();
        // The sources read the fixture's fields when they are called, so a test can change the
        // records or the failing flag between runs and keep the same controller.
        AgedReportController::Sources s;
        s.clock = clock;
        s.shopCurrency = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return currency; };
        s.clients = [this](QString) { return clients; };
        s.sales = [this](QString, QDateTime start, QDateTime end) -> QCoro::Task<QList<Sale>> {
            // Recorded before the delay and the failure, so a slow or failed read is counted too.
            salesAsked.append({start, end});
            if (salesDelay.count() > 0) {
                const std::chrono::milliseconds wait = salesDelay;
                // Cleared before the wait, so that one setting holds back a single read; the local
                // copy keeps its length.
                salesDelay = std::chrono::milliseconds(0);
                co_await clock->sleep(wait);
            }
            if (failing)
                throw AppError(u"the box can't be read"_s);
            co_return sales;
        };
        s.suppliers = [this](QString) -> QCoro::Task<QList<Supplier>> { co_return suppliers; };
        s.purchaseOrders = [this](QString) { return orders; };
        controller = std::make_unique<AgedReportController>(std::move(s));
    }
    void run(QDateTime date, QString type) { drive(controller->generateAgedReport(date, type, u"shop"_s), *clock); }

    std::optional<QString> currency = u"IQD"_s;
    QList<Client> clients;
    QList<Sale> sales;
    QList<Supplier> suppliers;
    QList<PurchaseOrder> orders;
    bool failing = false;
    std::chrono::milliseconds salesDelay{0};
    QList<std::pair<QDateTime, QDateTime>> salesAsked;
    // Declared last and so destroyed first, while the fields its sources reach through this still
    // exist.
    std::unique_ptr<AgedReportController> controller;
};

TEST_F(AgedReportControllerRunTest, StartsWithReceivablesAsOfTheEndOfTodaysIraqDay)
{
    const AgedReportState &s = controller->state();
    EXPECT_EQ(s.reportType, u"receivables"_s);
    EXPECT_EQ(s.asOfDate, ShopDateUtils::endOfDayIraq(QDate(2025, 12, 6)));
    EXPECT_FALSE(s.isLoading);
    EXPECT_FALSE(s.data.has_value());
}

// With no shop currency the report falls back to IQD. The receivables run reads sales once, over
// 730 days; the payables run must leave that count at one, since it has no use for sales.
TEST_F(AgedReportControllerRunTest, TheModesReadTheirOwnRecordsOverTheWindow)
{
    clients = {client(u"c1"_s, u"زبون"_s, 1000)};
    suppliers = {supplier(u"s1"_s, u"مورد"_s, 7000)};
    currency.reset();
    run(asOf, u"receivables"_s);
    ASSERT_TRUE(controller->state().data.has_value());
    EXPECT_EQ(controller->state().data->entries, (QList<AgingEntry>{entry(u"زبون"_s, 1000, 0, 0, 0)}));
    EXPECT_EQ(controller->state().data->currency, u"IQD"_s);
    ASSERT_EQ(salesAsked.size(), 1);
    EXPECT_EQ(salesAsked.at(0).first.secsTo(salesAsked.at(0).second), 730 * kDay);

    run(asOf, u"payables"_s);
    EXPECT_EQ(controller->state().data->entries, (QList<AgingEntry>{entry(u"مورد"_s, 7000, 0, 0, 0)}));
    EXPECT_EQ(salesAsked.size(), 1);
}

// The first run leaves a report in the state, and the second throws from the sales source. The
// state then carries a general message, not the exception's own text, next to the old entries.
TEST_F(AgedReportControllerRunTest, AFailureKeepsThePreviousReportBehindTheError)
{
    clients = {client(u"c1"_s, u"زبون"_s, 1000)};
    run(asOf, u"receivables"_s);
    failing = true;
    run(asOf, u"receivables"_s);
    EXPECT_EQ(controller->state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(controller->state().isLoading);
    ASSERT_TRUE(controller->state().data.has_value());
    EXPECT_EQ(controller->state().data->entries.size(), 1);
    // Setting the date or the type clears the error and keeps the other.
    const QDateTime other = ShopDateUtils::endOfDayIraq(QDate(2025, 10, 1));
    controller->setAsOfDate(other);
    EXPECT_FALSE(controller->state().errorMessage.has_value());
    controller->setReportType(u"payables"_s);
    EXPECT_EQ(controller->state().asOfDate, other);
    controller->setAsOfDate(asOf);
    EXPECT_EQ(controller->state().reportType, u"payables"_s);
}

// The receivables run starts first and is held in its sales read for 30 s of fake time. The
// payables run reads no sales, so that delay doesn't touch it. When the first run ends, its result
// has to be dropped, or it would replace the type and entries of the newer report.
TEST_F(AgedReportControllerRunTest, TheLatestRunWinsOverASlowerEarlierOne)
{
    clients = {client(u"c1"_s, u"زبون"_s, 1000)};
    suppliers = {supplier(u"s1"_s, u"مورد"_s, 7000)};
    salesDelay = std::chrono::seconds(30);
    bool firstDone = false;
    // The coroutine gets what it needs as parameters. The controller and the flag are references,
    // so both must outlive it, while the date is copied into its frame.
    auto first = [](AgedReportController &c, QDateTime d, bool &done) -> QCoro::Task<void> {
        co_await c.generateAgedReport(d, u"receivables"_s, u"shop"_s);
        done = true;
    };
    startDetached(first(*controller, asOf, firstDone), u"slow run"_s);
    run(asOf, u"payables"_s);
    EXPECT_EQ(controller->state().reportType, u"payables"_s);
    ASSERT_TRUE(controller->state().data.has_value());
    // At most 400 steps of 100 ms, 40 s of fake time, which is enough to pass the 30 s delay.
    // Events are processed after each step so that the waiting run can go on.
    for (int i = 0; i < 400 && !firstDone; ++i) {
        clock->advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(firstDone);
    // The slow receivables run ended last and changed nothing.
    EXPECT_EQ(controller->state().reportType, u"payables"_s);
    EXPECT_EQ(controller->state().data->entries, (QList<AgingEntry>{entry(u"مورد"_s, 7000, 0, 0, 0)}));
    EXPECT_FALSE(controller->state().isLoading);
}

} // namespace
} // namespace norvale::test
