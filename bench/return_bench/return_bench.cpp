// Booking a return at the counter, offline on the embedded backend, with 300,000 products and
// 50,000 returns stored: a return of 50 lines (plain, variant, carton and bundle lines) of a
// 100-line sale from processReturn to its commit, within 3 times one write group that puts the
// same records (the return, the sale, products, variants, layers, cost rows, movements, the drawer
// and their queue records) directly in the same run; and the returned quantities of a sale among
// those 50,000 returns, within 16 ms. "staged_ms" is the part before the commit.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"
#include "features/sales/sale_stack.h"

#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "features/returns/application/return_controller.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::SaleStack;
using norvale::test::StoreMachine;

// One id plays several parts: the shop, its owner in the cloud document, the employee of the
// stored returns, and the prefix of the local keys.
const QString kShop = StoreMachine::kShop;
constexpr int kCatalogue = 300000;
constexpr int kStoredReturns = 50000;
// The four kinds add up to the sale's 100 lines, and they also divide the product ids: p0 to p69
// are plain, p70 to p79 cartons and p80 to p99 the bundles' components, two for each bundle.
constexpr int kPlainLines = 70;
constexpr int kCartonLines = 10;
constexpr int kVariantLines = 10;
constexpr int kBundleLines = 10;
// Both the number of timed returns and the base of the sold quantities. Each line is sold 25 times
// (20 + 5) and each round takes one back, so 5 are left at the end. More rounds need a larger
// sale.
constexpr int kRounds = 20;
const QString kCarton = u"كرتون"_s;

QString productId(int n)
{
    return u"p"_s + QString::number(n);
}

// The price and the cost sit on the line itself, whatever the product record says: a shirt line
// sells at 1,000 although its product lists 5,000. Callers add the unit, variant or components
// afterwards.
CartItem lineOf(const QString &id, double quantity)
{
    CartItem item;
    item.productId = id;
    item.name = u"صنف "_s + id;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, 1000}};
    item.costInPrimaryCurrency = 600;
    return item;
}

// The till, its services and the one sale that the benchmarks share. Members are destroyed in
// reverse order, so the controller goes before the repository, the stack and the till it points
// into, and the directories go last.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::unique_ptr<SaleStack> stack;
    std::shared_ptr<ReturnRepository> returns;
    std::unique_ptr<ReturnController> controller;
    Sale sale;
    // Null while the world is being built, so the hook records nothing then. The benchmark points
    // it at its own running timer before each return.
    QElapsedTimer *stepTimer = nullptr;
    // A running sum over all rounds; a single round's share is the difference between its values
    // after and before the return.
    double stagedMs = 0;
    QList<CartItem> returned;  // the 50 sale lines a return takes one of each

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        {
            // The shop's document with its owner is written through a trusted handle while the
            // till has not yet been set offline. The block ends that handle's life before the sale
            // stack is built.
            EmbeddedBackendContext trustedContext(cloudDir.path());
            EmbeddedCloudDatabase trusted(till->server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted);
            norvale::waitFor(trusted.set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        }
        stack = std::make_unique<SaleStack>(SaleStack::Parts{till->database, *till->local, *till->sync, *till->queue,
                                                             *till->deadLetters, till->auth, clock, till->connectivity,
                                                             *till->ids, kShop});
        till->setOnline(false);
        returns = std::make_shared<ReturnRepository>(till->database, *till->local, *till->sync, &till->auth, stack->env);
        returns->setStockServices({stack->inventory, stack->layers, till->ids.get()});
        ReturnController::Services s;
        s.returns = returns;
        s.sales = stack->sales;
        s.cashDrawer = stack->cash;
        s.clients = stack->clients;
        s.local = till->local.get();
        s.clock = &clock;
        s.auth = &till->auth;
        s.currentShopId = [] { return std::optional<QString>(kShop); };
        s.canProcessReturns = [] { return true; };
        s.exchangeRate = [] { return std::optional<double>(1500); };
        // The moment the last step is staged: what comes after it is the commit alone.
        s.beforeStep = [this](const QString &step, SagaScope &) {
            // Adds the time since the return began at the moment the step named "commit" is
            // reached; other steps pass without effect. The hook captures this, so the world must
            // stay where it was built.
            if (stepTimer && step == u"commit"_s)
                stagedMs += stepTimer->nsecsElapsed() / 1e6;
        };
        controller = std::make_unique<ReturnController>(std::move(s));

        QMap<QString, QVariant> products;
        QMap<QString, QVariant> layers;
        for (int n = 0; n < kCatalogue; ++n) {
            Product p;
            p.id = productId(n);
            p.name = u"صنف "_s + *p.id;
            p.shopId = kShop;
            p.stock = 1000000;
            p.costPriceInPrimaryCurrency = 600;
            p.pricesIqd = {{u"retail"_s, 1000}};
            // With 70 plain and 10 carton lines this picks p70 to p79. The purchase unit must be
            // the same text as the unit set on the carton sale lines below.
            if (n >= kPlainLines && n < kPlainLines + kCartonLines) {
                p.hasUnitConversion = true;
                p.conversionFactor = 12;
                p.saleUnit = u"قطعة"_s;
                p.purchaseUnit = kCarton;
            }
            products.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        // The key is built from the product and the variant, such as L-p12 or L-shirtv3 after the
        // shop's prefix. written() builds the same keys to find the layers again, so the two have
        // to change together.
        const auto addLayer = [&](const QString &id, std::optional<QString> variant) {
            CostLayer l;
            l.id = u"L-"_s + id + variant.value_or(QString());
            l.productId = id;
            l.variantId = variant;
            l.shopId = kShop;
            l.purchaseOrderId = u"po"_s;
            l.costInPrimaryCurrency = 600;
            l.purchaseCurrency = u"IQD"_s;
            l.initialQuantity = l.remainingQuantity = 1000000;
            l.createdAt = Timestamp::fromMillis(1'700'000'000'000);
            layers.insert(kShop + u'_' + *l.id, l.toMap());
        };
        // 70 + 10 + 2 * 10 covers p0 to p99, the products the sale takes from. The rest of the
        // catalogue has product records but no layers.
        for (int n = 0; n < kPlainLines + kCartonLines + 2 * kBundleLines; ++n)
            addLayer(productId(n), std::nullopt);
        Product shirt;
        shirt.id = u"shirt"_s;
        shirt.name = u"قميص"_s;
        shirt.shopId = kShop;
        shirt.hasVariants = true;
        // The parent's stock is the sum of its variants: ten of 1,000,000 each, as saved below.
        shirt.stock = 1000000 * kVariantLines;
        shirt.pricesIqd = {{u"retail"_s, 5000}};
        products.insert(kShop + u"_shirt"_s, shirt.toFirestore());

        // Returns of other sales, each of two lines.
        QMap<QString, QVariant> stored;
        for (int i = 0; i < kStoredReturns; ++i) {
            ReturnTransaction r;
            r.id = u"r"_s + QString::number(i);
            r.shopId = kShop;
            // 50,000 returns over 20,000 sale ids give the first 10,000 sales three returns and
            // the others two. Sale 123, for one, has returns 123, 20123 and 40123.
            r.originalSaleId = u"old-sale-"_s + QString::number(i % 20000);
            r.returnedItems = {lineOf(productId(i % 1000), 1), lineOf(productId(1000 + i % 1000), 2)};
            // One unit and two units at 1,000 each make 3,000.
            r.refundAmountInPrimaryCurrency = 3000;
            r.originalRefundAmount = 3000;
            r.processedByEmployeeId = kShop;
            r.cashDrawerSessionId = u"old-session"_s;
            r.refundSettlement = u"cash"_s;
            // The returns lie one minute apart. The LL suffix is needed because the last offset,
            // 49,999 * 60,000, is 2,999,940,000 and does not fit a 32-bit int.
            r.createdAt = Timestamp::fromMillis(1'700'000'000'000 + i * 60000LL);
            stored.insert(kShop + u'_' + *r.id, r.toMap());
        }
        {
            WriteGroup group(*till->local->store());
            till->local->box(u"products"_s)->putAll(products);
            for (int v = 0; v < kVariantLines; ++v) {
                ProductVariant variant;
                variant.id = u"v"_s + QString::number(v);
                variant.productId = u"shirt"_s;
                variant.shopId = kShop;
                variant.sku = u"shirt-"_s + *variant.id;
                variant.stock = 1000000;
                till->local->saveProductVariant(kShop, *variant.id, variant.toMap());
                addLayer(u"shirt"_s, variant.id);
            }
            // This has to follow the variant loop, which still adds the ten shirt layers to the
            // map; put earlier, the box would lack them.
            till->local->box(u"cost_layers"_s)->putAll(layers);
            till->local->box(ReturnRepository::kBox)->putAll(stored);
            group.commit();
        }
        // The drawer is opened before the sale, which is paid in cash. Its session is also among
        // the records that written() collects.
        norvale::waitFor(stack->cash->openSession(kShop, kShop, 0));

        // A sale of 100 lines, each of more than the rounds will return of it.
        SaleCompletionRequest request;
        for (int n = 0; n < kPlainLines; ++n)
            request.items.append(lineOf(productId(n), kRounds + 5));
        for (int n = 0; n < kCartonLines; ++n) {
            CartItem item = lineOf(productId(kPlainLines + n), kRounds + 5);
            item.unit = kCarton;
            request.items.append(item);
        }
        for (int v = 0; v < kVariantLines; ++v) {
            CartItem item = lineOf(u"shirt"_s, kRounds + 5);
            item.variantId = u"v"_s + QString::number(v);
            request.items.append(item);
        }
        for (int b = 0; b < kBundleLines; ++b) {
            // The kits have no product record of their own in the catalogue; stock and layers
            // exist only for their components.
            CartItem item = lineOf(u"kit"_s + QString::number(b), kRounds + 5);
            item.isComposite = true;
            CompositeComponent first;
            // Bundle 0 takes p80 and p81, bundle 9 takes p98 and p99, so no component is shared
            // with another bundle or with a plain or carton line.
            first.componentProductId = productId(kPlainLines + kCartonLines + 2 * b);
            CompositeComponent second;
            second.componentProductId = productId(kPlainLines + kCartonLines + 2 * b + 1);
            second.quantity = 2;
            item.compositeComponents = QList<CompositeComponent>{first, second};
            request.items.append(item);
        }
        // The total, the paid amount and the single cash payment are the same sum, so the sale is
        // paid in full.
        double total = 0;
        for (const CartItem &item : request.items)
            total += item.totalPrice();
        request.total = total;
        request.paid = total;
        request.paymentMethods = {{{u"type"_s, u"cash"_s}, {u"amount"_s, total}}};
        const std::optional<Sale> recorded = norvale::waitFor(stack->controller->completeSale(request));
        if (!recorded)
            qFatal("the sale was not recorded");
        // Read back from the store, so the lines to return are copied from the sale as it was
        // saved.
        sale = *SaleLocalRecords(*till->local).getSale(kShop, *recorded->id);
        // 50 lines: 20 plain, then the 10 carton, 10 variant and 10 bundle lines.
        for (int n = 0; n < 20; ++n)
            returned.append(sale.items[n].copyWith({.quantity = 1}));
        for (qsizetype n = kPlainLines; n < sale.items.size(); ++n)
            returned.append(sale.items[n].copyWith({.quantity = 1}));
        // The first read decodes the stored returns once; every later read is the kept index's.
        (void)returns->localReturnedQuantities(kShop, *sale.id);
    }

    // Readies the controller for one round. The sale is read again each time because earlier
    // rounds have changed its stored record, and then one unit of each chosen line is selected.
    void prepare()
    {
        controller->setOriginalSale(*SaleLocalRecords(*till->local).getSale(kShop, *sale.id));
        for (const CartItem &line : std::as_const(returned))
            controller->updateReturnQuantity(line, 1);
    }

    // The records a return wrote, as the boxes hold them now, and its queue records.
    QList<std::pair<std::shared_ptr<Box>, std::pair<QString, QVariant>>> written(const QString &returnId)
    {
        QList<std::pair<std::shared_ptr<Box>, std::pair<QString, QVariant>>> out;
        // Takes the value the box holds after the return. Putting the same value back under the
        // same key leaves the content as it was, so the comparison does not disturb the next
        // round.
        const auto take = [&](const QString &boxName, const QString &key) {
            std::shared_ptr<Box> box = till->local->box(boxName);
            out.append({box, {key, box->get(key)}});
        };
        take(ReturnRepository::kBox, kShop + u'_' + returnId);
        take(u"sales"_s, kShop + u'_' + *sale.id);
        for (const CartItem &line : std::as_const(returned)) {
            // A bundle is represented by its components' products and layers; the continue passes
            // over the kit's own id, which has no record.
            if (line.sellsComponents()) {
                for (const CompositeComponent &c : *line.compositeComponents) {
                    take(u"products"_s, kShop + u'_' + c.componentProductId);
                    take(u"cost_layers"_s, kShop + u"_L-"_s + c.componentProductId);
                }
                continue;
            }
            take(u"products"_s, kShop + u'_' + line.productId);
            take(u"cost_layers"_s, kShop + u"_L-"_s + line.productId + line.variantId.value_or(QString()));
            if (line.variantId)
                take(u"product_variants"_s, kShop + u'_' + *line.variantId);
        }
        // These two boxes are copied whole. The seeding puts no cost rows in directly, so the rows
        // there come from the one sale and its returns.
        for (const QString &boxName : {u"consumed_cost_layers"_s, u"cash_drawer_sessions"_s}) {
            std::shared_ptr<Box> box = till->local->box(boxName);
            for (const QString &key : box->keys())
                out.append({box, {key, box->get(key)}});
        }
        // The queue is emptied before each return, so what it holds now was queued since then.
        std::shared_ptr<Box> queue = till->queueBox;
        for (const QString &key : queue->keys())
            out.append({queue, {key, queue->get(key)}});
        return out;
    }
};

World &world()
{
    // Built on the first call, ahead of the timing loops, and then kept. Either benchmark can
    // therefore run alone, and the seeding is paid for once.
    static World w;
    return w;
}

// Each round books a real return, collects the records it left and writes them again in one group.
// The figures come from the function's own timer; pausing the state only keeps the preparation out
// of the library's time.
void BM_ReturnFiftyLinesOfAHundredLineSale(benchmark::State &state)
{
    World &w = world();
    bench::Figure ratio("return_bench", "a 50-line return of a 100-line sale from processReturn to its commit, against one write group",
                        3, "x");
    bench::Figure process("return_bench", "the return", bench::kNoTarget, "ms");
    bench::Figure staged("return_bench", "of it the part before the commit", bench::kNoTarget, "ms");
    bench::Figure group("return_bench", "one write group of the same records", bench::kNoTarget, "ms");
    int rounds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const double stagedBefore = w.stagedMs;
        state.PauseTiming();
        w.till->queueBox->clear();
        // A checkpoint comes before each of the two timed parts, so that neither starts with the
        // writes made ahead of it still pending.
        w.till->local->store()->checkpoint();
        w.prepare();
        state.ResumeTiming();
        timer.start();
        // Set only once the timer runs, since the hook reads it during processReturn.
        w.stepTimer = &timer;
        const bool booked = norvale::waitFor(w.controller->processReturn());
        const double returnMs = timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        if (!booked) {
            // SkipWithError does not leave the loop by itself, hence the break. Rounds finished
            // before the failure are still reported.
            state.SkipWithError(w.controller->state().error.value_or(u"the return was not booked"_s).toStdString().c_str());
            break;
        }
        QString returnId;
        // The return's id is looked up by its sale. The 50,000 seeded returns name old-sale ids,
        // so none of them match.
        for (const QVariantMap &r : w.till->local->getAllReturns(kShop)) {
            if (r.value(u"originalSaleId"_s) == *w.sale.id)
                returnId = r.value(u"id"_s).toString();
        }
        // Collected while the timing is paused, so reading the boxes does not count towards the
        // write group.
        const auto records = w.written(returnId);
        w.till->local->store()->checkpoint();
        state.ResumeTiming();
        timer.restart();
        {
            WriteGroup writes(*w.till->local->store());
            for (const auto &[box, entry] : records)
                box->put(entry.first, entry.second);
            writes.commit();
        }
        const double groupMs = timer.nsecsElapsed() / 1e6;
        process.add(returnMs);
        staged.add(w.stagedMs - stagedBefore);
        group.add(groupMs);
        // Both times come from the same round, so the machine's speed largely cancels out. A
        // return of 24 ms against a group of 10 ms gives 2.4, within the target of 3.
        ratio.add(returnMs / groupMs);
        state.counters["records"] = static_cast<double>(records.size());
        ++rounds;
    }
    if (rounds == 0)
        return;
    ratio.report();
    process.report();
    staged.report();
    group.report();
}
// The count is fixed because every iteration uses up one unit of each returned line; a count
// chosen by the library could exceed the 25 sold.
BENCHMARK(BM_ReturnFiftyLinesOfAHundredLineSale)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

void BM_ReturnedQuantitiesAmongFiftyThousandReturns(benchmark::State &state)
{
    World &w = world();
    bench::Figure figure("return_bench", "the returned quantities of a sale among 50,000 stored returns", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // This sale has three stored returns, each with one p123 and two p1123, so 3 and 6 units
        // came back. The world's constructor has already made the first, decoding read.
        const QMap<QString, double> back =
            norvale::waitFor(w.returns->getReturnedQuantitiesForSale(kShop, u"old-sale-123"_s));
        figure.add(t.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(back);
    }
    figure.report();
}
BENCHMARK(BM_ReturnedQuantitiesAmongFiftyThousandReturns)->Unit(benchmark::kMillisecond)->Iterations(1000);

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with.
    norvale::useLargePageHeap(argv);
    // No widget is built here, so an application object without a GUI is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
