// The local store service's overhead over the bare box store: saveProduct-shaped writes against a
// raw put, and getAllProducts over 50,000 entries against a raw scan of the same box. Read the
// ratio of each pair from one run.
#include "core/base/async.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 50'000;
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

struct Stores {
    QTemporaryDir dir;
    std::unique_ptr<norvale::LocalStorageService> service;
    std::unique_ptr<norvale::BoxStore> raw;
    std::shared_ptr<norvale::Box> rawBox;

    Stores()
    {
        norvale::LocalStorageService::Options options{dir.filePath(u"service"_s),
                                                      std::make_shared<norvale::MemoryKeyStore>()};
        service = std::make_unique<norvale::LocalStorageService>(std::move(options));
        norvale::waitFor(service->initialize());
        raw = std::make_unique<norvale::BoxStore>(dir.filePath(u"raw"_s));
        rawBox = raw->openBox(u"products"_s, norvale::BoxOptions{norvale::BoxStore::generateSecureKey(), {}});
    }

    void fill()
    {
        QMap<QString, QVariant> serviceEntries, rawEntries;
        for (int i = 0; i < kEntries; ++i) {
            QVariantMap stored = productMap(i);
            const QString key = kShop + u"_"_s + stored.take(u"id"_s).toString();
            serviceEntries.insert(key, stored);
            rawEntries.insert(key, stored);
        }
        service->store()->openedBox(u"products"_s)->putAll(serviceEntries);
        rawBox->putAll(rawEntries);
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
        QVariantMap stored = productMap(i++ % kEntries);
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
        s.service->saveProduct(kShop, products.at(i++ % products.size()));
}
BENCHMARK(BM_SaveProduct)->Unit(benchmark::kMicrosecond);

void BM_RawScan(benchmark::State &state)
{
    Stores &s = stores();
    s.fill();
    for (auto _ : state) {
        QList<QVariantMap> out;
        const QString prefix = kShop + u"_"_s;
        for (auto it = s.rawBox->entries().cbegin(); it != s.rawBox->entries().cend(); ++it) {
            if (it.key().startsWith(prefix))
                out.append(it.value().toMap());
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["entries"] = static_cast<double>(s.rawBox->size());
}
BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond);

void BM_GetAllProducts(benchmark::State &state)
{
    Stores &s = stores();
    s.fill();
    // The first read after the box changed decodes every product; the calls a screen makes on
    // each keystroke or refresh come after it and are what the loop times.
    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(s.service->getAllProducts(kShop));
    state.counters["first_read_ms"] = first.nsecsElapsed() / 1e6;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.service->getAllProducts(kShop));
    state.counters["entries"] = static_cast<double>(s.service->store()->openedBox(u"products"_s)->size());
}
BENCHMARK(BM_GetAllProducts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
