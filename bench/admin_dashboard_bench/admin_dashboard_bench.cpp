// The administrator's wait at every opening and refresh: loadAll over 1,000 shops (each with 200
// sales today and 50 app logs) on the embedded backend, to the painted list. Target: 2 s.

#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/cloud/write_batch.h"
#include "features/admin/application/super_admin_controller.h"
#include "features/admin/data/super_admin_repository.h"
#include "features/admin/presentation/shop_card_list.h"
#include "features/admin/presentation/super_admin_dashboard.h"
#include "shared/utils/shop_date_utils.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Multiplies out to 1,000 x (1 + 200 + 50) = 251,000 documents. kShops and kSalesPerShop are also
// what the benchmark checks the loaded list against.
constexpr int kShops = 1000;
constexpr int kSalesPerShop = 200;
constexpr int kLogsPerShop = 50;

struct World {
    // Signs the administrator in, then seeds every shop straight through the database server
    // rather than through the signed-in client. Both account calls are waited for, so seeding
    // starts with the session in place.
    World()
    {
        uid = norvale::waitFor(cloud.createAdministrator(u"admin@norvale.iq"_s, u"secret-123"_s));
        norvale::waitFor(admin->auth().signInWithEmailAndPassword(u"admin@norvale.iq"_s, u"secret-123"_s));
        const Timestamp now = Clock::system().now();
        const Timestamp dayStart = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(ShopDateUtils::todayInIraq(Clock::system())));
        // Sales are spread from the start of Iraq's day up to now, so they all count as today's.
        // At 10:00 the span is 36,000,000 ms and sale 100 of 200 falls at 05:00. The floor of 1
        // keeps the span positive right at midnight.
        const qint64 sinceStart = std::max<qint64>(1, now.millisSince(dayStart));
        EmbeddedDatabaseServer &server = cloud.databaseServer();
        WriteBatch batch;
        // Commits what has gathered and starts an empty batch; without the reset the next commit
        // would write the same documents again.
        const auto flush = [&] {
            server.commit(batch.writes());
            batch = WriteBatch();
        };
        for (int s = 0; s < kShops; ++s) {
            const QString shop = u"shop%1"_s.arg(s, 4, 10, QChar(u'0'));
            batch.set(CloudPath::fromSegments({u"shops"_s, shop}),
                      {{u"ownerId"_s, shop}, {u"name"_s, u"متجر %1"_s.arg(s)}, {u"email"_s, QString(shop + u"@shop.iq"_s)},
                       {u"createdAt"_s, QVariant::fromValue(now.addSeconds(-60 * s))},
                       {u"lastSeen"_s, QVariant::fromValue(now.addSeconds(-30 * s))},
                       {u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, s % 2 == 0}}}});
            for (int i = 0; i < kSalesPerShop; ++i) {
                batch.set(CloudPath::fromSegments({u"shops"_s, shop, u"sales"_s, u"sale%1"_s.arg(i)}),
                          {{u"createdAt"_s, QVariant::fromValue(dayStart.addMillis(sinceStart * i / kSalesPerShop))},
                           {u"total"_s, 1000 + i}});
                // The batch runs on across shops. The first shop leaves 251 writes in it, and the
                // second adds its own document, 200 sales and 48 logs before the count reaches
                // 500.
                if (batch.size() >= 500)
                    flush();
            }
            for (int i = 0; i < kLogsPerShop; ++i) {
                // Every tenth log is a crash, so 5 of a shop's 50. They lie ten minutes apart, the
                // oldest 29,400 s (8 h 10 min) before now.
                batch.set(CloudPath::fromSegments({u"shops"_s, shop, u"app_logs"_s, u"log%1"_s.arg(i)}),
                          {{u"type"_s, i % 10 == 0 ? u"crash"_s : u"info"_s}, {u"message"_s, u"m"_s},
                           {u"timestamp"_s, QVariant::fromValue(now.addSeconds(-600 * i))}});
                if (batch.size() >= 500)
                    flush();
            }
        }
        // Commits the remainder that never reached 500.
        if (!batch.isEmpty())
            flush();
    }

    // Declaration order matters: the cloud opens inside the folder and the client comes from the
    // cloud, so they are destroyed in reverse, with the folder going last.
    QTemporaryDir folder;
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s)}};
    std::unique_ptr<EmbeddedCloudClient> admin = cloud.createClient();
    QString uid;
};

World &world()
{
    // Seeded once, at the first call, which the benchmark makes before its timed loop.
    static World w;
    return w;
}

// From the refresh to the list of every shop painted with its two figures.
void BM_LoadAllToPaintedList(benchmark::State &state)
{
    World &w = world();
    auto repository = std::make_shared<SuperAdminRepository>(w.admin->database(), Clock::system());
    auto controller = std::make_shared<SuperAdminController>(repository, &w.admin->functions());
    QWidget window;
    window.resize(1280, 900);
    auto *layout = new QVBoxLayout(&window);
    SuperAdminDashboard::Services services;
    services.controller = controller;
    services.clock = &Clock::system();
    // The window owns the dashboard as its parent. The window is declared after the controller, so
    // the widgets are gone before this function lets go of the controller.
    auto *dashboard = new SuperAdminDashboard(std::move(services), &window);
    layout->addWidget(dashboard);
    bench::Figure figure("admin_dashboard_bench", "loadAll over 1,000 shops to the painted list", 2000, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        norvale::waitFor(controller->loadAll());
        // Only the first run shows the window, so that sample also carries the cost of showing it.
        if (!window.isVisible())
            window.show();
        QCoreApplication::processEvents();
        // repaint() draws at once instead of queueing a paint event, so the timer is read after
        // the list is painted.
        window.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        // Checked after the figure is taken, so it adds nothing to the time.
        if (dashboard->shopList()->shops().size() != kShops || controller->state().shops.first().todaySalesCount != kSalesPerShop)
            state.SkipWithError("the list is not the one seeded");
    }
    state.counters["cards_built"] = dashboard->shopList()->builtCards();
    figure.report();
}
// A fixed iteration count keeps the library from choosing its own, so the figure gets one sample
// for each of kRuns runs.
BENCHMARK(BM_LoadAllToPaintedList)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

} // namespace
