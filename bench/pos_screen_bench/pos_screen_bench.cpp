// The selling screen on a catalogue of 300,000 products in the local store.
// - From the entry point of a fresh process (the local store opened, the owner signed in and then
//   offline, the providers wired as the application wires them) to the first paint of the
//   selling grid with its first cells. Target: 2 s.
// - One screen of the grid scrolled in steps, each step a repaint of the grid: every frame within
//   16 ms (the slowest frame is reported).
// - The peak resident memory of the process with the grid painted, at 300,000 products (target
//   450 MiB) and at 50,000, so the growth per product shows.
// Each figure is the median and the slowest of five fresh processes.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/large_page_heap.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/pos/application/filtered_products.h"
#include "features/pos/presentation/pos_screen.h"
#include "features/pos/presentation/widgets/pos_products_grid.h"
#include "features/pos/presentation/widgets/pos_products_model.h"
#include "features/pos/presentation/widgets/pos_products_view.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// The program plays two roles, chosen in main by its flags. Without a child flag it is the parent:
// it seeds a folder once, starts its own executable on that folder for each run and collects the
// figures. With --to-grid or --scroll it is the child: it wires the application over the folder,
// shows the screen and prints name=value pairs, which the parent reads back by name. The two share
// only the folder, standard output and the exit code, so a printed name and the marker that reads
// it must change together.
constexpr int kProducts = 300'000;
constexpr int kSmallShop = 50'000;
// The account is created with these in seed and signed in with them in runChild, so a folder
// seeded with other values no longer suits the child.
const QString kEmail = u"owner@shop.iq"_s;
const QString kPassword = u"owner-secret-1"_s;

QString path(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// Blocks until the store is initialized. Seeding and the child both come through here, so they
// agree on where the boxes and the key file lie.
std::shared_ptr<LocalStorageService> openStore(const QString &folder)
{
    auto store = std::make_shared<LocalStorageService>(LocalStorageService::Options{
        path(folder, u"hive"_s), std::make_shared<FileKeyStore>(path(folder, u"keys.json"_s)), &Clock::system()});
    norvale::waitFor(store->initialize());
    return store;
}

// Each value follows from i alone, so two seeded folders differ only in the owner's id. For i = 23
// the stock is 0, the retail price 2500 + 23 * 250 = 8250, the barcode 2000000000023, and the
// product is not on sale because 23 % 11 is 1.
QVariantMap product(const QString &shopId, int i)
{
    const QStringList kinds{u"شاي"_s, u"سكر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s};
    QVariantMap map{{u"name"_s, QString(kinds[i % kinds.size()] + u" رقم "_s + QString::number(i))},
                    {u"barcode"_s, QString::number(2'000'000'000'000LL + i)},
                    {u"stock"_s, i % 23},
                    {u"pricesIqd"_s, QVariantMap{{u"retail"_s, QVariant(2500.0 + (i % 40) * 250)}, {u"wholesale"_s, QVariant(2250.0)}}},
                    {u"costPriceInPrimaryCurrency"_s, 1800.0},
                    {u"isOnSale"_s, i % 11 == 0},
                    {u"shopId"_s, shopId},
                    {u"isDeleted"_s, false},
                    {u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(1'760'000'000'000'000LL + i * 1000LL))}};
    return map;
}

// The account comes first because its uid becomes the shop's id, its owner and the prefix of the
// product keys. The shop goes to both the cloud and the local store, the products to the local
// store alone. Both are closed over by this scope, so they are gone before a child opens the same
// folder.
void seed(const QString &folder, int count)
{
    EmbeddedCloud cloud(EmbeddedCloud::Options{path(folder, u"cloud"_s)});
    auto client = cloud.createClient();
    const QString uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(kEmail, kPassword)).user.uid;
    Shop shop;
    shop.id = uid;
    shop.ownerId = uid;
    shop.name = u"متجر الأمل"_s;
    norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, uid}), shop.toMap()));
    auto local = openStore(folder);
    local->saveShop(uid, shop.toMap());
    // Gathered in one map so the box gets the whole catalogue in a single putAll instead of one
    // write per product.
    QMap<QString, QVariant> products;
    for (int i = 0; i < count; ++i)
        products.insert(uid + u"_p"_s + QString::number(i), product(uid, i));
    local->store()->openedBox(u"products"_s)->putAll(products);
}

// Processor time in milliseconds of the calling thread, or of the whole process: on a loaded
// machine the wall clock mostly says how long the child waited for a processor.
long long cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    // Whole milliseconds, rounded down: 2 s and 345,678,901 ns give 2345.
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Seeds on the first request for a size and hands back the same path afterwards, so the benchmarks
// of one process share a catalogue. A count other than kSmallShop gives the large one. Callers ask
// before their timing loop, which keeps the seeding out of the runs.
const QString &folder(int count = kProducts)
{
    // Static, so the folders last until the process ends and are then removed with their contents.
    // The first call creates both, but only the requested one is filled.
    static QTemporaryDir large(QDir::temp().filePath(u"pos_screen_bench-XXXXXX"_s));
    static QTemporaryDir small(QDir::temp().filePath(u"pos_screen_bench-XXXXXX"_s));
    if (count == kSmallShop) {
        static const QString seeded = [] {
            seed(small.path(), kSmallShop);
            return small.path();
        }();
        return seeded;
    }
    static const QString seeded = [] {
        seed(large.path(), kProducts);
        return large.path();
    }();
    return seeded;
}

// Reports the first paint of the grid's cells, and then, on request, scrolls one screen.
class GridPaintProbe final : public QObject {
public:
    // Keeps references only: the timer and the screen must outlive the probe. In runChild the
    // probe is declared after the screen and so is destroyed before it.
    GridPaintProbe(const QElapsedTimer &sinceStart, PosScreen &screen, bool scroll)
        : m_sinceStart(sinceStart), m_screen(screen), m_scroll(scroll)
    {
    }

protected:
    // Installed on the application, so it sees the events of other objects too. It returns false
    // on each path, which lets the event go on to its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint)
            return false;
        PosProductsGrid *grid = m_screen.productsGrid();
        // Paints of other widgets do not count, nor does a paint of the grid while its model is
        // still empty.
        if (!grid || watched != grid->view()->viewport() || grid->model()->rowCount() == 0)
            return false;
        // Set before the timer is queued, so a second paint cannot queue another report and the
        // repaints of the scroll are ignored.
        m_seen = true;
        // The filter runs before the viewport handles its paint event. The zero timer fires once
        // control is back in the event loop, so the time read there includes the painting.
        QTimer::singleShot(0, this, [this, grid] {
            std::printf("grid-painted-ms=%lld rows=%d list-ready-ms=%lld main-cpu-ms=%lld process-cpu-ms=%lld "
                        "peak-resident-mib=%.1f\n",
                        static_cast<long long>(m_sinceStart.elapsed()), grid->model()->rowCount(),
                        static_cast<long long>(m_listReadyMs), cpuMs(CLOCK_THREAD_CPUTIME_ID),
                        cpuMs(CLOCK_PROCESS_CPUTIME_ID), bench::peakResidentMiB());
            // Scrolling comes after the line above is printed, so the peak memory and processor
            // times hold nothing of the scroll.
            if (m_scroll)
                scrollOneScreen(*grid);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    static void scrollOneScreen(PosProductsGrid &grid)
    {
        QScrollBar *bar = grid.view()->verticalScrollBar();
        const int screen = grid.view()->viewport()->height();
        constexpr int kSteps = 60;
        qint64 slowest = 0;
        qint64 total = 0;
        for (int step = 1; step <= kSteps; ++step) {
            QElapsedTimer frame;
            frame.start();
            // Multiplied before dividing, as step / kSteps alone would be 0 until the last step.
            // With a height of 700 the values run 11, 23, 35 and so on up to 700.
            bar->setValue(screen * step / kSteps);
            // repaint() draws before it returns, whereas update() would only queue the paint and
            // leave it outside the measured time.
            grid.view()->viewport()->repaint();
            const qint64 ns = frame.nsecsElapsed();
            // Whatever else the event loop has to do is not the grid's frame.
            QCoreApplication::processEvents();
            slowest = std::max(slowest, ns);
            total += ns;
        }
        std::printf("slowest-frame-us=%lld mean-frame-us=%lld\n", static_cast<long long>(slowest / 1000),
                    static_cast<long long>(total / kSteps / 1000));
    }

    const QElapsedTimer &m_sinceStart;
    PosScreen &m_screen;
    bool m_scroll;
    bool m_seen = false;

public:
    // When the filtered list first held the products: the rest of the way is the screen's.
    qint64 m_listReadyMs = -1;
};

// Returns the exit code of the event loop: 0 once the probe has reported, 1 on the timeout. The
// locals are declared in order of dependence, since they are destroyed in reverse: cloud, client
// and settings outlast the container, which outlasts the screen and the probe. argc is a reference
// because QApplication keeps one for its whole life.
int runChild(int &argc, char **argv, const QString &dir, bool scroll, const QElapsedTimer &sinceStart)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppFonts::install();
    EmbeddedCloud cloud(EmbeddedCloud::Options{path(dir, u"cloud"_s)});
    auto client = cloud.createClient();
    // Sign-in is finished before the client goes offline on the next line; the order matters, as
    // the run is meant to start with a signed-in owner and no connection.
    norvale::waitFor(client->auth().signInWithEmailAndPassword(kEmail, kPassword));
    client->setOffline(true);
    auto local = openStore(dir);
    auto connectivity = std::make_shared<FakeConnectivityMonitor>(ConnectionKinds{ConnectionKind::None});
    QSettings settings(path(dir, u"app.conf"_s), QSettings::IniFormat);
    ProviderContainer container;
    container.overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
    container.overrideWithValue(localStorageServiceProvider, local);
    container.overrideWithValue(sharedPreferencesProvider,
                                std::make_shared<PreferencesStore>(path(dir, u"preferences.ini"_s)));
    // The shop controller itself serves as the current shop source, so readers of either provider
    // share one object.
    container.overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
        return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
    });
    // The empty deleters make these pointers non-owning: the client keeps its database, auth and
    // functions, and must outlive whatever the container builds on them.
    wireApplication(container,
                    ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                     std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}), u"127.0.0.1"_s,
                                     std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                    settings);
    PosScreen::Services services;
    services.container = &container;
    PosScreen screen(std::move(services));
    GridPaintProbe probe(sinceStart, screen, scroll);
    auto filtered = container.read(filteredProductsProvider);
    // The probe is the context object, so the connection ends with it. Only the first non-empty
    // list is timed; later changes leave the value alone.
    QObject::connect(filtered.get(), &FilteredProducts::changed, &probe, [&probe, &sinceStart, filtered] {
        if (probe.m_listReadyMs < 0 && filtered->state().hasData() && !filtered->state().products.isEmpty())
            probe.m_listReadyMs = sinceStart.elapsed();
    });
    // Installed before show(), so the first paint cannot slip past the probe.
    app.installEventFilter(&probe);
    screen.resize(1280, 800);
    screen.show();
    // Ends a child whose grid never paints. The code 1 makes the parent count the run as failed,
    // well before its own limit of 300 s.
    QTimer::singleShot(60'000, &app, [] { QCoreApplication::exit(1); });
    const int code = app.exec();
    app.removeEventFilter(&probe);
    return code;
}

// Gives the number after the first occurrence of the marker, or -1 when it is absent, as in the
// empty output of a failed child. The cut at a space and then at a newline also handles the last
// value of a line: "412.3\nslowest-frame-us=9000" becomes 412.3.
double readNumber(const QString &out, const QString &marker)
{
    const qsizetype at = out.indexOf(marker);
    return at < 0 ? -1 : out.mid(at + marker.size()).section(u' ', 0, 0).section(u'\n', 0, 0).toDouble();
}

// Returns the child's standard output, or an empty string on failure, in which case wallSeconds is
// left untouched. The wall time includes launching the process and its exit.
QString runChildProcess(const QStringList &arguments, double &wallSeconds)
{
    QElapsedTimer wall;
    wall.start();
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), arguments);
    // waitForFinished is also false when the process could not start or ran past 300 s, so this
    // one test covers those cases, a crash and a non-zero exit code.
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "child %s ended with %d: %s\n", qPrintable(arguments.join(u' ')), process.exitCode(),
                     process.readAllStandardError().right(600).constData());
        return {};
    }
    wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The figures live at namespace scope because the benchmarks add to them run by run and main
// reports them after the last benchmark.
bench::Figure g_start("pos_screen_bench", "process start to the painted selling grid, 300,000 products", 2000, "ms");
bench::Figure g_slowestFrame("pos_screen_bench", "the slowest frame of one screen of the grid scrolled, 300,000 products",
                             16, "ms");
bench::Figure g_meanFrame("pos_screen_bench", "the mean frame of the same scroll", 16, "ms");
bench::Figure g_peak("pos_screen_bench", "peak resident memory with the grid painted, 300,000 products", 450, "MiB");
bench::Figure g_peakSmall("pos_screen_bench", "peak resident memory with the grid painted, 50,000 products",
                          bench::kNoTarget, "MiB");

void BM_ProcessStartToPaintedSellingGrid(benchmark::State &state)
{
    const QString dir = folder();
    double inProcess = 0;
    double listReady = 0;
    double mainCpu = 0;
    double processCpu = 0;
    for (auto _ : state) {
        double wall = 0;
        const QString out = runChildProcess({u"--to-grid"_s, dir}, wall);
        const double ms = readNumber(out, u"grid-painted-ms="_s);
        if (ms < 0) {
            state.SkipWithError("the selling grid did not paint");
            return;
        }
        // The benchmark's own time is the wall time of the whole child, while g_start takes the
        // child's count from its main to the painted grid, so the two differ by launch and
        // shutdown.
        state.SetIterationTime(wall);
        inProcess += ms;
        g_start.add(ms);
        g_peak.add(readNumber(out, u"peak-resident-mib="_s));
        state.counters["rows"] = readNumber(out, u"rows="_s);
        listReady += readNumber(out, u"list-ready-ms="_s);
        mainCpu += readNumber(out, u"main-cpu-ms="_s);
        processCpu += readNumber(out, u"process-cpu-ms="_s);
    }
    // The sums are divided by the number of runs, so these counters are means, unlike the medians
    // of the reported figures.
    state.counters["main_thread_cpu_ms"] = mainCpu / double(state.iterations());
    state.counters["process_cpu_ms"] = processCpu / double(state.iterations());
    state.counters["in_process_ms"] = inProcess / double(state.iterations());
    // From the filtered list's arrival to the painted cells: the screen's own share.
    state.counters["list_to_paint_ms"] = (inProcess - listReady) / double(state.iterations());
    state.counters["target_ms"] = 2000;
}
// Manual time makes the benchmark use the value given to SetIterationTime, and the fixed count
// makes one iteration equal one fresh child.
BENCHMARK(BM_ProcessStartToPaintedSellingGrid)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

void BM_PaintedGridMemoryAt50k(benchmark::State &state)
{
    const QString dir = folder(kSmallShop);
    for (auto _ : state) {
        double wall = 0;
        const QString out = runChildProcess({u"--to-grid"_s, dir}, wall);
        const double peak = readNumber(out, u"peak-resident-mib="_s);
        if (peak < 0) {
            state.SkipWithError("the selling grid did not paint");
            return;
        }
        state.SetIterationTime(wall);
        // The peak is the result here; the wall time above only gives the benchmark a duration to
        // show.
        g_peakSmall.add(peak);
    }
}
BENCHMARK(BM_PaintedGridMemoryAt50k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

void BM_OneScreenOfGridScrolled(benchmark::State &state)
{
    const QString dir = folder();
    for (auto _ : state) {
        double wall = 0;
        const QString out = runChildProcess({u"--scroll"_s, dir}, wall);
        const double slow = readNumber(out, u"slowest-frame-us="_s);
        if (slow < 0) {
            state.SkipWithError("the grid did not scroll");
            return;
        }
        g_slowestFrame.add(slow / 1000);
        g_meanFrame.add(readNumber(out, u"mean-frame-us="_s) / 1000);
        // The child prints microseconds: 12,000 becomes 12 ms for the figure and 0.012 s here, as
        // SetIterationTime takes seconds.
        state.SetIterationTime(slow / 1e6);
    }
    state.counters["slowest_frame_ms"] = g_slowestFrame.median();
    state.counters["mean_frame_ms"] = g_meanFrame.median();
    state.counters["target_frame_ms"] = 16;
}
BENCHMARK(BM_OneScreenOfGridScrolled)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // As the application does: its children open the store and list the catalogue the way the
    // application would.
    norvale::useLargePageHeap(argv);
    QElapsedTimer sinceStart;
    // Started ahead of the flag parsing and of any Qt application object, so a child's figures
    // include building both.
    sinceStart.start();
    // A flag counts only when a folder follows it, hence i + 1. Other arguments are passed over
    // and left for the benchmark library.
    for (int i = 1; i + 1 < argc; ++i) {
        const QString flag = QString::fromLocal8Bit(argv[i]);
        const QString dir = QString::fromLocal8Bit(argv[i + 1]);
        // Seeds a folder to run a child on by hand.
        if (flag == u"--seed"_s) {
            QCoreApplication app(argc, argv);
            seed(dir, kProducts);
            return 0;
        }
        if (flag == u"--to-grid"_s || flag == u"--scroll"_s) {
            // Must be set before QApplication is constructed, which is when Qt picks its platform
            // plugin. Setting it here lets a child started by hand run without a display too.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return runChild(argc, argv, dir, flag == u"--scroll"_s, sinceStart);
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The parent shows no widgets, so the core application is enough; runChildProcess needs it for
    // the path of the executable.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    g_start.report();
    g_slowestFrame.report();
    g_meanFrame.report();
    g_peak.report();
    g_peakSmall.report();
    // A benchmark filter can leave either figure without runs, and then there is no difference to
    // take. Medians of 400 and 150 MiB would give 250 * 1,048,576 / 250,000, about 1049 bytes a
    // product.
    if (g_peak.runs() && g_peakSmall.runs())
        std::printf("  growth: %.0f bytes a product between 50,000 and 300,000 products (medians)\n",
                    (g_peak.median() - g_peakSmall.median()) * 1024 * 1024 / (kProducts - kSmallShop));
    benchmark::Shutdown();
    return 0;
}
