// The shell's start-up cost: the application started as its own process on a local store holding
// 50,000 product-shaped and 100,000 sale-shaped entries, from process start to the first painted
// route (the iteration time; `in_process_ms` counts from the entry point), against the local
// store's own opening of the same data in a fresh process in the same run. The gap between the two
// is what the shell adds (the embedded backend, the providers, the root view).
// Target: the first route paints within 1.5 s.
//
// Beside it, a signed-in owner's start offline on a local store of 300,000 products and 200,000
// sales: from the entry point of a process to the first paint of the main screen through the real
// sign-in gate (its ownership check and offline has-shop answer), against the same store's own
// opening in a fresh process. Target: 2 s.
#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/large_page_heap.h"
#include "core/base/timestamp.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "signed_in_start.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
namespace bench = norvale::bench;

namespace {

constexpr int kProducts = 50'000;
constexpr int kSales = 100'000;
const QString kShop = u"shop1"_s;

QVariantMap productMap(int i)
{
    return {{u"name"_s, u"منتج رقم %1"_s.arg(i)},
            {u"barcode"_s, QString::number(6'260'000'000'000LL + i)},
            {u"categoryId"_s, u"c%1"_s.arg(i % 40)},
            {u"unit"_s, u"قطعة"_s},
            {u"stock"_s, i % 97},
            {u"lowStockThreshold"_s, 5},
            {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}}},
            {u"pricesUsd"_s, QVariantMap{{u"retail"_s, 1.9}, {u"wholesale"_s, 1.7}}},
            {u"costPriceInPrimaryCurrency"_s, 1800.0},
            {u"imageUrls"_s, QVariantList{u"local://shop1/products/p%1/1.jpg"_s.arg(i)}},
            {u"shopId"_s, kShop},
            {u"isDeleted"_s, false},
            {u"createdAt"_s, QVariant::fromValue(norvale::Timestamp::fromMicros(1'760'000'000'000'000LL + i))}};
}

QVariantMap saleMap(int i)
{
    QVariantList items;
    for (int line = 0; line < 3; ++line)
        items.append(QVariantMap{{u"productId"_s, u"p%1"_s.arg((i + line) % kProducts)},
                                 {u"name"_s, u"منتج رقم %1"_s.arg((i + line) % kProducts)},
                                 {u"quantity"_s, 1 + line},
                                 {u"unitPrice"_s, 2500.0},
                                 {u"totalPrice"_s, 2500.0 * (1 + line)}});
    return {{u"shopId"_s, kShop},
            {u"employeeId"_s, u"owner"_s},
            {u"items"_s, items},
            {u"paymentMethods"_s, QVariantList{QVariantMap{{u"method"_s, u"cash"_s}, {u"amount"_s, 15000.0}}}},
            {u"transactionCurrency"_s, u"IQD"_s},
            {u"finalTotalAmount"_s, 15000.0},
            {u"totalInPrimaryCurrency"_s, 15000.0},
            {u"paidInPrimaryCurrency"_s, 15000.0},
            {u"dueInPrimaryCurrency"_s, 0.0},
            {u"costInPrimaryCurrency"_s, 10800.0},
            {u"saleType"_s, u"retail"_s},
            {u"createdAt"_s, QVariant::fromValue(norvale::Timestamp::fromMicros(1'760'000'000'000'000LL + i * 1000LL))}};
}

// One machine's folders, as the application finds them: its data and configuration homes point
// into a temporary folder, and no session bus is reachable, so the key lives in the key file
// and no real keychain is touched.
struct Machine {
    QTemporaryDir home;

    Machine()
    {
        qputenv("XDG_DATA_HOME", home.filePath(u"data"_s).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home.filePath(u"cache"_s).toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norvale-bench-bus");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        seed();
    }

    static QString keyFile()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(u"secure_keys.json"_s);
    }

    static std::unique_ptr<norvale::LocalStorageService> openStore()
    {
        norvale::LocalStorageService::Options options{norvale::LocalStorageService::defaultDirectory(),
                                                      std::make_shared<norvale::FileKeyStore>(keyFile())};
        auto service = std::make_unique<norvale::LocalStorageService>(std::move(options));
        norvale::waitFor(service->initialize());
        return service;
    }

    void seed()
    {
        auto service = openStore();
        QMap<QString, QVariant> products;
        for (int i = 0; i < kProducts; ++i)
            products.insert(kShop + u"_p"_s + QString::number(i), productMap(i));
        service->store()->openedBox(u"products"_s)->putAll(products);
        QMap<QString, QVariant> sales;
        for (int i = 0; i < kSales; ++i)
            sales.insert(kShop + u"_s"_s + QString::number(i), saleMap(i));
        service->store()->openedBox(u"sales"_s)->putAll(sales);
    }
};

Machine &machine()
{
    static Machine m;
    return m;
}

// Runs a program on the seeded machine and returns the milliseconds it printed after `marker`;
// a negative value when it failed.
double runAndRead(const QString &program, const QStringList &arguments, const QString &marker, double &wallSeconds)
{
    QElapsedTimer wall;
    wall.start();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return -1;
    wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype at = out.indexOf(marker);
    return at < 0 ? -1 : out.mid(at + marker.size()).section(u'\n', 0, 0).toDouble();
}

// The local store alone, opened in a fresh process of its own like the application's, so both
// start from a cold heap.
// Times a child of this program that opens a local store alone and prints "store-open-ms=".
void timeStoreOpen(benchmark::State &state, const char *what, const QStringList &arguments)
{
    bench::Figure figure("startup_bench", what, bench::kNoTarget, "ms");
    for (auto _ : state) {
        double wall = 0;
        const double ms = runAndRead(QCoreApplication::applicationFilePath(), arguments, u"store-open-ms="_s, wall);
        if (ms < 0) {
            state.SkipWithError("the store did not open");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        figure.add(ms);
    }
    figure.report();
}

void BM_LocalStoreOpen(benchmark::State &state)
{
    machine();
    timeStoreOpen(state, "the same local store opened alone in a fresh process", {u"--open-store-only"_s});
}
BENCHMARK(BM_LocalStoreOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

void BM_ProcessStartToFirstPaint(benchmark::State &state)
{
    machine();
    bench::Figure wallFigure("startup_bench", "process start to the first painted route, 50,000 products and 100,000 sales", 1500, "ms");
    bench::Figure inProcess("startup_bench", "of it from the entry point", bench::kNoTarget, "ms");
    for (auto _ : state) {
        double wall = 0;
        const double ms = runAndRead(QString::fromUtf8(NORVALE_APP_PATH), {u"--exit-after-first-paint"_s},
                                     u"first-paint-ms="_s, wall);
        if (ms < 0) {
            state.SkipWithError("the application did not paint its first route");
            return;
        }
        state.SetIterationTime(wall);
        wallFigure.add(wall * 1000);
        // Inside the process, from the entry point; the wall time adds loading the program.
        inProcess.add(ms);
    }
    wallFigure.report();
    inProcess.report();
}
BENCHMARK(BM_ProcessStartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

// The signed-in owner's machine, seeded once per run.
const QString &ownerFolder()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        signed_in_start::seed(dir.path());
        return dir.path();
    }();
    return folder;
}

void BM_LargeLocalStoreOpen(benchmark::State &state)
{
    timeStoreOpen(state, "the owner's local store opened alone in a fresh process", {u"--open-owner-store-only"_s, ownerFolder()});
}
BENCHMARK(BM_LargeLocalStoreOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

void BM_SignedInOwnerOfflineToMainScreen(benchmark::State &state)
{
    const QString folder = ownerFolder();
    bench::Figure inProcess("startup_bench",
                            "a signed-in owner's start offline to the painted main screen, 300,000 products and 200,000 sales", 2000,
                            "ms");
    bench::Figure wallFigure("startup_bench", "the same from the process's start", bench::kNoTarget, "ms");
    for (auto _ : state) {
        double wall = 0;
        const double ms = runAndRead(QCoreApplication::applicationFilePath(), {u"--owner-to-main-screen"_s, folder},
                                     u"main-screen-ms="_s, wall);
        if (ms < 0) {
            state.SkipWithError("the main screen did not paint");
            return;
        }
        state.SetIterationTime(wall);
        inProcess.add(ms);
        wallFigure.add(wall * 1000);
    }
    inProcess.report();
    wallFigure.report();
}
BENCHMARK(BM_SignedInOwnerOfflineToMainScreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    // As the application does: its children open the store the way the application would.
    norvale::useLargePageHeap(argv);
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The children of the signed-in owner's benchmarks: the folder follows the flag.
    for (int i = 1; i + 1 < argc; ++i) {
        const QString flag = QString::fromLocal8Bit(argv[i]);
        const QString folder = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == u"--owner-to-main-screen"_s)
            return signed_in_start::run(argc, argv, folder, sinceStart);
        if (flag == u"--seed-owner"_s) {
            // Seeds a folder to run the children by hand.
            QCoreApplication child(argc, argv);
            signed_in_start::seed(folder);
            return 0;
        }
        if (flag == u"--open-owner-store-only"_s) {
            QCoreApplication child(argc, argv);
            return signed_in_start::openStoreOnly(folder);
        }
    }
    QCoreApplication app(argc, argv);
    // The same names as the application, so both find the same folders.
    QCoreApplication::setApplicationName(u"Norvale"_s);
    QCoreApplication::setOrganizationName(u"Norvale"_s);
    if (QCoreApplication::arguments().contains(u"--open-store-only"_s)) {
        // The child of BM_LocalStoreOpen: the environment already points at the seeded machine.
        QElapsedTimer timer;
        timer.start();
        auto store = Machine::openStore();
        std::printf("store-open-ms=%lld\n", static_cast<long long>(timer.elapsed()));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
