/*
 * Drives an inventory count from start to completion and checks the outcome in three places: the
 * controller's state, the local records and the cloud documents. The tests build a CountTill on
 * the fixture's cloud, which gives them one machine with its own local records, queue and
 * controller. Quantities change the active count in memory first, while starting, saving,
 * completing and cancelling queue transactions for the cloud. A test therefore has to start or
 * load a count before it enters quantities, and has to wait for synced() before it expects new
 * values in the cloud. The last test leaves the till out and works on the local store directly.
 */
#include "features/inventory/inventory_count_till.h"

#include "core/cloud/cloud_query.h"
#include "core/validators/data_validator.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <cmath>
#include <limits>

namespace norvale::test {
namespace {

// The id has the form of a UUID, unlike the one-letter ids of the other products, and the first
// test asserts that form before it relies on it.
const QString kGhost = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;

TEST_F(InventoryCountTest, ASnapshotCountsActiveProductsAndVariantsAndQueuesTheStraysSoftDelete)
{
    // Five products are set up, but only A and B may give lines: C is inactive, D is deleted, and
    // the ghost is a stray.
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5);
    productWithVariantsEverywhere(till, u"B"_s, {2, 0});
    product(till, u"C"_s, 7, 1000, {{u"isActive"_s, false}});
    product(till, u"D"_s, 4, 1000, {{u"isDeleted"_s, true}});
    seedProduct(kGhost, {{u"name"_s, u"شبح"_s}, {u"stock"_s, 9}});
    ASSERT_TRUE(DataValidator::isUuidFormat(kGhost));

    const QString id = till.start();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(DataValidator::isUuidFormat(id));

    // Each line becomes product:variant=stock, with "-" for a product without variants, so one
    // comparison covers the choice of lines, their order and their stock.
    QStringList lines;
    for (const InventoryCountItem &item : till.active().items)
        lines.append(item.productId + u':' + item.variantId.value_or(u"-"_s) + u'=' + QString::number(item.systemStock));
    // B has no line of its own, only one for each variant, and v1 is listed although its stock is
    // 0.
    EXPECT_EQ(lines, (QStringList{u"A:-=5"_s, u"B:v0=2"_s, u"B:v1=0"_s}));
    EXPECT_EQ(till.line(u"B"_s, u"v0"_s).sku, u"B-v0"_s);
    EXPECT_EQ(till.line(u"B"_s, u"v0"_s).unitCost, 500);
    EXPECT_EQ(till.line(u"B"_s, u"v0"_s).variantName, QString());
    ASSERT_TRUE(till.active().summary);
    // The total counts lines and not products: A, B:v0 and B:v1 make 3, although only two products
    // are included.
    EXPECT_EQ(till.active().summary->totalProducts, 3);
    EXPECT_EQ(till.active().summary->countedProducts, 0);
    EXPECT_EQ(till.active().status, u"in_progress"_s);
    EXPECT_FALSE(till.state().isLoading);

    // Starting the count also queues a soft delete for the stray. The size of 1 shows that the
    // inactive C and the already deleted D are left alone.
    const QList<SyncTransaction> deletes = till.queuedTo(u"products"_s);
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].targetDocumentId(), kGhost);
    EXPECT_EQ(deletes[0].data.value(u"isDeleted"_s), true);
    const QList<SyncTransaction> adds = till.queuedTo(u"inventory_counts"_s);
    // The new count travels as a single add that carries its three lines inside the document.
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].operation, SyncOperation::add);
    EXPECT_EQ(adds[0].targetDocumentId(), id);
    EXPECT_EQ(adds[0].data.value(u"items"_s).toList().size(), 3);
    // The count is in the local records before any sync, which is what lets it be worked on
    // without the cloud.
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getInventoryCount(kShop, id)->items.size(), 3);

    ASSERT_TRUE(till.synced());
    const std::optional<QVariantMap> stored = cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"inventory_counts"_s, id}));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"status"_s), u"in_progress"_s);
    // The stray is marked as deleted and its document stays in place, so the flag can still be
    // read.
    EXPECT_EQ(cloudDoc(productPath(kGhost))->value(u"isDeleted"_s), true);
}

TEST_F(InventoryCountTest, CountingKeepsARunningSummaryAndRefusesQuantitiesThatAreNoWholeUnits)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    product(till, u"E"_s, 4, 250);
    product(till, u"F"_s, 1, 100);
    till.start();
    InventoryCountController &c = *till.controller;

    // The variance is counted minus system stock, 3 - 5 = -2, and its value uses the unit cost, -2
    // * 1000 = -2000.
    c.updateItemCount(u"A"_s, std::nullopt, 3);
    const InventoryCountItem a = till.line(u"A"_s);
    EXPECT_EQ(a.countedStock, 3);
    EXPECT_EQ(a.variance, -2);
    EXPECT_EQ(a.varianceValue, -2000);
    EXPECT_EQ(a.countedAt, till.machine.clock.now());
    // The fields left unset must stay at their defaults, because the whole summary is compared.
    // Shortage totals are positive amounts, 2 and 2000, and only the net value carries the sign.
    InventoryCountSummary expected;
    expected.totalProducts = 3;
    expected.countedProducts = 1;
    expected.productsWithVariance = 1;
    expected.shortages = 1;
    expected.totalShortageQty = 2;
    expected.totalShortageValue = 2000;
    expected.netVarianceValue = -2000;
    EXPECT_EQ(*till.active().summary, expected);

    // A count equal to the system stock is still a count: it raises countedProducts to 2 but adds
    // no variance and needs no adjustment.
    c.updateItemCount(u"E"_s, std::nullopt, 4);
    EXPECT_TRUE(till.line(u"E"_s).isCounted());
    EXPECT_FALSE(till.line(u"E"_s).needsAdjustment());
    EXPECT_EQ(till.active().summary->countedProducts, 2);
    EXPECT_EQ(till.active().summary->productsWithVariance, 1);

    // A later entry replaces the earlier one.
    c.updateItemCount(u"A"_s, std::nullopt, 6);
    // The variance is taken from the system stock again, 6 - 5 = 1, and not from the earlier entry
    // of 3. The summary must drop the old shortage when it gains the overage.
    EXPECT_EQ(till.line(u"A"_s).variance, 1);
    EXPECT_EQ(till.active().summary->overages, 1);
    EXPECT_EQ(till.active().summary->shortages, 0);
    EXPECT_EQ(till.active().summary->totalOverageValue, 1000);

    // The quantity arrives as a double, so fractions, NaN and infinity can all reach the
    // controller and have to be turned away there.
    const std::pair<const char *, double> refused[] = {
        {"a fraction", 2.5}, {"below zero", -1}, {"not a number", std::nan("")},
        {"infinite", std::numeric_limits<double>::infinity()}};
    for (const auto &[name, quantity] : refused) {
        // The lines are copied before the call, so the comparison shows that a refused quantity
        // leaves the whole list as it was, not just F.
        const QList<InventoryCountItem> before = till.active().items;
        c.updateItemCount(u"F"_s, std::nullopt, quantity);
        EXPECT_EQ(till.state().error, InventoryCountController::kWholeQuantity) << name;
        EXPECT_EQ(till.active().items, before) << name;
    }
    // Zero is a valid count, meaning that nothing was found: 0 - 1 = -1. The accepted entry also
    // clears the error left by the refused ones.
    c.updateItemCount(u"F"_s, std::nullopt, 0);
    EXPECT_FALSE(till.state().error.has_value());
    EXPECT_EQ(till.line(u"F"_s).variance, -1);

    // No line for the pair: nothing changes.
    const QList<InventoryCountItem> before = till.active().items;
    // A has a line, but none for variant v9. A line is found by product and variant together, so
    // the entry must not fall back to the product's own line.
    c.updateItemCount(u"A"_s, u"v9"_s, 1);
    EXPECT_EQ(till.active().items, before);
}

TEST_F(InventoryCountTest, TheSearchIgnoresLetterCaseAndClearingItShowsEveryLine)
{
    CountTill till(cloud, kShop);
    // The barcode is stored in small letters and searched in capitals below, while G's name is
    // stored with capitals and searched in small letters, so both directions are covered.
    product(till, u"A"_s, 5, 1000, {{u"barcode"_s, u"abc-77"_s}});
    product(till, u"G"_s, 2, 1000, {{u"barcode"_s, u"xyz-1"_s}, {u"name"_s, u"Green Tea"_s}});
    till.start();
    InventoryCountController &c = *till.controller;

    EXPECT_EQ(c.filteredItems().size(), 2);
    c.setSearchQuery(u"ABC"_s);
    ASSERT_EQ(c.filteredItems().size(), 1);
    EXPECT_EQ(c.filteredItems()[0].productId, u"A"_s);
    // This match comes from the name, since G's barcode doesn't contain the word.
    c.setSearchQuery(u"green"_s);
    ASSERT_EQ(c.filteredItems().size(), 1);
    EXPECT_EQ(c.filteredItems()[0].productId, u"G"_s);
    c.setSearchQuery(u"nothing like it"_s);
    EXPECT_TRUE(c.filteredItems().isEmpty());
    // Passing no value removes the query from the state altogether, and the full list comes back
    // without reloading the count.
    c.setSearchQuery(std::nullopt);
    EXPECT_FALSE(till.state().searchQuery.has_value());
    EXPECT_EQ(c.filteredItems().size(), 2);
}

TEST_F(InventoryCountTest, ASaleDuringTheCountStaysInTheStockHereAndInTheCloud)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    product(till, u"E"_s, 4, 250);
    product(till, u"F"_s, 1, 100);
    productWithVariantsEverywhere(till, u"B"_s, {2, 0});
    const QString id = till.start();
    // The count is in the cloud before the sale, so the sale falls between the snapshot of the
    // stock and the completion.
    ASSERT_TRUE(till.synced());

    till.controller->updateItemCount(u"A"_s, std::nullopt, 3);
    till.controller->updateItemCount(u"E"_s, std::nullopt, 4);  // counted, no difference
    // v1 goes from 0 to 3, which is an overage of 3 on the variant and must also raise the
    // product's own total.
    till.controller->updateItemCount(u"B"_s, u"v1"_s, 3);
    // The sale comes after A was counted. It lowers the live stock from 5 to 4, while the line
    // keeps its variance of -2.
    till.move(request(u"A"_s, InventoryMovementType::sale, -1));
    ASSERT_TRUE(till.synced());
    ASSERT_EQ(cloudStock(u"A"_s), 4);

    ASSERT_TRUE(till.complete());
    EXPECT_EQ(till.active().status, u"completed"_s);
    EXPECT_TRUE(till.active().completedAt.has_value());
    // Completion applies the variance to the current stock, 4 - 2 = 2. Writing the counted 3 as
    // the new stock would put the sold unit back.
    EXPECT_EQ(till.product(u"A"_s)->stock, 2);
    EXPECT_EQ(till.product(u"E"_s)->stock, 4);
    EXPECT_EQ(till.product(u"F"_s)->stock, 1);  // never counted
    // The product's stock is the sum over its variants: v0 keeps 2 and v1 now has 3.
    EXPECT_EQ(till.product(u"B"_s)->stock, 5);
    const QList<InventoryMovement> recounts = till.recounts();
    // Only A and B:v1 get a movement. E was counted without a difference and F was never counted,
    // so neither leaves a trace in the history.
    ASSERT_EQ(recounts.size(), 2);
    // The order of the two movements is not relied on, so A's is picked out by its product id
    // before its change is checked.
    EXPECT_EQ(recounts[0].productId == u"A"_s ? recounts[0].quantityChange : recounts[1].quantityChange, -2);
    for (const InventoryMovement &m : recounts)
        EXPECT_EQ(m.notes, u"جرد: جرد الشهر"_s);

    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudStock(u"A"_s), 2);
    // A variant's stock is kept in a document of its own below the product, so it is checked apart
    // from the product's total.
    EXPECT_EQ(cloudStock(u"B"_s, u"variants/v1"_s), 3);
    EXPECT_EQ(cloudStock(u"E"_s), 4);
    const QList<DocumentSnapshot> adjustments = cloudDocs(u"inventory_adjustments"_s);
    ASSERT_EQ(adjustments.size(), 2);
    // Both adjustments must point back to the count through countSessionId, and adjustedAt must be
    // stored as a timestamp and not as text.
    for (const DocumentSnapshot &doc : adjustments) {
        EXPECT_EQ(doc.data()->value(u"countSessionId"_s), id);
        EXPECT_EQ(doc.data()->value(u"reason"_s), u"جرد المخزون - جرد الشهر"_s);
        EXPECT_EQ(doc.data()->value(u"adjustedAt"_s).metaType(), QMetaType::fromType<Timestamp>());
    }
    // The stock log refers to the same count under another key, reference, and uses a shorter
    // reason text than the adjustment does.
    const QList<DocumentSnapshot> logs = cloudDocs(u"stock_logs"_s);
    ASSERT_EQ(logs.size(), 2);
    for (const DocumentSnapshot &doc : logs) {
        EXPECT_EQ(doc.data()->value(u"type"_s), u"adjustment"_s);
        EXPECT_EQ(doc.data()->value(u"reference"_s), id);
        EXPECT_EQ(doc.data()->value(u"reason"_s), u"جرد: جرد الشهر"_s);
    }
    const std::optional<QVariantMap> count = cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"inventory_counts"_s, id}));
    EXPECT_EQ(count->value(u"status"_s), u"completed"_s);
    // The three counted lines are A, E and B:v1. F and B:v0 are in the count but were never
    // entered.
    EXPECT_EQ(count->value(u"summary"_s).toMap().value(u"countedProducts"_s).toInt(), 3);
    EXPECT_EQ(count->value(u"completedAt"_s).metaType(), QMetaType::fromType<Timestamp>());
}

TEST_F(InventoryCountTest, ACompletedOrCancelledCountRefusesEveryChange)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    const QString id = till.start();
    till.controller->updateItemCount(u"A"_s, std::nullopt, 3);
    ASSERT_TRUE(till.complete());
    // This marks the end of the queue after the one valid completion. Whatever the refused calls
    // below might queue would come after it.
    const qint64 last = till.lastQueued();

    // A second completion has to be refused, because applying the variance of -2 again would take
    // the stock from 3 to 1.
    EXPECT_FALSE(till.complete());
    EXPECT_EQ(till.state().error, InventoryCountController::kClosedCount);
    till.run(till.controller->saveProgress(kShop));
    EXPECT_EQ(till.state().error, InventoryCountController::kClosedCount);
    // The entry is refused as well, so the line keeps the counted 3 that the completion was based
    // on.
    till.controller->updateItemCount(u"A"_s, std::nullopt, 1);
    EXPECT_EQ(till.line(u"A"_s).countedStock, 3);
    till.run(till.controller->cancelSession(kShop, id));
    EXPECT_EQ(till.state().error, InventoryCountController::kClosedCount);
    EXPECT_EQ(till.active().status, u"completed"_s);
    // The refusals must stop before anything is queued. An error in the state alone would not
    // prove that the cloud is spared.
    EXPECT_TRUE(till.queuedAfter(last).isEmpty());
    EXPECT_EQ(till.product(u"A"_s)->stock, 3);
    EXPECT_EQ(till.recounts().size(), 1);

    // The screen left and opened again: the stored count is completed too.
    till.reopen();
    // The new controller knows the count only from what was stored, so the refusal here depends on
    // the saved status and not on memory.
    till.run(till.controller->loadSession(kShop, id));
    EXPECT_FALSE(till.complete());
    EXPECT_EQ(till.product(u"A"_s)->stock, 3);

    // A cancelled one the same.
    product(till, u"H"_s, 2, 1000);
    const QString other = till.start(u"جرد ثاني"_s);
    // Cancelling closes the count on the screen too: the active session is dropped, and the
    // cancelled status is found in the local records.
    till.run(till.controller->cancelSession(kShop, other));
    EXPECT_FALSE(till.state().activeSession.has_value());
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getInventoryCount(kShop, other)->status, u"cancelled"_s);
    // A cancelled count can still be opened, but opening it must not make it possible to complete
    // it.
    till.run(till.controller->loadSession(kShop, other));
    EXPECT_FALSE(till.complete());
    EXPECT_EQ(till.state().error, InventoryCountController::kClosedCount);
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"inventory_counts"_s, other}))->value(u"status"_s),
              u"cancelled"_s);
}

TEST_F(InventoryCountTest, ACompletionWithNothingToApplyStillCompletesTheCount)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    till.start();
    // The count of 5 matches the stock of 5, so the completion has no line to apply.
    till.controller->updateItemCount(u"A"_s, std::nullopt, 5);
    ASSERT_TRUE(till.complete());
    EXPECT_EQ(till.active().status, u"completed"_s);
    // The status must change even with nothing to apply, but no movement, adjustment or stock
    // change may be made up for the exact line.
    EXPECT_TRUE(till.recounts().isEmpty());
    EXPECT_EQ(till.product(u"A"_s)->stock, 5);
    EXPECT_TRUE(till.queuedTo(u"inventory_adjustments"_s).isEmpty());
}

TEST_F(InventoryCountTest, ACountStartedOfflineTakesThisMachinesCatalogueAndReachesTheCloudOnceOnline)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    productWithVariantsEverywhere(till, u"B"_s, {2, 0});
    ASSERT_TRUE(till.synced());

    // The connection is cut before the count is started, so its lines can come only from the
    // products already kept on this machine.
    till.machine.setOnline(false);
    const QString id = till.start(u"جرد الانقطاع"_s);
    ASSERT_FALSE(id.isEmpty());
    // Being offline is not an error for starting a count; the snapshot matches the one an online
    // start gives for the same stock.
    EXPECT_FALSE(till.state().error.has_value());
    QStringList lines;
    for (const InventoryCountItem &item : till.active().items)
        lines.append(item.productId + u':' + item.variantId.value_or(u"-"_s) + u'=' + QString::number(item.systemStock));
    EXPECT_EQ(lines, (QStringList{u"A:-=5"_s, u"B:v0=2"_s, u"B:v1=0"_s}));
    EXPECT_EQ(till.active().summary->totalProducts, 3);

    // These entries give differences of 7 - 5 = 2 for A and 1 - 0 = 1 for B:v1, which become the
    // two recounts checked at the end.
    till.controller->updateItemCount(u"A"_s, std::nullopt, 7);
    till.controller->updateItemCount(u"B"_s, u"v1"_s, 1);
    till.run(till.controller->saveProgress(kShop));
    EXPECT_FALSE(till.state().error.has_value());
    // Completing needs no connection either. The local stock changes at once and the cloud follows
    // after the sync below.
    ASSERT_TRUE(till.complete());
    EXPECT_EQ(till.product(u"A"_s)->stock, 7);

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudStock(u"A"_s), 7);
    EXPECT_EQ(cloudStock(u"B"_s, u"variants/v1"_s), 1);
    EXPECT_EQ(cloudDocs(u"inventory_adjustments"_s).size(), 2);
    EXPECT_EQ(cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"inventory_counts"_s, id}))->value(u"status"_s),
              u"completed"_s);
    EXPECT_EQ(till.recounts().size(), 2);
    // Each recount's movement under its product, read as the system reads its documents (its type
    // is stored as "InventoryMovementType.recount", not as the bare name).
    for (const InventoryMovement &recount : till.recounts()) {
        SCOPED_TRACE(recount.productId.toStdString());
        // A and B each had one line with a difference, so there must be exactly one movement
        // document under each product.
        const QList<DocumentSnapshot> docs = cloudDocs(u"products/"_s + recount.productId + u"/inventoryMovements"_s);
        ASSERT_EQ(docs.size(), 1);
        const InventoryMovement sent = InventoryMovement::fromFirestore(docs.first(), till.machine.clock);
        // The cloud document must carry the id of the local movement, so that both sides describe
        // the same event and not two.
        EXPECT_EQ(sent.id, recount.id);
        EXPECT_EQ(sent.type, InventoryMovementType::recount);
        EXPECT_EQ(sent.variantId, recount.variantId);
        EXPECT_EQ(sent.quantityChange, recount.quantityChange);
        EXPECT_EQ(sent.stockAfter, recount.stockAfter);
    }
}

TEST_F(InventoryCountTest, ACompletionOfflineIsDoneHereAtOnceAndInTheCloudOnceOnline)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    productWithVariantsEverywhere(till, u"B"_s, {2, 0});
    const QString id = till.start();
    ASSERT_TRUE(till.synced());
    // The differences are 8 - 5 = 3 for A and 0 - 2 = -2 for B:v0.
    till.controller->updateItemCount(u"A"_s, std::nullopt, 8);
    till.controller->updateItemCount(u"B"_s, u"v0"_s, 0);

    till.machine.setOnline(false);
    ASSERT_TRUE(till.complete());
    EXPECT_FALSE(till.state().isLoading);
    EXPECT_EQ(till.product(u"A"_s)->stock, 8);
    EXPECT_EQ(till.product(u"B"_s)->stock, 0);
    // The cloud still has the old 5 while the machine already shows 8. The completion is waiting
    // in the queue.
    EXPECT_EQ(cloudStock(u"A"_s), 5);

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudStock(u"A"_s), 8);
    EXPECT_EQ(cloudStock(u"B"_s, u"variants/v0"_s), 0);
    // With v0 down to 0 and v1 at 0 from the start, the product's total in the cloud must reach 0
    // as well.
    EXPECT_EQ(cloudStock(u"B"_s), 0);
    EXPECT_EQ(cloudDocs(u"inventory_adjustments"_s).size(), 2);
    EXPECT_EQ(cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"inventory_counts"_s, id}))->value(u"status"_s),
              u"completed"_s);
}

TEST_F(InventoryCountTest, AFailureInTheMiddleOfALargeCompletionThenARetryAppliesEveryLineOnce)
{
    CountTill till(cloud, kShop);
    constexpr int kProducts = 150;
    // The ids run from P1000 to P1149, and each product starts with a stock of 10.
    for (int i = 0; i < kProducts; ++i)
        product(till, u"P"_s + QString::number(1000 + i), 10, 100);
    till.start();
    ASSERT_TRUE(till.synced());
    // The write limit is set before the completion, so the changes of 150 products can't go to the
    // cloud in one oversized commit.
    cloud.server.setMaxWritesPerCommit(EmbeddedDatabaseServer::kPlatformWritesPerCommit);
    // The counted values are 11, 12 and 13 in turn, so no line matches its stock of 10. The number
    // of recounts can therefore be compared directly with the number of applied lines.
    for (int i = 0; i < kProducts; ++i)
        till.controller->updateItemCount(u"P"_s + QString::number(1000 + i), std::nullopt, 10 + (i % 3) + 1);

    // A product of the third step is no longer kept here and the cloud can't be asked for it.
    const QString missing = u"P"_s + QString::number(1000 + 140);
    // The product is copied before it is deleted, since the retry needs the same record put back.
    const Product kept = *till.product(missing);
    ProductLocalRecords(*till.machine.local).deleteProduct(kShop, missing);
    till.machine.setOnline(false);
    EXPECT_FALSE(till.complete());
    EXPECT_TRUE(till.state().error.has_value());
    EXPECT_FALSE(till.state().isLoading);
    EXPECT_EQ(till.active().status, u"in_progress"_s);
    // Some lines are applied and the failing one is not, which shows that completion works in
    // steps and keeps those that finished. The status stays in_progress, so a retry is allowed.
    const int applied = till.active().appliedLineCount;
    EXPECT_GT(applied, 0);
    EXPECT_LT(applied, 140);
    // One movement for each applied line means that the failed step left no half-done changes
    // behind.
    EXPECT_EQ(till.recounts().size(), applied);
    // The progress is stored along with the count and not just held in memory, so the retry's
    // starting point is on disk.
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getInventoryCount(kShop, till.active().id)->appliedLineCount, applied);

    ProductLocalRecords(*till.machine.local).saveProduct(kShop, kept);
    till.machine.setOnline(true);
    // The retry has to go on after the applied lines. Starting again from the first would add
    // their variance a second time.
    ASSERT_TRUE(till.complete());
    // Movements are tallied by product: 150 keys show that no line was skipped, and a tally of 1
    // shows that none was applied twice.
    QHash<QString, int> perProduct;
    for (const InventoryMovement &m : till.recounts())
        ++perProduct[m.productId];
    EXPECT_EQ(perProduct.size(), kProducts);
    for (auto it = perProduct.cbegin(); it != perProduct.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    ASSERT_TRUE(till.synced());
    // An empty dead letter list shows that no queued transaction was given up on along the way.
    EXPECT_TRUE(till.machine.deadLetters->deadLetters().isEmpty());
    for (int i = 0; i < kProducts; ++i) {
        const QString id = u"P"_s + QString::number(1000 + i);
        // For i = 140, the product that was missing, the stock must be 10 + 2 + 1 = 13, here and
        // in the cloud.
        EXPECT_EQ(till.product(id)->stock, 10 + (i % 3) + 1) << id.toStdString();
        EXPECT_EQ(cloudStock(id), 10 + (i % 3) + 1) << id.toStdString();
    }
    EXPECT_EQ(cloudDocs(u"stock_logs"_s).size(), kProducts);
}

TEST_F(InventoryCountTest, EntriesSurviveLeavingTheScreenAndAreQueuedWhenItIsLeft)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    product(till, u"E"_s, 4, 250);
    const QString id = till.start();
    ASSERT_TRUE(till.synced());

    till.controller->updateItemCount(u"A"_s, std::nullopt, 3);
    // Within the second nothing is written yet; then the entry is in the box.
    EXPECT_FALSE(InventoryLocalRecords(*till.machine.local).getInventoryCount(kShop, id)->items[0].isCounted());
    // The condition never becomes true, so this simply lets the full write delay pass.
    till.machine.runUntil([] { return false; }, InventoryCountController::kLocalWriteDelay);
    std::optional<InventoryCountSession> stored = InventoryLocalRecords(*till.machine.local).getInventoryCount(kShop, id);
    EXPECT_EQ(stored->items[0].countedStock, 3);
    // The flag marks entries that are stored on this machine but not yet queued for the cloud.
    EXPECT_TRUE(stored->hasUnsentEntries);

    till.controller->updateItemCount(u"E"_s, std::nullopt, 1);
    // The position is taken after E's entry and before the screen is left, so what follows it was
    // queued by leaving.
    const qint64 last = till.lastQueued();
    till.reopen();  // left before the second passed
    const QList<SyncTransaction> sent = till.queuedAfter(last);
    // Leaving sends the count as one transaction. The lines keep the order A, E, so index 1 is E
    // with the entry that was still waiting to be written.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].collection, u"inventory_counts"_s);
    EXPECT_EQ(sent[0].data.value(u"items"_s).toList().at(1).toMap().value(u"countedStock"_s).toDouble(), 1);

    till.run(till.controller->loadSession(kShop, id));
    ASSERT_TRUE(till.state().activeSession);
    EXPECT_EQ(till.line(u"A"_s).countedStock, 3);
    EXPECT_EQ(till.line(u"E"_s).countedStock, 1);
    EXPECT_EQ(till.active().summary->countedProducts, 2);

    // Offline, the list still holds the count, from this machine.
    till.machine.setOnline(false);
    // With the connection cut, the list has to be filled from the local records.
    till.run(till.controller->loadSessions(kShop));
    ASSERT_EQ(till.state().sessions.size(), 1);
    EXPECT_EQ(till.state().sessions[0].id, id);
}

TEST_F(InventoryCountTest, UnsentEntriesWinOverTheCloudsOlderCopyWhenTheCountIsOpened)
{
    CountTill till(cloud, kShop);
    product(till, u"A"_s, 5, 1000);
    const QString id = till.start();
    ASSERT_TRUE(till.synced());
    till.controller->updateItemCount(u"A"_s, std::nullopt, 2);
    // The flush writes the local copy without waiting for the delay. It queues nothing, so the
    // cloud keeps the version without an entry.
    till.controller->flushLocalCopy();
    // The machine stops before the screen is left: nothing was queued.
    till.controller->flushLocalCopy();
    InventoryCountSession local = *InventoryLocalRecords(*till.machine.local).getInventoryCount(kShop, id);
    ASSERT_TRUE(local.hasUnsentEntries);

    till.reopen();
    // The cloud's copy was synced before A was counted. If it replaced the local one here, the
    // entry of 2 would be lost.
    till.run(till.controller->loadSession(kShop, id));
    EXPECT_EQ(till.line(u"A"_s).countedStock, 2);

    // Saved: the cloud's copy holds the entry, and a saving failure is reported.
    till.run(till.controller->saveProgress(kShop));
    EXPECT_FALSE(till.state().error.has_value());
    ASSERT_TRUE(till.synced());
    const QVariantList items =
        cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"inventory_counts"_s, id}))->value(u"items"_s).toList();
    EXPECT_EQ(items.at(0).toMap().value(u"countedStock"_s).toDouble(), 2);
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

TEST_F(InventoryCountTest, ACountOf3000LinesIsStoredInPagesAndCompletedWithinThePlatformsWriteLimit)
{
    CountTill till(cloud, kShop);
    constexpr int kLines = 3000;
    // In UTF-8 each of these letters takes two bytes, so the names alone come to 360 * 3000 =
    // 1,080,000 bytes. That is more than the 1 MiB a Firestore document may hold, so the lines
    // can't all sit in one document.
    const QString longName = QString(180, u'ش');
    QList<Product> products;
    for (int i = 0; i < kLines; ++i) {
        Product p = sellable(longName + QString::number(i), 20);
        p.id = u"P"_s + QString::number(10000 + i);
        p.costPriceInPrimaryCurrency = 100;
        products.append(p);
    }
    ProductLocalRecords(*till.machine.local).saveProductsBatch(kShop, products);
    // The products are written to the cloud in eight commits, seven of 400 and a last one of 200,
    // and each is awaited before the next is built.
    for (qsizetype from = 0; from < products.size(); from += 400) {
        WriteBatch batch;
        for (qsizetype i = from; i < std::min<qsizetype>(products.size(), from + 400); ++i)
            batch.set(productPath(*products[i].id), products[i].toFirestore());
        norvale::waitFor(cloud.trusted().commit(batch));
    }
    // The limit applies from here on, so starting and completing the count must split their own
    // writes to fit.
    cloud.server.setMaxWritesPerCommit(EmbeddedDatabaseServer::kPlatformWritesPerCommit);

    const QString id = till.start();
    ASSERT_EQ(till.active().items.size(), kLines);
    ASSERT_TRUE(till.synced());
    EXPECT_TRUE(till.machine.deadLetters->deadLetters().isEmpty());
    const CloudPath countAt = CloudPath::fromSegments({u"shops"_s, kShop, u"inventory_counts"_s, id});
    const std::optional<QVariantMap> header = cloudDoc(countAt);
    ASSERT_TRUE(header);
    // The header holds only the number of pages, and its own item list stays empty. The lines are
    // stored apart from it.
    EXPECT_EQ(header->value(u"itemPageCount"_s).toInt(), 3);
    EXPECT_TRUE(header->value(u"items"_s).toList().isEmpty());

    // Another machine opens it from the cloud: every line, in order.
    {
        CountTill other(cloud, kShop);
        other.run(other.controller->loadSession(kShop, id));
        ASSERT_TRUE(other.state().activeSession);
        ASSERT_EQ(other.active().items.size(), kLines);
        for (int i = 0; i < kLines; i += 997)
            EXPECT_EQ(other.active().items[i].productId, u"P"_s + QString::number(10000 + i));
    }

    // Every fifth line is counted as 17 against 20, a shortage of 3, and the others match. That
    // gives 3000 / 5 = 600 recounts.
    for (int i = 0; i < kLines; ++i)
        till.controller->updateItemCount(u"P"_s + QString::number(10000 + i), std::nullopt, i % 5 == 0 ? 17 : 20);
    ASSERT_TRUE(till.complete());
    EXPECT_EQ(till.recounts().size(), kLines / 5);
    ASSERT_TRUE(till.synced());
    EXPECT_TRUE(till.machine.deadLetters->deadLetters().isEmpty());
    const std::optional<QVariantMap> done = cloudDoc(countAt);
    EXPECT_EQ(done->value(u"status"_s), u"completed"_s);
    // The applied count reaches 3000 and not 600, because lines without a difference are also
    // passed over as done.
    EXPECT_EQ(done->value(u"appliedLineCount"_s).toInt(), kLines);
    EXPECT_EQ(done->value(u"summary"_s).toMap().value(u"shortages"_s).toInt(), kLines / 5);
    EXPECT_EQ(cloudStock(u"P10000"_s), 17);
    EXPECT_EQ(cloudStock(u"P10001"_s), 20);
    // Index 2995 is divisible by 5, so this checks an adjustment close to the end of the last
    // page.
    EXPECT_EQ(cloudStock(u"P12995"_s), 17);
    EXPECT_EQ(cloudDocs(u"stock_logs"_s).size(), kLines / 5);
}

TEST(InventoryCountLocalStorageTest, AStoredCountSurvivesARestartOfTheStore)
{
    FakeClock clock;
    TempDir dir;
    // Both stores get the same key store, since the second one has to open files that the first
    // one wrote.
    const auto keys = std::make_shared<MemoryKeyStore>();
    InventoryCountSession count;
    count.id = u"c1"_s;
    count.shopId = u"owner1"_s;
    count.name = u"جرد"_s;
    count.startedAt = Timestamp(1'765'000'000, 250'000'000);
    InventoryCountItem line;
    line.productId = u"A"_s;
    line.systemStock = 5;
    // The counted time has a fraction of 1,000 nanoseconds, one microsecond, so the full
    // comparison below fails if the store rounds more coarsely than that.
    count.items.append(line.copyWith(3, -2, -2000, Timestamp(1'765'000'100, 1'000)));
    count.summary = InventoryCountSummary::of(count.items);
    count.hasUnsentEntries = true;
    {
        // The first store lives only inside this block and is gone before the second opens the
        // same directory, so nothing can be carried over in memory.
        LocalStorageService first({dir.filePath(u"hive"_s), keys, &clock});
        norvale::waitFor(first.initialize());
        InventoryLocalRecords(first).saveInventoryCount(count);
        // The second shop uses the same count id, c1. Records must be kept apart by shop and id
        // together, or this save would replace the first one.
        InventoryCountSession otherShop = count;
        otherShop.shopId = u"shop2"_s;
        InventoryLocalRecords(first).saveInventoryCount(otherShop);
    }
    LocalStorageService second({dir.filePath(u"hive"_s), keys, &clock});
    norvale::waitFor(second.initialize());
    EXPECT_EQ(InventoryLocalRecords(second).getInventoryCount(u"owner1"_s, u"c1"_s), count);
    EXPECT_EQ(InventoryLocalRecords(second).getAllInventoryCounts(u"owner1"_s).size(), 1);
    InventoryLocalRecords(second).deleteInventoryCount(u"owner1"_s, u"c1"_s);
    EXPECT_FALSE(InventoryLocalRecords(second).getInventoryCount(u"owner1"_s, u"c1"_s).has_value());
    // Deleting c1 for one shop must leave the other shop's count with the same id in place.
    EXPECT_EQ(InventoryLocalRecords(second).getAllInventoryCounts(u"shop2"_s).size(), 1);
}

} // namespace
} // namespace norvale::test
