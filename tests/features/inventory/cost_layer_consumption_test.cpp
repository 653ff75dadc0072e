/*
 * Exercises taking stock out of a product's cost layers through sales, online orders, manual
 * decreases and a dry run that only prices the take. Layers are seeded in a till's local store, in
 * the shared cloud or in both; the repository's coroutine is run to its end, and remaining
 * quantities, consumed rows, the product's cost and queued sync entries are compared. Some tests
 * pass in a saga, where takes stay staged until it commits, and others start tasks together under
 * cloud latency so that they compete for the stock lock. Offline tills keep their queue for
 * inspection, while cloud quantities are read once the queue has drained.
 */
#include "features/inventory/layer_till.h"

#include "core/base/app_error.h"
#include "core/data/saga_scope.h"
#include "core/storage/box_store.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/domain/product.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

CartItem lineOf(const QString &productId, double quantity, std::optional<QString> variantId = std::nullopt)
{
    CartItem item;
    item.productId = productId;
    item.quantity = quantity;
    item.variantId = std::move(variantId);
    return item;
}

Sale saleOf(const QString &id, QList<CartItem> items)
{
    Sale sale;
    sale.id = id;
    // The same literal shop id is the one rowsOf reads consumed rows under, so the two have to
    // change together.
    sale.shopId = u"owner1"_s;
    sale.items = std::move(items);
    return sale;
}

// "layer id:quantity@cost", or "fallback:..." for a row costed at the product's cost, sorted.
QStringList rowsOf(LayerTill &till, const QString &saleId)
{
    QStringList out;
    for (const ConsumedCostLayer &row : InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(u"owner1"_s)) {
        if (row.saleId != saleId)
            continue;
        const QString layer = row.originalCostLayerId == ConsumedCostLayer::kFallbackLayerId ? u"fallback"_s
                                                                                             : row.originalCostLayerId;
        // The variant follows the cost with no separator: one unit at 100 taken for variant v1
        // reads "L0:1@100v1". A row without a variant simply ends after its cost.
        out.append(layer + u':' + QString::number(row.quantityConsumed) + u'@' +
                   QString::number(row.costAtTimeOfConsumption) + row.variantId.value_or(QString()));
    }
    // Sorting makes the comparison independent of the order in which the store returns the rows,
    // so these lists say nothing about which layer was taken first.
    out.sort();
    return out;
}

class CostLayerConsumptionTest : public CostLayerRepositoryTest {
protected:
    // p1 with its layer L on the till and in the cloud; p2 with its layer M only in the cloud,
    // which answers slowly: a sale of p1 and then p2 has staged its take of p1 while it waits.
    void seedOneLocalAndOneSlowProduct(LayerTill &till, int unitsOfL)
    {
        saveProduct(till, u"p1"_s, 900);
        saveProduct(till, u"p2"_s, 900);
        const CostLayer p1 = layerOf(u"p1"_s, unitsOfL, 700, 10, u"L"_s);
        seedCloudLayer(p1);
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, p1);
        seedCloudLayer(layerOf(u"p2"_s, 5, 300, 10, u"M"_s));
        till.machine.setOnline(true);
        // The latency stays in force for whatever the test does next. Tests that go on to drain
        // the sync queue set it back to zero first.
        till.machine.database.setSimulatedLatency(std::chrono::milliseconds(400));
    }
};

// ---- the four ways of taking stock out ----

TEST_F(CostLayerConsumptionTest, EachOperationTakesWholeUnitsFromTheLayersItSelects)
{
    LayerTill till(cloud, kShop);
    // Offline, nothing leaves the sync queue during the test, so the entries queued by each case
    // can be counted after the operation has finished.
    till.machine.setOnline(false);
    enum class Op { sale, onlineOrder, manualDecrease, dryRun };
    struct Seed {
        int remaining;
        double cost;
        std::optional<QString> variant;
        // Decides the order of the take: the layer with the lower value is emptied first. A sale
        // of 4 from layers of 2 (created 10) and 5 (created 20) takes 2 from each and leaves 0 and
        // 3.
        std::int64_t created;
    };
    struct Case {
        const char *name;
        Op op;
        QList<Seed> layers;
        // Given as a real number because the operations treat the fraction differently. A sale
        // rounds, so 2.5 takes 3 and 2.4 takes 2; a manual decrease truncates, so 2.9 takes 2; the
        // dry run keeps the fraction and prices 2.5 at 500 as 1250.
        double quantity;
        std::optional<QString> variant;
        // One entry for each layer, in the order of the layers above. The checks index both lists
        // together, so the lengths must match.
        QList<int> remainingAfter;
        QStringList rows;  // as rowsOf writes them, layers named L0, L1, ...
        double dryRunTotal = 0;
    };
    const std::optional<QString> none;
    // Two cases differ only in whether a layer exists. A sale of 0.4 rounds to 0 and writes no row
    // when the product has a layer, yet writes a fallback row of 0 units when it has none. A sale
    // short of stock splits its line: 5 wanted with 2 in the layer gives 2 at the layer's 400 and
    // 3 at the product's 1000. The variant given as " v1 " shows that surrounding blanks are
    // ignored when layers are matched, and the row carries the trimmed "v1".
    const Case cases[] = {
        {"a sale of 2.5 takes 3", Op::sale, {{10, 500, none, 10}}, 2.5, none, {7}, {u"L0:3@500"_s}},
        {"a sale of 2.4 takes 2", Op::sale, {{10, 500, none, 10}}, 2.4, none, {8}, {u"L0:2@500"_s}},
        {"a sale of 0.4 takes nothing", Op::sale, {{10, 500, none, 10}}, 0.4, none, {10}, {}},
        {"no layer: a fallback row at the product's cost", Op::sale, {}, 0.4, none, {}, {u"fallback:0@1000"_s}},
        {"layers of 2 and 5, a sale of 4", Op::sale, {{2, 400, none, 10}, {5, 600, none, 20}}, 4, none, {0, 3},
         {u"L0:2@400"_s, u"L1:2@600"_s}},
        {"a shortage is costed at the product's cost", Op::sale, {{2, 400, none, 10}}, 5, none, {0},
         {u"L0:2@400"_s, u"fallback:3@1000"_s}},
        {"layers that hold nothing: the whole line is costed", Op::sale, {{0, 400, none, 10}}, 2, none, {0},
         {u"fallback:2@1000"_s}},
        {"a variant-less line leaves the variant's layers", Op::sale, {{5, 100, u"v1"_s, 5}, {5, 200, none, 10}}, 2,
         none, {5, 3}, {u"L1:2@200"_s}},
        {"a variant line leaves the variant-less layers", Op::sale, {{5, 100, u"v1"_s, 5}, {5, 200, none, 10}}, 1,
         u" v1 "_s, {4, 5}, {u"L0:1@100v1"_s}},
        {"an online order takes its quantity", Op::onlineOrder, {{10, 500, none, 10}}, 3, none, {7}, {u"L0:3@500"_s}},
        {"no fallback for online orders", Op::onlineOrder, {}, 2, none, {}, {}},
        {"an online order's shortage is not costed", Op::onlineOrder, {{2, 400, none, 10}}, 5, none, {0},
         {u"L0:2@400"_s}},
        {"an online order by variant", Op::onlineOrder, {{5, 100, u"v1"_s, 5}, {5, 200, none, 10}}, 1, u"v1"_s, {4, 5},
         {u"L0:1@100v1"_s}},
        {"a manual decrease truncates", Op::manualDecrease, {{10, 500, none, 10}}, 2.9, none, {8}, {}},
        {"a manual decrease of variant-less stock", Op::manualDecrease, {{5, 100, u"v1"_s, 5}, {5, 200, none, 10}}, 2,
         none, {5, 3}, {}},
        {"a manual decrease without layers", Op::manualDecrease, {}, 2, none, {}, {}},
        {"the dry run takes the real quantity", Op::dryRun, {{10, 500, none, 10}}, 2.5, none, {10}, {}, 1250},
        {"the dry run without layers", Op::dryRun, {}, 0.4, none, {}, {}, 0},
        {"the dry run by variant", Op::dryRun, {{5, 100, u"v1"_s, 5}, {5, 200, none, 10}}, 2, u"v1"_s, {5, 5}, {}, 200},
    };
    // One till serves the whole table, so each case gets a product and a sale id of its own.
    // Without that, layers and rows left by an earlier case would be counted in a later one.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString product = u"p"_s + QString::number(index);
        const QString sale = u"s"_s + QString::number(index);
        ++index;
        saveProduct(till, product, 1000);
        QStringList layerIds;
        for (qsizetype i = 0; i < c.layers.size(); ++i) {
            const Seed &seed = c.layers[i];
            CostLayer layer = layerOf(product, seed.remaining, seed.cost, seed.created, product + u"-L"_s + QString::number(i));
            layer.variantId = seed.variant;
            InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layer);
            layerIds.append(*layer.id);
        }
        // Read after the seeding, so that the check below sees only what the operation itself
        // queued.
        const qint64 queuedBefore = till.lastQueued();
        switch (c.op) {
        case Op::sale:
            till.run(till.layers.consumeCostLayersForSale(saleOf(sale, {lineOf(product, c.quantity, c.variant)}), kShop));
            break;
        case Op::onlineOrder:
            till.run(till.layers.consumeCostLayersForOnlineOrderItem(sale, product, static_cast<int>(c.quantity), kShop,
                                                                     c.variant));
            break;
        case Op::manualDecrease:
            till.run(till.layers.consumeCostLayersInTransaction(product, kShop, c.variant, c.quantity));
            break;
        case Op::dryRun: {
            // The dry run returns its total instead of storing anything. The common checks after
            // the switch still apply to it: its layers must be untouched, and no row or layer
            // change may be queued.
            const FifoConsumptionResult r =
                till.run(till.layers.calculateCostOfGoodsSoldWithValidation(product, kShop, c.variant, c.quantity));
            EXPECT_DOUBLE_EQ(r.totalCost, c.dryRunTotal);
            break;
        }
        }
        for (qsizetype i = 0; i < layerIds.size(); ++i)
            EXPECT_EQ(remainingOf(till, layerIds[i]), c.remainingAfter[i]) << "layer " << i;
        QStringList expectedRows;
        // Copied by value because replace edits the string in place. The table's L0 becomes the id
        // the layer was saved under, for example "p4-L0".
        for (QString row : c.rows)
            expectedRows.append(row.replace(u"L0"_s, product + u"-L0"_s).replace(u"L1"_s, product + u"-L1"_s));
        // The table's order does not survive the renaming: "L0" sorts before "fallback", but
        // "p5-L0" sorts after it. The expected rows therefore have to be sorted again before they
        // can match rowsOf.
        expectedRows.sort();
        EXPECT_EQ(rowsOf(till, sale), expectedRows);

        // Every take reaches the cloud as an increment of its own; every row as an add.
        const QList<SyncTransaction> queued = till.queuedAfter(queuedBefore);
        // Sums the increments by layer id. Entries of collections other than this product's layers
        // and the consumed rows are passed over by the loop.
        QHash<QString, double> taken;
        qsizetype rowAdds = 0;
        for (const SyncTransaction &t : queued) {
            if (t.collection == u"products/"_s + product + u"/cost_layers"_s) {
                // Asserted, not just expected, because the lines below read the entry as an
                // increment. A plain quantity here would overwrite what other machines have taken
                // from the same layer, whereas an increment adds up with theirs.
                ASSERT_EQ(t.operation, SyncOperation::update);
                const QVariant change = t.data.value(u"remainingQuantity"_s);
                ASSERT_EQ(change.toMap().value(u"@type"_s), u"FieldValue.increment"_s);
                taken[t.documentId.value_or(QString())] += change.toMap().value(u"value"_s).toDouble();
            } else if (t.collection == ConsumedCostLayerRepository::kCollection) {
                EXPECT_EQ(t.operation, SyncOperation::add);
                EXPECT_EQ(t.data.value(u"saleId"_s), sale);
                ++rowAdds;
            }
        }
        for (qsizetype i = 0; i < layerIds.size(); ++i)
            EXPECT_EQ(taken.value(layerIds[i]), c.remainingAfter[i] - c.layers[i].remaining) << "layer " << i;
        // For a manual decrease and a dry run the table lists no rows, so this also proves that
        // neither of them queues one.
        EXPECT_EQ(rowAdds, c.rows.size());
    }
}

// A bundle has no layers of its own; its line is spread over its components, each taking its
// quantity times the line's. Three boxes with 2 teas and 1 cup each take 6 of 20 teas and 3 of 10
// cups, leaving 14 and 7.
TEST_F(CostLayerConsumptionTest, ABundleLineTakesItsComponentsLayers)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"tea"_s, 800);
    saveProduct(till, u"cup"_s, 300);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"tea"_s, 20, 700, 10, u"tea-L"_s));
    CostLayer cups = layerOf(u"cup"_s, 10, 250, 10, u"cup-L"_s);
    cups.variantId = u"red"_s;
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, cups);

    CartItem bundle = lineOf(u"gift-box"_s, 3);
    bundle.isComposite = true;
    CompositeComponent tea;
    tea.componentProductId = u"tea"_s;
    tea.quantity = 2;
    CompositeComponent cup;
    cup.componentProductId = u"cup"_s;
    cup.quantity = 1;
    // The leading blank is deliberate: the component's variant must still find the layer saved
    // under "red".
    cup.variantId = u" red"_s;
    bundle.compositeComponents = QList<CompositeComponent>{tea, cup};
    till.run(till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {bundle}), kShop));

    EXPECT_EQ(remainingOf(till, u"tea-L"_s), 14);
    EXPECT_EQ(remainingOf(till, u"cup-L"_s), 7);
    EXPECT_EQ(rowsOf(till, u"s1"_s), (QStringList{u"cup-L:3@250red"_s, u"tea-L:6@700"_s}));
    // The rows name the components that gave up stock. A row for the box itself would count its
    // cost a second time.
    for (const ConsumedCostLayer &row : InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(kShop))
        EXPECT_NE(row.productId, u"gift-box"_s);
}

// Emptying a layer moves the product's cost to the next layer that still has stock. The update
// queued for the product has to carry the new values that exist and leave out the ones the layer
// does not have.
TEST_F(CostLayerConsumptionTest, ARefreshedProductCostQueuesOnlyTheFieldsItHasValuesFor)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    Product p = sellable(u"زيت"_s, 0);
    p.id = u"oil"_s;
    p.costPriceInPrimaryCurrency = 1000;
    p.lastPurchaseCurrency = u"IQD"_s;
    p.lastUnitCostInPurchaseCurrency = 1000;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"oil"_s, 2, 1000, 10, u"old"_s));
    // Bought in dollars, the rate's dinar cost kept but the dollar cost missing; no currency on
    // the next one.
    CostLayer usd = layerOf(u"oil"_s, 5, 1450, 20, u"usd"_s);
    usd.purchaseCurrency = u"USD"_s;
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, usd);
    CostLayer plain = layerOf(u"oil"_s, 5, 1300, 30, u"plain"_s);
    plain.purchaseCurrency.reset();
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, plain);

    struct Case {
        const char *name;
        // Each take empties exactly the layer in front. Taking 2 finishes "old" and brings "usd"
        // forward at 1450; taking 5 then finishes "usd" and brings "plain" forward at 1300. The
        // second case starts from the state the first one left, so their order matters.
        int take;
        double cost;
        QString currency;
        double unitCost;
        // False when the new layer has no unit cost in its purchase currency. The product then
        // keeps its stored 1000, although its currency has already changed to USD, and the field
        // must be absent from the queued update.
        bool unitCostQueued;
    };
    const Case cases[] = {
        {"the dollar layer without its dollar cost", 2, 1450, u"USD"_s, 1000, false},
        {"a layer without currency counts as dinars", 5, 1300, u"IQD"_s, 1300, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = till.lastQueued();
        till.run(till.layers.consumeCostLayersForOnlineOrderItem(u"order-1"_s, u"oil"_s, c.take, kShop, std::nullopt));
        const Product stored = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"oil"_s);
        EXPECT_EQ(stored.costPriceInPrimaryCurrency, c.cost);
        EXPECT_EQ(stored.lastPurchaseCurrency, c.currency);
        EXPECT_EQ(stored.lastUnitCostInPurchaseCurrency, c.unitCost);
        const QList<SyncTransaction> queued = till.queuedAfter(before);
        const auto update = std::find_if(queued.cbegin(), queued.cend(),
                                         [](const SyncTransaction &t) { return t.collection == u"products"_s; });
        // Stops the test before the iterator is dereferenced if no product update was queued.
        ASSERT_NE(update, queued.cend());
        EXPECT_EQ(update->data.value(u"costPriceInPrimaryCurrency"_s).toDouble(), c.cost);
        EXPECT_EQ(update->data.value(u"lastPurchaseCurrency"_s), c.currency);
        EXPECT_EQ(update->data.contains(u"lastUnitCostInPurchaseCurrency"_s), c.unitCostQueued);
        if (c.unitCostQueued) {
            EXPECT_EQ(update->data.value(u"lastUnitCostInPurchaseCurrency"_s).toDouble(), c.unitCost);
        }
        // A value the layer lacks must be missing from the map altogether; an entry holding null
        // would fail here.
        for (auto it = update->data.cbegin(); it != update->data.cend(); ++it)
            EXPECT_TRUE(it.value().isValid() && !it.value().isNull()) << it.key().toStdString();
    }
}

// ---- what a sale's commit writes to a layer ----

// The layer a sale leaves is the one stored at its commit with only its quantity changed: a
// field rewritten meanwhile (a revaluation) stays, the quantity is the one the sale staged, and
// the entry is the same bytes the layer, read and written whole, would be.
TEST_F(CostLayerConsumptionTest, ASaleWritesItsQuantityIntoTheLayerAsTheBoxHoldsItAtTheCommit)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"p1"_s, 700);
    const CostLayer seeded = layerOf(u"p1"_s, 10, 700, 10, u"L"_s);
    const std::shared_ptr<Box> box = till.machine.local->box(u"cost_layers"_s);
    const QString key = kShop + u"_L"_s;
    // As the box hands a map back once it has read it from disk: integers as 64-bit ones.
    QVariantMap readBack = seeded.toMap();
    readBack.insert(u"initialQuantity"_s, QVariant::fromValue<qint64>(10));
    readBack.insert(u"remainingQuantity"_s, QVariant::fromValue<qint64>(10));
    QVariantMap withOtherKey = seeded.toMap();
    withOtherKey.insert(u"note"_s, u"older client"_s);
    QVariantMap otherId = seeded.toMap();
    otherId.insert(u"id"_s, u"L-old"_s);
    QVariantMap integerCost = seeded.toMap();
    integerCost.insert(u"costInPrimaryCurrency"_s, 700);
    struct Case {
        const char *name;
        QVariantMap stored;
        bool revalueMeanwhile;
    };
    // The stored maps differ in integer width, in extra keys, in the id they hold and in the type
    // of the cost, but each must end as the bytes of the layer read by fromMap and written by
    // toMap. A commit that patched the quantity in the raw map and kept, say, the extra note would
    // fail the byte comparison.
    const Case cases[] = {
        {"as the store writes it", seeded.toMap(), false},
        {"read back from disk", readBack, false},
        {"revalued while the sale was staged", seeded.toMap(), true},
        {"read back, then revalued", readBack, true},
        {"with a key the store no longer writes", withOtherKey, false},
        {"holding another id than its key's", otherId, false},
        {"with an integer cost", integerCost, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Put straight into the box, so that the entry is exactly this map and not the form
        // saveCostLayer would give it.
        box->put(key, c.stored);
        // The expectation starts from the stored map itself. Only the revaluation and the quantity
        // are changed on it later, so any other field the sale alters shows up as a difference.
        CostLayer expected = CostLayer::fromMap(c.stored, u"L"_s);
        {
            SagaScope saga = till.layers.beginSaga(u"sale_commit_"_s + QString::number(round));
            till.run(till.layers.consumeCostLayersForSale(
                saleOf(u"s"_s + QString::number(round), {lineOf(u"p1"_s, 3)}), kShop, &saga));
            if (c.revalueMeanwhile) {
                // Built from the layer before the take, so it still carries a quantity of 10. The
                // commit must keep the new cost and batch number from this write while still
                // bringing the quantity down to 7.
                CostLayer revalued = expected;
                revalued.costInPrimaryCurrency = 910;
                revalued.batchNumber = u"B7"_s;
                till.layers.updateCostLayer(kShop, revalued);
                expected.costInPrimaryCurrency = 910;
                expected.batchNumber = u"B7"_s;
            }
            // Staging alone writes nothing to the box: all 10 units are there until the commit.
            EXPECT_EQ(remainingOf(till, u"L"_s), 10);
            saga.commit();
        }
        ++round;
        expected.remainingQuantity = 7;
        EXPECT_EQ(*InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, u"L"_s), expected);
        // Stricter than comparing layers, because two entries can decode to equal layers and still
        // differ in number types or extra keys.
        EXPECT_EQ(box->codec().encode(box->get(key)), box->codec().encode(expected.toMap()));
        // The kept index answers what the box holds.
        const QList<CostLayer> indexed = till.layers._getLocalLayersSorted(kShop, u"p1"_s);
        // A size other than one would make the access below invalid, so the test stops here.
        ASSERT_EQ(indexed.size(), 1);
        EXPECT_EQ(indexed[0], expected);
    }
}

// After sales that take some layers twice in one saga and leave others, the kept index is what a
// reader that never saw the writes finds in the box; the product's cost and expiry follow the
// layers the sale left.
TEST_F(CostLayerConsumptionTest, TheKeptLayersAndTheProductFollowWhatTheSalesLeft)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    Product med = sellable(u"دواء"_s, 0);
    med.id = u"med"_s;
    med.costPriceInPrimaryCurrency = 400;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, med);
    saveProduct(till, u"tea"_s, 700);
    CostLayer soon = layerOf(u"med"_s, 3, 400, 10, u"soon"_s);
    soon.expiryDate = Timestamp(1'900'000'000, 0);
    CostLayer later = layerOf(u"med"_s, 5, 450, 30, u"later"_s);
    later.expiryDate = Timestamp(1'950'000'000, 0);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, soon);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, later);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"tea"_s, 4, 700, 10, u"tea-1"_s));
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"tea"_s, 4, 750, 20, u"tea-2"_s));
    // Read once, so the index is kept from here on.
    ASSERT_EQ(till.layers._getLocalLayersSorted(kShop, u"tea"_s).size(), 2);

    struct Step {
        const char *name;
        QList<CartItem> lines;
        // Quantities left after the step, not the amounts taken. The steps run on one till, and
        // each starts from what the previous one left.
        QList<int> medLeft;  // soon, later
        QList<int> teaLeft;  // tea-1, tea-2
        double medCost;
        Timestamp medExpiry;
    };
    // In the first step the two med lines share the layers: the first takes 2 of the 3 in "soon",
    // the second takes the last one there and 1 from "later", which leaves 0 and 4. If the second
    // line did not see the first one's take, "soon" would be charged twice. With "soon" empty, the
    // product's cost and expiry come from "later" and stay there through the remaining steps.
    const Step steps[] = {
        {"two lines of one product in one sale", {lineOf(u"med"_s, 2), lineOf(u"med"_s, 2), lineOf(u"tea"_s, 1)},
         {0, 4}, {3, 4}, 450, later.expiryDate.value()},
        {"the first tea layer emptied", {lineOf(u"tea"_s, 3)}, {0, 4}, {0, 4}, 450, later.expiryDate.value()},
        {"an emptied layer passed over", {lineOf(u"tea"_s, 2), lineOf(u"med"_s, 1)}, {0, 3}, {0, 2}, 450,
         later.expiryDate.value()},
    };
    int round = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        till.run(till.layers.consumeCostLayersForSale(saleOf(u"s"_s + QString::number(round++), step.lines), kShop));
        EXPECT_EQ(remainingOf(till, u"soon"_s), step.medLeft[0]);
        EXPECT_EQ(remainingOf(till, u"later"_s), step.medLeft[1]);
        EXPECT_EQ(remainingOf(till, u"tea-1"_s), step.teaLeft[0]);
        EXPECT_EQ(remainingOf(till, u"tea-2"_s), step.teaLeft[1]);
        const Product stored = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"med"_s);
        EXPECT_EQ(stored.costPriceInPrimaryCurrency, step.medCost);
        EXPECT_EQ(stored.expiryDate, step.medExpiry);

        // A second repository over the same local store has no index from earlier calls, so it
        // must build its answer from the box. Comparing whole lists covers the order of the layers
        // as well as their fields, and emptied layers are treated alike on both sides.
        CostLayerRepository fresh(till.machine.database, *till.machine.local, *till.machine.sync, &till.machine.auth,
                                  till.ids, till.consumed,
                                  RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});
        for (const QString &product : {u"med"_s, u"tea"_s})
            EXPECT_EQ(till.layers._getLocalLayersSorted(kShop, product), fresh._getLocalLayersSorted(kShop, product))
                << product.toStdString();
    }
}

// A line walks the layers as they are when it takes them: a newer cloud copy the refresh behind
// the line's read brought in counts, as a sale's own earlier line does.
TEST_F(CostLayerConsumptionTest, ALineTakesFromTheLayersAsTheRefreshBehindItsReadLeftThem)
{
    LayerTill till(cloud, kShop);
    saveProduct(till, u"p1"_s, 900);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 5, 700, 10, u"L"_s));
    // The cloud holds 8 units where the till holds 5, and the sale wants 6. Taken from the stale
    // local copy, the line would run one unit short and need a fallback row; taken after the
    // refresh, all 6 come from L and 2 remain.
    seedCloudLayer(layerOf(u"p1"_s, 8, 700, 10, u"L"_s));
    till.machine.setOnline(true);
    till.run(till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {lineOf(u"p1"_s, 6)}), kShop));
    EXPECT_EQ(rowsOf(till, u"s1"_s), (QStringList{u"L:6@700"_s}));
    EXPECT_EQ(remainingOf(till, u"L"_s), 2);
}

// A sale's saga stages its takes and may wait before it commits; the take lands on the layer as
// stored then, by its quantity, like the cloud's increment.
TEST_F(CostLayerConsumptionTest, AStagedTakeLandsOnTheLayerAsStoredWhenTheSagaCommits)
{
    struct Row {
        const char *name;
        // Runs between the staging of the sale and its commit, while the stored layer still shows
        // its original 5 units.
        std::function<void(LayerTill &)> meanwhile;
        int remaining;
        double cost;
    };
    // The take of 2 is subtracted from whatever is stored at the commit: 5 - 2 = 3 for the
    // revalued layer, and 5 + 4 - 2 = 7 when four units came back. Writing the quantity computed
    // at staging would leave 3 in both cases and lose the returned units.
    const Row rows[] = {
        {"the layer revalued",
         [](LayerTill &till) {
             CostLayer revalued = *InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, u"L"_s);
             revalued.costInPrimaryCurrency = 750;
             till.layers.updateCostLayer(kShop, revalued);
         },
         3, 750},
        {"units given back to the layer",
         [](LayerTill &till) {
             CostLayer back = *InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, u"L"_s);
             back.remainingQuantity += 4;
             InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, back);
         },
         7, 700},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LayerTill till(cloud, kShop);
        till.machine.setOnline(false);
        saveProduct(till, u"p1"_s, 900);
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 5, 700, 10, u"L"_s));
        SagaScope saga = till.layers.beginSaga(u"sale_s1"_s);
        till.run(till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {lineOf(u"p1"_s, 2)}), kShop, &saga));
        row.meanwhile(till);
        saga.commit();
        const CostLayer stored = *InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, u"L"_s);
        EXPECT_EQ(stored.remainingQuantity, row.remaining);
        EXPECT_EQ(stored.costInPrimaryCurrency, row.cost);
        // The consumed row keeps the cost the layer had when the take was staged. The later
        // revaluation to 750 changes the layer but not the cost of units already taken from it.
        EXPECT_EQ(rowsOf(till, u"s1"_s), (QStringList{u"L:2@700"_s}));
    }
}

// ---- the variant requirement ----

TEST_F(CostLayerConsumptionTest, TheShopsVariantSettingDecidesWhetherALineNeedsItsVariant)
{
    // The text ends with the product's name, so it has to match the name the shirt is saved with
    // below.
    const QString refusal = u"لا يمكن احتساب التكلفة بدون اختيار المقاس/اللون (Variant) للمنتج: قميص"_s;
    struct Case {
        const char *name;
        std::optional<QVariantMap> shop;
        bool enabled;
    };
    // An explicit advancedVariants switch decides before the business type does, in both
    // directions. Without the switch, clothing and sports require a variant, while grocery, a
    // missing type and a missing shop record do not.
    const Case cases[] = {
        {"clothing sells by variant", QVariantMap{{u"businessType"_s, u"clothing"_s}}, true},
        {"sports sells by variant", QVariantMap{{u"businessType"_s, u"sports"_s}}, true},
        {"grocery does not", QVariantMap{{u"businessType"_s, u"grocery"_s}}, false},
        {"a shop without a type is retail", QVariantMap{{u"name"_s, u"متجر"_s}}, false},
        {"the shop's switch off wins over clothing",
         QVariantMap{{u"businessType"_s, u"clothing"_s}, {u"shopFeatures"_s, QVariantMap{{u"advancedVariants"_s, false}}}},
         false},
        {"the shop's switch on wins over retail",
         QVariantMap{{u"businessType"_s, u"retail"_s}, {u"shopFeatures"_s, QVariantMap{{u"advancedVariants"_s, true}}}},
         true},
        {"no stored shop", std::nullopt, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new till for each case keeps the shop record and the stock of one case out of the
        // next.
        LayerTill till(cloud, kShop);
        till.machine.setOnline(false);
        if (c.shop)
            till.machine.local->saveShop(kShop, *c.shop);
        Product shirt = sellable(u"قميص"_s, 0);
        shirt.id = u"shirt"_s;
        shirt.hasVariants = true;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, shirt);
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"shirt"_s, 5, 100, 10, u"plain"_s));
        // A line of another product that comes first: a refusal takes nothing of it either.
        saveProduct(till, u"socks"_s, 500);
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"socks"_s, 5, 100, 10, u"socks-L"_s));
        EXPECT_EQ(till.layers._isVariantsEnabledForShop(kShop), c.enabled);

        const QString sale = u"s"_s + QString::number(index++);
        const qint64 before = till.lastQueued();
        try {
            // The socks line comes first and is valid by itself, so a refusal raised only on
            // reaching the shirt would already have dealt with the socks. The checks in the
            // handler require that no unit is gone and nothing is queued.
            till.run(till.layers.consumeCostLayersForSale(saleOf(sale, {lineOf(u"socks"_s, 1), lineOf(u"shirt"_s, 2)}),
                                                          kShop));
            // Reached only when the sale was accepted. For a shop that requires variants, this
            // line is what reports the missing exception.
            EXPECT_FALSE(c.enabled) << "the line without variant was consumed";
            EXPECT_EQ(remainingOf(till, u"plain"_s), 3);
        } catch (const AppError &e) {
            EXPECT_TRUE(c.enabled) << "refused: " << e.message().toStdString();
            EXPECT_EQ(e.message(), refusal);
            EXPECT_EQ(remainingOf(till, u"plain"_s), 5);
            EXPECT_EQ(remainingOf(till, u"socks-L"_s), 5);
            EXPECT_TRUE(till.queuedAfter(before).isEmpty());
        }
        if (c.enabled) {
            // A blank variant counts as none, and online orders are held to the same rule as
            // sales.
            EXPECT_THROW(till.run(till.layers.consumeCostLayersForOnlineOrderItem(u"o"_s, u"shirt"_s, 1, kShop, u" "_s)),
                         AppError);
        }
    }
}

// ---- one stock lock ----

TEST_F(CostLayerConsumptionTest, TwoSalesOfOneProductStartedTogetherTakeOneAfterTheOther)
{
    LayerTill till(cloud, kShop);
    seedOneLocalAndOneSlowProduct(till, 5);
    auto both = [&]() -> QCoro::Task<void> {
        // A QCoro task starts running when it is created, so both sales are under way before the
        // first co_await. The first is waiting for p2's layers, with its take of p1 staged but not
        // yet stored, when the second asks for p1.
        QCoro::Task<QList<double>> first =
            till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {lineOf(u"p1"_s, 3), lineOf(u"p2"_s, 1)}), kShop);
        QCoro::Task<QList<double>> second = till.layers.consumeCostLayersForSale(saleOf(u"s2"_s, {lineOf(u"p1"_s, 3)}), kShop);
        co_await std::move(first);
        co_await std::move(second);
    };
    till.run(both());
    // The sales want 3 units each and L holds 5. The second must wait for the lock and then find
    // 2, so it takes those and costs its third unit at the product's cost. Had both read 5, each
    // would have taken 3 and the layer would have been oversold.
    EXPECT_EQ(remainingOf(till, u"L"_s), 0);
    EXPECT_EQ(rowsOf(till, u"s1"_s), (QStringList{u"L:3@700"_s, u"M:1@300"_s}));
    // The second read what the first left, and the product's cost the first refreshed from L.
    EXPECT_EQ(rowsOf(till, u"s2"_s), (QStringList{u"L:2@700"_s, u"fallback:1@700"_s}));
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"p1"_s)));

    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(0));
    // Lets the queued increments reach the cloud: 5 - 3 - 2 = 0, the same as the local quantity.
    till.machine.runUntil([&] { return till.queued().isEmpty(); });
    EXPECT_EQ(cloudDoc(layerPath(u"p1"_s, u"L"_s))->value(u"remainingQuantity"_s).toInt(), 0);
}

// The decrease starts while the sale still waits for p2 and so has not stored its take of p1. Both
// amounts must come off: 10 - 4 - 3 = 3, locally and in the cloud. If the decrease worked from the
// unchanged 10, one of the two writes would erase the other.
TEST_F(CostLayerConsumptionTest, AManualDecreaseDuringASaleOfTheSameLayerLosesNothing)
{
    LayerTill till(cloud, kShop);
    seedOneLocalAndOneSlowProduct(till, 10);
    auto both = [&]() -> QCoro::Task<void> {
        QCoro::Task<QList<double>> sale =
            till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {lineOf(u"p1"_s, 4), lineOf(u"p2"_s, 1)}), kShop);
        QCoro::Task<void> decrease = till.layers.consumeCostLayersInTransaction(u"p1"_s, kShop, std::nullopt, 3);
        co_await std::move(sale);
        co_await std::move(decrease);
    };
    till.run(both());
    EXPECT_EQ(remainingOf(till, u"L"_s), 3);
    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(0));
    till.machine.runUntil([&] { return till.queued().isEmpty(); });
    EXPECT_EQ(cloudDoc(layerPath(u"p1"_s, u"L"_s))->value(u"remainingQuantity"_s).toInt(), 3);
}

// The two sales list the products in opposite order. If each locked them in the order of its
// lines, one could hold A and wait for B while the other held B and waited for A, and neither
// would finish. The test therefore depends on the keys being taken in one common order, whatever
// the order of the lines.
TEST_F(CostLayerConsumptionTest, SagasOverTheSameProductsInEitherOrderBothFinish)
{
    LayerTill till(cloud, kShop);
    for (const QString &p : {u"A"_s, u"B"_s}) {
        saveProduct(till, p, 900);
        seedCloudLayer(layerOf(p, 10, 700, 10, p + u"-L"_s));
    }
    till.machine.setOnline(true);
    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(400));
    // A decrease of A holds A while it reads the cloud, so both sales wait for a key.
    auto all = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> decrease = till.layers.consumeCostLayersInTransaction(u"A"_s, kShop, std::nullopt, 1);
        QCoro::Task<QList<double>> ab =
            till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {lineOf(u"A"_s, 1), lineOf(u"B"_s, 2)}), kShop);
        QCoro::Task<QList<double>> ba =
            till.layers.consumeCostLayersForSale(saleOf(u"s2"_s, {lineOf(u"B"_s, 3), lineOf(u"A"_s, 4)}), kShop);
        co_await std::move(decrease);
        co_await std::move(ab);
        co_await std::move(ba);
    };
    till.run(all());
    // A loses 1 to the decrease and 1 and 4 to the sales, which leaves 4 of 10; B loses 2 and 3,
    // which leaves 5.
    EXPECT_EQ(remainingOf(till, u"A-L"_s), 4);
    EXPECT_EQ(remainingOf(till, u"B-L"_s), 5);
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"A"_s)));
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"B"_s)));
}

// The lock is not to be requested twice by the same piece of work: a step waiting for a key that
// its own saga holds would wait forever. Passing the saga lets both steps see that the key is
// already held.
TEST_F(CostLayerConsumptionTest, WorkInsideASagaThatHoldsTheKeyDoesNotTakeItAgain)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"p1"_s, 900);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 10, 700, 10, u"L"_s));
    {
        SagaScope saga = till.layers.beginSaga(u"movement_1"_s);
        const QStringList keys{stockLockKey(kShop, u"p1"_s)};
        // Takes the key on behalf of the saga before any step runs, as a caller does that combines
        // several stock operations.
        till.run(holdKeysInOrder(saga, till.layers.locks(), keys));
        till.run(till.layers.consumeCostLayersInTransaction(u"p1"_s, kShop, std::nullopt, 4, &saga));
        till.run(till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {lineOf(u"p1"_s, 2)}), kShop, &saga));
        // Still the single guard taken above, after two operations on the same product.
        EXPECT_EQ(saga.heldGuardCount(), 1);
        // Nothing is written before the saga commits; the second step saw the first's take.
        EXPECT_EQ(remainingOf(till, u"L"_s), 10);
        // Both staged takes are written here: 10 - 4 - 2 = 4. The lock is checked only after the
        // saga's scope has closed.
        saga.commit();
    }
    EXPECT_EQ(remainingOf(till, u"L"_s), 4);
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"p1"_s)));
}

// The sale covers both kinds of row: p1 takes from its layer, while p2 has none and needs a
// fallback. Discarding must drop the layer change, the rows, the refreshed product cost and the
// queued entries together, and must release the lock.
TEST_F(CostLayerConsumptionTest, ADiscardedSagaLeavesLayersRowsAndTheQueueAsTheyWere)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    saveProduct(till, u"p1"_s, 900);
    saveProduct(till, u"p2"_s, 900);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 10, 700, 10, u"L"_s));
    const QList<CostLayer> layersBefore = InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop);
    const Product productBefore = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p1"_s);
    const qint64 queuedBefore = till.lastQueued();
    {
        SagaScope saga = till.layers.beginSaga(u"sale_s1"_s);
        till.run(till.layers.consumeCostLayersForSale(saleOf(u"s1"_s, {lineOf(u"p1"_s, 4), lineOf(u"p2"_s, 1)}), kShop,
                                                      &saga));
        // Makes sure there was something to discard. Without it, a sale that staged nothing would
        // pass the checks below.
        EXPECT_GT(saga.stepCount(), 0);
        saga.discard();
    }
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop), layersBefore);
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p1"_s)->costPriceInPrimaryCurrency,
              productBefore.costPriceInPrimaryCurrency);
    EXPECT_TRUE(InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(kShop).isEmpty());
    EXPECT_TRUE(till.queuedAfter(queuedBefore).isEmpty());
    EXPECT_FALSE(till.layers.locks().isLocked(stockLockKey(kShop, u"p1"_s)));
}

// Each till sells 2 from its own copy of the same 5 units and sees 3 left, unaware of the other.
// Because increments are queued, the cloud ends at 5 - 2 - 2 = 1; had each till sent its own
// remaining quantity, the cloud would have ended at 3 and one sale would be lost.
TEST_F(CostLayerConsumptionTest, TwoMachinesTakingFromOneLayerOfflineLoseNothingOnline)
{
    LayerTill a(cloud, kShop);
    LayerTill b(cloud, kShop);
    for (LayerTill *till : {&a, &b})
        saveProduct(*till, u"p1"_s, 900);
    seedCloudLayer(layerOf(u"p1"_s, 5, 700, 10, u"L"_s));
    for (LayerTill *till : {&a, &b}) {
        till->machine.setOnline(true);
        // This read brings the cloud's layer into the till's local store while it is online, so
        // that the offline sale below has a layer to take from.
        ASSERT_EQ(till->run(till->layers.getCostLayersForProduct(kShop, u"p1"_s)).size(), 1);
        till->machine.setOnline(false);
    }
    a.run(a.layers.consumeCostLayersForSale(saleOf(u"sa"_s, {lineOf(u"p1"_s, 2)}), kShop));
    b.run(b.layers.consumeCostLayersForSale(saleOf(u"sb"_s, {lineOf(u"p1"_s, 2)}), kShop));
    EXPECT_EQ(InventoryLocalRecords(*a.machine.local).getCostLayer(kShop, u"L"_s)->remainingQuantity, 3);
    EXPECT_EQ(InventoryLocalRecords(*b.machine.local).getCostLayer(kShop, u"L"_s)->remainingQuantity, 3);

    // The tills reconnect one after the other, so the second one's increment lands on a quantity
    // the first has already changed.
    for (LayerTill *till : {&a, &b}) {
        till->machine.setOnline(true);
        till->machine.runUntil([&] { return till->queued().isEmpty(); });
    }
    EXPECT_EQ(cloudDoc(layerPath(u"p1"_s, u"L"_s))->value(u"remainingQuantity"_s).toInt(), 1);
}

} // namespace
} // namespace norvale::test
