// The advanced sales report over a busy shop's year (bench/report_year_fixture: 200,000 three-line
// sales, 5,000 returns, 2,400 delivered orders among 3,000, 10,000 products) and 2,000 clients, in
// the local store, offline. Timed:
// - fetchSalesReport over the 366 days and one read of every derived view (the filtered and sorted
//   sales, the first page, the groups by day and by product with their totals, the six totals),
//   target 1 s; beside it, in the same run, a plain decode of the same records (the sales, returns,
//   orders, products and clients read from their boxes into records);
// - a filter change, a sort change and a page change, each with the views a screen then reads,
//   target 100 ms each.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/clients/data/client_local_records.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "report_year_fixture.h"
#include "shared/utils/shop_date_utils.h"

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

constexpr int kClients = 2'000;

QCoro::Task<QList<InstallmentPayment>> noPayments()
{
    co_return QList<InstallmentPayment>();
}

// A free coroutine rather than a capturing lambda: its parameters are kept in the coroutine's own
// frame, whereas captures would live in a lambda object that may be gone when it resumes. The
// storage behind the pointer must outlive the task.
QCoro::Task<QList<Product>> productsOf(LocalStorageService *local, QString shop)
{
    co_return ProductLocalRecords(*local).getAllProducts(shop);
}

// Holds the offline shop and the controller that all the benchmarks share. The directories and the
// clock are declared before the store machine that uses them, and the controller comes last, so
// destruction runs from the controller back to the directories.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{ReportYearFixture::now()};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<FinancialFactsService> facts;
    std::shared_ptr<AdvancedSalesReportController> controller;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        sales = std::make_shared<SalesRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        orders = std::make_shared<OnlineOrdersRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        returns = std::make_shared<ReturnRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        FinancialFactsService::Sources s{sales, orders, returns, till->local.get(), [] { return 1500.0; }, {}};
        facts = std::make_shared<FinancialFactsService>(std::move(s));
        // The two functions give the fixture the key and the stored form of an online order. An
        // order o1 is kept under "order_", the shop's id, an underscore and o1, and plainDecode
        // later takes the id back from the end of that key.
        ReportYearFixture::seed(
            *till->local, [](const OnlineOrder &o) -> QString { return u"order_"_s + o.shopId + u'_' + o.id; },
            [](const OnlineOrder &o) { return o.toLocalStorageMap(); });
        ClientLocalRecords clients(*till->local);
        for (int c = 0; c < kClients; ++c) {
            Client client(ReportYearFixture::kShop, QStringLiteral("زبون %1").arg(c), clock);
            // Zero-padded to four digits, so client 7 becomes c0007 and ids sort in number order.
            client.id = QStringLiteral("c%1").arg(c, 4, 10, QChar(u'0'));
            clients.saveClient(ReportYearFixture::kShop, client);
        }
        sales->markSalesBoxWhole(ReportYearFixture::kShop);
        // Built after all the records are in the store, then settled, so that no load begun here
        // is still running when the first benchmark starts its timer.
        controller = std::make_shared<AdvancedSalesReportController>(ReportYearFixture::kShop, sources());
        settle();
    }

    // The functions capture this World or a raw pointer to its local store, so they are valid only
    // while the World lives.
    AdvancedSalesReportController::Sources sources()
    {
        AdvancedSalesReportController::Sources s;
        s.facts = facts;
        s.salesForRange = [this](QString shop, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        s.returnsForRange = [this](QString shop, QDateTime start, QDateTime end) {
            return returns->getReturnsForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        LocalStorageService *local = till->local.get();
        s.products = [local](QString shop) { return productsOf(local, std::move(shop)); };
        s.clients = [local](QString shop) { return ClientLocalRecords(*local).getAllClients(shop); };
        s.installmentPayments = [](QString, Timestamp, Timestamp) { return noPayments(); };
        // The clock is a member of World, so the shared pointer gets a deleter that does nothing;
        // the default one would try to free it.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    // Turns the event loop until neither the load nor the comparison is running. It returns at
    // once, without handling events, when both flags are already clear.
    void settle()
    {
        while (controller->state().isLoading || controller->state().isComputingComparison)
            QCoreApplication::processEvents();
    }

    // Starts the load detached and drives the event loop until it ends, because the tasks need
    // that loop to make progress in this single thread.
    void fetchYear()
    {
        // The coroutine holds a reference to this local, so the function must not return before it
        // turns true.
        bool done = false;
        auto run = [](AdvancedSalesReportController &c, bool &d) -> QCoro::Task<void> {
            const QDate last = ShopDateUtils::iraqDate(ReportYearFixture::now().toDateTime());
            // Both ends are included: 365 days back from the last day gives 366 days.
            co_await c.setDateRange(last.addDays(-365), last);
            d = true;
        };
        startDetached(run(*controller, done), u"bench fetch"_s);
        while (!done)
            QCoreApplication::processEvents();
        // The range call may end while the comparison is still being computed; this brings that
        // work into the timed fetch too.
        settle();
    }

    // What the screen reads after a change: the page, the groups with their totals, the totals.
    double readViews(bool groups)
    {
        // Every view's result is added to one sum, which the caller hands to DoNotOptimize, so
        // none of the reads can be dropped as unused.
        double seen = 0;
        seen += static_cast<double>(controller->filteredAndSortedSales().size());
        seen += static_cast<double>(controller->paginatedSales().size());
        if (groups) {
            // Each grouping is set before it is read, which leaves the controller grouped by
            // product afterwards.
            for (const GroupByOption option : {GroupByOption::day, GroupByOption::product}) {
                controller->setGroupBy(option);
                seen += static_cast<double>(controller->groupedSales().size());
                for (const SaleGroupTotal &t : controller->groupTotals())
                    seen += t.amount;
            }
        }
        seen += controller->totalGrossInPrimaryCurrency() + controller->totalNetInPrimaryCurrency()
                + controller->totalCogsInPrimaryCurrency() + controller->totalProfitInPrimaryCurrency()
                + controller->averageInvoiceInPrimaryCurrency() + controller->totalTransactionCount();
        return seen;
    }

    // The yardstick for the fetch: each record is turned from its stored map into a typed one,
    // with no filtering, sorting or totals. It returns the number of line items plus one for each
    // named product or client, so that the decoded records are really used.
    qsizetype plainDecode()
    {
        qsizetype read = 0;
        for (const QString &name : {u"sales"_s, u"returns"_s, u"online_orders"_s, u"products"_s, u"clients"_s}) {
            const std::shared_ptr<Box> box = till->local->box(name);
            for (auto it = box->entries().constBegin(); it != box->entries().constEnd(); ++it) {
                const QVariantMap map = it.value().toMap();
                // The id is what follows the last underscore of the key, so the ids must hold no
                // underscore themselves. It is passed on for orders, products and clients; sales
                // and returns are decoded from the map alone.
                const QString id = it.key().mid(it.key().lastIndexOf(u'_') + 1);
                if (name == u"sales"_s)
                    read += Sale::fromMap(map).items.size();
                else if (name == u"returns"_s)
                    read += ReturnTransaction::fromMap(map).returnedItems.size();
                else if (name == u"online_orders"_s)
                    read += OnlineOrder::fromMap(map, id).items.size();
                else if (name == u"products"_s)
                    read += Product::fromMap(map, id).name.size() > 0;
                else
                    read += Client::fromMap(map, id).name.size() > 0;
            }
        }
        return read;
    }
};

World &world()
{
    // Built at the first call, before that benchmark's timer starts, and then shared, so what one
    // benchmark sets in the controller is still there for the next.
    static World w;
    return w;
}

bench::Figure g_fetch("advanced_sales_report_bench",
                      "fetchSalesReport over 366 days and one read of every derived view", 1000, "ms");
// Has no target of its own; it shows how much of the fetch is the bare cost of reading the
// records.
bench::Figure g_decode("advanced_sales_report_bench", "a plain decode of the same records", bench::kNoTarget, "ms");
bench::Figure g_filter("advanced_sales_report_bench", "a filter change and the views it shows", 100, "ms");
bench::Figure g_sort("advanced_sales_report_bench", "a sort change and the views it shows", 100, "ms");
bench::Figure g_page("advanced_sales_report_bench", "a page change and the page it shows", 100, "ms");

// Registered first, so the year it loads is what the filter, sort and page benchmarks then work
// on.
void BM_FetchAndViews(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.fetchYear();
        benchmark::DoNotOptimize(w.readViews(true));
        g_fetch.add(timer.nsecsElapsed() / 1e6);
        // One percent of slack: of 200,000 sales at least 198,000 must have been loaded. The check
        // comes after the timing.
        if (w.controller->state().sales.size() < ReportYearFixture::kSales * 0.99 || w.controller->state().error)
            state.SkipWithError("the report missed sales of the year");
    }
}
BENCHMARK(BM_FetchAndViews)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_PlainDecode(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(w.plainDecode());
        g_decode.add(timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_FilterChange(benchmark::State &state)
{
    World &w = world();
    // The fetch benchmark leaves the grouping at product; this puts it back to day before the
    // timer runs. The groups themselves are not read here.
    w.controller->setGroupBy(GroupByOption::day);
    // Gives p00100, then p00101 and so on, padded to five digits.
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Another product each run: nothing of the last run is reused.
        w.controller->setProductFilter(QStringLiteral("p%1").arg(100 + round++, 5, 10, QChar(u'0')));
        benchmark::DoNotOptimize(w.readViews(false));
        g_filter.add(timer.nsecsElapsed() / 1e6);
    }
    // Without this the sort and page benchmarks would work on the few sales of the last product
    // instead of the whole year.
    w.controller->resetFilters();
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_SortChange(benchmark::State &state)
{
    World &w = world();
    const SortableField fields[] = {SortableField::total, SortableField::profit, SortableField::margin,
                                    SortableField::invoiceNumber, SortableField::date};
    // Cycles through five different fields, so no two runs in a row ask for the same order. The
    // sixth run is back at total.
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.controller->setSortField(fields[round++ % 5]);
        // Reading the page belongs in the timed part, since the page's rows depend on the new
        // order.
        benchmark::DoNotOptimize(w.controller->paginatedSales().size());
        g_sort.add(timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_SortChange)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_PageChange(benchmark::State &state)
{
    World &w = world();
    // Asks for pages 2, 3, 4 and so on, so that each run shows a page the run before did not.
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.controller->setCurrentPage(2 + round++);
        benchmark::DoNotOptimize(w.controller->paginatedSales().size());
        g_page.add(timer.nsecsElapsed() / 1e6);
    }
}
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the first World, whose waits run on the application's event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe advanced sales report over a year\n");
    // Printed after the library has finished, so the figures stand together below its own table.
    g_fetch.report();
    g_decode.report();
    g_filter.report();
    g_sort.report();
    g_page.report();
    return 0;
}
