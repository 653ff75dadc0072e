/*
 * Checks the sales, orders, returns and cost figures that the facts service gives for a period,
 * using real repositories on one test machine and a shared fake cloud. Records are stored straight
 * into the machine's local data, then the service loads whole Iraq days and the tests compare its
 * figures and lists. The machine is offline after setup, so loads use what it holds until a test
 * goes online. The sales box is marked whole first, as offline sales can't be read otherwise. All
 * parts share one fake clock, which also drives the asynchronous loads.
 */
#include "features/reports/application/financial_facts_service.h"

#include "core/data/repo_test_fixture.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "support/drive.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace norvale::test {
namespace {

// One id serves as shop, owner and employee.
const QString kShop = QStringLiteral("owner1");

// Uses a fixed offset of three hours and returns UTC, so the machine's own zone has no say: 11:00
// becomes 08:00 UTC.
QDateTime iraq(QDate date, int hour, int minute)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone(3 * 3600)).toUTC();
}

QDateTime dayStart(QDate date)
{
    return iraq(date, 0, 0);
}

// Adds 59,999 ms to 23:59, giving 23:59:59.999, the last millisecond of the Iraq day. One more
// millisecond is the next day.
QDateTime dayEnd(QDate date)
{
    return iraq(date, 23, 59).addMSecs(59'999);
}

const QDate kMarch1(2026, 3, 1);
const QDate kMarch31(2026, 3, 31);
const QDate kApril1(2026, 4, 1);
const QDate kApril30(2026, 4, 30);

// Holds one machine with its three repositories and the service over them. The store helpers write
// local records directly and leave related records alone, so a test sets up each side of a return
// itself.
class FinancialFactsServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On 2 May both March and April are over, so the periods under test lie wholly in the
        // past.
        clock.setNow(Timestamp::fromDateTime(iraq(QDate(2026, 5, 2), 10, 0)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        const RepositoryEnvironment env{&clock, &machine->connectivity};
        sales = std::make_shared<SalesRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        orders = std::make_shared<OnlineOrdersRepository>(machine->database, *machine->local, *machine->sync,
                                                          &machine->auth, env);
        returns = std::make_shared<ReturnRepository>(machine->database, *machine->local, *machine->sync, &machine->auth, env);
        // Says this machine holds all of the shop's sales. Without the mark, an offline load of a
        // machine with no sales fails instead of giving zeros.
        sales->markSalesBoxWhole(kShop);
        service = std::make_unique<FinancialFactsService>(sources());
        machine->setOnline(false);
    }

    // Returns a fresh set each time, so a test can replace one source and leave the fixture's
    // service as it is. The rate is read through the fixture at the time of the call.
    FinancialFactsService::Sources sources()
    {
        FinancialFactsService::Sources s;
        s.sales = sales;
        s.orders = orders;
        s.returns = returns;
        s.local = machine->local.get();
        s.currentRate = [this] { return rate; };
        return s;
    }

    // Storing again under the same id replaces the sale, which is how tests imitate a return
    // lowering it. The line holds two pieces at half the total each, so its value agrees with the
    // sale's.
    void storeSale(const QString &id, const QDateTime &at, double total, double cost, double refunded = 0)
    {
        Sale s;
        s.id = id;
        s.shopId = kShop;
        s.employeeId = kShop;
        s.createdAt = Timestamp::fromDateTime(at);
        s.totalInPrimaryCurrency = total;
        s.finalTotalAmount = total;
        s.paidInPrimaryCurrency = total;
        s.costInPrimaryCurrency = cost;
        s.refundedInPrimaryCurrency = refunded;
        s.hasReturns = refunded > 0;
        CartItem line;
        line.productId = u"P"_s;
        line.name = u"منتج"_s;
        line.quantity = 2;
        line.pricesIqd = {{u"retail"_s, total / 2}};
        s.items = {line};
        SaleLocalRecords(*machine->local).saveSale(kShop, s);
    }

    // Writes just the return. The refund and cost also have to be reflected in the stored sale by
    // a second storeSale() where a test needs that.
    void storeReturn(const QString &id, const QString &saleId, const QDateTime &at, double refund, double cost)
    {
        ReturnTransaction r;
        r.id = id;
        r.shopId = kShop;
        r.originalSaleId = saleId;
        r.processedByEmployeeId = kShop;
        r.refundAmountInPrimaryCurrency = refund;
        r.originalRefundAmount = refund;
        r.refundedCogsInPrimaryCurrency = cost;
        r.createdAt = Timestamp::fromDateTime(at);
        CartItem line;
        line.productId = u"P"_s;
        line.name = u"منتج"_s;
        line.quantity = 1;
        r.returnedItems = {line};
        machine->local->saveReturn(kShop, r.toMap());
    }

    // The cost is per piece, so a row is worth quantity times cost: 2 at 1,000 makes 2,000.
    void storeRow(const QString &id, const QString &saleId, const QDateTime &at, double quantity, double cost)
    {
        ConsumedCostLayer row;
        row.id = id;
        row.originalCostLayerId = u"L1"_s;
        row.saleId = saleId;
        row.productId = u"P"_s;
        row.quantityConsumed = quantity;
        row.costAtTimeOfConsumption = cost;
        row.createdAt = Timestamp::fromDateTime(at);
        InventoryLocalRecords(*machine->local).saveConsumedCostLayer(kShop, row);
    }

    // Builds the order without storing it, so a test can add a rate or cost, or put it only in the
    // cloud.
    static OnlineOrder makeOrder(const QString &id, const QDateTime &at, double total, OrderStatus status,
                                 const QString &currency = u"IQD"_s)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kShop;
        o.orderNumber = 1;
        o.status = status;
        o.total = total;
        o.subtotal = total;
        o.currency = currency;
        o.createdAt = Timestamp::fromDateTime(at);
        o.updatedAt = o.createdAt;
        return o;
    }

    // Covers both days entirely, from 00:00 on the first to 23:59:59.999 on the last.
    SalesPeriodData load(QDate first, QDate last)
    {
        return drive(service->loadSalesPeriod(kShop, dayStart(first), dayEnd(last)), clock);
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::unique_ptr<FinancialFactsService> service;
    // Dinars per dollar, used for orders that carry no rate of their own.
    double rate = 1500;
};

void expectFigures(const CoreSalesFacts &f, double net, double refunds, double cogs, double profit)
{
    EXPECT_DOUBLE_EQ(f.netRevenue, net);
    EXPECT_DOUBLE_EQ(f.refundsUsed, refunds);
    EXPECT_DOUBLE_EQ(f.totalCogs, cogs);
    EXPECT_DOUBLE_EQ(f.grossProfit, profit);
}

TEST_F(FinancialFactsServiceTest, AReturnInALaterMonthLowersThatMonthAndNeverTheMonthOfTheSale)
{
    storeSale(u"S1"_s, iraq(QDate(2026, 3, 10), 11, 0), 10000, 6000);
    const CoreSalesFacts marchBefore = load(kMarch1, kMarch31).facts;
    expectFigures(marchBefore, 10000, 0, 6000, 4000);

    // Half comes back on 5 April: the stored sale's cost drops to 3,000 and it holds 5,000 refunded.
    storeReturn(u"R1"_s, u"S1"_s, iraq(QDate(2026, 4, 5), 9, 30), 5000, 3000);
    // Same id and time of sale as before. The cost as sold is found again by adding the returned
    // cost: 3,000 + 3,000 = 6,000, even though the return lies outside March.
    storeSale(u"S1"_s, iraq(QDate(2026, 3, 10), 11, 0), 10000, 3000, 5000);

    const CoreSalesFacts march = load(kMarch1, kMarch31).facts;
    expectFigures(march, 10000, 0, 6000, 4000);
    EXPECT_DOUBLE_EQ(march.grossPosRevenue, 10000);
    EXPECT_EQ(march.posSaleCount, 1);

    const CoreSalesFacts april = load(kApril1, kApril30).facts;
    // April has no sales, so all of it comes from the return: net 0 - 5,000, cost 0 - 3,000,
    // profit -5,000 + 3,000 = -2,000.
    expectFigures(april, -5000, 5000, -3000, -2000);
    EXPECT_DOUBLE_EQ(april.returnedCogs, 3000);
    EXPECT_EQ(april.posSaleCount, 0);

    const CoreSalesFacts both = load(kMarch1, kApril30).facts;
    // Over both months the return is taken off once: 10,000 - 5,000 = 5,000 net and 6,000 - 3,000
    // = 3,000 cost.
    expectFigures(both, 5000, 5000, 3000, 2000);
    EXPECT_DOUBLE_EQ(both.grossProfit, march.grossProfit + april.grossProfit) << "the months add up";
    EXPECT_DOUBLE_EQ(both.netRevenue, march.netRevenue + april.netRevenue);
}

TEST_F(FinancialFactsServiceTest, ARowWrittenAfterThePeriodStillCostsItsSale)
{
    // The recorded cost of 0 makes the service cost the sale from its consumed rows.
    storeSale(u"S2"_s, iraq(kMarch31, 23, 59), 4000, 0);
    // Written a millisecond after the period's end, as a slow commit would.
    storeRow(u"C1"_s, u"S2"_s, dayEnd(kMarch31).addMSecs(1), 2, 1000);
    storeRow(u"C2"_s, u"S2"_s, dayStart(kMarch1).addDays(-3), 1, 500);
    const SalesPeriodData march = load(kMarch1, kMarch31);
    // Rows are matched by sale id and not by their own dates, so both count: 2 x 1,000 + 1 x 500 =
    // 2,500.
    EXPECT_DOUBLE_EQ(march.facts.posCogs, 2500);
    EXPECT_DOUBLE_EQ(march.inputs.consumedCostBySaleId.value(u"S2"_s), 2500);
    // The index follows the box: a row lowered by a return lowers the sale's rows.
    storeRow(u"C1"_s, u"S2"_s, dayEnd(kMarch31).addMSecs(1), 1, 1000);
    // Now 1 x 1,000 + 1 x 500. A sum kept from the first load would still say 2,500.
    EXPECT_DOUBLE_EQ(load(kMarch1, kMarch31).facts.posCogs, 1500);
}

TEST_F(FinancialFactsServiceTest, DollarOrdersAreTakenAtTheirStoredRateElseTheShopsRate)
{
    // The machine holds the shop's sales (none of them in March).
    storeSale(u"S0"_s, iraq(QDate(2026, 2, 10), 11, 0), 1000, 100);
    OnlineOrder noRate = makeOrder(u"O1"_s, iraq(QDate(2026, 3, 5), 12, 0), 20, OrderStatus::delivered, u"USD"_s);
    noRate.costInPrimaryCurrency = 15000;
    OnlineOrder withRate = makeOrder(u"O2"_s, iraq(QDate(2026, 3, 6), 12, 0), 20, OrderStatus::delivered, u"USD"_s);
    withRate.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1310}};
    withRate.costInPrimaryCurrency = 15000;
    orders->storeLocally(noRate);
    orders->storeLocally(withRate);
    const CoreSalesFacts march = load(kMarch1, kMarch31).facts;
    // The first order takes the shop's rate, 20 x 1,500 = 30,000, and the second its own, 20 x
    // 1,310 = 26,200.
    EXPECT_DOUBLE_EQ(march.onlineRevenue, 30000 + 26200);
    EXPECT_DOUBLE_EQ(march.onlineCogs, 30000) << "the booked cost is dinars already";
    EXPECT_EQ(march.deliveredOnlineOrderCount, 2);
}

TEST_F(FinancialFactsServiceTest, AFailingReadFailsTheFacts)
{
    // A machine holding none of the shop's sales, offline: the sales can't be read.
    sales->forgetSalesBoxWholeIfEmpty(kShop);
    ASSERT_FALSE(sales->isSalesBoxWhole(kShop));
    EXPECT_ANY_THROW(drive(service->coreSalesFacts(kShop, dayStart(kMarch1), dayEnd(kMarch31)), clock));

    // The rows can't be read: never a smaller cost.
    storeSale(u"S3"_s, iraq(QDate(2026, 3, 10), 11, 0), 10000, 0);
    FinancialFactsService::Sources broken = sources();
    // The error has to reach the caller; answering with no rows would book the sale at cost 0 and
    // overstate the profit.
    broken.consumedCostBySale = [](const QString &) -> QHash<QString, double> {
        throw std::runtime_error("the consumed cost rows can't be read");
    };
    FinancialFactsService noRows(broken);
    EXPECT_ANY_THROW(drive(noRows.coreSalesFacts(kShop, dayStart(kMarch1), dayEnd(kMarch31)), clock));
}

TEST_F(FinancialFactsServiceTest, OfflineThisMachinesOrdersAndReturnsCountAndSaySo)
{
    storeSale(u"S4"_s, iraq(QDate(2026, 3, 2), 10, 0), 7000, 2000);
    orders->storeLocally(makeOrder(u"O3"_s, iraq(QDate(2026, 3, 3), 10, 0), 9000, OrderStatus::delivered));
    storeReturn(u"R2"_s, u"S4"_s, iraq(QDate(2026, 3, 4), 10, 0), 1000, 500);
    const SalesPeriodData march = load(kMarch1, kMarch31);
    // The flag is carried both by the loaded data and by the facts inside it, so a user of either
    // can tell that the cloud wasn't asked.
    EXPECT_TRUE(march.fromThisMachineOnly);
    EXPECT_TRUE(march.facts.fromThisMachineOnly);
    EXPECT_DOUBLE_EQ(march.facts.onlineRevenue, 9000);
    EXPECT_DOUBLE_EQ(march.facts.refundsUsed, 1000);
    EXPECT_EQ(march.facts.deliveredOnlineOrderCount, 1);
}

TEST_F(FinancialFactsServiceTest, OnlineAnOrderOnlyTheCloudHoldsIsCountedAndKeptHereUnqueued)
{
    machine->setOnline(true);
    const OnlineOrder cloudOnly = makeOrder(u"O4"_s, iraq(QDate(2026, 3, 8), 15, 0), 12000, OrderStatus::delivered);
    // Goes into the cloud alone; the machine learns of it only through the load.
    norvale::waitFor(
        cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s, u"O4"_s}), cloudOnly.toMap()));
    // Taken before the load, since the check is that reading adds nothing to the queue, not that
    // the queue is empty.
    const int queuedBefore = static_cast<int>(machine->queue->list().records.size());
    const SalesPeriodData march = load(kMarch1, kMarch31);
    EXPECT_FALSE(march.fromThisMachineOnly);
    EXPECT_DOUBLE_EQ(march.facts.onlineRevenue, 12000);
    ASSERT_EQ(orders->localOrders(kShop).size(), 1) << "stored here";
    EXPECT_EQ(orders->localOrders(kShop).first().id, u"O4"_s);
    EXPECT_EQ(static_cast<int>(machine->queue->list().records.size()), queuedBefore) << "never queued";
}

TEST_F(FinancialFactsServiceTest, ThePeriodsListsAreTheRepositoriesReads)
{
    // The sales sit on the edges: the first instant of March counts, the first instant of April
    // doesn't, and the last minute of March does.
    storeSale(u"S5"_s, iraq(QDate(2026, 3, 1), 0, 0), 1000, 100);
    storeSale(u"S6"_s, iraq(QDate(2026, 4, 1), 0, 0), 1000, 100);
    storeSale(u"S7"_s, iraq(QDate(2026, 3, 31), 23, 59), 1000, 100);
    orders->storeLocally(makeOrder(u"O5"_s, iraq(QDate(2026, 3, 20), 10, 0), 500, OrderStatus::pending));
    orders->storeLocally(makeOrder(u"O6"_s, iraq(QDate(2026, 2, 20), 10, 0), 500, OrderStatus::delivered));
    storeReturn(u"R3"_s, u"S5"_s, iraq(QDate(2026, 3, 15), 10, 0), 100, 10);
    // Belongs to a March sale but is dated in April; a return is listed by its own date.
    storeReturn(u"R4"_s, u"S5"_s, iraq(QDate(2026, 4, 15), 10, 0), 100, 10);

    const SalesPeriodData march = load(kMarch1, kMarch31);
    // An order's id is a plain string while sales and returns hold an optional one, hence the
    // branch at compile time.
    const auto ids = [](const auto &records) {
        QStringList out;
        for (const auto &r : records) {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, OnlineOrder>)
                out.append(r.id);
            else
                out.append(r.id.value_or(QString()));
        }
        return out;
    };
    const QList<Sale> repoSales = drive(sales->getSalesForDateRange(kShop, dayStart(kMarch1), dayEnd(kMarch31)), clock);
    const QList<OnlineOrder> repoOrders = drive(orders->getOrdersByDateRange(kShop, Timestamp::fromDateTime(dayStart(kMarch1)),
                                                                             Timestamp::fromDateTime(dayEnd(kMarch31))),
                                                clock);
    const QList<ReturnTransaction> repoReturns =
        drive(returns->getReturnsForDateRange(kShop, dayStart(kMarch1), dayEnd(kMarch31)), clock);
    EXPECT_EQ(ids(march.sales), ids(repoSales));
    // Spelled out as well, so that both sides being wrong alike would fail. The newest sale comes
    // first.
    EXPECT_EQ(ids(march.sales), (QStringList{u"S7"_s, u"S5"_s}));
    EXPECT_EQ(ids(march.orders), ids(repoOrders));
    EXPECT_EQ(ids(march.orders), QStringList{u"O5"_s}) << "every status";
    EXPECT_EQ(ids(march.returns), ids(repoReturns));
    EXPECT_EQ(ids(march.returns), QStringList{u"R3"_s});
    // Both entry points of the service must give equal facts for the same period.
    EXPECT_EQ(march.facts, drive(service->coreSalesFacts(kShop, dayStart(kMarch1), dayEnd(kMarch31)), clock));
}

} // namespace
} // namespace norvale::test
