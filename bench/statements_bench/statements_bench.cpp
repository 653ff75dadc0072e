// The income statement and the cash flow statement of a busy shop's year, offline, in the local
// store: the sales, returns, orders, rows and products of bench/report_year_fixture (200,000
// three-line sales, twice the 100,000 asked of the statements), with 10,000 expenses and 40,000
// drawer movements beside them. Each statement is timed with the boxes as the application holds
// them after its first report, and set against a plain decode, in the same run, of the records it
// reads (target: at most twice the decode).

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/expenses/data/expense_repository.h"
#include "features/expenses/domain/expense_record.h"
#include "features/installments/data/installment_repository.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/cash_flow_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/income_statement_controller.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "features/shop_setup/data/shop_repository.h"
#include "report_year_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::bench::ReportYearFixture;
using norvale::test::StoreMachine;

// The generators below spread these counts evenly over 365 days. At 86,400,000 ms a day, an
// expense falls every 3,153,600 ms and a drawer movement every 788,400 ms.
constexpr int kExpenses = 10'000;
constexpr int kMovements = 40'000;
const QString kShop = ReportYearFixture::kShop;

// Kinds repeat every eight movements, and cash sales hold two of the eight places: 40,000
// movements give 10,000 of them and 5,000 of each other kind. m must not be negative, since a
// negative remainder would index before the array.
CashMovementType movementType(int m)
{
    static const CashMovementType kinds[] = {CashMovementType::salePayment,    CashMovementType::salePayment,
                                             CashMovementType::cardSalePayment, CashMovementType::expensePayment,
                                             CashMovementType::refundPayment,   CashMovementType::purchasePayment,
                                             CashMovementType::cashIn,          CashMovementType::cashOut};
    return kinds[m % 8];
}

// Runs a coroutine to its end on the calling thread by turning the event loop until the result is
// there. It needs a living QCoreApplication, and a task that never finishes keeps it here for
// good.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    // The lambda captures nothing: the task moves into the coroutine's own frame, and the result
    // goes out through a reference. That reference stays valid because the function does not
    // return before out is filled.
    auto run = [](QCoro::Task<T> t, std::optional<T> &o) -> QCoro::Task<void> { o.emplace(co_await std::move(t)); };
    startDetached(run(std::move(task), out), u"bench statement"_s);
    // processEvents() returns when nothing is pending, so the loop spins instead of sleeping, and
    // a finished statement is noticed at once.
    while (!out)
        QCoreApplication::processEvents();
    return std::move(*out);
}

// Member order matters, as members are destroyed in reverse: the sources and repositories go
// first, then the machine, and last the clock and directories it was built on.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{ReportYearFixture::now()};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<ExpenseRepository> expenses;
    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<InstallmentRepository> plans;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<IncomeStatementSources> income;
    std::shared_ptr<CashFlowSources> cash;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment env{&clock, &till->connectivity};
        LocalStorageService &local = *till->local;
        sales = std::make_shared<SalesRepository>(till->database, local, *till->sync, &till->auth, env);
        orders = std::make_shared<OnlineOrdersRepository>(till->database, local, *till->sync, &till->auth, env);
        returns = std::make_shared<ReturnRepository>(till->database, local, *till->sync, &till->auth, env);
        expenses = std::make_shared<ExpenseRepository>(till->database, local, *till->sync, &till->auth, *till->ids, env);
        // From here the order is fixed by the constructors: the cost layers take the consumed
        // rows, and the inventory takes the cost layers. Built earlier, either would be handed a
        // null pointer.
        consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, local, *till->sync, &till->auth, env);
        layers = std::make_shared<CostLayerRepository>(till->database, local, *till->sync, &till->auth, *till->ids,
                                                       consumed, env);
        inventory = std::make_shared<InventoryRepository>(till->database, local, *till->sync, &till->auth, layers,
                                                          *till->ids, env);
        plans = std::make_shared<InstallmentRepository>(till->database, local, *till->sync, &till->auth, env);
        shops = std::make_shared<ShopRepository>(till->database, local, *till->sync, &till->auth, env);

        // The first callback makes an order's key, the second its stored map. The key ends in an
        // underscore and the id, which is the form decode() cuts the id from.
        ReportYearFixture::seed(
            local, [](const OnlineOrder &o) -> QString { return u"order_"_s + o.shopId + u'_' + o.id; },
            [](const OnlineOrder &o) { return o.toLocalStorageMap(); });
        seedExpensesAndMovements();
        sales->markSalesBoxWhole(kShop);

        FinancialFactsService::Sources f{sales, orders, returns, &local, [] { return 1500.0; }, {}};
        IncomeStatementSources::Repositories r;
        r.shops = shops;
        r.facts = std::make_shared<FinancialFactsService>(std::move(f));
        r.expenses = expenses;
        r.inventory = inventory;
        r.local = &local;
        r.installmentPayments = installmentPaymentsOf(plans);
        income = std::make_shared<IncomeStatementSources>(r);

        CashFlowSources::Repositories c;
        c.shops = shops;
        c.sales = sales;
        c.expenses = expenses;
        c.returns = returns;
        c.local = &local;
        c.onlineOrders = onlineOrdersOf(orders);
        c.installmentPayments = installmentPaymentsOf(plans);
        // The same fixed rate as the financial facts get above, so both statements rest on one
        // rate in every run.
        c.currentRate = [] { return 1500.0; };
        cash = std::make_shared<CashFlowSources>(c);
    }

    // Each box is filled from a map built in memory and written with a single putAll, instead of
    // one write for each of the 50,000 records.
    void seedExpensesAndMovements()
    {
        // A year in milliseconds does not fit in 32 bits, hence the qint64 here and in the
        // products below. The last expense, number 9,999, lands one interval short of the full 365
        // days.
        const qint64 step = 365 * ReportYearFixture::kDayMs;
        QMap<QString, QVariant> batch;
        for (int e = 0; e < kExpenses; ++e) {
            ExpenseRecord x;
            // Padding makes the map's key order the order of the dates: 42 becomes e00042. The id
            // holds no underscore, so decode() can take it back from the end of the key.
            x.id = u"e%1"_s.arg(e, 5, 10, QChar(u'0'));
            x.shopId = kShop;
            x.userId = kShop;
            // Runs from 1,000 to 5,900 in steps of 100: expense 73 gives 1,000 + 23 * 100 = 3,300.
            // No amount is zero, so decode() counts each expense.
            x.amountIqd = x.amountInPrimaryCurrency = 1'000 + e % 50 * 100;
            // The cast yields 0 to 10, so the enumeration needs a value for each of these.
            x.category = static_cast<ExpenseCategory>(e % 11);
            // Every twentieth expense pays for a purchase, 500 of the 10,000. As 20 and 11 share
            // no factor, these payments pass through all eleven category values.
            x.expenseType = e % 20 == 0 ? ExpenseType::purchasePayment : ExpenseType::general;
            x.description = u"مصروف"_s;
            x.date = x.createdAt = ReportYearFixture::yearAgo().addMillis(qint64(e) * (step / kExpenses));
            batch.insert(kShop + u'_' + x.id, x.toMap());
        }
        till->local->box(u"expenses"_s)->putAll(batch);
        // The map is used again for the movements; without this the expenses would be written into
        // the cash_movements box too.
        batch.clear();
        for (int m = 0; m < kMovements; ++m) {
            CashMovement::Args a;
            a.shopId = kShop;
            // 110 movements make a session, close to one session a day: 40,000 movements fill
            // sessions 0 to 363, the last with only 70.
            a.sessionId = u"session%1"_s.arg(m / 110);
            a.employeeId = kShop;
            a.type = movementType(m);
            // Runs from 500 to 10,250. Since 40 is a multiple of 8, each place in the cycle of
            // kinds keeps the same five amounts: the expense payments are 1,250, 3,250, 5,250,
            // 7,250 and 9,250.
            a.amountIqd = 500 + m % 40 * 250;
            a.reason = u"حركة"_s;
            a.createdAt = ReportYearFixture::yearAgo().addMillis(qint64(m) * (step / kMovements));
            CashMovement movement = CashMovement::create(a, clock);
            // Unlike an expense's key, this one has no shop in front, and decode() passes it on
            // whole as the movement's id.
            const QString id = u"m%1"_s.arg(m, 6, 10, QChar(u'0'));
            batch.insert(id, movement.toMap());
        }
        till->local->box(u"cash_movements"_s)->putAll(batch);
    }

    IncomeStatementData incomeStatement()
    {
        return await(income->compute(kShop, ReportYearFixture::yearAgo(), ReportYearFixture::now()));
    }
    CashFlowData cashFlow()
    {
        return await(cash->compute(kShop, ReportYearFixture::yearAgo(), ReportYearFixture::now()));
    }

    // The records a statement reads, decoded from their boxes, with nothing kept between reads.
    qsizetype decode(const QStringList &boxes)
    {
        // Each branch adds something read from the decoded record, an item count or a comparison
        // worth 0 or 1. The caller hands the sum to DoNotOptimize, so the decoding cannot be
        // dropped as unused work.
        qsizetype read = 0;
        for (const QString &name : boxes) {
            const std::shared_ptr<Box> box = till->local->box(name);
            // The two iterators come from separate calls, so entries() has to give the same
            // container each time, and nothing may change the box during the loop.
            for (auto it = box->entries().constBegin(); it != box->entries().constEnd(); ++it) {
                const QVariantMap map = it.value().toMap();
                // Takes what follows the last underscore: a key ending in _e00042 gives e00042. A
                // key without an underscore is kept whole, because lastIndexOf gives -1 and mid
                // then starts at 0.
                const QString id = it.key().mid(it.key().lastIndexOf(u'_') + 1);
                // A box name with no branch here is still walked but decodes no record, so a box
                // added to the lists below needs a branch as well.
                if (name == u"sales"_s)
                    read += Sale::fromMap(map).items.size();
                else if (name == u"returns"_s)
                    read += ReturnTransaction::fromMap(map).returnedItems.size();
                else if (name == u"online_orders"_s)
                    read += OnlineOrder::fromMap(map, id).items.size();
                else if (name == u"consumed_cost_layers"_s)
                    read += ConsumedCostLayer::fromMap(map, id).quantityConsumed > 0;
                else if (name == u"expenses"_s)
                    read += ExpenseRecord::fromMap(map, id, clock).amountIqd > 0;
                else if (name == u"cash_movements"_s)
                    read += CashMovement::fromMap(map, it.key()).amountIqd > 0;
                else if (name == u"products"_s)
                    read += Product::fromMap(map).stock >= 0;
            }
        }
        return read;
    }
};

// Built on first use, which is inside a benchmark and so after main has made the application that
// await() needs. Both benchmarks share it, and the year is seeded once.
World &world()
{
    static World w;
    return w;
}

// These lists set what each statement is measured against. If a statement starts or stops reading
// a box, its list has to follow, or the ratio compares different work.
const QStringList kIncomeBoxes{u"sales"_s, u"returns"_s, u"online_orders"_s, u"consumed_cost_layers"_s,
                               u"expenses"_s, u"products"_s};
const QStringList kCashBoxes{u"sales"_s, u"returns"_s, u"online_orders"_s, u"expenses"_s, u"cash_movements"_s};

bench::Figure g_income("statements_bench", "income statement over 365 days, the boxes as after the first report",
                       bench::kNoTarget, "ms");
bench::Figure g_incomeDecode("statements_bench", "a plain decode of the records the income statement reads",
                             bench::kNoTarget, "ms");
bench::Figure g_incomeRatio("statements_bench", "income statement against its decode", 2, "x");
bench::Figure g_cash("statements_bench", "cash flow over 365 days, the boxes as after the first report",
                     bench::kNoTarget, "ms");
bench::Figure g_cashDecode("statements_bench", "a plain decode of the records the cash flow reads", bench::kNoTarget,
                           "ms");
bench::Figure g_cashRatio("statements_bench", "cash flow against its decode", 2, "x");

// Nanoseconds divided as a double keep the fraction of a millisecond: 1,234,567 ns gives 1.234567.
double millisOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void BM_IncomeStatement(benchmark::State &state)
{
    // Seeding the year and one first statement happen before the loop, which keeps both out of the
    // figures.
    World &w = world();
    (void)w.incomeStatement();
    for (auto _ : state) {
        IncomeStatementData d;
        const double statement = millisOf([&] { d = w.incomeStatement(); });
        qsizetype read = 0;
        const double decode = millisOf([&] { read = w.decode(kIncomeBoxes); });
        benchmark::DoNotOptimize(read);
        g_income.add(statement);
        g_incomeDecode.add(decode);
        // Both times come from the same round, so a slow moment of the machine tends to weigh on
        // both. 90 ms against 60 ms would give 1.5, within the target of 2.
        g_incomeRatio.add(statement / decode);
        // A statement that read too little would look fast, so its result is checked once the
        // timing is over. With 200,000 sales, at least 198,000 must be counted.
        if (d.posSaleCount < ReportYearFixture::kSales * 0.99 || d.operatingExpenses <= 0)
            state.SkipWithError("the statement missed records of the year");
    }
}
BENCHMARK(BM_IncomeStatement)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_CashFlow(benchmark::State &state)
{
    // The cash flow needs its own first run: it reads the drawer movements, which are not among
    // the income statement's boxes, and a filter may run this benchmark alone.
    World &w = world();
    (void)w.cashFlow();
    for (auto _ : state) {
        CashFlowData d;
        const double statement = millisOf([&] { d = w.cashFlow(); });
        qsizetype read = 0;
        const double decode = millisOf([&] { read = w.decode(kCashBoxes); });
        benchmark::DoNotOptimize(read);
        g_cash.add(statement);
        g_cashDecode.add(decode);
        g_cashRatio.add(statement / decode);
        // Closing cash may have either sign and only zero is refused, while the cash from
        // customers must be positive.
        if (d.cashFromCustomers <= 0 || d.transactionCount < ReportYearFixture::kSales * 0.99 || d.closingCash == 0)
            state.SkipWithError("the statement missed records of the year");
    }
}
BENCHMARK(BM_CashFlow)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, since await() turns this application's event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe statements of a year\n");
    g_income.report();
    g_incomeDecode.report();
    g_incomeRatio.report();
    g_cash.report();
    g_cashDecode.report();
    g_cashRatio.report();
    return 0;
}
