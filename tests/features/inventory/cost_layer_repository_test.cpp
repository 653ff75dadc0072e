/*
 * Drives cost layers through tills that have their own local store and sync queue and share one
 * cloud, covering sale order, costing, writes, reads and the expiry scan. A write changes the
 * local store and queues an entry; the queue later carries it to the cloud, and reads bring the
 * cloud's layers back. The tests steer this path by going offline, signing in another shop or
 * adding latency, so a step that depends on the cloud has to wait for the queue or a refresh
 * first. Offline tests use the queue itself as evidence, since nothing leaves it.
 */
#include "features/inventory/layer_till.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_query.h"
#include "features/inventory/application/expiry_alert_service.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "shared/utils/repository_date_helpers.h"
#include "support/forwarding_database.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// ---- order ----

TEST(CostLayerOrderTest, FifoFefoAndExpiredLast)
{
    const Timestamp now(1'800'000'000, 0);
    // The arguments are product, quantity, unit cost, creation time and id. Both layers share
    // creation time 100, so the id alone decides between them.
    CostLayer oldB = layerOf(u"p"_s, 1, 1, 100, u"b"_s);
    CostLayer oldA = layerOf(u"p"_s, 1, 1, 100, u"a"_s);
    CostLayer young = layerOf(u"p"_s, 1, 1, 50, u"z"_s);
    CostLayer datedLate = layerOf(u"p"_s, 1, 1, 10, u"d1"_s);
    datedLate.expiryDate = now.addSeconds(3600);
    CostLayer datedSoon = layerOf(u"p"_s, 1, 1, 900, u"d2"_s);
    datedSoon.expiryDate = now.addSeconds(60);
    CostLayer expired = layerOf(u"p"_s, 1, 1, 1, u"x"_s);
    expired.expiryDate = now.addSeconds(-1);

    // Takes the list by value, so each call sorts its own copy. The comparators return a negative,
    // zero or positive number, which the test against 0 turns into the less-than that the sort
    // needs.
    const auto sorted = [](QList<CostLayer> layers, bool fefo) {
        std::stable_sort(layers.begin(), layers.end(), [fefo](const CostLayer &a, const CostLayer &b) {
            return (fefo ? CostLayerRepository::_compareLayersFefo(a, b) : CostLayerRepository::_compareLayersFifo(a, b)) < 0;
        });
        return layers;
    };
    const QList<CostLayer> all{oldB, young, datedSoon, oldA, expired, datedLate};
    // By creation time alone the order is 1, 10, 50, 100, 100, 900; a comes before b on the tie,
    // and expiry dates play no part.
    EXPECT_EQ(idsOf(sorted(all, false)), (QStringList{u"x"_s, u"d1"_s, u"z"_s, u"a"_s, u"b"_s, u"d2"_s}));
    // By expiry the order is -1, +60 and +3600 seconds from now. Undated layers come after the
    // dated ones and fall back to creation time and id.
    EXPECT_EQ(idsOf(sorted(all, true)), (QStringList{u"x"_s, u"d2"_s, u"d1"_s, u"z"_s, u"a"_s, u"b"_s}));
    // Only the expired layer x moves, from the front to the back; the others keep the order they
    // came in.
    EXPECT_EQ(idsOf(CostLayerRepository::orderLayersForSale(sorted(all, true), now)),
              (QStringList{u"d2"_s, u"d1"_s, u"z"_s, u"a"_s, u"b"_s, u"x"_s}));
    // An absent id sorts as empty text, before every id.
    CostLayer idless = layerOf(u"p"_s, 1, 1, 100);
    EXPECT_LT(CostLayerRepository::_compareLayersFifo(idless, oldA), 0);

    // Two layers with one shared expiry must give that date whichever of them is met first.
    CostLayer sameExpiry = datedSoon;
    sameExpiry.id = u"d0"_s;
    EXPECT_EQ(CostLayerRepository::earliestActiveExpiry({datedLate, datedSoon, sameExpiry}), datedSoon.expiryDate);
    // With nothing left in the two sooner layers, the later date is the earliest that still has
    // stock behind it.
    datedSoon.remainingQuantity = 0;
    sameExpiry.remainingQuantity = 0;
    EXPECT_EQ(CostLayerRepository::earliestActiveExpiry({datedSoon, datedLate, sameExpiry}), datedLate.expiryDate);
    // One layer is used up and the other has no date, so there is no active expiry to report.
    EXPECT_FALSE(CostLayerRepository::earliestActiveExpiry({datedSoon, oldA}).has_value());
}

// ---- the dry run ----

TEST_F(CostLayerRepositoryTest, TheDryRunWalksTheLayersAndWordsItsMessagesExactly)
{
    LayerTill till(cloud, kShop);
    // Offline, the costing has only the till's local layers to work from.
    till.machine.setOnline(false);
    CostLayer three = layerOf(u"p1"_s, 3, 1000, 100);
    till.layers.createCostLayerLocally(kShop, three);
    // 50 units under a variant of the same product: were they mixed in with the plain layers, the
    // request for 5 would not come up short.
    CostLayer ofVariant = layerOf(u"p1"_s, 50, 7, 50);
    ofVariant.variantId = u"v1"_s;
    till.layers.createCostLayerLocally(kShop, ofVariant);
    till.layers.createCostLayerLocally(kShop, layerOf(u"free"_s, 4, 0, 100));
    till.layers.createCostLayerLocally(kShop, layerOf(u"ten"_s, 10, 200, 100));

    struct Case {
        const char *name;
        QString product;
        std::optional<QString> variant;
        double quantity;
        double total;
        double shortfall;
        QStringList messages;
    };
    // Asking 5 of a layer of 3 at 1000 costs 3000 and leaves 2 short, which yields two messages.
    // 2.5 of the layer at 200 costs 500. The key " v1 " is trimmed and matches the variant, so 4
    // at 7 is 28, while a blank key takes the plain layer: 2 at 1000 is 2000.
    const Case cases[] = {
        {"short of stock", u"p1"_s, std::nullopt, 5, 3000, 2,
         {u"Insufficient inventory: 2.00 units short for product p1"_s,
          u"Consumption mismatch: requested 5.000, consumed 3.000 for product p1"_s}},
        {"a fraction is taken as it is", u"ten"_s, std::nullopt, 2.5, 500, 0, {}},
        {"zero-cost layer", u"free"_s, std::nullopt, 1, 0, 0,
         {u"Zero-cost layers detected: 1 layers with no cost for product free"_s}},
        // The variant key selects the variant's layers alone, and no key only the plain ones.
        {"variant key", u"p1"_s, u" v1 "_s, 4, 28, 0, {}},
        {"blank key is no key", u"p1"_s, u"  "_s, 2, 2000, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FifoConsumptionResult r =
            till.run(till.layers.calculateCostOfGoodsSoldWithValidation(c.product, kShop, c.variant, c.quantity));
        EXPECT_DOUBLE_EQ(r.totalCost, c.total);
        EXPECT_DOUBLE_EQ(r.shortfall, c.shortfall);
        EXPECT_EQ(r.fullyConsumed, c.shortfall == 0);
        EXPECT_EQ(r.validationMessages, c.messages);
        // A zero-cost layer sets the error flag although the quantity was fully met, so the flag
        // does not mean a shortfall.
        EXPECT_EQ(r.hasValidationErrors, !c.messages.isEmpty());
    }
    const FifoConsumptionResult half = till.run(till.layers.calculateCostOfGoodsSoldWithValidation(u"ten"_s, kShop, {}, 2.5));
    ASSERT_EQ(half.consumedLayers.size(), 1);
    // The detail holds the quantity taken and the cost of one unit, not the line total of 500.
    EXPECT_EQ(half.consumedLayers[0], (ConsumedLayerDetail{2.5, 200}));
    // The dry run takes nothing.
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop).size(), 4);
    for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop))
        EXPECT_EQ(l.remainingQuantity, l.initialQuantity);
}

// ---- writes ----

TEST_F(CostLayerRepositoryTest, CreatingGivesANewIdAndUpdatingNeverQueuesTheRemainingQuantity)
{
    LayerTill till(cloud, kShop);
    // Staying offline keeps every entry in the queue, where the test can inspect it.
    till.machine.setOnline(false);
    till.layers.createCostLayerLocally(kShop, layerOf(u"p1"_s, 5, 1000, 100, u"caller-id"_s));
    const QList<CostLayer> stored = InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop);
    ASSERT_EQ(stored.size(), 1);
    const QString id = *stored[0].id;
    // An id set by the caller is replaced, and the queue entry uses the new one, so the local and
    // cloud copies share a key.
    EXPECT_NE(id, u"caller-id"_s);
    EXPECT_TRUE(id.startsWith(u"طبقة"_s));
    ASSERT_EQ(till.queued().size(), 1);
    EXPECT_EQ(till.queued()[0].collection, u"products/p1/cost_layers"_s);
    EXPECT_EQ(till.queued()[0].documentId, id);

    // A sale took 2 meanwhile; the revaluation rewrites the layer from its older copy.
    CostLayer taken = stored[0];
    taken.remainingQuantity = 3;
    // Saved straight to the local store, so this step adds nothing to the queue.
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, taken);
    // This copy still says 5 remaining. The update has to take the new cost and rate from it but
    // keep the 3 now stored.
    CostLayer revalued = stored[0];
    revalued.costInPrimaryCurrency = 1300;
    revalued.exchangeRate = 1300;
    till.layers.updateCostLayer(kShop, revalued);
    const CostLayer after = *InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, id);
    EXPECT_EQ(after.costInPrimaryCurrency, 1300);
    EXPECT_EQ(after.remainingQuantity, 3);
    const SyncTransaction update = till.queued().last();
    EXPECT_EQ(update.operation, SyncOperation::update);
    // A queued remaining quantity would overwrite the cloud's count with the stale 5 and undo
    // sales already taken off there.
    EXPECT_FALSE(update.data.contains(u"remainingQuantity"_s));
    EXPECT_EQ(update.data.value(u"costInPrimaryCurrency"_s).toDouble(), 1300);

    CostLayer idless = revalued;
    idless.id.reset();
    // Counted before the refused update, so the later sum also shows that the refusal queued
    // nothing.
    const int before = till.queued().size();
    try {
        till.layers.updateCostLayer(kShop, idless);
        ADD_FAILURE() << "an id-less update was accepted";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Cost layer ID cannot be null for an update."_s);
    }
    // One id-less layer among three is passed over; the others go as one batch.
    CostLayer second = revalued;
    second.costInPrimaryCurrency = 1400;
    // The batch skips a layer without an id, where the single update above throws. The same layer
    // given twice still makes two entries, hence before + 2.
    till.layers.updateCostLayers(kShop, {second, idless, second});
    EXPECT_EQ(till.queued().size(), before + 2);
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, id)->costInPrimaryCurrency, 1400);
}

TEST_F(CostLayerRepositoryTest, TheDerivedExpiryWritesOnlyAChangeAndSeesTheSagasOwnLayers)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    Product product = sellable(u"دواء"_s, 0);
    product.id = u"med"_s;
    product.expiryDate = Timestamp(1'900'000'000, 0);
    // Written directly to the local store; the queue counts below therefore hold nothing for the
    // product itself.
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, product);

    // No layer with stock and a date: the product's own date stays.
    CostLayer usedUp = layerOf(u"med"_s, 0, 100, 10);
    // This date is sooner than the product's 1'900'000'000, so it would win if layers with nothing
    // remaining were counted.
    usedUp.expiryDate = Timestamp(1'850'000'000, 0);
    till.layers.createCostLayerLocally(kShop, usedUp);
    const int queuedBefore = till.queued().size();
    till.layers.recomputeProductExpiryFromLayers(kShop, u"med"_s);
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"med"_s)->expiryDate, product.expiryDate);
    EXPECT_EQ(till.queued().size(), queuedBefore);

    // The same instant as the earliest active expiry: nothing saved or queued.
    CostLayer same = layerOf(u"med"_s, 4, 100, 20);
    same.expiryDate = product.expiryDate;
    till.layers.createCostLayerLocally(kShop, same);
    // Counted after the layer is created, because creating it adds an entry of its own.
    const int queuedSame = till.queued().size();
    till.layers.recomputeProductExpiryFromLayers(kShop, u"med"_s);
    EXPECT_EQ(till.queued().size(), queuedSame);

    // Inside a saga the layer created in it counts before anything is written.
    const Timestamp sooner(1'820'000'000, 500'000);
    CostLayer received = layerOf(u"med"_s, 6, 100, 30);
    received.expiryDate = sooner;
    {
        // The saga collects steps and holds them until commit. The recompute is given the same
        // saga so that it can see the layer waiting in it; the local store does not have that
        // layer yet.
        SagaScope saga = till.layers.beginSaga(u"receipt_1"_s);
        till.layers.createCostLayerLocally(kShop, received, &saga);
        till.layers.recomputeProductExpiryFromLayers(kShop, u"med"_s, &saga);
        // One step creates the layer and one updates the product; the stored product must still
        // show its old date until the commit.
        EXPECT_EQ(saga.stepCount(), 2);
        EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"med"_s)->expiryDate, product.expiryDate);
        saga.commit();
    }
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"med"_s)->expiryDate, sooner);
    // The product update is queued after the layer, in the order the steps were added.
    const SyncTransaction productUpdate = till.queued().last();
    EXPECT_EQ(productUpdate.collection, u"products"_s);
    EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(productUpdate.data.value(u"expiryDate"_s)), sooner);
    // The update time is queued as a marker map that stands for the server's time, not as this
    // till's clock reading.
    EXPECT_EQ(productUpdate.data.value(u"updatedAt"_s).toMap().value(u"@type"_s), u"FieldValue.serverTimestamp"_s);
}

// ---- reads ----

TEST_F(CostLayerRepositoryTest, TheShopWideReadMergesInPlaceAndFallsBackToLocalAfterEightSeconds)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 1, 10, 10, u"l1"_s));
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 2, 10, 20, u"l2"_s));
    CostLayer idless = layerOf(u"p2"_s, 3, 10, 5);
    // An empty id, not an absent one: a layer like this cannot be matched to a cloud document.
    idless.id = QString();
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, idless);
    // The cloud has another version of l1 and a layer l0 that this till has never held.
    seedCloudLayer(layerOf(u"p1"_s, 9, 99, 10, u"l1"_s));
    seedCloudLayer(layerOf(u"p3"_s, 4, 40, 30, u"l0"_s));

    const QList<CostLayer> offline = till.run(till.layers.getAllCostLayers(kShop));
    EXPECT_EQ(offline, InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop));

    till.machine.setOnline(true);
    const QList<CostLayer> merged = till.run(till.layers.getAllCostLayers(kShop));
    // l1 keeps its place but takes the cloud's values, l0 is added after the local layers with
    // ids, and the one without an id comes last. Its creation time of 5 would put it first if the
    // list were sorted by age.
    ASSERT_EQ(idsOf(merged), (QStringList{u"l1"_s, u"l2"_s, u"l0"_s, u""_s}));
    EXPECT_EQ(merged[0].remainingQuantity, 9);
    EXPECT_EQ(merged[0].costInPrimaryCurrency, 99);
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, u"l1"_s)->remainingQuantity, 1);  // not written back

    // 8.1 seconds is just over the limit, so the call must return the plain local list without the
    // cloud's changes to l1 or the extra l0.
    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(8100));
    const QList<CostLayer> slow = till.run(till.layers.getAllCostLayers(kShop));
    EXPECT_EQ(slow, InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop));
}

TEST_F(CostLayerRepositoryTest, AQueuedConsumptionIsNotUndoneByTheCloudsOlderCopy)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(true);
    till.layers.createCostLayerLocally(kShop, layerOf(u"p1"_s, 5, 1000, 100));
    // Lets the queue send the new layer, so the cloud really holds 5 before the sale.
    till.machine.settle();
    const QString id = *InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)[0].id;
    ASSERT_EQ(cloudDoc(layerPath(u"p1"_s, id))->value(u"remainingQuantity"_s).toInt(), 5);

    // A sale takes 2 here while the queue can't be sent (another shop is signed in).
    till.machine.sync->setSignedInShop(u"someone-else"_s);
    CostLayer taken = *InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, id);
    taken.remainingQuantity = 3;
    // The sale is queued as an increment of -2 and not as the value 3, so sales from several tills
    // add up in the cloud. The callback saves the new count locally as part of the same call.
    till.layers.localFirstUpdate(u"products/p1/cost_layers"_s,
                                 {{u"remainingQuantity"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -2}}}},
                                 id, [&] { InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, taken); }, kShop);
    // The cloud still says 5 while the -2 waits in the queue; taking its copy now would put two
    // sold units back.
    const QList<CostLayer> read = till.run(till.layers.getCostLayersForProduct(kShop, u"p1"_s));
    till.machine.settle();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].remainingQuantity, 3);
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, id)->remainingQuantity, 3);

    // Sent; another till took 1 more in the cloud; the next refresh brings the cloud's value.
    till.machine.sync->setSignedInShop(kShop);
    // The queue must be empty before the cloud is changed by hand, or the pending -2 would be
    // applied on top of the new value.
    till.machine.runUntil([&] { return till.queued().isEmpty(); });
    ASSERT_EQ(cloudDoc(layerPath(u"p1"_s, id))->value(u"remainingQuantity"_s).toInt(), 3);
    norvale::waitFor(cloud.trusted().update(layerPath(u"p1"_s, id), {{u"remainingQuantity"_s, 2}}));
    till.run(till.layers.getCostLayersForProduct(kShop, u"p1"_s));
    // The refresh can land after the read has returned, so the test runs until the local store
    // shows the new count.
    till.machine.runUntil([&] { return InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, id)->remainingQuantity == 2; });
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, id)->remainingQuantity, 2);
}

// Answers each query as the cloud held it when it was asked, but only once it is let go: a page
// that crosses this till's writes on its way.
class LatePages final : public ForwardingDatabase {
public:
    LatePages(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}

    // Starts closed, so the very first page is held until a test sets this to false.
    bool holding = true;
    // Pages already read from the cloud but not yet handed back; a test waits on it to know that
    // the snapshot has been taken.
    int waiting = 0;

    using ForwardingDatabase::get;
    // The using line above keeps the base's other get overloads visible, which this override would
    // otherwise hide.
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // Read first and held afterwards: the content is fixed here, and writes made during the
        // wait do not reach it.
        QuerySnapshot snapshot = co_await m_inner.get(std::move(query));
        ++waiting;
        // Looks at the flag again every 50 milliseconds of the given clock, so the page moves on
        // only while that clock does.
        while (holding)
            co_await m_clock.sleep(std::chrono::milliseconds(50));
        --waiting;
        co_return snapshot;
    }

private:
    // Held by reference: the clock has to outlive this object and any page still waiting in it.
    Clock &m_clock;
};

// A refresh whose page was read before a sale's decrement reached the cloud, and that lands after
// the decrement was sent and left the queue, never puts the sold units back: whether the sale was
// queued before the refresh asked, or made while the page was on its way.
TEST_F(CostLayerRepositoryTest, ALatePageNeverPutsBackUnitsASaleTookAndTheCloudAcknowledged)
{
    for (const bool soldBeforeTheRefresh : {true, false}) {
        SCOPED_TRACE(soldBeforeTheRefresh ? "sold before the refresh" : "sold while the page was on its way");
        LayerTill till(cloud, kShop);
        till.machine.setOnline(true);
        // Both passes share one cloud, so each uses its own product and cannot meet the other's
        // layer.
        const QString product = soldBeforeTheRefresh ? u"p-before"_s : u"p-during"_s;
        till.layers.createCostLayerLocally(kShop, layerOf(product, 5, 1000, 100));
        till.machine.settle();
        const QString id = *InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)[0].id;
        ASSERT_EQ(cloudDoc(layerPath(product, id))->value(u"remainingQuantity"_s).toInt(), 5);

        // Reads the local count at the moment of the sale, then saves the lower count and queues
        // the same difference as an increment.
        const auto sell = [&](int units) {
            CostLayer taken = *InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, id);
            taken.remainingQuantity -= units;
            till.layers.localFirstUpdate(
                u"products/"_s + product + u"/cost_layers"_s,
                {{u"remainingQuantity"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -units}}}}, id,
                [&] { InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, taken); }, kShop);
        };
        LatePages late(till.machine.database, till.machine.clock);
        // Shares the till's local store and sync but reads through the holding database. The
        // till's own objects were built on the other one, so its queue can still send while the
        // page is held.
        CostLayerRepository reader(late, *till.machine.local, *till.machine.sync, &till.machine.auth, till.ids,
                                   till.consumed, RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});

        if (soldBeforeTheRefresh) {
            till.machine.sync->setSignedInShop(u"someone-else"_s);  // the queue waits
            sell(2);
        }
        // The local layers answer at once; the refresh's page is read in the cloud and held.
        EXPECT_EQ(till.run(reader.getCostLayersForProduct(kShop, product)).size(), 1);
        // The page must have been read before the queue is let go or the second case sells.
        // Otherwise it could already contain the 3 and the test would prove nothing.
        ASSERT_TRUE(till.machine.runUntil([&] { return late.waiting == 1; }));
        if (soldBeforeTheRefresh)
            till.machine.sync->setSignedInShop(kShop);
        else
            sell(2);
        ASSERT_TRUE(till.machine.runUntil([&] { return till.queued().isEmpty(); }));
        // The cloud now holds 3 and the queue is empty, while the held page still says 5. An empty
        // queue alone therefore does not show that a page is recent.
        ASSERT_EQ(cloudDoc(layerPath(product, id))->value(u"remainingQuantity"_s).toInt(), 3);

        late.holding = false;
        // Once the page is handed over, settling gives the reader time to act on it before the
        // count is checked.
        ASSERT_TRUE(till.machine.runUntil([&] { return late.waiting == 0; }));
        till.machine.settle();
        EXPECT_EQ(remainingOf(till, id), 3);

        // The next refresh reads the cloud after the sale and brings its value.
        norvale::waitFor(cloud.trusted().update(layerPath(product, id), {{u"remainingQuantity"_s, 1}}));
        // The flag stays open, so this second page passes straight through with the value 1.
        till.run(reader.getCostLayersForProduct(kShop, product));
        EXPECT_TRUE(till.machine.runUntil([&] { return remainingOf(till, id) == 1; }));
    }
}

TEST_F(CostLayerRepositoryTest, AnEmptyBoxWaitsForEveryCloudPageAndASlowCloudLeavesItEmpty)
{
    LayerTill till(cloud, kShop);
    // 250 layers with rising creation times and matching ids, so a missing page shows in the count
    // and a wrong order in the first or last id.
    for (int i = 0; i < 250; ++i)
        seedCloudLayer(layerOf(u"p1"_s, 1, 10, 1000 + i, u"l"_s + QString::number(1000 + i)));
    till.machine.setOnline(true);
    // With no local layers there is nothing to answer with, so the read waits for the cloud, but
    // gives up before 3.1 seconds and returns an empty list.
    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(3100));
    EXPECT_TRUE(till.run(till.layers.getCostLayersForProduct(kShop, u"p1"_s)).isEmpty());
    till.machine.database.setSimulatedLatency(std::chrono::milliseconds(0));
    // The slow answer may still have filled the local store after the read gave up. Removing what
    // it left makes the box empty again for the second half.
    for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop))
        InventoryLocalRecords(*till.machine.local).deleteCostLayer(kShop, l.productId, *l.id);
    const QList<CostLayer> all = till.run(till.layers.getCostLayersForProduct(kShop, u"p1"_s));
    ASSERT_EQ(all.size(), 250);
    EXPECT_EQ(*all.first().id, u"l1000"_s);
    EXPECT_EQ(*all.last().id, u"l1249"_s);
}

TEST_F(CostLayerRepositoryTest, LayersWrittenOfflineReachTheCloudOnceAndASecondTillReadsThem)
{
    LayerTill a(cloud, kShop);
    a.machine.setOnline(false);
    a.layers.createCostLayerLocally(kShop, layerOf(u"p1"_s, 5, 1000, 100));
    a.layers.createCostLayerLocally(kShop, layerOf(u"p1"_s, 7, 1100, 200));
    EXPECT_EQ(InventoryLocalRecords(*a.machine.local).getAllCostLayers(kShop).size(), 2);
    EXPECT_EQ(a.queued().size(), 2);

    a.machine.setOnline(true);
    // Both entries have to leave the queue before the cloud is counted; exactly two documents then
    // show that neither was sent twice.
    a.machine.runUntil([&] { return a.queued().isEmpty(); });
    const QuerySnapshot inCloud =
        norvale::waitFor(cloud.trusted().get(CloudQuery::collection(productPath(u"p1"_s, u"cost_layers"_s))));
    EXPECT_EQ(inCloud.docs().size(), 2);

    // A second till on the same cloud with a local store of its own, so what it finds can only
    // have come from the cloud.
    LayerTill b(cloud, kShop);
    b.machine.setOnline(true);
    const QList<CostLayer> shopWide = b.run(b.layers.getAllCostLayers(kShop));
    EXPECT_EQ(shopWide.size(), 2);
    const QList<CostLayer> ofProduct = b.run(b.layers.getCostLayersForProduct(kShop, u"p1"_s));
    ASSERT_EQ(ofProduct.size(), 2);
    // The layer of 5 was created at 100 and the one of 7 at 200, so the older comes first.
    EXPECT_EQ(ofProduct[0].remainingQuantity, 5);
    EXPECT_EQ(ofProduct[1].remainingQuantity, 7);
    EXPECT_EQ(InventoryLocalRecords(*b.machine.local).getAllCostLayers(kShop).size(), 2);
}

// ---- the expiry scan ----

TEST_F(CostLayerRepositoryTest, TheExpiryScanClassifiesBatchesAndProducts)
{
    LayerTill till(cloud, kShop);
    till.machine.setOnline(false);
    const Timestamp now = till.machine.clock.now();
    // Turns days into milliseconds so that a case can sit within a day: 60.2 days is 5'201'280'000
    // ms and is counted as 60.
    const auto daysAway = [&](double days) { return now.addMillis(static_cast<std::int64_t>(days * 86'400'000)); };
    // Products get a unit cost of 250 and the batches below 900, which shows later where each
    // reported cost was taken from.
    const auto product = [&](const QString &id, std::optional<Timestamp> expiry, int stock = 5) {
        Product p = sellable(id, stock);
        p.id = id;
        p.expiryDate = expiry;
        p.alertBeforeDays = 30;
        p.costPriceInPrimaryCurrency = 250;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    };
    const auto batch = [&](const QString &productId, int remaining, Timestamp expiry) {
        CostLayer l = layerOf(productId, remaining, 900, 10);
        l.expiryDate = expiry;
        till.layers.createCostLayerLocally(kShop, l);
    };
    // The product's own date is 500 days away, but it has layers with stock, so their dates are
    // reported in its place.
    product(u"batches"_s, daysAway(500));
    batch(u"batches"_s, 4, daysAway(5));
    batch(u"batches"_s, 2, daysAway(200));
    // Expired long ago but with nothing left, so it must not appear among the expired.
    batch(u"batches"_s, 0, daysAway(-50));
    // The product claims 9 in stock, yet its only layer is used up; it is left out of the report
    // and does not fall back to its own date.
    product(u"usedUp"_s, daysAway(3), 9);
    batch(u"usedUp"_s, 0, daysAway(3));
    product(u"noStock"_s, daysAway(3), 0);
    product(u"tenHoursPast"_s, now.addSeconds(-10 * 3600));
    product(u"thirtyHoursPast"_s, now.addSeconds(-30 * 3600));
    product(u"sixtyDays"_s, daysAway(60.2));
    product(u"ninetyOne"_s, daysAway(91.2));
    product(u"undated"_s, std::nullopt);

    // The service is given a function that reads the products, which lets a failing one be put in
    // its place below.
    ExpiryAlertService service([&](QString shop) { return till.products.readProducts(shop); }, *till.machine.local,
                               till.machine.clock);
    const ExpiryAlertReport report = till.run(service.scanExpiringProducts(90, kShop));

    const auto names = [](const QList<ExpiringProduct> &list) {
        QStringList out;
        for (const ExpiringProduct &e : list)
            out.append(e.productId + u':' + QString::number(e.daysUntilExpiry));
        return out;
    };
    // Thirty hours past is -1.25 days and counts as -2; ten hours past counts as -1. Each list
    // runs from the smallest day count to the largest.
    EXPECT_EQ(names(report.expired), (QStringList{u"thirtyHoursPast:-2"_s, u"tenHoursPast:-1"_s}));
    EXPECT_EQ(names(report.nearExpiry), (QStringList{u"batches:5"_s, u"sixtyDays:60"_s}));
    EXPECT_EQ(names(report.safe), (QStringList{u"batches:200"_s, u"ninetyOne:91"_s}));
    // There are six entries but five products, as the one with two batches is counted once.
    EXPECT_EQ(report.totalProducts, 5);

    ASSERT_EQ(report.expired.size(), 2);
    EXPECT_EQ(report.expired[1].status(), u"منتهي الصلاحية"_s);
    // The 90-day window places it in the near list, while its own status still reads as safe: the
    // list and the status are judged separately.
    const ExpiringProduct &sixty = report.nearExpiry[1];
    EXPECT_FALSE(sixty.isNearExpiry());
    EXPECT_EQ(sixty.status(), u"آمن"_s);
    EXPECT_EQ(sixty.unitCost, 250);
    EXPECT_EQ(report.nearExpiry[0].status(), u"قريب من الانتهاء"_s);
    // For a batch, the quantity and cost come from the layer, not from the product's stock of 5 or
    // its cost of 250.
    EXPECT_EQ(report.nearExpiry[0].quantity, 4);
    EXPECT_EQ(report.nearExpiry[0].unitCost, 900);

    // A short window still keeps what the product's own warning period covers.
    const ExpiryAlertReport week = till.run(service.scanExpiringProducts(7, kShop));
    EXPECT_EQ(names(week.nearExpiry), (QStringList{u"batches:5"_s}));

    // The lambda has no co_await or co_return, so it throws as soon as it is called and not when
    // its task is awaited.
    ExpiryAlertService failing([](QString) -> QCoro::Task<QList<Product>> { throw AppError(u"box unreadable"_s); },
                               *till.machine.local, till.machine.clock);
    try {
        till.run(failing.scanExpiringProducts(90, kShop));
        ADD_FAILURE() << "a failed product read gave a report";
    } catch (const AppError &e) {
        // The caller sees a general message; the reader's own text does not come through.
        EXPECT_EQ(e.message(), u"صار خطأ — حاول مرة ثانية"_s);
    }
}

TEST(ExpiryAlertServiceTest, DaysAreCountedDownToTheWholeDay)
{
    const Timestamp now(1'800'000'000, 0);
    // Seconds from now against the expected days. Plain integer division would turn -1 second into
    // 0 days and make a date just passed look like today; counting down gives -1. Exactly 24 hours
    // past is also -1, and 30 hours past is -2.
    const std::pair<std::int64_t, int> cases[] = {
        {0, 0}, {10 * 3600, 0}, {24 * 3600, 1}, {-1, -1}, {-10 * 3600, -1}, {-24 * 3600, -1}, {-30 * 3600, -2},
        {60 * 86400 + 5, 60},
    };
    for (const auto &[seconds, days] : cases)
        EXPECT_EQ(ExpiryAlertService::daysBetween(now, now.addSeconds(seconds)), days) << seconds;
}

} // namespace
} // namespace norvale::test
