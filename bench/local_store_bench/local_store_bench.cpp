// The local store service's overhead over the bare box store: saveProduct-shaped writes against a
// raw put, and getAllProducts against a raw scan of the same box, at 20,000, 50,000 and 300,000
// products. Read the ratio of each pair from one run; the summary at the end prints them with
// their targets, and the mirror's memory per entry at the largest size.
#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/products/data/product_local_records.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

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
    double firstReadMs = 0;  // the first one after the box was opened
    double openMs = 0;       // opening the box again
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

    // As at a start: the box opened again, its entries not decoded yet; the first listing decodes
    // them and makes the products.
    s.service->store()->closeBox(u"products"_s);
    s.service->box(u"products"_s);
    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(norvale::ProductLocalRecords(*s.service).getAllProducts(kShop));
    figures.firstReadMs = first.nsecsElapsed() / 1e6;

    // The calls a screen makes on each keystroke or refresh come after the first and are what the
    // loop times.
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<norvale::Product> products = norvale::ProductLocalRecords(*s.service).getAllProducts(kShop);
        totalMs += timer.nsecsElapsed() / 1e6;
        if (products.size() != size)
            state.SkipWithError("not every product was listed");
    }
    figures.listingMs = totalMs / static_cast<double>(state.iterations());
    state.counters["first_read_ms"] = figures.firstReadMs;
    state.counters["open_ms"] = figures.openMs;
}
BENCHMARK(BM_GetAllProducts)->Arg(20'000)->Arg(50'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

void printSummary()
{
    std::printf("\nTargets\n");
    for (const auto &[size, f] : g_figures) {
        if (f.rawScanMs <= 0 || f.listingMs <= 0)
            continue;
        const double ratio = f.listingMs / f.rawScanMs;
        std::printf("  getAllProducts over %7d products %8.3f ms = %6.3fx a raw scan (%7.2f ms)   target <= 5x  %s\n",
                    size, f.listingMs, ratio, f.rawScanMs, ratio <= 5 ? "met" : "MISSED");
        std::printf("    opening the box %.0f ms; the first listing after it decodes the entries: %.0f ms = %.1fx a raw scan\n",
                    f.openMs, f.firstReadMs, f.firstReadMs / f.rawScanMs);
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
