/*
 * Enters a long list of drafts on an offline till and follows it to the cloud. The test first
 * builds the rows together with the outcome each must have, then compares the results, the local
 * cost layers and the queued batches row by row. Only after that does the till go online, and once
 * the queue is empty the cloud is read and compared with the ids collected on the way.
 */
#include "product_entry_fixture.h"

#include "core/cloud/cloud_query.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QHash>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class ProductEntryServiceBatchTest : public ProductCloudFixture {};

// A spreadsheet of 200 rows entered on a till that is offline, then synced: the rows that may
// enter do, each with its opening stock as one saga, and the cloud holds each exactly once.
TEST_F(ProductEntryServiceBatchTest, TwoHundredRowsOfflineThenOnline)
{
    EntryTill entry(cloud);
    entry.till.machine.setOnline(false);
    // The rate in dinars per dollar that the rows bought in dollars are converted with.
    entry.loadRate(1460);

    struct Row {
        ProductDraft draft;
        // Holds the expected message, so a row skipped for the wrong reason fails as well.
        std::optional<QString> skippedWith;  // none: the row is created
        double costIqd = 0;
    };
    QList<Row> rows;
    for (int i = 0; i < 200; ++i) {
        Row row;
        // The cost, price and opening stock vary with the index, so a result matched to the wrong
        // row is likely to show. Row 6, for example, costs 1006, sells for 2506 and starts with 3
        // pieces.
        row.draft = sellableDraft(u"صنف رقم "_s + QString::number(i), 1000 + i, 2500 + i, 1 + i % 4);
        row.costIqd = 1000 + i;
        // Rows ending in 9 repeat the row before them, as 9 repeats 8. The extra spaces and the
        // added vowel sign must not make the name count as a new one.
        if (i % 10 == 9) {
            // The row above, typed again with other spacing and letter forms.
            row.draft.name = u"  صِنف  رقم "_s + QString::number(i - 1) + u" "_s;
            row.skippedWith = ProductEntryResult::kDuplicateName.message;
        } else if (i % 7 == 3) {
            row.draft.cost.reset();
            row.draft.lastPurchaseCurrency = u"USD"_s;
            row.draft.lastUnitCostInPurchaseCurrency = 2.5;
            // 2.5 dollars at 1460 gives 3650 dinars, the cost expected in the layer.
            row.costIqd = 2.5 * 1460;
        } else if (i % 13 == 5 && i % 10 != 8) {  // never a row that is typed again below
            // Rows ending in 8 are kept out because the next row repeats their name. Row 18 would
            // qualify (18 mod 13 = 5), but if it were skipped, row 19 would no longer be a
            // duplicate.
            row.draft.cost.reset();
            row.skippedWith = ProductEntryResult::kCostRequired.message;
        }
        rows.append(row);
    }
    // Rows 40 and 41 fall under none of the cases above, so the shared label is the only thing
    // wrong, and only with the later one.
    rows[40].draft.barcode = u"036000291452"_s;  // a real UPC-A label
    rows[41].draft.barcode = u"036000291452"_s;  // the same label on another row
    rows[41].skippedWith = ProductEntryResult::kDuplicateBarcode.message;

    QList<ProductDraft> drafts;
    for (const Row &row : rows)
        drafts.append(row.draft);
    const QList<ProductEntryResult> results = entry.addMany(drafts);
    ASSERT_EQ(results.size(), rows.size());

    LocalStorageService &local = *entry.till.machine.local;
    QHash<QString, CostLayer> layerOf;
    for (const CostLayer &layer : InventoryLocalRecords(local).getAllCostLayers(kShop)) {
        EXPECT_FALSE(layerOf.contains(layer.productId)) << "one opening layer per product";
        layerOf.insert(layer.productId, layer);
    }
    // Groups the queue by batch id; records without one would gather under the empty string.
    QHash<QString, QList<SyncTransaction>> queuedUnder;
    for (const SyncTransaction &t : entry.till.machine.queue->list().records)
        queuedUnder[t.batchId.value_or(QString())].append(t);

    QSet<QString> createdIds;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Row &row = rows[i];
        if (row.skippedWith) {
            EXPECT_EQ(results[i], ProductEntryResult::skipped(*row.skippedWith));
            continue;
        }
        // Stops the test on failure, because the product is dereferenced right after.
        ASSERT_EQ(results[i].action, ProductEntryAction::created) << results[i].message.value_or(QString()).toStdString();
        const Product &p = *results[i].product;
        createdIds.insert(*p.id);
        EXPECT_EQ(p.stock, row.draft.initialStock);
        ASSERT_TRUE(layerOf.contains(*p.id));
        const CostLayer &layer = layerOf[*p.id];
        EXPECT_EQ(layer.remainingQuantity, row.draft.initialStock);
        EXPECT_DOUBLE_EQ(layer.costInPrimaryCurrency, row.costIqd);
        if (row.draft.lastPurchaseCurrency == u"USD"_s) {
            EXPECT_EQ(layer.exchangeRate, 1460);
        }
        // The product, its layer and its movement: one saga, one batch for the cloud.
        int underOneBatch = 0;
        // The product's own record is the one whose document id is the product id. Its batch must
        // hold exactly three records, so a layer or movement queued apart would make the size
        // wrong, and a second record for the product would raise the count to 2.
        for (const auto &batch : std::as_const(queuedUnder)) {
            for (const SyncTransaction &t : batch) {
                if (t.documentId == *p.id) {
                    EXPECT_EQ(batch.size(), 3);
                    ++underOneBatch;
                }
            }
        }
        EXPECT_EQ(underOneBatch, 1);
    }
    EXPECT_EQ(results[40].product->barcode, u"036000291452"_s);
    // As many products as were created: the skipped rows left nothing in the store.
    EXPECT_EQ(ProductLocalRecords(local).getAllProducts(kShop).size(), createdIds.size());

    entry.till.machine.setOnline(true);
    // An empty queue is the sign that every batch has been dealt with, so the cloud is not read
    // before this.
    ASSERT_TRUE(entry.till.machine.runUntil([&] { return entry.till.machine.queue->size() == 0; }, std::chrono::hours(1)));
    const QuerySnapshot inCloud = norvale::waitFor(
        cloud.trusted().get(CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s}))));
    QSet<QString> cloudIds;
    QSet<QString> cloudNames;
    for (const DocumentSnapshot &doc : inCloud.docs()) {
        cloudIds.insert(doc.id());
        cloudNames.insert(doc.data()->value(u"name"_s).toString());
    }
    // The three comparisons complement each other: the count and the ids rule out lost or extra
    // documents, and the number of distinct names rules out one row stored under two ids.
    EXPECT_EQ(inCloud.docs().size(), createdIds.size());
    EXPECT_EQ(cloudIds, createdIds);
    EXPECT_EQ(cloudNames.size(), createdIds.size());
    for (const QString &id : std::as_const(createdIds)) {
        // Checks the layers in the cloud too, since a batch sent twice could leave the product
        // single but its layer doubled.
        const QuerySnapshot layers = norvale::waitFor(
            cloud.trusted().get(CloudQuery::collection(productPath(id).child(u"cost_layers"_s))));
        EXPECT_EQ(layers.docs().size(), 1) << id.toStdString();
    }
}

} // namespace
} // namespace norvale::test
