/*
 * Tests the customer report in three layers that share the same helpers for sales, orders and
 * clients. The build tests call the pure calculation with a fixed time and dollar rate. The
 * repository tests add a machine's local store to check report ids, kept reports and day bounds.
 * The stream tests add a shop in the cloud, a sales repository and a switch between online and
 * offline. Online, a stream gives the kept report first if there is one, then a list rebuilt from
 * sales, which replaces the kept report; offline, the kept report is final.
 */
#include "core/data/repo_test_fixture.h"

#include "features/clients/data/client_local_records.h"
#include "features/reports/data/customer_report_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// 6 December 2025, 08:46:40 in Iraq.
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000);
constexpr qint64 kDayMs = 86'400'000;

// Takes an hour on the clock in Iraq, so the day and month of a test sale don't depend on the zone
// of the computer that runs the tests.
Timestamp iraq(QDate day, int hour)
{
    return Timestamp::fromDateTime(QDateTime(day, QTime(hour, 0), ShopDateUtils::iraqZone()));
}

// A paid amount below 0 means total minus due: 1000 with 50 due gives 950 paid, and a refund
// doesn't lower it. The shop id is "shop"; shopSale replaces it for the stream tests.
Sale sale(const QString &id, std::optional<QString> client, Timestamp at, double total, double refunded = 0,
          double due = 0, double paid = -1, double cost = 0)
{
    Sale s;
    s.id = id;
    s.shopId = u"shop"_s;
    s.clientId = std::move(client);
    s.createdAt = at;
    s.totalInPrimaryCurrency = total;
    s.refundedInPrimaryCurrency = refunded;
    s.dueInPrimaryCurrency = due;
    s.paidInPrimaryCurrency = paid < 0 ? total - due : paid;
    s.costInPrimaryCurrency = cost;
    return s;
}

// The total is in the order's own currency, while the cost is already in the shop's primary
// currency.
OnlineOrder order(const QString &id, const QString &client, Timestamp at, double total, OrderStatus status,
                  const QString &currency = u"IQD"_s, double cost = 0)
{
    OnlineOrder o;
    o.id = id;
    o.shopId = u"SHOP"_s;
    o.clientId = client;
    o.createdAt = at;
    o.total = total;
    o.currency = currency;
    o.status = status;
    o.costInPrimaryCurrency = cost;
    return o;
}

QHash<QString, Client> clientsOf(const QStringList &ids)
{
    QHash<QString, Client> out;
    for (const QString &id : ids) {
        Client c(u"shop"_s, u"زبون "_s + id);
        c.id = id;
        out.insert(id, c);
    }
    return out;
}

// Pins the time to kNow and the dollar to 1,500, so day counts and converted totals are exact.
// Only the clients named in the last argument are known, by default c1.
QList<CustomerReportModel> build(const QList<Sale> &sales, const QList<OnlineOrder> &orders = {},
                                 const QStringList &clients = {u"c1"_s})
{
    return CustomerReportRepository::_generateCustomerReport(sales, clientsOf(clients), orders, kNow, 1500);
}

TEST(CustomerReportBuildTest, NetSalesAndTheGrossMonth)
{
    const Timestamp march = iraq(QDate(2025, 3, 10), 12);
    // Net sales are 100000 - 20000 = 80000, profit is 80000 - 60000 = 20000 and the margin is
    // 20000 / 80000 = 25 %. The month's figure stays at 100000, before the refund.
    const QList<CustomerReportModel> rows = build({sale(u"s1"_s, u"c1"_s, march, 100000, 20000, 0, 100000, 60000)});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].totalSalesInPrimaryCurrency, 80000);
    EXPECT_EQ(rows[0].monthlySalesInPrimaryCurrency, (QMap<QString, double>{{u"2025-03"_s, 100000}}));
    EXPECT_EQ(rows[0].monthlySalesCount, (QMap<QString, int>{{u"2025-03"_s, 1}}));
    EXPECT_EQ(rows[0].profitInPrimaryCurrency, 20000);
    EXPECT_EQ(rows[0].profitMarginPercentage, 25);
    EXPECT_EQ(rows[0].customerLifetimeValueInPrimaryCurrency, 30000);
}

TEST(CustomerReportBuildTest, PaidOnTimeRatios)
{
    struct Case {
        const char *name;
        QList<Sale> sales;
        double percent;
    };
    const Timestamp t = kNow.addMillis(-kDayMs);
    // A sale with nothing due is on time; one with a due is judged by paid over total, where 950 /
    // 1000 passes and 890 / 1000 doesn't. A total of 0 gives no ratio, so there an open due makes
    // the sale late.
    const QList<Case> cases{
        {"nothing due", {sale(u"a"_s, u"c1"_s, t, 1000, 0, 0)}, 100},
        {"95 % paid", {sale(u"a"_s, u"c1"_s, t, 1000, 0, 50, 950)}, 100},
        {"89 % paid", {sale(u"a"_s, u"c1"_s, t, 1000, 0, 110, 890)}, 0},
        {"a total of 0 with a due", {sale(u"a"_s, u"c1"_s, t, 0, 0, 100, 0)}, 0},
        {"3 of 4 on time",
         {sale(u"a"_s, u"c1"_s, t, 1000), sale(u"b"_s, u"c1"_s, t, 1000), sale(u"c"_s, u"c1"_s, t, 1000),
          sale(u"d"_s, u"c1"_s, t, 1000, 0, 500, 500)},
         75},
    };
    for (const Case &c : cases)
        EXPECT_EQ(build(c.sales).at(0).percentPaidOnTime, c.percent) << c.name;
}

TEST(CustomerReportBuildTest, DeliveredOrdersOnlyAndDollarOrders)
{
    const Timestamp t = iraq(QDate(2025, 11, 20), 15);
    // Only o1 counts; the pending, accepted and cancelled orders add nothing. Its total is
    // multiplied by the rate, while its cost of 10000 stays as given.
    const QList<CustomerReportModel> rows = build(
        {}, {order(u"o1"_s, u"c1"_s, t, 20, OrderStatus::delivered, u"USD"_s, 10000),
             order(u"o2"_s, u"c1"_s, t, 5000, OrderStatus::pending), order(u"o3"_s, u"c1"_s, t, 5000, OrderStatus::accepted),
             order(u"o4"_s, u"c1"_s, t, 5000, OrderStatus::cancelled)});
    ASSERT_EQ(rows.size(), 1);
    const CustomerReportModel &m = rows[0];
    // 20 dollars at the shop's 1,500.
    EXPECT_EQ(m.totalSalesInPrimaryCurrency, 30000);
    EXPECT_EQ(m.salesCount, 1);
    // The first purchase, the days since it and the on-time percentage come from shop sales alone,
    // so a client with orders only has none of them. The sales count and the last purchase include
    // orders.
    EXPECT_FALSE(m.firstPurchaseDate.has_value());
    EXPECT_EQ(m.daysSinceFirstPurchase, 0);
    EXPECT_EQ(m.percentPaidOnTime, 0);
    EXPECT_EQ(m.lastPurchaseDate, t);
    EXPECT_EQ(m.monthlySalesInPrimaryCurrency, (QMap<QString, double>{{u"2025-11"_s, 30000}}));
    EXPECT_EQ(m.totalCostInPrimaryCurrency, 10000);
}

TEST(CustomerReportBuildTest, TheLastPurchaseIsTheLatestWhateverTheListsOrder)
{
    const Timestamp tenth = iraq(QDate(2025, 3, 10), 9);
    const Timestamp second = iraq(QDate(2025, 3, 2), 9);
    const QList<CustomerReportModel> rows = build({sale(u"a"_s, u"c1"_s, tenth, 1000), sale(u"b"_s, u"c1"_s, second, 1000)},
                                                  {order(u"o"_s, u"c1"_s, iraq(QDate(2025, 3, 5), 9), 10, OrderStatus::delivered)});
    EXPECT_EQ(rows.at(0).lastPurchaseDate, tenth);
    EXPECT_EQ(rows.at(0).firstPurchaseDate, second);
    // Whole days, cut down: 2 March 09:00 to 6 December 08:46:40 is 279 days less 13 min 20 s,
    // which gives 278.
    EXPECT_EQ(rows.at(0).daysSinceFirstPurchase, static_cast<int>(kNow.millisSince(second) / kDayMs));
}

TEST(CustomerReportBuildTest, WalkInSalesUnknownClientsAndZeroNetSales)
{
    const Timestamp t = kNow.addMillis(-kDayMs);
    // A sale without a client and one whose client is unknown leave no row. The client refunded in
    // full keeps a row: net 0, profit 0 - 700 = -700, and a margin of 0 because there is no net
    // amount to divide by.
    const QList<CustomerReportModel> rows =
        build({sale(u"a"_s, std::nullopt, t, 9000), sale(u"b"_s, u"gone"_s, t, 9000),
               sale(u"c"_s, u"c1"_s, t, 1000, 1000, 0, 1000, 700)});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).totalSalesInPrimaryCurrency, 0);
    EXPECT_EQ(rows.at(0).profitMarginPercentage, 0);
    EXPECT_EQ(rows.at(0).profitInPrimaryCurrency, -700);
    // Sorted by net sales.
    const QList<CustomerReportModel> two =
        build({sale(u"a"_s, u"c1"_s, t, 100), sale(u"b"_s, u"c2"_s, t, 900)}, {}, {u"c1"_s, u"c2"_s});
    EXPECT_EQ(*two.at(0).client.id, u"c2"_s);
}

TEST(CustomerReportBuildTest, TheMapReadsBackAndStrictKindsFailTheRead)
{
    const QList<CustomerReportModel> rows =
        build({sale(u"a"_s, u"c1"_s, iraq(QDate(2025, 3, 10), 12), 1234.5, 0, 100, 1134.5, 800)});
    const QVariantMap map = CustomerReportModelSerialization::toMap(rows.at(0));
    EXPECT_EQ(customerReportFromMap(map), rows.at(0));
    // The reader asks for the exact stored kind: 1234 as an integer is refused where a real is
    // written, even though the number could be converted.
    QVariantMap integerForReal = map;
    integerForReal.insert(u"totalSalesInPrimaryCurrency"_s, 1234);
    EXPECT_THROW(customerReportFromMap(integerForReal), FormatError);
    QVariantMap noClientId = map;
    QVariantMap client = map.value(u"client"_s).toMap();
    client.remove(u"id"_s);
    noClientId.insert(u"client"_s, client);
    EXPECT_THROW(customerReportFromMap(noClientId), FormatError);
}

class CustomerReportRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        repository = std::make_unique<CustomerReportRepository>(
            u"SHOP"_s, machine.database, *machine.local, *machine.sync,
            RepositoryEnvironment{&machine.clock, &machine.connectivity}, [] { return 1500.0; });
    }
    // The order matters: the cloud is built on the clock and the machine on the cloud. The
    // repository refers to the machine's parts, so it comes last and is destroyed first.
    FakeClock clock{kNow};
    SharedCloud cloud{clock};
    Machine machine{cloud, u"SHOP"_s};
    std::unique_ptr<CustomerReportRepository> repository;
};

TEST_F(CustomerReportRepositoryTest, TheReportIdOfAnIraqMonth)
{
    // Iraq is 3 hours ahead of UTC, so these are 1 March 00:00 and the last millisecond of 31
    // March on the shop's clock.
    const Timestamp start = *Timestamp::fromIso(u"2024-02-29T21:00:00.000Z");
    const Timestamp end = *Timestamp::fromIso(u"2024-03-31T20:59:59.999Z");
    // The id is spelled out because kept reports are stored under it: an id worked out differently
    // would no longer find them. One microsecond more at the end already gives another id.
    EXPECT_EQ(repository->_generateReportId(start, end), u"customer_report_2afb7492c8"_s);
    EXPECT_NE(repository->_generateReportId(start, Timestamp::fromMicros(end.toMicros() + 1)),
              repository->_generateReportId(start, end));
}

TEST_F(CustomerReportRepositoryTest, TheKeptReportIsFreshUpToFiveWholeMinutes)
{
    const Timestamp t = kNow.addMillis(-kDayMs);
    ClientLocalRecords(*machine.local).saveClient(u"SHOP"_s, *clientsOf({u"c1"_s}).constFind(u"c1"_s));
    const QList<CustomerReportModel> rows = build({sale(u"a"_s, u"c1"_s, t, 1000)});
    struct Case {
        const char *name;
        std::optional<qint64> ageMs;
        bool served;
    };
    // The age is cut to whole minutes and up to 5 is fresh: 359,000 ms give 5, 360,000 ms give 6.
    // A timestamp 10 minutes ahead makes a negative age, which counts as fresh, and so does a
    // missing timestamp.
    const Case cases[] = {
        {"5 min 59 s", 359'000, true}, {"6 min", 360'000, false}, {"a future timestamp", -600'000, true},
        {"no timestamp", std::nullopt, true},
    };
    for (const Case &c : cases) {
        repository->_cacheReport(u"r1"_s, rows);
        QVariantMap entry = *machine.local->getCustomerReport(u"SHOP"_s, u"r1"_s);
        if (c.ageMs)
            entry.insert(u"timestamp"_s, QVariant::fromValue(clock.now().addMillis(-*c.ageMs)));
        else
            entry.remove(u"timestamp"_s);
        machine.local->saveCustomerReport(u"SHOP"_s, u"r1"_s, entry);
        const std::optional<QList<CustomerReportModel>> kept = repository->_getCachedReport(u"r1"_s);
        EXPECT_EQ(kept.has_value(), c.served) << c.name;
        if (kept) {
            EXPECT_EQ(*kept, rows) << c.name;
        }
    }
    EXPECT_FALSE(repository->_getCachedReport(u"never"_s).has_value());

    // A fresh entry that can't be read strictly counts as none.
    const auto spoiled = [&](const std::function<void(QVariantMap &)> &spoil) {
        // Lists and maps taken out of a QVariant are copies, so the changed row has to go back
        // into the list, and the list into the entry, before saving.
        repository->_cacheReport(u"r2"_s, rows);
        QVariantMap entry = *machine.local->getCustomerReport(u"SHOP"_s, u"r2"_s);
        QVariantList reports = entry.value(u"reports"_s).toList();
        QVariantMap first = reports.at(0).toMap();
        spoil(first);
        reports[0] = first;
        entry.insert(u"reports"_s, reports);
        machine.local->saveCustomerReport(u"SHOP"_s, u"r2"_s, entry);
        return repository->_getCachedReport(u"r2"_s);
    };
    EXPECT_FALSE(spoiled([](QVariantMap &m) { m.insert(u"totalSalesInPrimaryCurrency"_s, 1000); }).has_value())
        << "an integer where a real is written";
    EXPECT_FALSE(spoiled([](QVariantMap &m) {
                     QVariantMap client = m.value(u"client"_s).toMap();
                     client.remove(u"id"_s);
                     m.insert(u"client"_s, client);
                 }).has_value())
        << "a client map without its id";
    // The same round trip with nothing changed is still served, so the refusals above come from
    // the change and not from the rewriting.
    EXPECT_TRUE(spoiled([](QVariantMap &) {}).has_value());
}

TEST_F(CustomerReportRepositoryTest, TheLocalBuildBoundsSalesAndDeliveredOrdersAlike)
{
    ClientLocalRecords(*machine.local).saveClient(u"SHOP"_s, *clientsOf({u"c1"_s}).constFind(u"c1"_s));
    const QDate last(2025, 11, 30);
    // The period ends at midnight of its last day: a sale and a delivered order at 15:00 count.
    SaleLocalRecords(*machine.local).saveSale(u"SHOP"_s, sale(u"s1"_s, u"c1"_s, iraq(last, 15), 1000));
    // One hour into the next day in Iraq, so it falls outside. The build widens the end to cover
    // the whole last day, which leaves s1 and o1: 1000 + 2000 = 3000.
    SaleLocalRecords(*machine.local).saveSale(u"SHOP"_s, sale(u"s2"_s, u"c1"_s, iraq(last.addDays(1), 1), 5000));
    OnlineOrder o = order(u"o1"_s, u"c1"_s, iraq(last, 15), 2000, OrderStatus::delivered);
    machine.local->saveOnlineOrder(o.toLocalStorageMap());
    const Timestamp start = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(QDate(2025, 11, 1)));
    const Timestamp end = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(last));
    const QList<CustomerReportModel> rows = repository->_generateReportFromLocalData(start, end);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).salesCount, 2);
    EXPECT_EQ(rows.at(0).totalSalesInPrimaryCurrency, 3000);
    // A known client without purchases in the period gets no row, not a row of zeros.
    EXPECT_TRUE(repository->_generateReportFromLocalData(start.addMillis(-40 * kDayMs), start.addMillis(-35 * kDayMs))
                    .isEmpty());
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// The report as a stream over the embedded backend and a fake connectivity.
class CustomerReportStreamTest : public ::testing::Test {
protected:
    // The shop's document is written before the machine is made for it. The report and the sales
    // repository share that machine, and setSalesSource connects the report to the sales it
    // follows online.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, u"SHOP"_s}), {{u"ownerId"_s, u"SHOP"_s}}));
        machine = std::make_unique<Machine>(cloud, u"SHOP"_s);
        sales = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync, &machine->auth,
                                                  RepositoryEnvironment{&clock, &machine->connectivity});
        repository = std::make_unique<CustomerReportRepository>(
            u"SHOP"_s, machine->database, *machine->local, *machine->sync,
            RepositoryEnvironment{&clock, &machine->connectivity}, [] { return 1500.0; });
        repository->setSalesSource(sales);
        ClientLocalRecords(*machine->local).saveClient(u"SHOP"_s, *clientsOf({u"c1"_s}).constFind(u"c1"_s));
    }
    Sale shopSale(const QString &id, Timestamp at, double total)
    {
        Sale s = sale(id, u"c1"_s, at, total);
        s.shopId = u"SHOP"_s;
        return s;
    }
    // Writes past this machine's local store and queue, as a sale from another device would. The
    // sale's id must be set.
    void putInCloud(const Sale &s)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, u"SHOP"_s, u"sales"_s, *s.id}),
                                             s.toFirestore()));
    }
    struct Listener {
        // The subscription is declared after the lists, the counter and the stream, so all three
        // exist if a list is delivered while listen is still running. The callbacks hold this
        // Listener by address.
        explicit Listener(std::shared_ptr<CustomerReportStream> held)
            : stream(std::move(held)),
              subscription(stream->listen(
                  &context, [this](const QList<CustomerReportModel> &rows) { lists.append(rows); },
                  [this](std::exception_ptr) { ++errors; }))
        {
        }
        double lastTotal() const
        {
            // -1 stands for no list or an empty one, which keeps it apart from a real total of 0.
            // The first row is enough, as these tests have one client.
            return lists.isEmpty() || lists.last().isEmpty() ? -1 : lists.last().first().totalSalesInPrimaryCurrency;
        }
        QObject context;
        QList<QList<CustomerReportModel>> lists;
        int errors = 0;
        std::shared_ptr<CustomerReportStream> stream;
        DeltaSubscription subscription;
    };
    // Alternates pending work with steps of the fake clock, by default 40 times 50 ms = 2 s, so
    // work that waits on a delay gets its turn. The last drain runs what the final step released.
    void settle(int rounds = 40)
    {
        for (int i = 0; i < rounds; ++i) {
            machine->drainAll();
            clock.advance(std::chrono::milliseconds(50));
        }
        machine->drainAll();
    }

    const Timestamp start = kNow.addMillis(-30 * kDayMs);
    const Timestamp end = kNow;
    FakeClock clock{kNow};
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<SalesRepository> sales;
    std::unique_ptr<CustomerReportRepository> repository;
};

TEST_F(CustomerReportStreamTest, OfflineWithAKeptReportGivesItOnce)
{
    machine->setOnline(false);
    SaleLocalRecords(*machine->local).saveSale(u"SHOP"_s, shopSale(u"s1"_s, kNow.addMillis(-kDayMs), 1000));
    // 7777 differs from the 1000 stored as a sale, so the total shows the source of the list:
    // offline, the kept report is given and no rebuild follows.
    const QList<CustomerReportModel> kept = build({sale(u"k"_s, u"c1"_s, kNow.addMillis(-kDayMs), 7777)});
    repository->_cacheReport(repository->_generateReportId(start, end), kept);
    Listener listener(repository->getCustomerReport(start, end));
    settle();
    ASSERT_EQ(listener.lists.size(), 1);
    EXPECT_EQ(listener.lists.first(), kept);
    EXPECT_FALSE(listener.stream->isFollowingSales());
}

TEST_F(CustomerReportStreamTest, OfflineWithNothingGivesOneEmptyList)
{
    machine->setOnline(false);
    Listener listener(repository->getCustomerReport(start, end));
    settle();
    // An empty list still has to come, because CustomerReportController shows its loading state
    // until a list or an error arrives.
    ASSERT_EQ(listener.lists.size(), 1);
    EXPECT_TRUE(listener.lists.first().isEmpty());
}

TEST_F(CustomerReportStreamTest, OnlineWithAKeptReportGivesItThenTheRebuiltList)
{
    machine->setOnline(true);
    SaleLocalRecords(*machine->local).saveSale(u"SHOP"_s, shopSale(u"s1"_s, kNow.addMillis(-kDayMs), 1000));
    const QString reportId = repository->_generateReportId(start, end);
    repository->_cacheReport(reportId, build({sale(u"k"_s, u"c1"_s, kNow.addMillis(-kDayMs), 7777)}));
    Listener listener(repository->getCustomerReport(start, end));
    ASSERT_TRUE(machine->runUntil([&] { return listener.lists.size() >= 2; }));
    EXPECT_EQ(listener.lists.first().first().totalSalesInPrimaryCurrency, 7777);
    EXPECT_EQ(listener.lastTotal(), 1000);
    EXPECT_EQ(repository->_getCachedReport(reportId)->first().totalSalesInPrimaryCurrency, 1000);
}

TEST_F(CustomerReportStreamTest, OnlineWithoutAKeptReportFollowsTheCloudSalesAndStoresThem)
{
    machine->setOnline(true);
    SaleLocalRecords(*machine->local).saveSale(u"SHOP"_s, shopSale(u"s1"_s, kNow.addMillis(-kDayMs), 1000));
    const QString reportId = repository->_generateReportId(start, end);
    Listener listener(repository->getCustomerReport(start, end));
    ASSERT_TRUE(machine->runUntil([&] { return listener.lists.size() >= 2; }));
    EXPECT_EQ(listener.lastTotal(), 1000);
    EXPECT_EQ(repository->_getCachedReport(reportId)->first().totalSalesInPrimaryCurrency, 1000);

    // A sale of another device reaches the report and this machine's sales box.
    putInCloud(shopSale(u"other"_s, kNow.addMillis(-2 * kDayMs), 500));
    // 1000 of s1 plus 500 of the other device's sale. That sale must also be saved here, or a
    // report built from local data would lack it.
    ASSERT_TRUE(machine->runUntil([&] { return listener.lastTotal() == 1500; }));
    EXPECT_TRUE(SaleLocalRecords(*machine->local).getSale(u"SHOP"_s, u"other"_s).has_value());
    EXPECT_EQ(repository->_getCachedReport(reportId)->first().totalSalesInPrimaryCurrency, 1500);

    // Cancelling the listener ends the cloud listening.
    ASSERT_TRUE(listener.stream->isFollowingSales());
    listener.subscription.cancel();
    EXPECT_FALSE(listener.stream->isFollowingSales());
}

// A sale voided here whose change still waits for the cloud is not put back by the cloud's
// older copy: the report follows the sales feature's range stream, which keeps waiting writes.
TEST_F(CustomerReportStreamTest, ASaleVoidedHereAndNotYetSentStaysVoided)
{
    machine->setOnline(true);
    Sale voided = shopSale(u"v"_s, kNow.addMillis(-kDayMs), 1000);
    // The cloud gets the sale before the refund is set, so it holds a refund of 0 while the local
    // copy below holds 1000.
    putInCloud(voided);
    voided.refundedInPrimaryCurrency = 1000;
    SaleLocalRecords(*machine->local).saveSale(u"SHOP"_s, voided);
    SyncTransaction waiting;
    waiting.id = u"waiting-void"_s;
    waiting.documentId = u"v"_s;
    waiting.operationName = u"update"_s;
    waiting.operation = SyncOperation::update;
    waiting.collection = u"sales"_s;
    waiting.shopId = u"SHOP"_s;
    waiting.data = {{u"refundedInPrimaryCurrency"_s, 1000.0}};
    waiting.timestamp = clock.now().toMillis();
    waiting.syncId = u"waiting-void-sync"_s;
    waiting.batchId = u"open-batch"_s;
    waiting.batchToken = u"open-batch-token"_s;
    machine->queue->add(waiting);

    Listener listener(repository->getCustomerReport(start, end));
    ASSERT_TRUE(machine->runUntil([&] { return listener.lists.size() >= 2; }));
    // The condition is never met on purpose: this runs the machine for 2 seconds so that the
    // cloud's older copy has time to arrive.
    machine->runUntil([] { return false; }, std::chrono::seconds(2));
    // 1000 - 1000 = 0. The cloud's older copy would give 1000, and a missing row -1.
    EXPECT_EQ(listener.lastTotal(), 0);
    EXPECT_EQ(SaleLocalRecords(*machine->local).getSale(u"SHOP"_s, u"v"_s)->refundedInPrimaryCurrency, 1000);
}

} // namespace
} // namespace norvale::test
