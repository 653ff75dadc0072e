// The product repository on a catalogue of 300,000 local products, in one run:
// - decoding them into Product within 2x of the box store's own decoding of the same entries,
//   and within 1 s, each run from the box opened again (a repeated listing told beside it);
// - a barcode look-up within 16 ms;
// - the first emission of the product stream within 1 s;
// - a product with opening stock within 1.5x of one raw write group of the same entries;
// - a second PC filling an empty box with 100,000 products from the embedded cloud within 60 s,
//   and beside it the same fill from the Firestore emulator of the machine (started on a free
//   loopback port, "skipped" when it can't be had), the 100,000 products written to it once.
// The first emission and the second PC's fill are told by the median and the slowest of five runs;
// the emulator's fill, minutes a run, by fewer (and says so).

#include "features/products/product_store_machine.h"

#include "core/base/large_page_heap.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "core/cloud/write_batch.h"
#include "features/products/data/product_local_records.h"

#include "../support/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

constexpr int kLocalProducts = 300000;
constexpr int kCloudProducts = 100000;
const QString kShop = StoreMachine::kShop;

QString productId(int i)
{
    return u"منتج-"_s + QString::number(i).rightJustified(6, QChar(u'0'));
}

Product productNumber(int i)
{
    Product p;
    p.id = productId(i);
    p.name = u"صنف رقم "_s + QString::number(i);
    p.shopId = kShop;
    p.barcode = u"2"_s + QString::number(i).rightJustified(12, QChar(u'0'));
    p.category = u"مواد غذائية"_s;
    p.unit = u"قطعة"_s;
    p.brand = u"النور"_s;
    p.pricesIqd = {{u"retail"_s, 2500.0 + i % 100}, {u"wholesale"_s, 2250.0}, {u"vip"_s, 2400.0}};
    p.pricesUsd = {{u"retail"_s, 1.75}};
    p.costPriceInPrimaryCurrency = 1800;
    p.lastPurchaseCurrency = u"IQD"_s;
    p.stock = i % 40;
    p.lowStockThreshold = 5;
    p.imageUrls = {u"local://owner1/products/"_s + QString::number(i) + u"/0.jpg"_s};
    p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
    return p;
}

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const std::shared_ptr<Box> box = till->local->box(u"products"_s);
        for (int first = 0; first < kLocalProducts; first += 20000) {
            QMap<QString, QVariant> entries;
            for (int i = first; i < first + 20000; ++i)
                entries.insert(kShop + u'_' + productId(i), productNumber(i).toFirestore());
            box->putAll(entries);
        }
    }

    // Reopens the box, so its entries are read from disk, opened and decoded again.
    const QMap<QString, QVariant> &freshlyDecodedBox()
    {
        till->local->closeBox(u"products"_s);
        return till->local->box(u"products"_s)->entries();
    }
};

World &world()
{
    static World w;
    return w;
}

double medianMs(int runs, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_DecodeIntoProducts(benchmark::State &state)
{
    World &w = world();
    const double boxMs = medianMs(bench::kRuns, [&] { benchmark::DoNotOptimize(w.freshlyDecodedBox().size()); });
    // Each run decodes the box anew, as the box's own decoding does: a listing after the first
    // answers from what the first decoded and is told beside it.
    bench::Figure decode("product_repository_bench", "300,000 local products decoded into records, the box opened again", 1000,
                         "ms");
    bench::Figure ratio("product_repository_bench", "the same against the box's own decoding (its median)", 2, "x");
    bench::Figure again("product_repository_bench", "a repeated listing of them", bench::kNoTarget, "ms");
    for (auto _ : state) {
        state.PauseTiming();
        w.till->local->closeBox(u"products"_s);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const QList<Product> products = ProductLocalRecords(*w.till->local).getAllProducts(kShop);
        decode.add(timer.nsecsElapsed() / 1e6);
        ratio.add(timer.nsecsElapsed() / 1e6 / boxMs);
        if (products.size() != kLocalProducts)
            state.SkipWithError("not every product was read");
        timer.restart();
        benchmark::DoNotOptimize(ProductLocalRecords(*w.till->local).getAllProducts(kShop).size());
        again.add(timer.nsecsElapsed() / 1e6);
    }
    state.counters["box_decode_ms"] = boxMs;
    decode.report();
    ratio.report();
    again.report();
}
BENCHMARK(BM_DecodeIntoProducts)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_BarcodeLookup(benchmark::State &state)
{
    World &w = world();
    norvale::waitFor(w.till->products->getProductByBarcode(kShop, u"warm-up"_s));  // builds the index once
    int i = 0;
    bench::Figure figure("product_repository_bench", "a barcode look-up among 300,000 local products", 16, "ms");
    for (auto _ : state) {
        const int n = (i++ * 7919) % kLocalProducts;
        QElapsedTimer timer;
        timer.start();
        const auto found = norvale::waitFor(w.till->products->getProductByBarcode(kShop, *productNumber(n).barcode));
        figure.add(timer.nsecsElapsed() / 1e6);
        if (!found)
            state.SkipWithError("a stored barcode was not found");
    }
    figure.report();
}
BENCHMARK(BM_BarcodeLookup)->Unit(benchmark::kMicrosecond)->Iterations(1000);

bench::Figure g_firstEmission("product_repository_bench",
                               "the product stream's first emission of 300,000 local products", 1000, "ms");
bench::Figure g_secondPcFill("product_repository_bench",
                             "a second device's first fill of 100,000 products from the embedded cloud", 60, "s");
bench::Figure g_secondPcFillEmulator("product_repository_bench",
                                     "the same fill from the Firestore emulator", bench::kNoTarget, "s");

void BM_FirstStreamEmission(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto stream = w.till->products->getProductsStream(kShop);
        bool got = false;
        QObject view;
        DeltaSubscription s = stream->listen(&view, [&](const QList<Product> &list) { got = list.size() == kLocalProducts; });
        while (!got)
            QCoreApplication::processEvents();
        g_firstEmission.add(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstStreamEmission)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The entries one creation writes, as they lie in the boxes, for the raw group to write again.
struct CreationEntries {
    QList<QPair<QString, QPair<QString, QVariant>>> entries;  // box, key, value
};

CreationEntries entriesOfOneCreation(World &w, int n)
{
    Product p = productNumber(kLocalProducts + n);
    const Product created = norvale::waitFor(w.till->products->createProductWithInitialStock(kShop, p, 1800));
    CreationEntries out;
    const QString id = *created.id;
    out.entries.append({u"products"_s, {kShop + u'_' + id, w.till->local->box(u"products"_s)->get(kShop + u'_' + id)}});
    for (const QString &name : {u"cost_layers"_s, u"inventory_movements"_s}) {
        const auto &entries = w.till->local->box(name)->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            if (it.value().toMap().value(u"productId"_s) == id)
                out.entries.append({name, {it.key(), it.value()}});
    }
    for (const SyncTransaction &t : w.till->queue->list().records)
        if (t.collection.contains(id) || t.targetDocumentId() == id)
            out.entries.append({u"sync_queue"_s, {t.id, w.till->queueBox->get(t.id)}});
    return out;
}

void BM_CreateWithOpeningStock(benchmark::State &state)
{
    World &w = world();
    const CreationEntries template_ = entriesOfOneCreation(w, 0);
    QList<std::shared_ptr<Box>> boxes;
    for (const auto &entry : template_.entries)
        boxes.append(entry.first == u"sync_queue"_s ? w.till->queueBox : w.till->local->box(entry.first));
    int n = 0;
    const double rawMs = medianMs(50, [&] {
        WriteGroup group(*w.till->local->store());
        ++n;
        for (int e = 0; e < template_.entries.size(); ++e)
            boxes[e]->put(template_.entries[e].second.first + u"-raw"_s + QString::number(n), template_.entries[e].second.second);
        group.commit();
    });
    int rounds = 0;
    bench::Figure ratio("product_repository_bench", "a product with opening stock, against one raw write group (its median)", 1.5,
                        "x");
    bench::Figure create("product_repository_bench", "the product with opening stock", bench::kNoTarget, "ms");
    for (auto _ : state) {
        Product p = productNumber(kLocalProducts + 1 + rounds);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(norvale::waitFor(w.till->products->createProductWithInitialStock(kShop, p, 1800)));
        create.add(timer.nsecsElapsed() / 1e6);
        ratio.add(timer.nsecsElapsed() / 1e6 / rawMs);
        ++rounds;
    }
    state.counters["raw_group_ms"] = rawMs;
    ratio.report();
    create.report();
}
BENCHMARK(BM_CreateWithOpeningStock)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SecondPcFillsFromTheCloud(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir storeDir;
        QTemporaryDir cloudDir;
        FakeClock clock;
        StoreMachine pc(storeDir.path(), cloudDir.path(), clock);
        {
            EmbeddedBackendContext trustedContext(cloudDir.path());
            EmbeddedCloudDatabase trusted(pc.server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted);
            norvale::waitFor(trusted.set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
            for (int first = 0; first < kCloudProducts; first += 500) {
                WriteBatch batch;
                for (int i = first; i < first + 500; ++i)
                    batch.set(CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, productId(i)}),
                              productNumber(i).toFirestore());
                norvale::waitFor(trusted.commit(batch));
            }
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        auto stream = pc.products->getProductsStream(kShop);
        QObject view;
        DeltaSubscription s = stream->listen(&view, [](const QList<Product> &) {});
        const bool filled = pc.runUntil(
            [&] { return pc.local->box(u"products"_s)->size() >= kCloudProducts; }, std::chrono::hours(10));
        state.PauseTiming();
        g_secondPcFill.add(timer.nsecsElapsed() / 1e9);
        if (!filled)
            state.SkipWithError("the box was not filled");
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SecondPcFillsFromTheCloud)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// The Firestore emulator of the machine on a free loopback port (or the one the run names):
// its host, or empty with the reason.
QString g_emulatorHost;
QString g_emulatorAbsent;
qint64 g_emulatorWatcher = 0;
constexpr int kEmulatorRuns = 2;

void startEmulator()
{
    g_emulatorHost = qEnvironmentVariable("NORVALE_FIRESTORE_EMULATOR_HOST");
    if (!g_emulatorHost.isEmpty())
        return;
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        g_emulatorAbsent = u"no free loopback port"_s;
        return;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    const QString source = QString::fromUtf8(NORVALE_SOURCE_DIR);
    const QStringList args{QString::number(port), source + u"/firestore.rules"_s, QString::number(QCoreApplication::applicationPid())};
    if (!QProcess::startDetached(source + u"/scripts/firestore-emulator"_s, args, QString(), &g_emulatorWatcher)) {
        g_emulatorAbsent = u"scripts/firestore-emulator did not start"_s;
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 90'000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(300)) {
            g_emulatorHost = u"127.0.0.1:"_s + QString::number(port);
            return;
        }
        QThread::msleep(300);
    }
    g_emulatorAbsent = u"the Firestore emulator did not come up (gcloud and google-cloud-cli-firestore-emulator)"_s;
}

// One project of the emulator's, reached past the rules with the emulator's "owner" bearer, as the
// seeding and the till both read and write it.
struct EmulatorProject {
    EmulatorProject()
    {
        FirebaseSettings settings;
        settings.projectId = u"demo-fill-"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
        settings.firestoreEmulatorHost = g_emulatorHost;
        options = {settings.firestoreBase(), settings.databaseName(), std::chrono::milliseconds(1000), false};
    }
    std::unique_ptr<FirestoreDatabase> open(FirebaseHttp &http, Clock &clock) const
    {
        return std::make_unique<FirestoreDatabase>(
            options, http, [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); }, clock);
    }
    FirestoreDatabase::Options options;
};

void BM_SecondPcFillsFromTheEmulator(benchmark::State &state)
{
    if (g_emulatorHost.isEmpty()) {
        state.SkipWithError(("skipped: " + g_emulatorAbsent.toStdString()).c_str());
        return;
    }
    const EmulatorProject project;
    {
        FirebaseHttp http;
        const std::unique_ptr<FirestoreDatabase> seed = project.open(http, Clock::system());
        norvale::waitFor(seed->set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        for (int first = 0; first < kCloudProducts; first += 500) {
            WriteBatch batch;
            for (int i = first; i < first + 500; ++i)
                batch.set(CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, productId(i)}),
                          productNumber(i).toFirestore());
            norvale::waitFor(seed->commit(batch));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir storeDir;
        QTemporaryDir cloudDir;
        FakeClock clock;
        FirebaseHttp http;
        const std::unique_ptr<FirestoreDatabase> cloud = project.open(http, clock);
        StoreMachine pc(storeDir.path(), cloudDir.path(), clock, cloud.get());
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        auto stream = pc.products->getProductsStream(kShop);
        QObject view;
        DeltaSubscription s = stream->listen(&view, [](const QList<Product> &) {});
        // The network answers in its own time: the loop runs until the box is full, for at most
        // half an hour of the wall clock.
        bool filled = false;
        while (!filled && timer.elapsed() < 30 * 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            norvale::test::waitForSyncWorkers({pc.sync.get()});
            clock.advance(std::chrono::milliseconds(5));
            filled = pc.local->box(u"products"_s)->size() >= kCloudProducts;
        }
        state.PauseTiming();
        g_secondPcFillEmulator.add(timer.nsecsElapsed() / 1e9);
        if (!filled)
            state.SkipWithError("the box was not filled within half an hour");
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SecondPcFillsFromTheEmulator)->Unit(benchmark::kMillisecond)->Iterations(kEmulatorRuns);

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with: without it the decoding threads spend a start growing
    // their heaps a little at a time, which the till itself never does.
    norvale::useLargePageHeap(argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    startEmulator();
    benchmark::RunSpecifiedBenchmarks();
    if (g_emulatorWatcher)
        ::kill(pid_t(g_emulatorWatcher), SIGTERM);
    std::printf("\n");
    if (g_firstEmission.runs())
        g_firstEmission.report();
    if (g_secondPcFill.runs())
        g_secondPcFill.report();
    if (g_secondPcFillEmulator.runs())
        g_secondPcFillEmulator.report();
    else if (g_emulatorHost.isEmpty())
        std::printf("  the same fill from the Firestore emulator: skipped (%s)\n", qPrintable(g_emulatorAbsent));
    benchmark::Shutdown();
    return 0;
}
