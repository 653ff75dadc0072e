// The customer report of a month in a shop with 2,000 clients, 200,000 sales and 5,000 delivered
// online orders in the local store, offline. Timed: CustomerReportRepository's local build (every
// sale, order and client read from the store, the month's kept and the rows built); beside it, in
// the same run, a plain read of the same sales, orders and clients from their boxes into records.
// Target: the build at most 3 times the plain read.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/clients/data/client_local_records.h"
#include "features/online_store/domain/online_order.h"
#include "features/reports/data/customer_report_repository.h"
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

// Compares building a month's customer report with plainly reading the same records. World seeds
// an offline store with a year of sales and orders ending at a fixed moment, and sets the report's
// period to its last 30 days. The benchmark then alternates one build and one plain read and keeps
// both times and their ratio. The figures live at file scope, so main can print them after the
// library's own output.
constexpr int kClients = 2'000;
constexpr int kSales = 200'000;
constexpr int kOrders = 5'000;
// 64 bits wide, because a year in milliseconds, 31,536,000,000, does not fit in an int.
constexpr qint64 kDayMs = 86'400'000;
const QString kShop = ReportYearFixture::kShop;

// Pads to four digits, so 7 becomes c0007. Clients, sales and orders all take their ids from here,
// which is what joins them in the report.
QString clientId(int c) { return u"c%1"_s.arg(c, 4, 10, QChar(u'0')); }

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{ReportYearFixture::now()};
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<CustomerReportRepository> repository;
    Timestamp start;
    Timestamp end;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        repository = std::make_unique<CustomerReportRepository>(kShop, till->database, *till->local, *till->sync,
                                                                environment, [] { return 1500.0; });
        // Both ends of the period must be set before seed(), which counts the year back from end.
        end = clock.now();
        start = end.addMillis(-30 * kDayMs);
        seed();
    }

    void seed()
    {
        ClientLocalRecords clients(*till->local);
        for (int c = 0; c < kClients; ++c) {
            Client client(kShop, u"زبون %1"_s.arg(c), clock);
            client.id = clientId(c);
            // Debts run from 0 to 49,000, and one client in 50 has none.
            client.debtInPrimaryCurrency = (c % 50) * 1'000;
            clients.saveClient(kShop, client);
        }
        // The sales over the year before now: a month holds about a twelfth of them.
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        QMap<QString, QVariant> batch;
        const Timestamp first = end.addMillis(-365 * kDayMs);
        // Spaces the sales evenly, leaving a minute spare: 31,535,940,000 / 200,000 gives 157,679
        // ms, about 2.6 minutes. The last sale falls some six minutes before end, so none lies
        // after the period.
        const qint64 step = (365 * kDayMs - 60'000) / kSales;
        for (int i = 0; i < kSales; ++i) {
            Sale s = ReportYearFixture::sale(i, 0);
            s.createdAt = first.addMillis(step * i);
            // Sales go round the clients in turn. The last 30 days hold about 16,400 sales, at
            // least eight per client, so a complete report has a row for each of the 2,000.
            s.clientId = clientId(i % kClients);
            batch.insert(kShop + u'_' + *s.id, QVariant(s.toMap()));
            // Writes 20,000 sales at a time, so the whole year is not held in the map at once.
            if (batch.size() >= 20'000) {
                box->putAll(batch);
                batch.clear();
            }
        }
        // With 200,000 sales the tenth batch empties the map and nothing is left here; another
        // count would leave a remainder to write.
        if (!batch.isEmpty())
            box->putAll(batch);
        const qint64 orderStep = (365 * kDayMs - 60'000) / kOrders;
        for (int i = 0; i < kOrders; ++i) {
            OnlineOrder o;
            o.id = u"o%1"_s.arg(i);
            o.shopId = kShop;
            // 7 shares no factor with 2,000, so the orders reach each client before repeating:
            // order 1 goes to c0007, order 286 to c0002.
            o.clientId = clientId((i * 7) % kClients);
            o.createdAt = first.addMillis(orderStep * i);
            // One order in four is 20 USD and the rest are 25,000 IQD, so the report meets both
            // currencies.
            o.total = i % 4 == 0 ? 20 : 25'000;
            o.currency = i % 4 == 0 ? u"USD"_s : u"IQD"_s;
            o.status = OrderStatus::delivered;
            till->local->saveOnlineOrder(o.toLocalStorageMap());
        }
    }

    // The same sales, orders and clients read from their boxes into records.
    qsizetype plainRead()
    {
        qsizetype read = ClientLocalRecords(*till->local).getAllClients(kShop).size();
        const std::shared_ptr<Box> box = till->local->box(u"sales"_s);
        for (auto it = box->entries().constBegin(); it != box->entries().constEnd(); ++it)
            read += Sale::fromMap(it.value().toMap()).clientId.has_value();
        for (const QVariantMap &record : till->local->getAllOnlineOrders(kShop))
            read += OnlineOrder::fromMap(record, OnlineOrderForm::id(record), clock).clientId.has_value();
        return read;
    }
};

World &world()
{
    // Seeded on the first call, which the benchmark makes before its loop.
    static World w;
    return w;
}

bench::Figure g_run("customer_report_bench", "a month's customer report of 2,000 clients over 200,000 sales and 5,000 orders, offline",
                    bench::kNoTarget, "ms");
bench::Figure g_read("customer_report_bench", "a plain read of the same sales, orders and clients", bench::kNoTarget, "ms");
bench::Figure g_ratio("customer_report_bench", "the local build over the plain read", 3, "x");

void BM_CustomerReport(benchmark::State &state)
{
    // One build is run and thrown away before the loop, so costs that arise just the first time
    // stay out of the samples.
    World &w = world();
    (void)w.repository->_generateReportFromLocalData(w.start, w.end);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<CustomerReportModel> rows = w.repository->_generateReportFromLocalData(w.start, w.end);
        const double run = timer.nsecsElapsed() / 1e6;
        timer.restart();
        benchmark::DoNotOptimize(w.plainRead());
        const double read = timer.nsecsElapsed() / 1e6;
        g_run.add(run);
        g_read.add(read);
        // Each ratio pairs a build with the read that follows it, so a slow spell of the machine
        // tends to weigh on both.
        g_ratio.add(run / read);
        // A build that lost clients would have less to do, so its time is not accepted as a
        // result.
        if (rows.size() != kClients)
            state.SkipWithError("the report missed clients");
    }
}
BENCHMARK(BM_CustomerReport)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after Shutdown, so the figures stand together below the library's table.
    std::printf("\nThe customer report\n");
    g_run.report();
    g_read.report();
    g_ratio.report();
    return 0;
}
