/*
 * Exercises the service that queues uploads for pictures still known by a local reference, and
 * that counts or deletes product data whose parent document is missing or empty. The fixture signs
 * an owner in to an embedded cloud and assembles engine, queue and service from one provider
 * container, on top of a database that fails on chosen paths. Tests seed documents straight into
 * the cloud, run migrate() or cleanup(), then compare the report with the queue and with what is
 * left. Both helpers wait for the engine to go idle before they return. Time comes from a fake
 * clock, so document ages are exact.
 */
#include "images_test_support.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/cloud/write_batch.h"
#include "core/config/cloud_providers.h"
#include "core/images/image_sync_migration_service.h"
#include "core/images/local_image_reference.h"
#include "core/images/local_image_service.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_components.h"

#include "support/forwarding_database.h"
#include "support/test_support.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_picture_records.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// The signed-in owner's database, with reads, listings and deletions that a test makes fail, as
// a dropped connection or a refusal on one path would.
class FaultyDatabase final : public test::ForwardingDatabase {
public:
    explicit FaultyDatabase(CloudDatabase &inner) : ForwardingDatabase(inner) {}

    // The sets hold full paths, such as shops/{shop}/products/p1, and match exactly: failing a
    // product's document leaves the listings and documents under it working. They start empty, and
    // a test may change them between two runs.
    QSet<QString> unreadable;    // document paths whose get fails
    QSet<QString> unlistable;    // collection paths whose listing fails
    QSet<QString> undeletable;   // document paths whose deletion fails

    using CloudDatabase::get;
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        if (unreadable.contains(path.toString()))
            throw CloudError(cloud_codes::unavailable, u"injected: read failed"_s);
        co_return co_await m_inner.get(path);
    }
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // Collection group queries pass even when a collection of that name is listed here. The
        // search for orphans through cost_layers of all products therefore still works while one
        // product's own listing fails.
        if (!query.isCollectionGroup() && unlistable.contains(query.collectionPath().toString()))
            throw CloudError(cloud_codes::unavailable, u"injected: listing failed"_s);
        co_return co_await m_inner.get(std::move(query));
    }

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override
    {
        // All writes are checked before the first is forwarded, so one undeletable path fails the
        // whole commit and none of its writes reaches the cloud. Code that wants the other
        // deletions to go through has to commit them separately.
        for (const CloudWrite &w : writes) {
            if (w.kind == CloudWrite::Kind::Delete && undeletable.contains(w.path.toString()))
                throw CloudError(cloud_codes::unavailable, u"injected: deletion failed"_s);
        }
        co_await forward(std::move(writes));
    }

};

// Wraps an object that someone else owns in a shared_ptr whose deleter does nothing, because the
// providers take shared pointers. The object has to outlive each copy of the pointer, which the
// fixture ensures by the order of its members.
template<typename T>
std::shared_ptr<T> borrowed(T &object)
{
    return std::shared_ptr<T>(&object, [](T *) {});
}

// A shop in the embedded cloud whose owner is signed in on this machine, with the sync engine and
// the migration service assembled from their providers.
class ImageSyncMigrationTest : public ::testing::Test {
protected:
    ImageSyncMigrationTest()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{dir.filePath(u"cloud"_s), &clock});
        client = cloud->createClient();
        // The shop's id is the user's uid, and the shop document names the same uid as its owner.
        // Paths, references and queue records in the tests all use this one string.
        shop = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"s3cret-pass"_s))
                   .user.uid;
        seed(u"shops/"_s + shop, {{u"ownerId"_s, shop}, {u"name"_s, u"محل الرافدين"_s}});
        // The wrapper sits around the signed-in client's database, so the cloud's access rules
        // still apply to what the service does, with the injected failures on top.
        database = std::make_unique<FaultyDatabase>(client->database());

        LocalImageService::Options imageOptions;
        imageOptions.imageRoot = dir.filePath(u"kestrune"_s);
        imageOptions.clock = &clock;
        imageOptions.storeHosts = {u"127.0.0.1"_s};
        images = std::make_shared<LocalImageService>(imageOptions);

        // The overrides come before the first read below, so that engine, queue and service are
        // built on the fake clock, the faulty database and the temporary folders, and all share
        // the same instances.
        container.overrideWithValue<Clock>(clockProvider, borrowed<Clock>(clock));
        container.overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider,
                                                         std::make_shared<FakeConnectivityMonitor>());
        container.overrideWithValue<CloudDatabase>(firestoreProvider, borrowed<CloudDatabase>(*database));
        container.overrideWithValue<CloudAuth>(firebaseAuthProvider, borrowed<CloudAuth>(client->auth()));
        container.overrideWithValue(localImageServiceProvider, images);
        container.overrideWithValue(localStorageServiceProvider,
                                    std::make_shared<LocalStorageService>(LocalStorageService::Options{
                                        dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock}));
        container.overrideWith<PictureRecords>(pictureRecordsProvider, [](ProviderContainer &c) {
            return c.read(productPictureRecordsProvider);
        });
        norvale::waitFor(container.read(localStorageServiceProvider)->initialize());
        // The raw pointers borrow from the container and are valid as long as it keeps the
        // objects. Local storage has finished initializing before they are read.
        engine = container.read(syncServiceProvider).get();
        engine->setSignedInShop(shop);  // as the application does once the shop is known
        queue = container.read(syncQueueProvider).get();
        service = container.read(imageSyncMigrationServiceProvider).get();
        // Signing the shop in may start a pass of its own. The constructor waits for it and then
        // sets the counter back to zero, so a test counts just the passes that it caused.
        QObject::connect(engine, &SyncService::passFinished, engine, [this] { ++passes; });
        settle();
        passes = 0;
    }

    // Lets started passes run to their end.
    void settle()
    {
        // Idle has to hold across a second drain, because an event still waiting in the loop can
        // start another pass. The bound of 10000 rounds turns an engine that keeps syncing into a
        // test failure instead of a hang.
        for (int round = 0; round < 10000; ++round) {
            test::drainEvents();
            if (engine->isSyncing())
                continue;
            test::drainEvents();
            if (!engine->isSyncing())
                return;
        }
        ADD_FAILURE() << "the sync engine never went idle";
    }

    // The report is taken before the engine settles, but the queue that a test sees afterwards has
    // been through whatever pass the run set off. Upload records may thus carry retry notes by
    // then.
    ImageMigrationReport migrate()
    {
        const ImageMigrationReport report = norvale::waitFor(service->migrateAll(shop));
        settle();
        return report;
    }
    OrphanCleanupReport cleanup()
    {
        const OrphanCleanupReport report = norvale::waitFor(service->cleanupOrphans(shop));
        settle();
        return report;
    }

    QString shopDoc() const { return u"shops/"_s + shop; }
    QString path(const QString &relative) const { return shopDoc() + u'/' + relative; }
    // Writes through the cloud's own database, not the owner's client, so the injected failures
    // don't apply and a test can also write into another shop. An empty map makes a document that
    // exists without fields, which is one kind of orphan.
    void seed(const QString &documentPath, const QVariantMap &data)
    {
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::parse(documentPath), data));
    }
    void remove(const QString &documentPath)
    {
        norvale::waitFor(cloud->trustedDatabase().deleteDocument(CloudPath::parse(documentPath)));
    }
    bool exists(const QString &documentPath)
    {
        return norvale::waitFor(cloud->trustedDatabase().get(CloudPath::parse(documentPath))).exists();
    }
    std::optional<QVariantMap> cloudData(const QString &documentPath)
    {
        return norvale::waitFor(cloud->trustedDatabase().get(CloudPath::parse(documentPath))).data();
    }
    // Lists by collection path, so it also counts documents whose parent document is gone.
    qsizetype documentsIn(const QString &collectionPath)
    {
        return norvale::waitFor(cloud->trustedDatabase().get(CloudQuery::collection(collectionPath))).size();
    }

    // A subcollection document as the sync engine leaves it, stamped `age` ago.
    QVariantMap stamped(QVariantMap data, std::chrono::hours age = std::chrono::hours(48))
    {
        // The date is relative to the fake clock at the moment of seeding, so advancing the clock
        // later ages the document. The default of 48 hours is past the grace period: the tests
        // below keep documents 23 hours old and remove those of 26.
        data.insert(u"lastSyncedAt"_s, clock.now().addMillis(-std::chrono::milliseconds(age).count()).toIso());
        return data;
    }

    // A product document that was deleted while documents under it stayed behind, `age` ago.
    void seedGhostProduct(const QString &productId, const QMap<QString, int> &subdocs,
                          std::chrono::hours age = std::chrono::hours(48))
    {
        // Takes a count for each subcollection name and names the documents d0, d1 and so on. With
        // cost_layers at 2, the documents are cost_layers/d0 and cost_layers/d1, with qty 1 and 2.
        const QString product = path(u"products/"_s + productId);
        seed(product, {{u"name"_s, u"سكر"_s}});
        for (auto it = subdocs.begin(); it != subdocs.end(); ++it) {
            for (int i = 0; i < it.value(); ++i)
                seed(product + u'/' + it.key() + u"/d"_s + QString::number(i),
                     stamped({{u"shopId"_s, shop}, {u"qty"_s, i + 1}}, age));
        }
        // Deleting a document doesn't delete what lies under it. That leaves the state under test:
        // subcollection documents whose product can't be found.
        remove(product);
    }

    // "local://{shop}/{folder}/{id}/{name}", with its file on disk when `withFile`.
    QString reference(const QString &folder, const QString &recordId, const QString &name, bool withFile)
    {
        const QString record = recordId.isEmpty() ? QString() : recordId + u'/';
        const QString ref = u"local://"_s + shop + u'/' + folder + u'/' + record + name;
        // Both results are dereferenced unchecked, so with a file the folder, id and name have to
        // form a valid reference.
        if (withFile)
            test::writeBytes(*images->localPathFor(*LocalImageReference::parse(ref)), "\xff\xd8\xff picture");
        return ref;
    }

    // Returns a list by value, so a test can remove records from the queue while it loops over the
    // result.
    QList<SyncTransaction> queued() { return queue->list().records; }

    // A record that sits in the queue waiting for its next attempt, as a write does while it
    // backs off; no pass sends it during the test.
    void queueBackingOff(SyncOperation op, const QString &shopId, const QString &collection, const QString &docId,
                         std::optional<QString> batchId = std::nullopt)
    {
        // The id is made of operation, shop and document, as in held-add-{shop}-h1. The
        // dead-letter cases below look a record up by that text, so the two have to stay in step.
        SyncTransaction t;
        t.id = u"held-"_s + syncOperationName(op) + u'-' + shopId + u'-' + docId;
        t.documentId = docId;
        t.operation = op;
        t.operationName = syncOperationName(op);
        t.collection = collection;
        t.shopId = shopId;
        t.data = {{u"name"_s, u"سكر"_s}};
        t.timestamp = clock.now().toMillis();
        t.batchId = batchId;
        queue->add(t);
        // The next attempt is due 3,600,000 ms, or one hour, from now. While the clock stands
        // still, that hour never passes and the record stays queued through each pass. The state
        // is updated after the add, since it belongs to a queued record.
        queue->updateRetryState(t, {.retryCount = 3, .nextRetryAt = clock.now().toMillis() + 3'600'000,
                                    .lastFailureReason = u"Sync failed"_s});
    }

    // Members are destroyed in reverse order, and this order matters: the container goes first,
    // while the clock, client and database it borrows still exist; then the client before its
    // cloud, and the temporary directory last.
    test::TempDir dir;
    FakeClock clock;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::unique_ptr<FaultyDatabase> database;
    std::shared_ptr<LocalImageService> images;
    ProviderContainer container;
    QString shop;
    SyncService *engine = nullptr;
    SyncQueue *queue = nullptr;
    ImageSyncMigrationService *service = nullptr;
    int passes = 0;
};

const QString kWeb = u"https://img.example/web.jpg"_s;

TEST(ImageMigrationReportsTest, TextFormsNameEveryCountInOrder)
{
    // The reports are filled by position throughout these tests, so this order is the key to them:
    // {2, 1, 0, 1, 0} means two product pictures, one composite picture, no logo, one missing file
    // and no orphans.
    EXPECT_EQ((ImageMigrationReport{1, 2, 3, 4, 5}).toString(),
              u"ImageMigrationReport(products=1, composites=2, logo=3, missingFiles=4, orphans=5)"_s);
    EXPECT_EQ((OrphanCleanupReport{6, 7, 8, 9}).toString(),
              u"OrphanCleanupReport(products=6, composites=7, subdocs=8, errors=9)"_s);
}

TEST_F(ImageSyncMigrationTest, EveryLocalPictureWithAFileIsQueuedUnderItsOwnIdAndWebAddressesAreLeftAlone)
{
    const QString a = reference(u"products"_s, u"p1"_s, u"1.jpg"_s, true);
    const QString b = reference(u"products"_s, u"p1"_s, u"2.png"_s, true);
    const QString gone = reference(u"products"_s, u"p2"_s, u"3.jpg"_s, false);
    const QString c = reference(u"composites"_s, u"c1"_s, u"4.jpg"_s, true);
    seed(path(u"products/p1"_s), {{u"name"_s, u"رز"_s}, {u"imageUrls"_s, QVariantList{a, kWeb, b}}});
    seed(path(u"products/p2"_s), {{u"name"_s, u"شاي"_s}, {u"imageUrls"_s, QVariantList{gone}}});
    seed(path(u"composite_products/c1"_s), {{u"name"_s, u"سلة"_s}, {u"imageUrls"_s, QVariantList{c}}});

    const ImageMigrationReport report = migrate();
    // The numbers count pictures, not documents: p1 alone gives 2. The web address isn't counted
    // at all, and the reference of p2 without a file counts as missing and queues nothing.
    EXPECT_EQ(report, (ImageMigrationReport{2, 1, 0, 1, 0})) << report.toString().toStdString();

    // The clock stands still, so both pictures of p1 were queued in the same microsecond.
    const QString micros = QString::number(clock.now().toMicros());
    QList<SyncTransaction> productUploads, compositeUploads;
    for (const SyncTransaction &t : queued()) {
        if (t.operation == SyncOperation::uploadProductImage)
            productUploads.append(t);
        else if (t.operation == SyncOperation::uploadCompositeImage)
            compositeUploads.append(t);
        else
            ADD_FAILURE() << "unexpected record " << t.operationName.toStdString();
    }
    ASSERT_EQ(productUploads.size(), 2);
    // An id ends in the time in microseconds, which is equal for both pictures. One of them has to
    // move to another number, or the second record would share the id of the first.
    EXPECT_NE(productUploads[0].id, productUploads[1].id);
    QSet<QString> pictures;
    for (const SyncTransaction &t : productUploads) {
        EXPECT_TRUE(QRegularExpression(u"^productImage_p1_\\d+$"_s).match(t.id).hasMatch()) << t.id.toStdString();
        EXPECT_EQ(t.collection, u"products"_s);
        EXPECT_EQ(t.targetDocumentId(), u"p1"_s);
        EXPECT_EQ(t.shopId, shop);
        EXPECT_EQ(t.data.value(u"productId"_s).toString(), u"p1"_s);
        EXPECT_EQ(t.data.value(u"shopId"_s).toString(), shop);
        pictures.insert(t.data.value(u"localImagePath"_s).toString());
    }
    EXPECT_EQ(pictures, (QSet<QString>{a, b}));
    EXPECT_TRUE(productUploads[0].id == u"productImage_p1_"_s + micros
                || productUploads[1].id == u"productImage_p1_"_s + micros);

    ASSERT_EQ(compositeUploads.size(), 1);
    EXPECT_TRUE(compositeUploads[0].id.startsWith(u"compositeImage_c1_"_s)) << compositeUploads[0].id.toStdString();
    EXPECT_EQ(compositeUploads[0].collection, u"composite_products"_s);
    EXPECT_EQ(compositeUploads[0].data.value(u"compositeId"_s).toString(), u"c1"_s);
    EXPECT_EQ(compositeUploads[0].data.value(u"localImagePath"_s).toString(), c);

    // The scan only queues: the documents keep their lists, web address included.
    EXPECT_EQ(cloudData(path(u"products/p1"_s))->value(u"imageUrls"_s).toList(), (QVariantList{a, kWeb, b}));
    EXPECT_EQ(cloudData(path(u"products/p2"_s))->value(u"imageUrls"_s).toList(), (QVariantList{gone}));

    // A second run queues the pictures again under new ids; the first run's records stay.
    EXPECT_EQ(migrate().products, 2);
    int uploads = 0;
    for (const SyncTransaction &t : queued())
        uploads += t.operation == SyncOperation::uploadProductImage;
    EXPECT_EQ(uploads, 4);
}

TEST_F(ImageSyncMigrationTest, TheLogoIsQueuedOnlyWhenItIsALocalReferenceWithAFile)
{
    struct Case {
        const char *what;
        QString logoUrl;
        int logo;
        int missing;
    };
    const QList<Case> cases{
        {"local with file", reference(u"logo"_s, {}, u"logo_1.jpg"_s, true), 1, 0},
        {"local without file", reference(u"logo"_s, {}, u"logo_2.jpg"_s, false), 0, 1},
        {"web address", kWeb, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty queue, because a logo record uses the shop's id as its
        // own and one left from the case before would look like a new one.
        for (const SyncTransaction &t : queued())
            queue->remove(t.id);
        // ownerId is written along with the logo, so the shop document still names the signed-in
        // user as its owner.
        seed(shopDoc(), {{u"ownerId"_s, shop}, {u"logoUrl"_s, c.logoUrl}});

        const ImageMigrationReport report = migrate();
        EXPECT_EQ(report, (ImageMigrationReport{0, 0, c.logo, c.missing, 0})) << report.toString().toStdString();
        const QList<SyncTransaction> records = queued();
        ASSERT_EQ(records.size(), c.logo);
        if (c.logo) {
            EXPECT_EQ(records[0].id, shop);
            EXPECT_EQ(records[0].operation, SyncOperation::uploadShopLogo);
            EXPECT_EQ(records[0].collection, u"shops"_s);
            // The engine may already have tried it and noted its retry beside these.
            EXPECT_EQ(records[0].data.value(u"shopId"_s).toString(), shop);
            EXPECT_EQ(records[0].data.value(u"localLogoPath"_s).toString(), c.logoUrl);
            EXPECT_FALSE(records[0].data.contains(u"localImagePath"_s));
        }
        EXPECT_EQ(cloudData(shopDoc())->value(u"logoUrl"_s).toString(), c.logoUrl);
    }
}

TEST_F(ImageSyncMigrationTest, LayersUnderADeletedProductAreOneOrphanAndTheCleanUpRemovesEverythingUnderIt)
{
    // Four subcollections with 3, 2, 1 and 1 documents make the 7 that the clean-up reports, while
    // the product they share counts as one orphan.
    seedGhostProduct(u"p5"_s, {{u"cost_layers"_s, 3}, {u"inventoryMovements"_s, 2}, {u"variants"_s, 1}, {u"modifiers"_s, 1}});
    seed(path(u"products/p6"_s), {{u"name"_s, u"دقيق"_s}});
    // This layer has no date, but its product exists, so its age never comes into question.
    seed(path(u"products/p6/cost_layers/l1"_s), {{u"shopId"_s, shop}, {u"qty"_s, 4}});
    seed(path(u"products/p6/variants/v1"_s), {{u"name"_s, u"كبير"_s}});
    // A modifier under a variant that is gone: its parent is a variant, not a product.
    seed(path(u"products/p6/variants/v9/modifiers/m1"_s), {{u"name"_s, u"إضافة"_s}});

    EXPECT_EQ(migrate(), (ImageMigrationReport{0, 0, 0, 0, 1}));

    const OrphanCleanupReport report = cleanup();
    EXPECT_EQ(report, (OrphanCleanupReport{1, 0, 7, 0})) << report.toString().toStdString();
    for (const QString &name : ImageSyncMigrationService::productSubcollections())
        EXPECT_EQ(documentsIn(path(u"products/p5/"_s + name)), 0) << name.toStdString();
    // The healthy product and what hangs under it are untouched.
    EXPECT_TRUE(exists(path(u"products/p6"_s)));
    EXPECT_TRUE(exists(path(u"products/p6/cost_layers/l1"_s)));
    EXPECT_TRUE(exists(path(u"products/p6/variants/v1"_s)));
    EXPECT_TRUE(exists(path(u"products/p6/variants/v9/modifiers/m1"_s)));

    // A second look finds nothing, which shows that the first clean-up left no document that would
    // bring p5 up again.
    EXPECT_EQ(migrate().orphans, 0);
    EXPECT_EQ(cleanup(), OrphanCleanupReport{});
}

TEST_F(ImageSyncMigrationTest, EmptyProductAndCompositeDocumentsAreOrphansCountedOnceAndDeleted)
{
    seed(path(u"products/e1"_s), {});
    // The layers are dated 48 hours back. With recent or undated ones the clean-up would keep e1,
    // although its document is empty.
    seed(path(u"products/e1/cost_layers/l1"_s), stamped({{u"shopId"_s, shop}}));
    seed(path(u"products/e1/cost_layers/l2"_s), stamped({{u"shopId"_s, shop}}));
    seed(path(u"composite_products/ec"_s), {});
    seed(path(u"composite_products/full"_s), {{u"name"_s, u"سلة"_s}});

    // e1 is both empty and a parent of layers: one orphan, not two.
    EXPECT_EQ(migrate().orphans, 2);

    // One product, one composite and the two layers of e1. The empty documents themselves are
    // deleted, not just what lies under them.
    const OrphanCleanupReport report = cleanup();
    EXPECT_EQ(report, (OrphanCleanupReport{1, 1, 2, 0})) << report.toString().toStdString();
    EXPECT_FALSE(exists(path(u"products/e1"_s)));
    EXPECT_EQ(documentsIn(path(u"products/e1/cost_layers"_s)), 0);
    EXPECT_FALSE(exists(path(u"composite_products/ec"_s)));
    EXPECT_TRUE(exists(path(u"composite_products/full"_s)));
}

TEST_F(ImageSyncMigrationTest, AProductTheQueueStillWritesIsNeitherCountedNorCleanedUp)
{
    struct Case {
        const char *what;
        SyncOperation op;
        bool otherShop;
        bool otherProduct;
        std::optional<QString> batch;
        bool kept;
    };
    // A product is kept when a queued write for it, in this shop, would still create or change its
    // document. A delete or a picture upload doesn't bring the product back, and a record for
    // another shop or product says nothing about this one.
    const QList<Case> cases{
        {"add backing off", SyncOperation::add, false, false, std::nullopt, true},
        {"update backing off", SyncOperation::update, false, false, std::nullopt, true},
        {"stock update backing off", SyncOperation::updateProductStock, false, false, std::nullopt, true},
        {"member of an open batch", SyncOperation::add, false, false, u"sale-batch"_s, true},
        {"queued delete", SyncOperation::delete_, false, false, std::nullopt, false},
        {"picture upload", SyncOperation::uploadProductImage, false, false, std::nullopt, false},
        {"same id in another shop", SyncOperation::add, true, false, std::nullopt, false},
        {"another product", SyncOperation::add, false, true, std::nullopt, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new id for each case (g1, g2 and so on) keeps what one case leaves from being taken
        // for the next one's product.
        const QString id = u"g"_s + QString::number(++n);
        seedGhostProduct(id, {{u"cost_layers"_s, 2}});
        for (const SyncTransaction &t : queued())
            queue->remove(t.id);
        queueBackingOff(c.op, c.otherShop ? u"other-shop"_s : shop, u"products"_s, c.otherProduct ? u"elsewhere"_s : id,
                        c.batch);

        EXPECT_EQ(migrate().orphans, c.kept ? 0 : 1);
        const OrphanCleanupReport report = cleanup();
        const OrphanCleanupReport expected = c.kept ? OrphanCleanupReport{} : OrphanCleanupReport{1, 0, 2, 0};
        EXPECT_EQ(report, expected)
            << report.toString().toStdString();
        EXPECT_EQ(documentsIn(path(u"products/"_s + id + u"/cost_layers"_s)), c.kept ? 2 : 0);
        // Still one record after both runs: the clean-up reads the queue to decide but doesn't
        // drop the entries of products it removes.
        EXPECT_EQ(queued().size(), 1);  // the held record itself is never touched
        // Kept layers would be orphans in the next case, once its record is gone.
        for (int i = 0; i < 2; ++i)
            remove(path(u"products/"_s + id + u"/cost_layers/d"_s + QString::number(i)));
    }
}

// A product's stock history is kept while anything says the product lives: its add in the dead
// letters, its record in the local products box, documents under it that reached the cloud
// within the grace period (another till sending its add), or a date that can't be read. Only
// true orphans go, and a kept one goes once the reason is gone.
TEST_F(ImageSyncMigrationTest, TheCleanUpKeepsProductsThatStillLiveAndRemovesTrueOrphans)
{
    DeadLetterStore &deadLetters = *container.read(deadLetterStoreProvider);
    LocalStorageService &local = *container.read(localStorageServiceProvider);
    struct Case {
        const char *what;
        std::chrono::hours age;
        std::function<void(const QString &id)> arrange;
        bool kept;
    };
    const QList<Case> cases{
        {"add dead-lettered here", std::chrono::hours(48), [&](const QString &id) {
             // The record goes through the queue into the dead letters. It has to leave the queue
             // on the way: the second clean-up below removes the product once the letters are
             // gone, which a record still queued would prevent.
             queueBackingOff(SyncOperation::add, shop, u"products"_s, id);
             deadLetters.moveToDeadLetters(*queue->find(u"held-add-"_s + shop + u'-' + id), DeadLetterStore::kRetriesExhausted);
         }, true},
        {"update dead-lettered here", std::chrono::hours(48), [&](const QString &id) {
             queueBackingOff(SyncOperation::update, shop, u"products"_s, id);
             deadLetters.moveToDeadLetters(*queue->find(u"held-update-"_s + shop + u'-' + id), DeadLetterStore::kRetriesExhausted);
         }, true},
        {"in the local products box", std::chrono::hours(48), [&](const QString &id) {
             // Nothing is queued or dead-lettered here; the record in the local box alone has to
             // keep the product.
             ProductLocalRecords(local).saveProduct(shop, Product::fromMap(QVariantMap{{u"id"_s, id}, {u"name"_s, u"سكر"_s}}));
         }, true},
        {"add pending on a second till: layers synced an hour ago", std::chrono::hours(1), [](const QString &) {}, true},
        {"just inside the grace period", std::chrono::hours(23), [](const QString &) {}, true},
        {"a dead-lettered add of another shop", std::chrono::hours(48), [&](const QString &id) {
             queueBackingOff(SyncOperation::add, u"other-shop"_s, u"products"_s, id);
             deadLetters.moveToDeadLetters(*queue->find(u"held-add-other-shop-"_s + id), DeadLetterStore::kRetriesExhausted);
         }, false},
        {"true orphan", std::chrono::hours(48), [](const QString &) {}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = u"h"_s + QString::number(++n);
        // Two layers and one movement give the 3 subdocuments of the expected report. Ages count
        // from the clock as it stands in this case, though earlier cases have already moved it on.
        seedGhostProduct(id, {{u"cost_layers"_s, 2}, {u"inventoryMovements"_s, 1}}, c.age);
        c.arrange(id);

        const OrphanCleanupReport report = cleanup();
        EXPECT_EQ(report, c.kept ? OrphanCleanupReport{} : (OrphanCleanupReport{1, 0, 3, 0}))
            << report.toString().toStdString();
        EXPECT_EQ(documentsIn(path(u"products/"_s + id + u"/cost_layers"_s)), c.kept ? 2 : 0);
        EXPECT_EQ(documentsIn(path(u"products/"_s + id + u"/inventoryMovements"_s)), c.kept ? 1 : 0);

        // Past the reason, the same documents are a true orphan and go.
        for (const QVariantMap &letter : deadLetters.deadLetters())
            deadLetters.removeDeadLetter(letter.value(u"id"_s).toString());
        ProductLocalRecords(local).deleteProduct(shop, id);
        // After 25 more hours even the youngest case, 1 hour old at first, is at 26 hours and past
        // the grace period.
        clock.advance(std::chrono::hours(25));
        // A product kept by the first clean-up goes now with its 3 documents. One removed before
        // gives a report of zeros, so nothing is counted twice.
        EXPECT_EQ(cleanup(), (OrphanCleanupReport{c.kept ? 1 : 0, 0, c.kept ? 3 : 0, 0}));
        EXPECT_EQ(documentsIn(path(u"products/"_s + id + u"/cost_layers"_s)), 0);
    }
}

// One young document anywhere under a product keeps all of it; one without a readable date
// can't be shown old and counts as young.
TEST_F(ImageSyncMigrationTest, AYoungOrUndatedDocumentKeepsEverythingUnderItsProduct)
{
    // The two layers are 48 hours old and would go by themselves; the movement of 2 hours ago, in
    // a different subcollection, protects them.
    seedGhostProduct(u"y1"_s, {{u"cost_layers"_s, 2}});
    seed(path(u"products/y1/inventoryMovements/fresh"_s), stamped({{u"shopId"_s, shop}}, std::chrono::hours(2)));
    seedGhostProduct(u"y2"_s, {{u"cost_layers"_s, 1}});
    seed(path(u"products/y2/variants/undated"_s), {{u"name"_s, u"كبير"_s}});
    seedGhostProduct(u"y3"_s, {{u"cost_layers"_s, 1}});
    // Neither this document nor the one under y2 has a lastSyncedAt. This one has a date field,
    // but its text can't be parsed, which counts the same as having none.
    seed(path(u"products/y3/modifiers/damaged"_s), {{u"name"_s, u"x"_s}, {u"createdAt"_s, u"not a date"_s}});

    EXPECT_EQ(cleanup(), OrphanCleanupReport{});
    EXPECT_EQ(documentsIn(path(u"products/y1/cost_layers"_s)), 2);
    EXPECT_EQ(documentsIn(path(u"products/y2/cost_layers"_s)), 1);
    EXPECT_EQ(documentsIn(path(u"products/y3/cost_layers"_s)), 1);

    // The fresh movement of y1 is now 27 hours old, so y1 goes with its 2 layers and 1 movement.
    // Time doesn't help y2 and y3, because their undated documents never become old.
    clock.advance(std::chrono::hours(25));
    EXPECT_EQ(cleanup(), (OrphanCleanupReport{1, 0, 3, 0}));  // y1; the undated ones stay
    EXPECT_EQ(documentsIn(path(u"products/y2/variants"_s)), 1);
    EXPECT_EQ(documentsIn(path(u"products/y3/modifiers"_s)), 1);
}

TEST_F(ImageSyncMigrationTest, AnEmptyShopGivesZerosAndStillAsksTheEngineForARetryPass)
{
    // A sale that is due but that nothing has started a pass for yet.
    SyncTransaction sale;
    // documentId stays unset, and the sale is stored under the record's own id, which is why the
    // test later reads sales/sale-1.
    sale.id = u"sale-1"_s;
    sale.operation = SyncOperation::addSale;
    sale.operationName = syncOperationName(SyncOperation::addSale);
    sale.collection = u"sales"_s;
    sale.shopId = shop;
    sale.data = {{u"total"_s, qint64{25000}}};
    sale.timestamp = clock.now().toMillis();
    queue->add(sale);
    settle();
    // Shows that adding the sale didn't start a pass. Without these two checks, the sale could
    // have been sent before migrate() ran and the test would prove nothing.
    ASSERT_EQ(passes, 0);
    ASSERT_EQ(queue->size(), 1);

    EXPECT_EQ(migrate(), ImageMigrationReport{});

    // At least one pass, not exactly one, since the engine may run more before it goes idle. The
    // empty queue and the stored total show that the pass really sent the sale.
    EXPECT_GE(passes, 1);
    EXPECT_EQ(queue->size(), 0);
    EXPECT_EQ(cloudData(path(u"sales/sale-1"_s))->value(u"total"_s).toLongLong(), 25000);
}

TEST_F(ImageSyncMigrationTest, ACollectionGroupQueryTheRulesRefuseIsLeftOut)
{
    // Another shop's variants make the unfiltered "variants" query one that could return
    // documents this owner may not read: the cloud refuses it as a whole.
    seed(u"shops/rival"_s, {{u"ownerId"_s, u"rival"_s}});
    seed(u"shops/rival/products/r1"_s, {{u"name"_s, u"منافس"_s}});
    seed(u"shops/rival/products/r1/variants/v1"_s, {{u"name"_s, u"صغير"_s}});
    // Tests the premise first. If the rules allowed this query, the counts below would be about
    // something else, so the test stops here.
    try {
        norvale::waitFor(client->database().get(CloudQuery::collectionGroup(u"variants")));
        FAIL() << "the rules let the owner read another shop's variants";
    } catch (const AppError &e) {
        ASSERT_EQ(e.code(), cloud_codes::permissionDenied);
    }

    seedGhostProduct(u"only-variants"_s, {{u"variants"_s, 1}});
    seedGhostProduct(u"with-layers"_s, {{u"cost_layers"_s, 1}, {u"variants"_s, 1}});

    // The search finds products through their subcollections, and the refused variants query
    // leaves only-variants unseen. The other ghost is found through its layer.
    EXPECT_EQ(migrate().orphans, 1);
    const OrphanCleanupReport report = cleanup();
    // The 2 subdocuments are the layer and the variant. Once with-layers is known, its variants
    // are listed by their own path, which the rules allow, so the refused group query doesn't
    // leave them behind.
    EXPECT_EQ(report, (OrphanCleanupReport{1, 0, 2, 0})) << report.toString().toStdString();
    EXPECT_EQ(documentsIn(path(u"products/with-layers/cost_layers"_s)), 0);
    EXPECT_EQ(documentsIn(path(u"products/with-layers/variants"_s)), 0);
    EXPECT_EQ(documentsIn(path(u"products/only-variants/variants"_s)), 1);
    EXPECT_TRUE(exists(u"shops/rival/products/r1/variants/v1"_s));
}

TEST_F(ImageSyncMigrationTest, AProductThatCannotBeReadIsNeitherCountedNorDeleted)
{
    seedGhostProduct(u"unreadable"_s, {{u"cost_layers"_s, 2}, {u"inventoryMovements"_s, 1}});
    seedGhostProduct(u"ghost"_s, {{u"cost_layers"_s, 1}});
    // Just the product document fails to read; its layers and movements are still found. A failed
    // read has to be told apart from a missing document, or a dropped connection would get live
    // stock history deleted.
    database->unreadable.insert(path(u"products/unreadable"_s));

    EXPECT_EQ(migrate().orphans, 1);
    const OrphanCleanupReport report = cleanup();
    // The failed read isn't reported as an error either: the last count stays 0, and the 1
    // subdocument is the layer of ghost.
    EXPECT_EQ(report, (OrphanCleanupReport{1, 0, 1, 0})) << report.toString().toStdString();
    EXPECT_EQ(documentsIn(path(u"products/unreadable/cost_layers"_s)), 2);
    EXPECT_EQ(documentsIn(path(u"products/unreadable/inventoryMovements"_s)), 1);
    EXPECT_EQ(documentsIn(path(u"products/ghost/cost_layers"_s)), 0);
}

TEST_F(ImageSyncMigrationTest, AFailedListingEndsOnlyItsOwnStep)
{
    const QString c = reference(u"composites"_s, u"c1"_s, u"4.jpg"_s, true);
    const QString logo = reference(u"logo"_s, {}, u"logo_1.jpg"_s, true);
    seed(shopDoc(), {{u"ownerId"_s, shop}, {u"logoUrl"_s, logo}});
    seed(path(u"products/p1"_s), {{u"imageUrls"_s, QVariantList{reference(u"products"_s, u"p1"_s, u"1.jpg"_s, true)}}});
    seed(path(u"products/empty"_s), {});
    seed(path(u"composite_products/c1"_s), {{u"imageUrls"_s, QVariantList{c}}});
    seed(path(u"composite_products/ec"_s), {});
    seedGhostProduct(u"ghost"_s, {{u"cost_layers"_s, 1}});
    database->unlistable.insert(path(u"products"_s));

    // Products are not listed; composites, the logo and the ghost search still run.
    EXPECT_EQ(migrate(), (ImageMigrationReport{0, 1, 1, 0, 2}));
    const OrphanCleanupReport report = cleanup();
    // One product (ghost), one composite (ec), one layer, and one error for the products listing
    // that failed.
    EXPECT_EQ(report, (OrphanCleanupReport{1, 1, 1, 1})) << report.toString().toStdString();
    EXPECT_TRUE(exists(path(u"products/empty"_s)));
    EXPECT_FALSE(exists(path(u"composite_products/ec"_s)));

    // A shop document that can't be read leaves the logo out and nothing else.
    database->unlistable.clear();
    database->unreadable.insert(shopDoc());
    // With products listed again, p1's picture is queued and the one orphan is the empty product;
    // ec and ghost went in the clean-up before. The logo is neither queued nor counted as missing,
    // since its address is unknown.
    EXPECT_EQ(migrate(), (ImageMigrationReport{1, 1, 0, 0, 1}));
}

TEST_F(ImageSyncMigrationTest, FailedDeletionsAndListingsAreCountedAndTheCleanUpGoesOn)
{
    seedGhostProduct(u"g1"_s, {{u"cost_layers"_s, 2}, {u"inventoryMovements"_s, 2}, {u"variants"_s, 1}});
    seed(path(u"composite_products/ec1"_s), {});
    seed(path(u"composite_products/ec2"_s), {});
    // Three failures of different kinds: one document among its siblings, the listing of a whole
    // subcollection, and an empty composite. Each of them has a neighbour that should still be
    // deleted.
    database->undeletable.insert(path(u"products/g1/cost_layers/d0"_s));
    database->unlistable.insert(path(u"products/g1/inventoryMovements"_s));
    database->undeletable.insert(path(u"composite_products/ec1"_s));

    const OrphanCleanupReport report = cleanup();
    // Layer d1 and the variant deleted; d0, the movements' listing and ec1 failed; the product
    // document and ec2 deleted.
    EXPECT_EQ(report, (OrphanCleanupReport{1, 1, 2, 3})) << report.toString().toStdString();
    EXPECT_TRUE(exists(path(u"products/g1/cost_layers/d0"_s)));
    // d1 goes although d0 fails. In a shared commit the injected failure would have held back
    // both.
    EXPECT_FALSE(exists(path(u"products/g1/cost_layers/d1"_s)));
    // The movements were never listed, so both remain. The failed listing counts as one error, not
    // one for each document.
    EXPECT_EQ(documentsIn(path(u"products/g1/inventoryMovements"_s)), 2);
    EXPECT_EQ(documentsIn(path(u"products/g1/variants"_s)), 0);
    EXPECT_TRUE(exists(path(u"composite_products/ec1"_s)));
    EXPECT_FALSE(exists(path(u"composite_products/ec2"_s)));
}

} // namespace
