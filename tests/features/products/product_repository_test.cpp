/*
 * Runs the product repository against a real local box, a sync queue and an embedded cloud. A
 * change is written to the box and queued, the queue is sent once the till is online, and streams
 * merge the cloud's documents back into the box. Most tests take the till offline to look at the
 * box and the queue, then let the fake clock run until a condition holds. Several put records
 * straight into the box or the cloud, to set up states that the repository's own methods would not
 * leave.
 */
#include "product_repository_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/write_batch.h"
#include "core/data/delta_stream_config.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class ProductRepositoryTest : public ProductCloudFixture {};

// Keeps the list's order, so it can check sorting as well as content; a product without an id
// shows as an empty string.
QStringList idsOf(const QList<Product> &products)
{
    QStringList ids;
    for (const Product &p : products)
        ids.append(p.id.value_or(QString()));
    return ids;
}

TEST_F(ProductRepositoryTest, OpeningStockOfflineIsOneCommitThatReachesTheCloudAsOneBatch)
{
    ProductTill till(cloud, kShop);
    // Offline, the three records stay in the queue where they can be examined before anything is
    // sent.
    till.machine.setOnline(false);
    Product rice = sellable(u"رز عنبر"_s, 5);
    rice.batchNumber = u"B1"_s;

    const Product created = till.run(till.products.createProductWithInitialStock(
        kShop, rice, 150000, OpeningStock{u"USD"_s, 100.0, std::nullopt, false}));
    ASSERT_TRUE(created.id);
    EXPECT_EQ(created.costPriceInPrimaryCurrency, 150000);

    LocalStorageService &local = *till.machine.local;
    EXPECT_EQ(ProductLocalRecords(local).getProduct(kShop, *created.id), created);
    const QList<CostLayer> layers = InventoryLocalRecords(local).getAllCostLayers(kShop);
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].productId, *created.id);
    // 150000 in the primary currency over 100 in USD gives the rate, 150000 / 100 = 1500.
    EXPECT_EQ(layers[0].exchangeRate, 1500);
    EXPECT_EQ(layers[0].costInSecondaryCurrency, 100);
    EXPECT_EQ(layers[0].purchaseCurrency, u"USD"_s);
    EXPECT_EQ(layers[0].remainingQuantity, 5);
    EXPECT_EQ(layers[0].purchaseOrderId, u"initial_stock_entry"_s);
    EXPECT_EQ(layers[0].batchNumber, u"B1"_s);
    const QList<InventoryMovement> movements = InventoryLocalRecords(local).getAllInventoryMovements(kShop);
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements[0].quantityChange, 5);

    const QList<SyncTransaction> queued = till.machine.queue->list().records;
    // The product, its cost layer and its movement, in that order; the checks by index below rely
    // on it. One shared batch id is what makes the sync send them together.
    ASSERT_EQ(queued.size(), 3);
    for (const SyncTransaction &t : queued) {
        EXPECT_EQ(t.operation, SyncOperation::add);
        EXPECT_EQ(t.batchId, queued[0].batchId);
        EXPECT_TRUE(t.batchId.has_value());
    }
    EXPECT_EQ(queued[1].collection, u"products/"_s + *created.id + u"/cost_layers"_s);
    EXPECT_EQ(queued[2].collection, u"products/"_s + *created.id + u"/inventoryMovements"_s);
    EXPECT_EQ(till.tracker->changeCounter(), 0) << "creation with stock sends no data change notice";

    till.machine.setOnline(true);
    ASSERT_TRUE(till.machine.runUntil([&] { return till.machine.queue->size() == 0; }));
    const auto product = cloudDoc(productPath(*created.id));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->value(u"stock"_s).toInt(), 5);
    const auto layer = cloudDoc(productPath(*created.id, u"cost_layers/"_s + *layers[0].id));
    ASSERT_TRUE(layer);
    // The layer's id is the last segment of its path and is not repeated among the fields.
    EXPECT_FALSE(layer->contains(u"id"_s));
    EXPECT_EQ(layer->value(u"exchangeRate"_s).toDouble(), 1500);
    EXPECT_TRUE(cloudDoc(productPath(*created.id, u"inventoryMovements/"_s + *movements[0].id)));
}

TEST_F(ProductRepositoryTest, AFailedOpeningStockLeavesNothingBehind)
{
    ProductTill till(cloud, kShop);
    till.machine.setOnline(false);
    // The movement's box can't be reopened inside the saga's commit: its last write fails.
    till.machine.local->store()->closeBox(u"inventory_movements"_s);
    EXPECT_ANY_THROW(till.run(till.products.createProductWithInitialStock(kShop, sellable(u"سكر"_s), 1000)));
    // The product and its layer belong to the same commit as the movement, so a failure at the
    // movement must leave neither of them, nor a queue record that would send them later.
    EXPECT_TRUE(ProductLocalRecords(*till.machine.local).getAllProducts(kShop).isEmpty());
    EXPECT_TRUE(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop).isEmpty());
    EXPECT_EQ(till.machine.queue->size(), 0);
}

TEST_F(ProductRepositoryTest, OpeningStockRefusals)
{
    ProductTill till(cloud, kShop);
    till.machine.setOnline(false);
    // Gives the refusal's message, or an empty string when the product was accepted. Only AppError
    // is caught, so an exception of another kind still fails the test.
    const auto failure = [&](Product p, double cost, OpeningStock options = {}) -> QString {
        try {
            till.run(till.products.createProductWithInitialStock(kShop, p, cost, options));
            return {};
        } catch (const AppError &e) {
            return e.message();
        }
    };
    EXPECT_EQ(failure(sellable(u"شاي"_s, 5, 0), 0),
              u"لا يمكن إنشاء المنتج \"شاي\" بدون سعر شراء. أكمل البيانات قبل الحفظ."_s)
        << "the cost is tested first";
    EXPECT_EQ(failure(sellable(u"شاي"_s, 5, 0), 1000),
              u"لا يمكن إنشاء المنتج \"شاي\" بدون سعر بيع. أكمل البيانات قبل الحفظ."_s);
    EXPECT_EQ(till.machine.queue->size(), 0);

    // Stock entered without a cost: accepted with a zero-cost opening layer.
    EXPECT_EQ(failure(sellable(u"شاي"_s), 0, OpeningStock{std::nullopt, std::nullopt, std::nullopt, true}), QString());
    // One layer in all: the two refused attempts above left none.
    ASSERT_EQ(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop).size(), 1);
    EXPECT_EQ(InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)[0].costInPrimaryCurrency, 0);

    // The spaces around the name are dropped before it is compared, so this meets the product
    // accepted just above.
    EXPECT_EQ(failure(sellable(u"  شاي "_s), 1000), u"يوجد منتج بنفس الاسم مسبقاً. اختار اسم مختلف أو تعديل المنتج الموجود."_s);
    EXPECT_EQ(failure(sellable(u"Cola"_s), 1000), QString());
    EXPECT_FALSE(failure(sellable(u" cola"_s), 1000).isEmpty()) << "case and spaces count as the same name";

    // A product with variants skips the price tests; a deleted product's name is free again.
    Product shirt = sellable(u"قميص"_s, 0, 0);
    shirt.hasVariants = true;
    EXPECT_EQ(failure(shirt, 0), QString());
    // Deletion only flags the record, so the name check has to pass over flagged products for the
    // last line to succeed.
    for (const Product &p : ProductLocalRecords(*till.machine.local).getAllProducts(kShop))
        if (p.name == u"شاي"_s)
            till.run(till.products.deleteProduct(kShop, *p.id));
    EXPECT_EQ(failure(sellable(u"شاي"_s), 1000), QString());
}

TEST_F(ProductRepositoryTest, ACloudOnlyBarcodeAnswersNoneThenTheProduct)
{
    seedProduct(u"p-cloud"_s, {{u"name"_s, u"بيبسي"_s}, {u"barcode"_s, u"6281000000011"_s}});
    ProductTill till(cloud, kShop);
    ProductRepository &repo = till.products;

    // The first lookup answers from the box alone, which is still empty, and the product arrives
    // in the box afterwards. The wait below is for that arrival, and only then does the same
    // question find it.
    EXPECT_FALSE(till.run(repo.getProductByBarcode(kShop, u"6281000000011"_s)));
    ASSERT_TRUE(till.machine.runUntil([&] { return ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p-cloud"_s).has_value(); }));
    const auto found = till.run(repo.getProductByBarcode(kShop, u"6281000000011"_s));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, u"p-cloud"_s);

    // A code is matched exactly as given: no spaces are trimmed here, and letters differ by case
    // further down.
    for (const QString &near : {u" 6281000000011"_s, u"6281000000011 "_s})
        EXPECT_FALSE(till.run(repo.getProductByBarcode(kShop, near))) << near.toStdString();
    Product lower = sellable(u"علكة"_s);
    lower.barcode = u"abc-1"_s;
    till.run(repo.addProduct(kShop, lower));
    EXPECT_TRUE(till.run(repo.getProductByBarcode(kShop, u"abc-1"_s)));
    EXPECT_FALSE(till.run(repo.getProductByBarcode(kShop, u"ABC-1"_s)));

    // The index follows the box: a changed barcode is found under its new code only.
    Product changed = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p-cloud"_s);
    changed.barcode = u"2000000000015"_s;
    till.run(repo.updateProduct(kShop, changed));
    EXPECT_TRUE(till.run(repo.getProductByBarcode(kShop, u"2000000000015"_s)));
    // Offline, only the box can answer, so the old code is tested against the box's index and not
    // against the cloud.
    till.machine.setOnline(false);
    EXPECT_FALSE(till.run(repo.getProductByBarcode(kShop, u"6281000000011"_s)));
}

TEST_F(ProductRepositoryTest, OneProductAnswersFromTheBoxFirstAndFromTheCloudOnlyWithoutIt)
{
    seedProduct(u"p-cloud"_s, {{u"name"_s, u"حليب"_s}});
    ProductTill till(cloud, kShop);
    const Product added = till.run(till.products.addProduct(kShop, sellable(u"خبز"_s)));
    till.machine.setOnline(false);
    const auto offline = till.run(till.products.getProduct(kShop, *added.id));
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->name, u"خبز"_s);
    // The box lacks the product and the cloud can't be asked, so the call fails. Answering none
    // would claim that the product does not exist, which is what the last line gets once the cloud
    // has been asked.
    EXPECT_THROW(till.run(till.products.getProduct(kShop, u"p-cloud"_s)), AppError);

    till.machine.setOnline(true);
    const auto remote = till.run(till.products.getProduct(kShop, u"p-cloud"_s));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->name, u"حليب"_s);
    EXPECT_FALSE(till.run(till.products.getProduct(kShop, u"nothing"_s)));
}

TEST_F(ProductRepositoryTest, ACallerGivenIdThatIsNotOnePathSegmentIsRefusedBeforeAnyWrite)
{
    ProductTill till(cloud, kShop);
    till.machine.setOnline(false);
    // A separator would reach into another collection, the dot names are no usable segments, and
    // the last id is present but empty, which is not the same as a product without one.
    for (const QString &bad : {u"a/b"_s, u"."_s, u".."_s, QString()}) {
        SCOPED_TRACE(bad.toStdString());
        Product p = sellable(u"x"_s);
        p.id = bad;
        EXPECT_THROW(till.run(till.products.addProduct(kShop, p)), AppError);
        EXPECT_THROW(till.run(till.products.updateProduct(kShop, p)), AppError);
        EXPECT_THROW(till.run(till.products.deleteProduct(kShop, bad)), AppError);
    }
    // One count after all twelve calls: each was refused before it reached the box or the queue.
    EXPECT_EQ(till.machine.queue->size(), 0);
    EXPECT_TRUE(ProductLocalRecords(*till.machine.local).getAllProducts(kShop).isEmpty());
}

TEST_F(ProductRepositoryTest, DeletingKeepsTheHistoryAndHidesTheProductEverywhere)
{
    ProductTill a(cloud, kShop);
    const Product p = a.run(a.products.createProductWithInitialStock(kShop, sellable(u"معجون"_s, 3), 1200));
    const QString layerId = *InventoryLocalRecords(*a.machine.local).getAllCostLayers(kShop).at(0).id;
    const QString movementId = *InventoryLocalRecords(*a.machine.local).getAllInventoryMovements(kShop).at(0).id;
    // Till A's product must be in the cloud before till B starts, since B can learn of it from
    // nowhere else.
    ASSERT_TRUE(a.machine.runUntil([&] { return a.machine.queue->size() == 0; }));
    ProductTill b(cloud, kShop);
    auto streamB = b.products.getProductsStream(kShop);
    QObject view;
    DeltaSubscription sub = streamB->listen(&view, [](const QList<Product> &) {});
    ASSERT_TRUE(b.machine.runUntil([&] { return streamB->latest() && streamB->latest()->size() == 1; }));

    a.run(a.products.deleteProduct(kShop, *p.id));
    ASSERT_TRUE(a.machine.runUntil([&] { return a.machine.queue->size() == 0; }));
    // The delete reaches the cloud as a flag on the document. The layer and the movement lie below
    // that document and stay, so the history can still be read.
    EXPECT_TRUE(cloudDoc(productPath(*p.id))->value(u"isDeleted"_s).toBool());
    EXPECT_TRUE(cloudDoc(productPath(*p.id, u"cost_layers/"_s + layerId)));
    EXPECT_TRUE(cloudDoc(productPath(*p.id, u"inventoryMovements/"_s + movementId)));
    // The list of all products leaves flagged ones out, while the lists of layers and movements do
    // not look at the product's flag. Asking for the one product by its id, as the last line does,
    // still gives the flagged record.
    EXPECT_TRUE(ProductLocalRecords(*a.machine.local).getAllProducts(kShop).isEmpty());
    EXPECT_EQ(InventoryLocalRecords(*a.machine.local).getAllCostLayers(kShop).size(), 1);
    EXPECT_EQ(InventoryLocalRecords(*a.machine.local).getAllInventoryMovements(kShop).size(), 1);
    // Till B's box follows the cloud first, then the list its stream shows; both are awaited, for
    // one could be right without the other.
    ASSERT_TRUE(b.machine.runUntil([&] { return ProductLocalRecords(*b.machine.local).getAllProducts(kShop).isEmpty(); }));
    ASSERT_TRUE(b.machine.runUntil([&] { return streamB->latest() && streamB->latest()->isEmpty(); }));
    EXPECT_TRUE(ProductLocalRecords(*a.machine.local).getProduct(kShop, *p.id)->isDeleted);
}

TEST_F(ProductRepositoryTest, AnOnlineDeleteOfAProductTheCloudNeverGotIsQueued)
{
    ProductTill till(cloud, kShop);
    Product p = sellable(u"محلي"_s);
    p.id = u"p-local"_s;
    // Written straight into the box, so there is no queued add and the cloud knows nothing of this
    // product.
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    till.machine.setOnline(false);
    // It has to follow the call above, which takes the whole machine offline; this turns back only
    // what the repository reads to choose between writing now and queueing.
    till.machine.connectivity.setOnline(true);  // the machine believes it is online; the cloud is not reached
    till.run(till.products.deleteProduct(kShop, u"p-local"_s));
    const QList<SyncTransaction> queued = till.machine.queue->list().records;
    ASSERT_EQ(queued.size(), 1);
    // A delete is an update that sets isDeleted, and its failure to reach the cloud must end in
    // the queue and not in a lost change.
    EXPECT_EQ(queued[0].operation, SyncOperation::update);
    EXPECT_EQ(queued[0].data.value(u"isDeleted"_s), true);
    EXPECT_TRUE(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p-local"_s)->isDeleted);
}

TEST_F(ProductRepositoryTest, TheStreamKeepsOutGhostsAndNeverBringsBackWhatWasDeletedHere)
{
    // Apart from its name, this document differs from the kept one only in its id, a bare UUID,
    // and that is what makes the stream leave it out.
    const QString ghost = QUuid::createUuid().toString(QUuid::WithoutBraces);
    seedProduct(ghost, {{u"name"_s, u"ghost"_s}});
    seedProduct(u"p-kept"_s, {{u"name"_s, u"kept"_s}});
    seedProduct(u"p-deleted-here"_s, {{u"name"_s, u"deleted here"_s}});
    seedProduct(u"p-delete-queued"_s, {{u"name"_s, u"delete queued"_s}});

    ProductTill till(cloud, kShop);
    till.machine.setOnline(false);
    // The two ways a product can be gone here while the cloud still has it: flagged in the box, or
    // absent from the box with its delete still waiting in the queue.
    Product deletedHere = sellable(u"deleted here"_s);
    deletedHere.id = u"p-deleted-here"_s;
    deletedHere.isDeleted = true;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, deletedHere);
    till.machine.sync->queueTransaction(SyncOperation::delete_, kShop, u"products"_s, u"p-delete-queued"_s,
                                        {{u"id"_s, u"p-delete-queued"_s}});
    // Kept offline: the queued delete stays queued while the stream merges.
    till.machine.context.setOffline(false);

    auto stream = till.products.getProductsStream(kShop);
    QObject view;
    DeltaSubscription sub = stream->listen(&view, [](const QList<Product> &) {});
    ASSERT_TRUE(till.machine.runUntil([&] { return ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p-kept"_s).has_value(); }));
    // The condition never holds, so this simply lets two seconds pass, giving a wrong merge the
    // time to show itself.
    till.machine.runUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(idsOf(stream->latest().value_or(QList<Product>())), QStringList{u"p-kept"_s});
    EXPECT_FALSE(ProductLocalRecords(*till.machine.local).getProduct(kShop, ghost));
    // The queued delete alone keeps this one out, as the box has no record of it to compare with.
    EXPECT_FALSE(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p-delete-queued"_s));
    EXPECT_TRUE(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p-deleted-here"_s)->isDeleted);
}

// Each local change reaches a listener as the entries it touched, never as a new whole list: the
// named entries stand where the report says, in both lists, and every other entry keeps its order.
TEST_F(ProductRepositoryTest, TheStreamReportsEachLocalChangeAsTheEntriesItTouched)
{
    ProductTill till(cloud, kShop);
    till.machine.setOnline(false);
    for (int i = 0; i < 5; ++i) {
        Product p = sellable(u"صنف "_s + QString::number(i));
        p.id = u"p"_s + QString::number(i);
        // Each product is a second newer than the one before, and the list is newest first, so p4
        // leads and p0 ends it.
        p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i * 1000);
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    }
    auto stream = till.products.getProductsStream(kShop);
    QObject view;
    struct Delivery {
        QList<Product> products;
        ListChanges changes;
    };
    // Declared before the subscription, so it outlives the listener that appends to it.
    QList<Delivery> deliveries;
    DeltaSubscription sub = stream->listenChanges(&view, [&deliveries](const QList<Product> &products, const ListChanges &changes) {
        deliveries.append({products, changes});
    });
    ASSERT_TRUE(till.machine.runUntil([&] { return !deliveries.isEmpty(); }));
    EXPECT_EQ(idsOf(deliveries.last().products), (QStringList{u"p4"_s, u"p3"_s, u"p2"_s, u"p1"_s, u"p0"_s}));

    // One change and the order of ids expected after it. The steps build on each other: each
    // starts from the list the previous one left.
    struct Step {
        const char *what;
        std::function<void()> change;
        QStringList after;
    };
    const QList<Step> steps{
        {"a new product comes first", [&] { till.run(till.products.addProduct(kShop, [&] {
             // The latest creation time of all puts it at the top.
             Product p = sellable(u"قهوة"_s);
             p.id = u"p9"_s;
             p.createdAt = p.updatedAt = Timestamp::fromMillis(1'800'000'000'000);
             return p;
         }())); }, {u"p9"_s, u"p4"_s, u"p3"_s, u"p2"_s, u"p1"_s, u"p0"_s}},
        {"a price changed where it stands", [&] {
             Product p = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p2"_s);
             p.pricesIqd = {{u"retail"_s, 9000.0}};
             till.run(till.products.updateProduct(kShop, p));
         }, {u"p9"_s, u"p4"_s, u"p3"_s, u"p2"_s, u"p1"_s, u"p0"_s}},
        {"a deleted product leaves", [&] { till.run(till.products.deleteProduct(kShop, u"p3"_s)); },
         {u"p9"_s, u"p4"_s, u"p2"_s, u"p1"_s, u"p0"_s}},
        {"another writer moved one", [&] {
             // The new time, 2.5 s after the base, falls between p2 at 2 s and p4 at 4 s, as p3 is
             // gone by now. It is saved straight to the box, so the stream must notice changes
             // that did not pass through the repository.
             Product p = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p0"_s);
             p.createdAt = Timestamp::fromMillis(1'700'000'002'500);
             ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
         }, {u"p9"_s, u"p4"_s, u"p0"_s, u"p2"_s, u"p1"_s}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The count and the old list are taken before the change, since positions in the report
        // refer to the lists on both sides of it.
        const qsizetype seen = deliveries.size();
        const QList<Product> previous = deliveries.last().products;
        step.change();
        ASSERT_TRUE(till.machine.runUntil([&] { return deliveries.size() > seen; }, std::chrono::seconds(5)));
        const Delivery &now = deliveries.last();
        EXPECT_EQ(idsOf(now.products), step.after);
        ASSERT_FALSE(now.changes.whole);
        EXPECT_FALSE(now.changes.isEmpty());
        // Both lists are stripped of the entries the report names: removed and changed ones from
        // the old, changed and added ones from the new. What is left must be the same ids in the
        // same order, or something moved without being reported. For the deleted p3, both sides
        // come to p9, p4, p2, p1, p0.
        QStringList kept = idsOf(previous);
        QStringList placed = idsOf(now.products);
        for (const ListChange &c : now.changes.removed) {
            // QList::value gives a default product for a position out of range, which has no id,
            // so a wrong position fails the check and does not crash.
            EXPECT_EQ(previous.value(c.position).id, c.id);
            kept.removeOne(c.id);
        }
        for (const ListChange &c : now.changes.changed) {
            EXPECT_EQ(previous.value(c.previousPosition).id, c.id);
            EXPECT_EQ(now.products.value(c.position).id, c.id);
            kept.removeOne(c.id);
            placed.removeOne(c.id);
        }
        for (const ListChange &c : now.changes.added) {
            EXPECT_EQ(now.products.value(c.position).id, c.id);
            placed.removeOne(c.id);
        }
        EXPECT_EQ(kept, placed);
    }
}

TEST_F(ProductRepositoryTest, ASecondTillFillsItsBoxWithTheWholeCatalogue)
{
    // Two commits of 125 products each make the catalogue of 250.
    for (int first = 0; first < 250; first += 125) {
        WriteBatch batch;
        for (int i = first; i < first + 125; ++i) {
            Product p = sellable(u"منتج %1"_s.arg(i));
            p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
            // Padded to three digits, p000 to p249, so the order of ids as text is also the order
            // of creation.
            batch.set(productPath(u"p%1"_s.arg(i, 3, 10, QChar(u'0'))), p.toFirestore());
        }
        norvale::waitFor(cloud.trusted().commit(batch));
    }
    ProductTill till(cloud, kShop);
    auto stream = till.products.getProductsStream(kShop);
    QObject view;
    DeltaSubscription sub = stream->listen(&view, [](const QList<Product> &) {});
    // This size proves the box is filled; the stream's own list is checked separately below.
    ASSERT_TRUE(till.machine.runUntil([&] { return ProductLocalRecords(*till.machine.local).getAllProducts(kShop).size() == 250; }));
    // The fill's own list comes in the cloud's order; the box's list that follows is newest first.
    ASSERT_TRUE(till.machine.runUntil([&] {
        return stream->latest() && stream->latest()->size() == 250 && stream->latest()->first().id == u"p249"_s;
    }));
}

// One document of a wrong shape (a numeric barcode, as an old import wrote) costs only itself: the
// rest of its page lands, it is counted once as unreadable however often it is read, and a mended
// copy is read and no longer counted.
TEST_F(ProductRepositoryTest, AnUnreadableCloudProductIsLeftOutAndCountedWhileTheRestOfTheCatalogueLands)
{
    for (int first = 0; first < 250; first += 125) {
        WriteBatch batch;
        for (int i = first; i < first + 125; ++i) {
            Product p = sellable(u"منتج %1"_s.arg(i));
            p.createdAt = p.updatedAt = Timestamp::fromMillis(1'700'000'000'000 + i);
            QVariantMap fields = p.toFirestore();
            // Only p117 gets a number where text belongs, and it lies in the middle of the first
            // commit, with readable products on both sides.
            if (i == 117)
                fields.insert(u"barcode"_s, 6'291'041'500'213LL);
            batch.set(productPath(u"p%1"_s.arg(i, 3, 10, QChar(u'0'))), fields);
        }
        norvale::waitFor(cloud.trusted().commit(batch));
    }
    ProductTill till(cloud, kShop);
    auto stream = till.products.getProductsStream(kShop);
    QObject view;
    DeltaSubscription sub = stream->listen(&view, [](const QList<Product> &) {});
    ASSERT_TRUE(till.machine.runUntil([&] { return ProductLocalRecords(*till.machine.local).getAllProducts(kShop).size() == 249; }));
    // Being live means that the first fill is over, so the count below is final and not a moment
    // within the fill.
    ASSERT_TRUE(till.machine.runUntil([&] { return stream->isLive(); }));
    EXPECT_FALSE(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p117"_s));
    EXPECT_EQ(delta_streams::unreadableDocumentCount(*till.machine.local), 1);

    // Read again by a second stream: still one, and the box counts as whole (no fill again).
    auto again = till.products.getProductsStream(kShop);
    DeltaSubscription subAgain = again->listen(&view, [](const QList<Product> &) {});
    ASSERT_TRUE(till.machine.runUntil([&] { return again->isLive(); }));
    EXPECT_EQ(delta_streams::unreadableDocumentCount(*till.machine.local), 1);
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getAllProducts(kShop).size(), 249);

    // The mended document arrives through the live stream, with no new fill. The same arrival both
    // stores the product and takes it off the unreadable count.
    norvale::waitFor(cloud.trusted().update(productPath(u"p117"_s), {{u"barcode"_s, u"6291041500213"_s}}));
    ASSERT_TRUE(till.machine.runUntil([&] { return ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p117"_s).has_value(); }));
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p117"_s)->barcode, u"6291041500213"_s);
    EXPECT_EQ(delta_streams::unreadableDocumentCount(*till.machine.local), 0);
}

// A product only this till holds (before its first sync, or its add given up): a sale's stock
// change makes no stock-only document in the cloud, and a stock-only document that is there
// already never replaces the till's named, priced record.
TEST_F(ProductRepositoryTest, AStockChangeOfAProductTheCloudLacksNeverTurnsItIntoAnUnnamedOne)
{
    ProductTill till(cloud, kShop);
    Product p = sellable(u"زيت"_s, 5, 4000);
    p.id = u"p-local"_s;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    Product sold = p;
    sold.stock = 3;
    // The path a sale takes: the callback writes the finished stock to the box, 5 - 2 = 3, while
    // the queue gets only the difference, -2, so that sales of several tills add up.
    till.products.localFirstUpdate(u"products"_s,
                                   {{u"stock"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -2}}}},
                                   u"p-local"_s, [&] { ProductLocalRecords(*till.machine.local).saveProduct(kShop, sold); }, kShop);
    auto stream = till.products.getProductsStream(kShop);
    QObject view;
    DeltaSubscription sub = stream->listen(&view, [](const QList<Product> &) {});
    till.machine.setOnline(true);
    // Two minutes on the fake clock leave room for the sync to try the update more than once
    // before the cloud is examined.
    till.machine.runUntil([] { return false; }, std::chrono::minutes(2));

    EXPECT_FALSE(cloudDoc(productPath(u"p-local"_s)).has_value());
    // The change is kept, queued or as a dead letter for the sync screen, never dropped.
    EXPECT_EQ(till.machine.queueBox->size() + till.machine.deadBox->size(), 1);
    // Run before and after the stock-only document appears. The ASSERT inside leaves only this
    // lambda, so the test goes on after such a failure.
    const auto expectIntact = [&] {
        const std::optional<Product> local = ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p-local"_s);
        ASSERT_TRUE(local.has_value());
        EXPECT_EQ(local->name, u"زيت"_s);
        EXPECT_EQ(local->retailPriceIqd(), 4000);
        EXPECT_EQ(local->stock, 3);
    };
    expectIntact();

    // Left in the cloud by a till that still made such documents.
    norvale::waitFor(cloud.trusted().set(productPath(u"p-local"_s),
                                         {{u"stock"_s, -2}, {u"_revision"_s, 1}, {u"shopId"_s, kShop}}));
    // Time for the live stream to receive the document and, if it were wrong, to overwrite the
    // record.
    till.machine.runUntil([] { return false; }, std::chrono::seconds(5));
    expectIntact();
    EXPECT_EQ(idsOf(stream->latest().value_or(QList<Product>())), QStringList{u"p-local"_s});
    // The stock-only document counts as unreadable, which is why neither the stream nor the full
    // read below puts it in place of the local record.
    EXPECT_EQ(delta_streams::unreadableDocumentCount(*till.machine.local), 1);
    const QList<Product> all = till.run(till.products.getProducts(kShop));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, u"زيت"_s);
}

TEST_F(ProductRepositoryTest, AllProductsIncludeOnesDeletedInTheCloud)
{
    seedProduct(u"p-gone"_s, {{u"name"_s, u"gone"_s}, {u"isDeleted"_s, true}});
    ProductTill till(cloud, kShop);
    const Product local = till.run(till.products.addProduct(kShop, sellable(u"محلي"_s)));
    // Joins the cloud's products with the box's. Unlike the stream and the box's own list, it does
    // not filter on the deleted flag.
    const QList<Product> all = till.run(till.products.getProducts(kShop));
    EXPECT_EQ(all.size(), 2);
    EXPECT_TRUE(idsOf(all).contains(u"p-gone"_s));
    EXPECT_TRUE(idsOf(all).contains(*local.id));
    till.machine.setOnline(false);
    // Offline the box alone answers, and the product deleted in the cloud was never put there by
    // the read above.
    EXPECT_EQ(idsOf(till.run(till.products.getProducts(kShop))), QStringList{*local.id});
}

TEST_F(ProductRepositoryTest, APriceSavedOnOneTillNeverPutsBackStockAnotherSold)
{
    seedProduct(u"p1"_s, {{u"name"_s, u"شاي"_s}, {u"stock"_s, 10}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0}}}});
    // Two tills of one account, each with its own box and queue. Both go offline holding the same
    // copy, stock 10 and retail 2500, so each is unaware of what the other does next.
    ProductTill a(cloud, kShop);
    ProductTill b(cloud, u"owner1"_s);
    for (ProductTill *till : {&a, &b}) {
        till->run(till->products.getProductByBarcode(kShop, u"none"_s));
        const std::optional<Product> fetched = till->run(till->products.getProduct(kShop, u"p1"_s));
        ProductLocalRecords(*till->machine.local).saveProduct(kShop, *fetched);
        till->machine.setOnline(false);
    }

    // Till A sells two, as the sale path queues it: an increment.
    a.machine.sync->queueTransaction(SyncOperation::update, kShop, u"products"_s, u"p1"_s,
                                     {{u"stock"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -2}}}});
    // Till B's form still shows stock 10 and saves a new price.
    Product form = *ProductLocalRecords(*b.machine.local).getProduct(kShop, u"p1"_s);
    form.pricesIqd[u"retail"_s] = 3000;
    // Equal to what B's box holds, so it is no change, although it is already out of date for the
    // shop as a whole.
    form.stock = 10;
    b.run(b.products.updateProduct(kShop, form));
    const QList<SyncTransaction> queuedB = b.machine.queue->list().records;
    ASSERT_EQ(queuedB.size(), 1);
    EXPECT_FALSE(queuedB[0].data.contains(u"stock"_s));
    // An update queues only the fields that differ from the box, with the time of the change. Were
    // the whole form sent, its stock of 10 would undo A's sale.
    EXPECT_EQ(queuedB[0].data.keys(), (QStringList{u"pricesIqd"_s, u"updatedAt"_s}));
    EXPECT_EQ(b.tracker->changeCounter(), 1);

    // A is sent first, taking the cloud's stock to 10 - 2 = 8. B's older form then follows, the
    // order in which a stock sent with it would do harm.
    a.machine.setOnline(true);
    ASSERT_TRUE(a.machine.runUntil([&] { return a.machine.queue->size() == 0; }));
    b.machine.setOnline(true);
    ASSERT_TRUE(b.machine.runUntil([&] { return b.machine.queue->size() == 0; }));
    const QVariantMap cloudProduct = *cloudDoc(productPath(u"p1"_s));
    EXPECT_EQ(cloudProduct.value(u"stock"_s).toInt(), 8);
    EXPECT_EQ(cloudProduct.value(u"pricesIqd"_s).toMap().value(u"retail"_s).toDouble(), 3000);
}

// The cloud's copy of a product whose sale is still queued here is older than the till's: a merge
// of it (another till changed the price meanwhile) leaves the local record until the sale is sent.
TEST_F(ProductRepositoryTest, AMergeKeepsAProductWhoseChangeIsStillQueued)
{
    seedProduct(u"p1"_s, {{u"name"_s, u"شاي"_s}, {u"stock"_s, 10}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0}}}});
    ProductTill till(cloud, kShop);
    till.machine.setOnline(true);
    auto stream = till.products.getProductsStream(kShop);
    QObject view;
    DeltaSubscription sub = stream->listen(&view, [](const QList<Product> &) {});
    // The stream must be live before the cloud's copy changes, or the change could come with the
    // first fill and not as a merge.
    ASSERT_TRUE(till.machine.runUntil([&] { return stream->isLive() && ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p1"_s); }));

    till.machine.sync->setSignedInShop(u"someone-else"_s);  // the queue waits
    Product sold = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p1"_s);
    sold.stock = 8;
    // The box now says 8 and the cloud still says 10, with the -2 waiting in the queue.
    till.products.localFirstUpdate(u"products"_s,
                                   {{u"stock"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -2}}}},
                                   u"p1"_s, [&] { ProductLocalRecords(*till.machine.local).saveProduct(kShop, sold); }, kShop);
    // Brings a newer document to the till, but with stock 10 in it. Taking it over would show the
    // sold goods as back in stock.
    norvale::waitFor(cloud.trusted().update(productPath(u"p1"_s), {{u"pricesIqd"_s, QVariantMap{{u"retail"_s, 3000.0}}}}));
    till.machine.runUntil([] { return false; }, std::chrono::seconds(3));
    EXPECT_EQ(ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p1"_s)->stock, 8);

    // Sent: the next change of the cloud's copy comes in whole, the sale in it.
    till.machine.sync->setSignedInShop(kShop);
    // An empty queue means the increment has reached the cloud, whose stock is now 8 as well, so
    // nothing holds the merge back any longer.
    ASSERT_TRUE(till.machine.runUntil([&] { return till.machine.queue->size() == 0; }));
    norvale::waitFor(cloud.trusted().update(productPath(u"p1"_s), {{u"notes"_s, u"رف ٣"_s}}));
    ASSERT_TRUE(till.machine.runUntil([&] { return ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p1"_s)->notes.has_value(); }));
    // The notes only signal that the merge has happened. The price of 3000, passed over when it
    // first came, is in the same document and arrives with it.
    const Product merged = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"p1"_s);
    EXPECT_EQ(merged.stock, 8);
    EXPECT_EQ(merged.retailPriceIqd(), 3000);
}

TEST_F(ProductRepositoryTest, AnUpdateSendsClearedFieldsAsNullAndABulkUpdateSkipsProductsWithoutId)
{
    ProductTill till(cloud, kShop);
    till.machine.setOnline(false);
    Product p = sellable(u"قلم"_s);
    p.description = u"أزرق"_s;
    p = till.run(till.products.addProduct(kShop, p));
    // Takes the queued add away, so that what is counted below comes from the bulk update alone.
    till.machine.queue->remove(till.machine.queue->list().records.first().id);

    p.description.reset();
    Product noId = sellable(u"بلا رقم"_s);
    // The product without an id stands first, so skipping it must not end the run before the
    // second one is saved.
    till.run(till.products.updateProducts(kShop, {noId, p}));
    const QList<SyncTransaction> queued = till.machine.queue->list().records;
    ASSERT_EQ(queued.size(), 1);
    // The cleared field is sent as an explicit null. Left out of the data, it would look
    // unchanged, and the cloud would keep the old text.
    EXPECT_EQ(queued[0].data.value(u"description"_s).typeId(), QMetaType::Nullptr);
    EXPECT_FALSE(ProductLocalRecords(*till.machine.local).getProduct(kShop, *p.id)->description.has_value());
    // The single update refuses what the bulk update skips.
    EXPECT_THROW(till.run(till.products.updateProduct(kShop, noId)), AppError);
    // An empty list is accepted and simply does nothing.
    till.run(till.products.updateProducts(kShop, {}));
}

} // namespace
} // namespace norvale::test
