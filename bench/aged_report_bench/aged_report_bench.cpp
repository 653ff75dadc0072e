// The aged receivables of a shop with 2,000 clients owing money and 200,000 sales over the 730
// days before the as-of day in the local store, offline. Timed: AgedReportController's
// receivables run (the clients, the sales of the window through the sales repository, the
// spreading over each client's unpaid sales); beside it, in the same run, a plain read of the same
// clients and sales from their boxes into records. Target: the run at most 3 times the plain read.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/clients/data/client_local_records.h"
#include "features/reports/application/aged_report_controller.h"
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
constexpr int kSales = 200'000;
// 24 x 60 x 60 x 1,000 ms. The 64-bit type matters: 730 days are 63,072,000,000 ms, far beyond a
// 32-bit integer.
constexpr qint64 kDayMs = 86'400'000;
const QString kShop = ReportYearFixture::kShop;

// Used both for the stored clients and for the sales that name them, so the two match: client 7 is
// c0007 in either place.
QString clientId(int c) { return u"c%1"_s.arg(c, 4, 10, QChar(u'0')); }

// Holds the offline store, the sales repository and the controller under test. The controller's
// sources point into this World, and it is declared after all they use, so it is destroyed before
// them.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{ReportYearFixture::now()};
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<SalesRepository> sales;
    std::unique_ptr<AgedReportController> controller;
    QDateTime asOf;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        sales = std::make_shared<SalesRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        // The last moment of Iraq's current day by the fake clock. It must be set before seed(),
        // which counts the sales back from it.
        asOf = ShopDateUtils::endOfDayIraq(ShopDateUtils::todayInIraq(clock));
        seed();
        sales->markSalesBoxWhole(kShop);
        AgedReportController::Sources s;
        // Shares no ownership: the pointer is built on an empty owner, so the clock stays a plain
        // member of World and is never deleted through it.
        s.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock);
        s.shopCurrency = [](QString) -> QCoro::Task<std::optional<QString>> { co_return u"IQD"_s; };
        LocalStorageService *local = till->local.get();
        s.clients = [local](QString shopId) { return ClientLocalRecords(*local).getAllClients(shopId); };
        s.sales = [this](QString shopId, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shopId), std::move(start), std::move(end));
        };
        // Suppliers and purchase orders answer empty, because only the receivables are run here.
        s.suppliers = [](QString) -> QCoro::Task<QList<Supplier>> { co_return QList<Supplier>(); };
        s.purchaseOrders = [](QString) { return QList<PurchaseOrder>(); };
        controller = std::make_unique<AgedReportController>(std::move(s));
    }

    void seed()
    {
        ClientLocalRecords clients(*till->local);
        for (int c = 0; c < kClients; ++c) {
            Client client(kShop, u"زبون %1"_s.arg(c), clock);
            client.id = clientId(c);
            // Debts run from 100,000 to 149,000 in steps of 1,000; client 73 owes 100,000 + 23 x
            // 1,000 = 123,000. None is zero, so every client has something to age.
            client.debtInPrimaryCurrency = 100'000 + (c % 50) * 1'000;
            clients.saveClient(kShop, client);
        }
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        QMap<QString, QVariant> batch;
        const Timestamp first = Timestamp::fromDateTime(asOf).addMillis(-730 * kDayMs + 60'000);
        // Leaves a minute free at each end of the 730 days. The step comes to 315,359 ms, a little
        // over five minutes, and the last sale falls about seven and a half minutes before the
        // as-of moment, so all lie inside the window.
        const qint64 step = (730 * kDayMs - 120'000) / kSales;
        for (int i = 0; i < kSales; ++i) {
            Sale s = ReportYearFixture::sale(i, 0);
            s.createdAt = first.addMillis(step * i);
            // Deals the sales out in turn, 100 to each client: c0007 gets sales 7, 2007, 4007 and
            // so on.
            s.clientId = clientId(i % kClients);
            // Every third sale is unpaid, which gives each client 33 or 34 of them. At 5,000 each
            // that is at least 165,000, more than the largest debt, so the whole debt can be
            // spread over unpaid sales.
            s.dueInPrimaryCurrency = i % 3 == 0 ? 5'000 : 0;
            batch.insert(kShop + u'_' + *s.id, QVariant(s.toMap()));
            // Written in lots of 20,000, so the map never has to hold all 200,000 encoded sales at
            // once.
            if (batch.size() >= 20'000) {
                box->putAll(batch);
                batch.clear();
            }
        }
        if (!batch.isEmpty())
            box->putAll(batch);
    }

    // Runs the receivables calculation alone and waits for it on the event loop. The coroutine
    // writes its result and its flag into this frame, so the function stays until the flag is set.
    QList<AgingEntry> receivables()
    {
        QList<AgingEntry> result;
        bool done = false;
        auto run = [](AgedReportController &c, QDateTime d, QList<AgingEntry> &out, bool &f) -> QCoro::Task<void> {
            out = co_await c._calculateReceivables(kShop, d);
            f = true;
        };
        startDetached(run(*controller, asOf, result, done), u"bench receivables"_s);
        while (!done)
            QCoreApplication::processEvents();
        return result;
    }

    // The same clients and sales read from their boxes into records.
    qsizetype plainRead()
    {
        qsizetype read = ClientLocalRecords(*till->local).getAllClients(kShop).size();
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        // Counts the sales that name a client, which gives the decoded records a use; every seeded
        // sale has one.
        for (auto it = box->entries().constBegin(); it != box->entries().constEnd(); ++it)
            read += Sale::fromMap(it.value().toMap()).clientId.has_value();
        return read;
    }
};

World &world()
{
    static World w;
    return w;
}

bench::Figure g_run("aged_report_bench", "receivables of 2,000 clients over 200,000 sales, offline", bench::kNoTarget, "ms");
bench::Figure g_read("aged_report_bench", "a plain read of the same clients and sales", bench::kNoTarget, "ms");
// The only figure here with a target: a run of 600 ms against a read of 250 ms gives 2.4, within
// the 3 allowed.
bench::Figure g_ratio("aged_report_bench", "the receivables run over the plain read", 3, "x");

// Makes one unmeasured run before the loop, so the first sample doesn't carry work done only once.
void BM_Receivables(benchmark::State &state)
{
    World &w = world();
    (void)w.receivables();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<AgingEntry> entries = w.receivables();
        const double run = timer.nsecsElapsed() / 1e6;
        // The read follows its run directly, so both meet much the same state of the machine and
        // the ratio is taken pair by pair.
        timer.restart();
        benchmark::DoNotOptimize(w.plainRead());
        const double read = timer.nsecsElapsed() / 1e6;
        g_run.add(run);
        g_read.add(read);
        g_ratio.add(run / read);
        // Every seeded client owes money, so a full result has exactly one entry for each.
        if (entries.size() != kClients)
            state.SkipWithError("the receivables missed clients");
    }
}
// The time the library prints covers the run and the plain read together; the separate times are
// in the figures.
BENCHMARK(BM_Receivables)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // The coroutines are driven through processEvents(), so the application has to exist before
    // the first benchmark builds the World.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nThe aged receivables\n");
    g_run.report();
    g_read.report();
    g_ratio.report();
    return 0;
}
