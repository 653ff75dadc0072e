/*
 * Checks the balance sheet at three levels: the pure calculation over inputs built by hand, the
 * controller that starts computations and holds the state on show, and the sources that read a
 * real local store. The small builders at the top make records dated in Iraq time, and each test
 * passes them through buildBalanceSheet as of one instant. The controller tests swap the
 * calculation for one that waits until a test releases it, so they can choose which run ends
 * first. Time there moves only when a test advances the fake clock. The last group stores records,
 * computes from them, and separates the reads that may fail quietly from those that must fail the
 * whole sheet.
 */
#include "features/reports/application/balance_sheet.h"
#include "features/reports/application/balance_sheet_controller.h"

#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "core/storage/box_store.h"
#include "features/clients/data/client_local_records.h"
#include "features/deposits/data/owner_transaction_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/data_change_tracker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// Reads the arguments as wall time at a fixed three hours ahead of UTC (10800 seconds), so the
// machine's own zone has no part in it. For example, 00:30 on 16 March becomes 21:30 UTC on the
// 15th.
Timestamp iraq(QDate day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return Timestamp::fromDateTime(QDateTime(day, QTime(hour, minute, second, ms), QTimeZone(10800)).toUTC());
}

const QDate kDay(2026, 3, 15);
// The last millisecond of kDay and the last instant the sheet counts. Tests add one millisecond to
// it to get a record that must stay out. It is built from kDay, so it has to be declared after it.
const Timestamp kAsOf = iraq(kDay, 23, 59, 59, 999);
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The default time is noon, well before kAsOf, so a case that gives no time tests only the type
// and the amount. The amount keeps the sign it is given.
CashMovement movement(CashMovementType type, double amount, Timestamp at = iraq(kDay, 12))
{
    CashMovement m;
    m.type = type;
    m.amountInPrimaryCurrency = amount;
    m.createdAt = at;
    return m;
}

// The id doubles as the name and is what a layer's productId must equal. A cost of std::nullopt is
// a product with no known cost, which is not the same as a cost of zero.
Product product(const QString &id, int stock, std::optional<double> cost)
{
    Product p;
    p.id = id;
    p.name = id;
    p.stock = stock;
    p.costPriceInPrimaryCurrency = cost;
    return p;
}

// The day is a day of January 2026, so a larger number makes a newer layer. A remaining quantity
// of 0 stands for a layer that is used up.
CostLayer layer(const QString &productId, int remaining, double cost, int day)
{
    CostLayer l;
    l.productId = productId;
    l.remainingQuantity = remaining;
    l.initialQuantity = remaining;
    l.costInPrimaryCurrency = cost;
    l.createdAt = iraq(QDate(2026, 1, day), 9);
    return l;
}

OwnerTransaction owner(const QString &type, double amount, Timestamp at = iraq(kDay, 10))
{
    OwnerTransaction t;
    t.type = type;
    t.amountInPrimaryCurrency = amount;
    t.date = at;
    return t;
}

BalanceSheetInputs asOf(Timestamp at = kAsOf)
{
    BalanceSheetInputs in;
    in.asOfDate = at;
    // An empty list that is present means the layers were read and there were none. Leaving the
    // optional empty would mean they could not be read, which is a case with its own test.
    in.costLayers.emplace();
    return in;
}

TEST(BalanceSheetTest, NoRecordsGiveABalancedSheetOfZerosWithInfiniteRatios)
{
    const BalanceSheetData d = buildBalanceSheet(asOf());
    EXPECT_EQ(d.totalAssets(), 0);
    EXPECT_EQ(d.totalLiabilitiesAndEquity(), 0);
    EXPECT_EQ(d.retainedEarnings, 0);
    EXPECT_TRUE(d.isBalanced());
    EXPECT_EQ(d.workingCapital(), 0);
    // With no liabilities this would be 0 / 0, which is NaN in plain double division and would
    // fail any comparison. The ratios have to treat a zero denominator as infinite, and zero
    // equity in the next check likewise.
    EXPECT_EQ(d.currentRatio(), kInfinity);
    EXPECT_EQ(d.debtToEquityRatio(), kInfinity);
    EXPECT_EQ(d.currency, u"IQD"_s);
}

struct CashCase {
    const char *name;
    CashMovement movement;
    // What the movement adds to the drawer on top of the opening sale, not the final cash figure.
    // Zero means the movement must be ignored.
    double cash;
};

// GoogleTest finds this by argument lookup and prints the case's name on failure, where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const CashCase &c, std::ostream *os)
{
    *os << c.name;
}

class BalanceSheetCashTest : public ::testing::TestWithParam<CashCase> {};

TEST_P(BalanceSheetCashTest, CashIsTheSignedDrawerUpToTheInstant)
{
    BalanceSheetInputs in = asOf();
    // The sale of 10,000 at 08:00 is always in, so an ignored movement must leave exactly 10,000
    // and not an empty drawer. The purchase case goes down to 10,000 - 100,000 = -90,000: cash is
    // not held at zero.
    in.cashMovements = {movement(CashMovementType::salePayment, 10'000, iraq(kDay, 8)), GetParam().movement};
    const BalanceSheetData d = buildBalanceSheet(in);
    EXPECT_DOUBLE_EQ(d.cash, 10'000 + GetParam().cash);
    EXPECT_TRUE(d.isBalanced());
}

// The two outgoing cases differ in how they are stored. A purchase payment holds a positive
// 100,000 that must be subtracted, while the cash-out already holds -5,000 and must be added as it
// is, since negating it again would raise the cash. Card movements, the opening float and the bank
// deposit leave this figure alone. The names become parts of test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Movements, BalanceSheetCashTest,
    ::testing::Values(CashCase{"atTheInstant", movement(CashMovementType::cashIn, 500, kAsOf), 500},
                      CashCase{"aMillisecondLater",
                               movement(CashMovementType::cashIn, 500,
                                        Timestamp::fromMillis(kAsOf.toMillis() + 1)),
                               0},
                      CashCase{"cardSale", movement(CashMovementType::cardSalePayment, 7'000), 0},
                      CashCase{"refundToCard", movement(CashMovementType::refundToCard, 7'000), 0},
                      CashCase{"openingFloat", movement(CashMovementType::initial, 50'000), 0},
                      CashCase{"bankDeposit", movement(CashMovementType::bankDeposit, 5'000), 0},
                      CashCase{"purchasePayment", movement(CashMovementType::purchasePayment, 100'000), -100'000},
                      CashCase{"cashOutStoredNegative", movement(CashMovementType::cashOut, -5'000), -5'000}),
    [](const auto &test) { return std::string(test.param.name); });

struct StockCase {
    const char *name;
    int stock;
    std::optional<double> cost;
    QList<CostLayer> layers;
    double value;
};

void PrintTo(const StockCase &c, std::ostream *os)
{
    *os << c.name;
}

class BalanceSheetStockTest : public ::testing::TestWithParam<StockCase> {};

// Layers of 3 at 1,000 (older) and 2 at 1,500 (newer): the shelf holds the newest.
const QList<CostLayer> kLayers = {layer(u"p"_s, 3, 1'000, 2), layer(u"p"_s, 2, 1'500, 20)};

// Each case runs twice: straight through stockValueOf, then through the whole sheet, where the
// layers of several products lie in one list and have to be matched by product id.
TEST_P(BalanceSheetStockTest, AProductIsWorthExactlyItsStockUnits)
{
    const StockCase &c = GetParam();
    EXPECT_DOUBLE_EQ(stockValueOf(product(u"p"_s, c.stock, c.cost), c.layers), c.value);

    BalanceSheetInputs in = asOf();
    // The second product has no layer, so its one unit is worth its cost of 10. That is the 10
    // added to the expected value below.
    in.products = {product(u"p"_s, c.stock, c.cost), product(u"other"_s, 1, 10)};
    in.costLayers = c.layers;
    // Belongs to no product on the sheet. Were layers not filtered by product, its 9 units at
    // 99,999 would swamp the total.
    in.costLayers->append(layer(u"elsewhere"_s, 9, 99'999, 1));
    EXPECT_DOUBLE_EQ(buildBalanceSheet(in).inventoryValue, c.value + 10) << "layers count for their own product";
}

// Units are taken from the newest layer first, and those beyond the layers are priced at the
// product's cost. Four units give 2 x 1,500 + 2 x 1,000 = 5,000. Six use up all five layer units
// and price the sixth at 800, giving 6,800. A layer with nothing remaining counts as none, so four
// units are worth 4 x 800. Negative stock is worth zero, not a negative amount.
INSTANTIATE_TEST_SUITE_P(
    Products, BalanceSheetStockTest,
    ::testing::Values(StockCase{"fewerUnitsThanTheLayers", 4, 800, kLayers, 2 * 1'500 + 2 * 1'000},
                      StockCase{"moreUnitsThanTheLayers", 6, 800, kLayers, 2 * 1'500 + 3 * 1'000 + 800},
                      StockCase{"noOpenLayers", 4, 800, {layer(u"p"_s, 0, 1'000, 2)}, 4 * 800},
                      StockCase{"noLayersNoCost", 4, std::nullopt, {}, 0},
                      StockCase{"stockZero", 0, 800, kLayers, 0},
                      StockCase{"stockNegative", -2, 800, kLayers, 0}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(BalanceSheetTest, UnreadLayersValueTheStockAtCost)
{
    BalanceSheetInputs in = asOf();
    in.products = {product(u"p"_s, 4, 800), product(u"q"_s, 0, 500)};
    // Takes away the list that asOf put in, which marks the layers as unread. The stock then falls
    // back to cost: 4 x 800 + 0 x 500 = 3,200.
    in.costLayers.reset();
    EXPECT_DOUBLE_EQ(buildBalanceSheet(in).inventoryValue, 3'200);
}

TEST(BalanceSheetTest, DebtsCountOnlyWhenOwedAndTheOwnerCountsUpToTheInstant)
{
    BalanceSheetInputs in = asOf();
    Client owes(u"s"_s, u"علي"_s);
    owes.debtInPrimaryCurrency = 20'000;
    Client credit(u"s"_s, u"زينب"_s);
    // A client in credit is left out, not netted off: receivables stay at 20,000 and do not drop
    // to 15,000. The overpaid supplier below is treated the same way on the payable side.
    credit.debtInPrimaryCurrency = -5'000;
    in.clients = {owes, credit};
    Supplier supplier;
    supplier.debtInPrimaryCurrency = 30'000;
    Supplier overpaid;
    overpaid.debtInPrimaryCurrency = -1'000;
    in.suppliers = {supplier, overpaid};
    // Capital is 100,000 + 50,000 - 40,000 = 110,000. The two loan entries go to the loan figure
    // alone, and a type the sheet does not know, such as the gift, changes nothing.
    in.ownerTransactions = {owner(u"deposit"_s, 100'000), owner(u"investment"_s, 50'000),
                            owner(u"withdrawal"_s, 40'000),
                            owner(u"withdrawal"_s, 9'000, Timestamp::fromMillis(kAsOf.toMillis() + 1)),
                            owner(u"loan_received"_s, 10'000), owner(u"loan_payment"_s, 15'000),
                            owner(u"gift"_s, 1'000)};
    // Cash comes from drawer movements only. The owner's deposits above raise capital but put no
    // money in the drawer, so this movement supplies the 150,000.
    in.cashMovements = {movement(CashMovementType::ownerDeposit, 150'000)};
    const BalanceSheetData d = buildBalanceSheet(in);
    EXPECT_DOUBLE_EQ(d.accountsReceivable, 20'000);
    EXPECT_DOUBLE_EQ(d.accountsPayable, 30'000);
    EXPECT_DOUBLE_EQ(d.ownerCapital, 110'000) << "the withdrawal after the instant leaves capital alone";
    EXPECT_DOUBLE_EQ(d.shortTermLoans, 0) << "repaying more than was lent owes nothing";
    // Retained earnings are what is left of the assets after debts and capital: 170,000 - 30,000 -
    // 110,000 = 30,000. This remainder is what makes a built sheet balance.
    EXPECT_DOUBLE_EQ(d.retainedEarnings, 150'000 + 20'000 - 30'000 - 110'000);
    EXPECT_TRUE(d.isBalanced());
    EXPECT_DOUBLE_EQ(d.workingCapital(), 140'000);
    EXPECT_DOUBLE_EQ(d.currentRatio(), 170'000.0 / 30'000);
    // Equity is capital plus retained earnings, 110,000 + 30,000 = 140,000.
    EXPECT_DOUBLE_EQ(d.debtToEquityRatio(), 30'000.0 / 140'000);
}

TEST(BalanceSheetTest, TheBalanceCheckCatchesADifferenceOfACent)
{
    // Filled in by hand, because buildBalanceSheet would absorb the difference into retained
    // earnings and the check could not fail. A gap of 0.01 fails and one of 0.009 still passes.
    BalanceSheetData d;
    d.cash = 100.01;
    d.ownerCapital = 100;
    EXPECT_FALSE(d.isBalanced());
    d.cash = 100.009;
    EXPECT_TRUE(d.isBalanced());
}

// A picked day is the whole of its Iraq day, whatever the machine's zone: run under several.
class BalanceSheetPickedDayTest : public ::testing::Test {};

TEST_F(BalanceSheetPickedDayTest, TheDaysOwnEveningMovementCounts)
{
    // The end is inclusive: the last millisecond belongs to the day, and the sale at the next
    // midnight, one millisecond later, does not.
    const Timestamp end = BalanceSheetController::endOfIraqDay(kDay);
    EXPECT_EQ(end, iraq(kDay, 23, 59, 59, 999));
    BalanceSheetInputs in = asOf(end);
    in.cashMovements = {movement(CashMovementType::salePayment, 1'000, iraq(kDay, 20)),
                        movement(CashMovementType::salePayment, 7'000, iraq(kDay.addDays(1), 0))};
    in.ownerTransactions = {owner(u"deposit"_s, 2'000, iraq(kDay, 20, 30))};
    const BalanceSheetData d = buildBalanceSheet(in);
    EXPECT_DOUBLE_EQ(d.cash, 1'000);
    EXPECT_DOUBLE_EQ(d.ownerCapital, 2'000);
}

// A computation whose answer waits on the fake clock until the test opens it.
struct HeldSheet {
    FakeClock &clock;
    int started = 0;
    // One flag per run, in starting order. An entry exists only once its run has started, so a
    // test may set released[n] only after run n has begun.
    QList<bool> released;
    bool failing = false;
    double cash = 1'000;

    // Notes its number, figure and outcome before it first waits, so changing cash or failing
    // afterwards affects later runs only. This is how a test gives two overlapping runs different
    // answers.
    QCoro::Task<BalanceSheetData> compute(QString, Timestamp)
    {
        const int n = started++;
        released.append(false);
        const double figure = cash;
        const bool fails = failing;
        // Looks the flag up by index each time round, since another run may append to the list and
        // move its storage while this one sleeps.
        while (!released[n])
            co_await clock.sleep(std::chrono::milliseconds(50));
        if (fails)
            throw std::runtime_error("injected: the suppliers could not be read");
        BalanceSheetData d;
        d.cash = figure;
        // Equal to the cash, so that the made-up sheet balances.
        d.retainedEarnings = figure;
        co_return d;
    }
};

class BalanceSheetControllerTest : public ::testing::Test {
protected:
    void make()
    {
        BalanceSheetController::Services services;
        services.compute = [this](QString shop, Timestamp at) { return held.compute(shop, at); };
        services.clock = clock;
        services.dataVersion = version;
        controller = std::make_unique<BalanceSheetController>(services);
    }
    // Advances one second of fake time in steps of 50 ms, the length of the sleep in
    // HeldSheet::compute. Events are drained after each step so that a woken run can go on, or
    // start its next sleep, before time moves again.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            clock->advance(std::chrono::milliseconds(50));
            drainEvents();
        }
    }

    // 00:30 Iraq on 16 March is still the 15th in UTC.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(iraq(kDay.addDays(1), 0, 30));
    std::shared_ptr<DataChangeTracker> tracker = std::make_shared<DataChangeTracker>(*clock);
    std::shared_ptr<DataVersion> version = std::make_shared<DataVersion>(tracker);
    HeldSheet held{*clock};
    // Declared last so that it is destroyed first: its compute callback reaches back into held
    // through the fixture.
    std::unique_ptr<BalanceSheetController> controller;
};

TEST_F(BalanceSheetControllerTest, StartsAtTheEndOfTheIraqDayWithNothingComputed)
{
    make();
    // The clock stands at 00:30 Iraq time on the 16th, so the expected end is that of the 16th.
    // Taking the UTC date would give the 15th.
    EXPECT_EQ(controller->state().asOfDate, iraq(kDay.addDays(1), 23, 59, 59, 999));
    EXPECT_FALSE(controller->state().data);
    EXPECT_FALSE(controller->state().isLoading);
    EXPECT_EQ(held.started, 0);
}

TEST_F(BalanceSheetControllerTest, AFailureKeepsTheSheetAndSettingTheDateClearsTheError)
{
    make();
    // Started without waiting, because the run cannot end until the test releases it further down.
    startDetached(controller->generateBalanceSheet(u"s1"_s, kAsOf), u"t"_s);
    EXPECT_TRUE(controller->state().isLoading);
    EXPECT_EQ(controller->state().asOfDate, kAsOf);
    // The entry is already there because the controller reaches compute before its first wait. The
    // loading flag and the new date are set just as early.
    held.released[0] = true;
    settle();
    ASSERT_TRUE(controller->state().data);
    // Has to be set before the next run starts, since compute copies it at that point.
    held.failing = true;
    startDetached(controller->generateBalanceSheet(u"s1"_s, kAsOf), u"t"_s);
    held.released[1] = true;
    settle();
    EXPECT_EQ(controller->state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(controller->state().isLoading);
    ASSERT_TRUE(controller->state().data);
    EXPECT_EQ(controller->state().data->cash, 1'000);

    const Timestamp earlier = BalanceSheetController::endOfIraqDay(QDate(2026, 2, 28));
    controller->setAsOfDate(earlier);
    EXPECT_FALSE(controller->state().errorMessage);
    EXPECT_EQ(controller->state().asOfDate, earlier);
    EXPECT_TRUE(controller->state().data);
    EXPECT_EQ(held.started, 2) << "setting the date computes nothing";
}

TEST_F(BalanceSheetControllerTest, AnOlderRunEndingLastChangesNothing)
{
    make();
    startDetached(controller->generateBalanceSheet(u"s1"_s, iraq(QDate(2026, 1, 31), 23, 59, 59, 999)), u"t"_s);
    // The first run has already noted 1,000, so only the second returns 2,000 and the final figure
    // tells which run won.
    held.cash = 2'000;
    startDetached(controller->generateBalanceSheet(u"s1"_s, kAsOf), u"t"_s);
    held.released[1] = true;
    settle();
    // The January run ends after the newer one. Its result must be dropped whole, leaving the
    // sheet, the date and the loading flag alone.
    held.released[0] = true;
    settle();
    ASSERT_TRUE(controller->state().data);
    EXPECT_EQ(controller->state().data->cash, 2'000);
    EXPECT_EQ(controller->state().asOfDate, kAsOf);
    EXPECT_FALSE(controller->state().isLoading);
}

TEST_F(BalanceSheetControllerTest, ADataChangeKeepsTheDayAndTheSheetAndComputesAgainOnce)
{
    make();
    startDetached(controller->generateBalanceSheet(u"s1"_s, kAsOf), u"t"_s);
    held.released[0] = true;
    settle();
    held.cash = 5'000;
    // A recorded change alone starts a new run for the day on show, without another call to
    // generateBalanceSheet.
    tracker->recordSalesChange();
    drainEvents();
    ASSERT_EQ(held.started, 2);
    // Two changes while run 1 is still held must merge into a single follow-up, so the count goes
    // from 2 to 3 and not to 4.
    tracker->recordSalesChange();
    tracker->recordExpenseChange();
    drainEvents();
    EXPECT_EQ(held.started, 2) << "changes during a computation wait for it";
    EXPECT_EQ(controller->state().asOfDate, kAsOf);
    ASSERT_TRUE(controller->state().data);
    EXPECT_EQ(controller->state().data->cash, 1'000) << "the sheet stays on show";
    // A refresh caused by a data change is silent: the loading flag stays off, unlike in a run the
    // user asks for.
    EXPECT_FALSE(controller->state().isLoading);
    held.released[1] = true;
    settle();
    ASSERT_EQ(held.started, 3);
    held.released[2] = true;
    settle();
    EXPECT_EQ(held.started, 3);
    EXPECT_EQ(controller->state().data->cash, 5'000);
    EXPECT_EQ(controller->state().asOfDate, kAsOf);
}

// The sources over a real local store.
class BalanceSheetSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), keys, clock.get()});
        // The store has to be open before the records below can be saved.
        norvale::waitFor(local->initialize());
        Product p = product(u"p1"_s, 2, 1'000);
        p.shopId = u"s1"_s;
        ProductLocalRecords(*local).saveProduct(u"s1"_s, p);
        Client c(u"s1"_s, u"علي"_s);
        c.id = u"c1"_s;
        c.debtInPrimaryCurrency = 4'000;
        ClientLocalRecords(*local).saveClient(u"s1"_s, c);
        Supplier supplier;
        supplier.id = u"sup1"_s;
        supplier.name = u"مورد"_s;
        supplier.debtInPrimaryCurrency = 6'000;
        local->saveSupplier(u"s1"_s, supplier.toMap());
        OwnerTransaction deposit = owner(u"deposit"_s, 9'000, iraq(kDay, 9));
        deposit.id = u"t1"_s;
        deposit.shopId = u"s1"_s;
        deposit.userId = u"u1"_s;
        deposit.amountIqd = 9'000;
        OwnerTransactionLocalRecords(*local).saveOwnerTransaction(u"s1"_s, deposit);
    }
    // The product costs 1,000 but its layer costs 1,500, so two units are worth 3,000 when the
    // layers are read and 2,000 when they are not. The inventory value shows which path was taken.
    BalanceSheetSources sources(bool layersFail)
    {
        BalanceSheetSources::Repositories r;
        r.currency = [](QString) -> QCoro::Task<QString> { co_return QString(); };
        r.local = local.get();
        r.clock = clock;
        r.costLayers = [layersFail](QString) -> QCoro::Task<QList<CostLayer>> {
            if (layersFail)
                throw std::runtime_error("injected: the layers could not be read");
            co_return QList<CostLayer>{layer(u"p1"_s, 2, 1'500, 3)};
        };
        return BalanceSheetSources(std::move(r));
    }

    // Declared before the store, which holds it as a bare pointer and must therefore be destroyed
    // first.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(iraq(kDay, 12));
    TempDir dir;
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::unique_ptr<LocalStorageService> local;
};

TEST_F(BalanceSheetSourcesTest, ReadsTheShopsRecordsAndFlagsAPastDay)
{
    // The temporary sources live until the end of this statement, so waiting has to happen inside
    // it. The clock shows noon and kAsOf is later that same day, which does not count as past.
    const BalanceSheetData today = norvale::waitFor(sources(false).compute(u"s1"_s, kAsOf));
    EXPECT_EQ(today.currency, u"IQD"_s);
    EXPECT_DOUBLE_EQ(today.inventoryValue, 3'000);
    EXPECT_DOUBLE_EQ(today.accountsReceivable, 4'000);
    EXPECT_DOUBLE_EQ(today.accountsPayable, 6'000);
    EXPECT_DOUBLE_EQ(today.ownerCapital, 9'000);
    EXPECT_FALSE(today.isPastDate);

    const BalanceSheetData yesterday =
        norvale::waitFor(sources(false).compute(u"s1"_s, BalanceSheetController::endOfIraqDay(kDay.addDays(-1))));
    EXPECT_TRUE(yesterday.isPastDate);
}

TEST_F(BalanceSheetSourcesTest, UnreadLayersFallBackToCostWithoutAnError)
{
    // Failed layers cost only accuracy, so the sheet is still produced, with the two units at
    // their cost of 1,000.
    const BalanceSheetData d = norvale::waitFor(sources(true).compute(u"s1"_s, kAsOf));
    EXPECT_DOUBLE_EQ(d.inventoryValue, 2'000);
}

TEST_F(BalanceSheetSourcesTest, AnUnreadableSupplierOrOwnerRecordFailsTheSheet)
{
    // The store's listings would leave such a record out; the sheet would then balance on a debt
    // or a withdrawal it never saw.
    for (const QString &boxName : {u"suppliers"_s, u"owner_transactions"_s}) {
        SCOPED_TRACE(boxName.toStdString());
        // The name is a number and the other fields are absent, so the record cannot be read as a
        // supplier or as an owner transaction.
        local->box(boxName)->put(u"s1_bad"_s, QVariantMap{{u"name"_s, 42}});
        EXPECT_ANY_THROW(norvale::waitFor(sources(false).compute(u"s1"_s, kAsOf)));

        BalanceSheetController::Services services;
        // The callback shares ownership, which keeps the sources alive for as long as a
        // computation may run.
        auto shared = std::make_shared<BalanceSheetSources>(sources(false));
        services.compute = [shared](QString shop, Timestamp at) -> QCoro::Task<BalanceSheetData> {
            co_return co_await shared->compute(std::move(shop), at);
        };
        services.clock = clock;
        BalanceSheetController controller(services);
        // The controller catches the failure and turns it into a message, so waiting here does not
        // throw as it does above.
        norvale::waitFor(controller.generateBalanceSheet(u"s1"_s, kAsOf));
        EXPECT_EQ(controller.state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
        EXPECT_FALSE(controller.state().data);
        // Removed so that the next pass fails through its own box alone, and so that the last
        // check can show the store reads well again.
        local->box(boxName)->remove(u"s1_bad"_s);
    }
    EXPECT_NO_THROW(norvale::waitFor(sources(false).compute(u"s1"_s, kAsOf)));
}

} // namespace
} // namespace norvale::test
