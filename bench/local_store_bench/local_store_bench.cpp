// The local store service's overhead over the bare box store: saveProduct-shaped writes against a
// raw put, and getAllProducts against a raw scan of the same box, at 20,000, 50,000 and 300,000
// products. Read the ratio of each pair from one run; the summary at the end prints them with
// their targets, and the mirror's memory per entry at the largest size. The listing is held to
// 5x at the first call after a start (the box opened inside the timing, against the raw box
// opened and scanned); a repeated listing, which the screens make on each refresh, is printed
// beside that first one. Each figure is the median and the slowest of five runs.
#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/products/data/product_local_records.h"

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kShop = u"shop1"_s;

QVariantMap productMap(int i)
{
    return {{u"id"_s, u"p%1"_s.arg(i, 6, 10, QChar(u'0'))},
            {u"name"_s, u"منتج رقم %1"_s.arg(i)},
            {u"barcode"_s, QString::number(6'260'000'000'000LL + i)},
            {u"stock"_s, i % 97},
            {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}}},
            {u"imageUrls"_s, QVariantList{u"local://shop1/products/p/1.jpg"_s}},
            {u"isDeleted"_s, false}};
}

struct Figures {
    double rawScanMs = 0;
    double listingMs = 0;    // a repeated getAllProducts
    double firstReadMs = 0;  // the first one after a start, the box's opening included
    double rawFirstMs = 0;   // the raw box opened and scanned, decoding its entries
    double openMs = 0;       // opening the box again
    std::vector<double> firstRatios;  // each first listing against the raw opening and scan of its run
    std::vector<double> repeats;      // each repeated listing, in ms
    double mirrorBytesPerEntry = 0;
};
std::map<int, Figures> g_figures;

struct Stores {
    QTemporaryDir dir;
    std::unique_ptr<norvale::LocalStorageService> service;
    std::unique_ptr<norvale::BoxStore> raw;
    std::shared_ptr<norvale::Box> rawBox;
    const QByteArray rawKey = norvale::BoxStore::generateSecureKey();
    int filled = 0;

    Stores()
    {
        norvale::LocalStorageService::Options options{dir.filePath(u"service"_s),
                                                      std::make_shared<norvale::MemoryKeyStore>()};
        service = std::make_unique<norvale::LocalStorageService>(std::move(options));
        norvale::waitFor(service->initialize());
        raw = std::make_unique<norvale::BoxStore>(dir.filePath(u"raw"_s));
        rawBox = raw->openBox(u"products"_s, norvale::BoxOptions{rawKey, {}});
    }

    // Both boxes hold exactly the first `entries` products.
    void fill(int entries)
    {
        if (filled == entries)
            return;
        auto box = service->store()->openedBox(u"products"_s);
        box->clear();
        rawBox->clear();
        for (int first = 0; first < entries; first += 20'000) {
            QMap<QString, QVariant> batch;
            for (int i = first; i < std::min(entries, first + 20'000); ++i) {
                QVariantMap stored = productMap(i);
                const QString key = kShop + u"_"_s + stored.take(u"id"_s).toString();
                batch.insert(key, stored);
            }
            box->putAll(batch);
            rawBox->putAll(batch);
        }
        filled = entries;
    }
};

Stores &stores()
{
    static Stores s;
    return s;
}

void BM_RawPut(benchmark::State &state)
{
    Stores &s = stores();
    int i = 0;
    for (auto _ : state) {
        QVariantMap stored = productMap(i++ % 50'000);
        const QString key = kShop + u"_"_s + stored.take(u"id"_s).toString();
        s.rawBox->put(key, stored);
    }
}
BENCHMARK(BM_RawPut)->Unit(benchmark::kMicrosecond);

void BM_SaveProduct(benchmark::State &state)
{
    Stores &s = stores();
    // Converted beforehand: the raw put it is compared with stores a ready map too.
    QList<norvale::Product> products;
    for (int n = 0; n < 1000; ++n)
        products.append(norvale::Product::fromMap(productMap(n)));
    int i = 0;
    for (auto _ : state)
        norvale::ProductLocalRecords(*s.service).saveProduct(kShop, products.at(i++ % products.size()));
}
BENCHMARK(BM_SaveProduct)->Unit(benchmark::kMicrosecond);

void BM_RawScan(benchmark::State &state)
{
    Stores &s = stores();
    const int size = static_cast<int>(state.range(0));
    s.fill(size);
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<QVariantMap> out;
        const QString prefix = kShop + u"_"_s;
        for (auto it = s.rawBox->entries().cbegin(); it != s.rawBox->entries().cend(); ++it) {
            if (it.key().startsWith(prefix))
                out.append(it.value().toMap());
        }
        benchmark::DoNotOptimize(out);
        totalMs += timer.nsecsElapsed() / 1e6;
    }
    g_figures[size].rawScanMs = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RawScan)->Arg(20'000)->Arg(50'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

void BM_GetAllProducts(benchmark::State &state)
{
    Stores &s = stores();
    const int size = static_cast<int>(state.range(0));
    s.fill(size);
    Figures &figures = g_figures[size];
    // The mirror's memory, on the raw box (nothing else holds it): reopened, then read whole.
    // mallinfo2 walks the heap, so this stays outside every timing.
    s.raw->closeBox(u"products"_s);
    s.rawBox.reset();
    const std::size_t before = mallinfo2().uordblks;
    QElapsedTimer open;
    open.start();
    s.rawBox = s.raw->openBox(u"products"_s, norvale::BoxOptions{s.rawKey, {}});
    figures.openMs = open.nsecsElapsed() / 1e6;
    s.rawBox->entries();
    figures.mirrorBytesPerEntry = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before)) / size;

    // As at a start: the box closed, then opened and listed inside the timing; beside it the raw
    // box opened and scanned, its entries decoded, in the same run.
    const QString prefix = kShop + u"_"_s;
    std::vector<double> firsts;
    for (int run = 0; run < norvale::bench::kRuns; ++run) {
        s.raw->closeBox(u"products"_s);
        s.rawBox.reset();
        QElapsedTimer raw;
        raw.start();
        s.rawBox = s.raw->openBox(u"products"_s, norvale::BoxOptions{s.rawKey, {}});
        QList<QVariantMap> scanned;
        for (auto it = s.rawBox->entries().cbegin(); it != s.rawBox->entries().cend(); ++it) {
            if (it.key().startsWith(prefix))
                scanned.append(it.value().toMap());
        }
        benchmark::DoNotOptimize(scanned);
        const double rawMs = raw.nsecsElapsed() / 1e6;

        s.service->store()->closeBox(u"products"_s);
        QElapsedTimer first;
        first.start();
        s.service->box(u"products"_s);
        benchmark::DoNotOptimize(norvale::ProductLocalRecords(*s.service).getAllProducts(kShop));
        const double firstMs = first.nsecsElapsed() / 1e6;
        firsts.push_back(firstMs);
        figures.firstRatios.push_back(firstMs / rawMs);
        figures.rawFirstMs = rawMs;
    }
    std::sort(firsts.begin(), firsts.end());
    figures.firstReadMs = firsts[firsts.size() / 2];

    // The calls a screen makes on each keystroke or refresh come after the first and are what the
    // loop times.
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<norvale::Product> products = norvale::ProductLocalRecords(*s.service).getAllProducts(kShop);
        const double ms = timer.nsecsElapsed() / 1e6;
        totalMs += ms;
        figures.repeats.push_back(ms);
        if (products.size() != size)
            state.SkipWithError("not every product was listed");
    }
    figures.listingMs = totalMs / static_cast<double>(state.iterations());
    state.counters["first_read_ms"] = figures.firstReadMs;
    state.counters["open_ms"] = figures.openMs;
}
BENCHMARK(BM_GetAllProducts)->Arg(20'000)->Arg(50'000)->Arg(300'000)->Unit(benchmark::kMillisecond)->Iterations(20);

void printSummary()
{
    std::printf("\nTargets\n");
    for (const auto &[size, f] : g_figures) {
        if (f.rawScanMs <= 0 || f.listingMs <= 0)
            continue;
        using norvale::bench::Figure;
        const std::string products = std::to_string(size) + " products";
        Figure first("local_store_bench",
                     "getAllProducts right after a start (the box opened inside), " + products
                         + ", against the raw box opened and scanned",
                     5, "x");
        for (double ratio : f.firstRatios)
            first.add(ratio);
        first.report();
        Figure repeat("local_store_bench", "a repeated getAllProducts, " + products + ", beside the first listing",
                      norvale::bench::kNoTarget, "ms");
        for (double ms : f.repeats)
            repeat.add(ms);
        repeat.report();
        std::printf("    the first listing %.0f ms (median), the raw box opened and scanned %.0f ms; a repeat %.3f ms,\n"
                    "    %.4f of the first: the repeat answers from what the first decoded. The raw box opened %.0f ms, "
                    "a warm raw scan %.2f ms\n",
                    f.firstReadMs, f.rawFirstMs, repeat.median(), repeat.median() / f.firstReadMs, f.openMs, f.rawScanMs);
    }
    if (const auto it = g_figures.rbegin(); it != g_figures.rend() && it->second.mirrorBytesPerEntry > 0)
        std::printf("  mirror memory at %d products: %.0f bytes of heap per entry, opened and decoded\n", it->first,
                    it->second.mirrorBytesPerEntry);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
