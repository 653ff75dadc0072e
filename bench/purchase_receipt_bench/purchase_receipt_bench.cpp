// Receiving goods offline on the embedded backend with 300,000 products stored: a receipt of 500
// lines (400 plain, 50 carton and 50 variant lines) from receiveItems to its commit, within 3
// times one write group that puts the same records (the order, products, variants, layers,
// movements and their queue records) directly in the same run.
#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/domain/product_variant.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
constexpr int kCatalogue = 300000;
// The line counts also divide up the product ids: p0 to p399 are plain, p400 to p449 are sold by
// carton, and the variant lines all belong to one extra product, shirt. Changing a count moves
// these ranges in the seeding and in written() alike.
constexpr int kPlainLines = 400;
constexpr int kCartonLines = 50;
constexpr int kVariantLines = 50;
constexpr int kRounds = 20;
const QString kCarton = u"كرتون"_s;
const QString kOrderId = u"po-bench"_s;

QString productId(int n)
{
    return u"p"_s + QString::number(n);
}

// Holds the store, the chain of repositories and the one order that every round receives against.
// Later members use earlier ones, and destruction in reverse order takes the controller and
// repositories down before the machine they borrow from.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    RepositoryEnvironment env;
    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<SupplierRepository> suppliers;
    std::shared_ptr<PurchaseOrderRepository> orders;
    std::unique_ptr<PurchaseOrderController> controller;
    PurchaseOrder order;
    QMap<QString, int> quantities;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        env = RepositoryEnvironment{&clock, &till->connectivity};
        // Built from the bottom up: the cost layers take the consumed layers, and the inventory
        // takes the cost layers, so these statements cannot change places.
        consumed = std::make_shared<ConsumedCostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, env);
        layers = std::make_shared<CostLayerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                       consumed, env);
        inventory = std::make_shared<InventoryRepository>(till->database, *till->local, *till->sync, &till->auth, layers,
                                                          *till->ids, env);
        suppliers = std::make_shared<SupplierRepository>(till->database, *till->local, *till->sync, *till->ids, env);
        orders = std::make_shared<PurchaseOrderRepository>(till->database, *till->local, *till->sync, suppliers,
                                                           *till->ids, env);
        // The product repository belongs to the machine. A shared pointer made from an empty owner
        // and a raw pointer counts no references and deletes nothing, so it fits the interface
        // without a second owner; the machine must outlive it.
        orders->setStockServices(
            {inventory, layers, std::shared_ptr<ProductRepository>(std::shared_ptr<void>(), till->products.get())});
        PurchaseOrderController::Services s;
        s.orders = orders;
        // The same non-owning pointer as above, to the same product repository, so the controller
        // and the order repository work on one object.
        s.products = std::shared_ptr<ProductRepository>(std::shared_ptr<void>(), till->products.get());
        s.currentShopId = [] { return std::optional<QString>(kShop); };
        s.currentUserId = [] { return std::optional<QString>(kShop); };
        controller = std::make_unique<PurchaseOrderController>(std::move(s));

        QMap<QString, QVariant> products;
        for (int n = 0; n < kCatalogue; ++n) {
            Product p;
            p.id = productId(n);
            p.name = u"صنف "_s + *p.id;
            p.shopId = kShop;
            p.stock = 100;
            p.costPriceInPrimaryCurrency = 600;
            p.pricesIqd = {{u"retail"_s, 1000}};
            // Picks p400 to p449. Their purchase unit is the same kCarton text that the carton
            // lines of the order carry.
            if (n >= kPlainLines && n < kPlainLines + kCartonLines) {
                p.hasUnitConversion = true;
                p.conversionFactor = 12;
                p.saleUnit = u"قطعة"_s;
                p.purchaseUnit = kCarton;
            }
            products.insert(kShop + u'_' + *p.id, p.toFirestore());
        }
        Product shirt;
        shirt.id = u"shirt"_s;
        shirt.name = u"قميص"_s;
        shirt.shopId = kShop;
        shirt.hasVariants = true;
        // Equals the sum of the variants' stock: 50 variants of 100 each make 5,000.
        shirt.stock = 100 * kVariantLines;
        shirt.pricesIqd = {{u"retail"_s, 5000}};
        products.insert(kShop + u"_shirt"_s, shirt.toFirestore());

        order.id = kOrderId;
        order.shopId = kShop;
        order.supplierName = u"مورد"_s;
        const auto line = [](const QString &id, std::optional<QString> unit, std::optional<QString> variant) {
            PurchaseOrderItem item;
            item.productId = id;
            item.productName = u"صنف "_s + id;
            // Far more than the rounds use up. Each round receives 1 of each line, so after 20
            // rounds 99,980 are still open and the same order can be received again.
            item.quantity = 100000;
            item.costPriceInPrimaryCurrency = 6000;
            item.costPriceInTransactionCurrency = 6000;
            item.unit = std::move(unit);
            item.variantId = std::move(variant);
            return item;
        };
        for (int n = 0; n < kPlainLines; ++n)
            order.items.append(line(productId(n), std::nullopt, std::nullopt));
        for (int n = 0; n < kCartonLines; ++n)
            order.items.append(line(productId(kPlainLines + n), kCarton, std::nullopt));
        for (int v = 0; v < kVariantLines; ++v)
            order.items.append(line(u"shirt"_s, std::nullopt, u"v"_s + QString::number(v)));
        // Receives one of every line. The fifty shirt lines share a product id and differ in their
        // variant, so the keys must tell them apart: insert replaces an equal key, and the receipt
        // would then have fewer than 500 lines.
        for (const PurchaseOrderItem &item : std::as_const(order.items))
            quantities.insert(item.lineKey(), 1);
        {
            // Puts the catalogue, the variants and the order into one group, with a single commit
            // at the end.
            WriteGroup group(*till->local->store());
            till->local->box(u"products"_s)->putAll(products);
            for (int v = 0; v < kVariantLines; ++v) {
                ProductVariant variant;
                variant.id = u"v"_s + QString::number(v);
                variant.productId = u"shirt"_s;
                variant.shopId = kShop;
                variant.sku = u"shirt-"_s + *variant.id;
                variant.stock = 100;
                till->local->saveProductVariant(kShop, *variant.id, variant.toMap());
            }
            QVariantMap entry = order.toFirestore();
            // savePurchaseOrder gets no separate id argument, so the id is set in the map itself.
            entry.insert(u"id"_s, kOrderId);
            till->local->savePurchaseOrder(kShop, entry);
            group.commit();
        }
    }

    // The records a receipt wrote: the order, its products and variants, the layers and movements
    // that were not there before it, and the queue.
    QList<std::pair<std::shared_ptr<Box>, std::pair<QString, QVariant>>> written(const QSet<QString> &layersBefore,
                                                                                const QSet<QString> &movementsBefore)
    {
        QList<std::pair<std::shared_ptr<Box>, std::pair<QString, QVariant>>> out;
        // Pairs a box with a key and the value stored there now, so it must run after the receipt
        // to pick up what the receipt left.
        const auto take = [&](const QString &boxName, const QString &key) {
            std::shared_ptr<Box> box = till->local->box(boxName);
            out.append({box, {key, box->get(key)}});
        };
        take(PurchaseOrderRepository::kBox, kShop + u'_' + kOrderId);
        // Reads only the 450 catalogue products the order names; the rest of the 300,000 are not
        // part of the receipt.
        for (int n = 0; n < kPlainLines + kCartonLines; ++n)
            take(u"products"_s, kShop + u'_' + productId(n));
        take(u"products"_s, kShop + u"_shirt"_s);
        for (int v = 0; v < kVariantLines; ++v)
            take(u"product_variants"_s, kShop + u"_v"_s + QString::number(v));
        // The keys of layers and movements are not known beforehand, so new records are found by
        // difference: what the box holds now, less the keys noted before the receipt. Records of
        // earlier rounds are in that earlier set and stay out.
        const auto fresh = [&](const QString &boxName, const QSet<QString> &before) {
            std::shared_ptr<Box> box = till->local->box(boxName);
            for (const QString &key : box->keys()) {
                if (!before.contains(key))
                    out.append({box, {key, box->get(key)}});
            }
        };
        fresh(u"cost_layers"_s, layersBefore);
        fresh(u"inventory_movements"_s, movementsBefore);
        std::shared_ptr<Box> queue = till->queueBox;
        // Takes the whole queue without comparing, which works because the benchmark empties it
        // before each receipt.
        for (const QString &key : queue->keys())
            out.append({queue, {key, queue->get(key)}});
        return out;
    }
    // Returns a set because fresh() looks up every key of a box in it; a search through a list
    // would grow with each round's added records.
    QSet<QString> keysOf(const QString &boxName)
    {
        const QStringList keys = till->local->box(boxName)->keys();
        return QSet<QString>(keys.cbegin(), keys.cend());
    }
};

World &world()
{
    // Built on the first call and kept, so the large catalogue is stored once however often the
    // library enters the benchmark. That first call comes from a running benchmark, after main has
    // made the application object.
    static World w;
    return w;
}

// Each round books a real receipt, collects the records it left and writes them again in one
// group. The ratio is taken within the round: 60 ms against 20 ms gives 3. The store is not reset
// between rounds, so layers and movements pile up.
void BM_ReceiveFiveHundredLines(benchmark::State &state)
{
    World &w = world();
    bench::Figure ratio("purchase_receipt_bench", "a 500-line receipt from receiveItems to its commit, against one write group", 3, "x");
    bench::Figure receipt("purchase_receipt_bench", "the receipt", bench::kNoTarget, "ms");
    bench::Figure group("purchase_receipt_bench", "one write group of the same records", bench::kNoTarget, "ms");
    int rounds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        // Pausing affects only the library's own time. The reported figures come from the separate
        // timer, which is started right before each measured part.
        state.PauseTiming();
        w.till->queueBox->clear();
        // A checkpoint comes before the receipt and another before the write group, so both parts
        // start from the same footing.
        w.till->local->store()->checkpoint();
        // Both key sets must be taken before the receipt, or its new layers and movements would
        // count as old and be missing from the comparison.
        const QSet<QString> layersBefore = w.keysOf(u"cost_layers"_s);
        const QSet<QString> movementsBefore = w.keysOf(u"inventory_movements"_s);
        // Moves the fake clock on, so a round does not share its time with the round before it.
        w.clock.advance(std::chrono::seconds(1));
        state.ResumeTiming();
        timer.start();
        const bool booked =
            norvale::waitFor(w.controller->receiveItems(w.order, w.quantities, {}, {}, std::nullopt));
        const double receiptMs = timer.nsecsElapsed() / 1e6;

        state.PauseTiming();
        if (!booked) {
            // Falls back to a fixed text if the controller's state has no error. The temporary
            // string lives until the call returns, so the pointer from c_str stays valid during
            // it.
            state.SkipWithError(w.controller->state().error.value_or(u"the receipt was not booked"_s).toStdString().c_str());
            // Leaves the loop without returning, so the rounds already measured are still reported
            // below.
            break;
        }
        // Collected while timing is paused and before the timer restarts, so reading the records
        // back does not burden the write group.
        const auto records = w.written(layersBefore, movementsBefore);
        w.till->local->store()->checkpoint();
        state.ResumeTiming();
        timer.restart();
        {
            // Puts each value back under the key it already has, so the store's contents stay as
            // the receipt left them and the next round is not disturbed.
            WriteGroup writes(*w.till->local->store());
            for (const auto &[box, entry] : records)
                box->put(entry.first, entry.second);
            writes.commit();
        }
        const double groupMs = timer.nsecsElapsed() / 1e6;
        receipt.add(receiptMs);
        group.add(groupMs);
        ratio.add(receiptMs / groupMs);
        // Assigned, not added up, so the counter shows the last measured round. The order, 451
        // products and 50 variants alone make 502 records; the layers, movements and queue come on
        // top.
        state.counters["records"] = static_cast<double>(records.size());
        ++rounds;
    }
    // If the first receipt already failed there are no samples, so nothing is reported.
    if (rounds == 0)
        return;
    ratio.report();
    receipt.report();
    group.report();
}
BENCHMARK(BM_ReceiveFiveHundredLines)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with.
    norvale::useLargePageHeap(argv);
    // Comes after the heap is set up, so the application object, the library's setup and the world
    // built during the run all allocate after that choice.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
