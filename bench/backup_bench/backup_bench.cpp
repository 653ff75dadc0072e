// A backup and a restore of a shop with 2,000 pictures: the time, the process's peak memory
// while each runs, and the longest the interface thread's event loop stood still meanwhile (a
// frame is 16.7 ms; the heavy work runs on a worker).
#include "../support/bench_figures.h"

#include "core/backup/backup_service.h"
#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kPictures = 2000;
constexpr qsizetype kPictureBytes = 120 * 1024;  // a compressed product photo
const QString kShop = u"benchShop"_s;
const QString kPass = u"bench-passphrase"_s;

// The process's peak resident memory in KiB since the last reset.
qint64 peakKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the peak over from the current resident size.
void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<LocalStorageService> store;
    std::unique_ptr<BackupService> backup;

    Shop()
    {
        store = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>()});
        norvale::waitFor(store->initialize());
        for (int i = 0; i < 500; ++i)
            store->box(u"products"_s)->put(kShop + u"_p"_s + QString::number(i),
                                           QVariantMap{{u"name"_s, u"منتج"_s}, {u"shopId"_s, kShop}, {u"stock"_s, i}});
        QRandomGenerator random(7);
        QByteArray picture(kPictureBytes, Qt::Uninitialized);
        for (int i = 0; i < kPictures; ++i) {
            // Photos are already compressed: random bytes deflate no better than they do.
            random.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
            const QString folder = dir.filePath(u"pictures/image/"_s + kShop + u"/products/p"_s + QString::number(i));
            QDir().mkpath(folder);
            QFile file(folder + u"/1.jpg"_s);
            if (file.open(QIODevice::WriteOnly))
                file.write(picture);
        }
        backup = std::make_unique<BackupService>(
            *store, BackupServiceOptions{dir.filePath(u"backups"_s), dir.filePath(u"pictures"_s),
                                         BackupKdfLimits::moderate(), BackupLimits{}, &Clock::system()});
    }
};

Shop &shop()
{
    static Shop instance;
    return instance;
}

// Runs one operation on the event loop while a zero timer measures the longest gap between its
// turns; reports time, peak memory and that gap.
template<typename Operation>
void measure(benchmark::State &state, const std::string &what, Operation operation)
{
    bench::Figure time("backup_bench", what + " of a shop with 2,000 pictures", bench::kNoTarget, "ms");
    bench::Figure memory("backup_bench", what + ": the process's peak resident memory", bench::kNoTarget, "MiB");
    bench::Figure stallFigure("backup_bench", what + ": the interface thread's longest stall", bench::kNoTarget, "ms");
    constexpr double kFrameMs = 1000.0 / 60.0;
    double longestStallMs = 0;
    qint64 overFrame = 0;
    qint64 peak = 0;
    for (auto _ : state) {
        resetPeak();
        QElapsedTimer sinceTurn;
        double stall = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double gap = sinceTurn.nsecsElapsed() / 1e6;
            stall = std::max(stall, gap);
            overFrame += gap > kFrameMs ? 1 : 0;
            sinceTurn.restart();
        });
        ticker.start(0);
        sinceTurn.start();
        const auto started = std::chrono::steady_clock::now();
        const BackupResult result = norvale::waitFor(operation());
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ticker.stop();
        stall = std::max(stall, sinceTurn.nsecsElapsed() / 1e6);
        if (!result.success) {
            state.SkipWithError(result.errorMessage.toStdString().c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        time.add(std::chrono::duration<double, std::milli>(elapsed).count());
        memory.add(double(peakKiB()) / 1024.0);
        stallFigure.add(stall);
        longestStallMs = std::max(longestStallMs, stall);
        peak = std::max(peak, peakKiB());
    }
    state.counters["peak_MiB"] = benchmark::Counter(double(peak) / 1024.0);
    state.counters["longest_stall_ms"] = benchmark::Counter(longestStallMs);
    // Gaps longer than one frame, over all iterations.
    state.counters["stalls_over_frame"] = benchmark::Counter(double(overFrame));
    state.counters["pictures"] = benchmark::Counter(kPictures);
    state.counters["pictures_MiB"] = benchmark::Counter(double(kPictures) * kPictureBytes / 1024.0 / 1024.0);
    time.report();
    memory.report();
    stallFigure.report();
}

void BM_Backup(benchmark::State &state)
{
    Shop &s = shop();
    measure(state, "a backup", [&s] { return s.backup->createLocalBackup(true, kShop, kPass); });
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

void BM_Restore(benchmark::State &state)
{
    Shop &s = shop();
    const QList<QVariantMap> backups = s.backup->listLocalBackups();
    if (backups.isEmpty()) {
        state.SkipWithError("no backup to restore");
        return;
    }
    const QString file = backups.first().value(u"filePath"_s).toString();
    measure(state, "a restore", [&s, file] { return s.backup->restoreFromLocalBackup(file, true, kShop, kPass); });
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(bench::kRuns);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    shop();  // the pictures are made before anything is measured
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
