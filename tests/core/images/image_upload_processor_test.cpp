/*
 * Drives the image upload processor against embedded cloud and local storage, and checks what
 * lands in the file store, the cloud document and the local record. Test pictures are first saved
 * through the local image service, which returns a reference; a hand-built sync transaction
 * carries that reference to the processor, and the tests compare the outcome kind and the stored
 * data. A fake clock is shared by all the services, so time moves when a test advances it. The
 * final tests check content types and object names directly, then put the processor behind the
 * real sync engine to see a queued upload retried.
 */
#include "images_test_support.h"
#include "support/embedded_shop_member.h"

#include "core/sync/sync_test_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/images/image_upload_processor.h"
#include "core/images/local_image_service.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/cloud_sync_writer.h"

#include "support/test_support.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_picture_records.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

// The embedded file store, with a count of uploads and an error to throw in their place.
class RecordingFileStore final : public CloudFileStore {
public:
    // Holds a reference, so the wrapped store must outlive this object. In the fixture the inner
    // store comes from client, which is declared before files and therefore destroyed after it.
    explicit RecordingFileStore(CloudFileStore &inner) : m_inner(inner) {}

    QCoro::Task<CloudFileMetadata> putData(QString objectPath, QByteArray bytes, QString contentType) override
    {
        // Recorded before the error check and before the inner store answers, so puts counts
        // attempts, refused ones included. An empty puts therefore proves that the processor
        // stopped before reaching the store.
        puts.append({objectPath, contentType});
        // The error is thrown inside the coroutine, so it reaches the caller through the awaited
        // task, as a failure of the real store would. It stays set and hits each later upload
        // until a test puts it back to nullptr.
        if (failWith)
            std::rethrow_exception(failWith);
        co_return co_await m_inner.putData(objectPath, bytes, contentType);
    }
    QCoro::Task<QUrl> downloadUrl(QString objectPath) override { co_return co_await m_inner.downloadUrl(objectPath); }
    QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxSize) override
    {
        co_return co_await m_inner.getData(objectPath, maxSize);
    }
    QCoro::Task<CloudFileMetadata> getMetadata(QString objectPath) override
    {
        co_return co_await m_inner.getMetadata(objectPath);
    }
    QCoro::Task<void> deleteObject(QString objectPath) override { co_await m_inner.deleteObject(objectPath); }

    QList<std::pair<QString, QString>> puts;  // object path, content type
    std::exception_ptr failWith;

private:
    CloudFileStore &m_inner;
};

struct HttpGet {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Fetches the address over real HTTP while pumping the event loop. A failed wait is recorded
// without ending the function. With no HTTP response the status attribute is an invalid variant,
// which converts to 0, so a caller comparing with 200 fails as well.
HttpGet httpGet(const QString &address)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(address)));
    EXPECT_TRUE(test::processEventsUntil([&] { return reply->isFinished(); }));
    // Everything needed is copied out here, because the reply belongs to the local network manager
    // and goes away with it when the function returns.
    HttpGet result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                   reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    reply->deleteLater();
    return result;
}

// Uses two separate cloud objects: picture bytes go through client and its file store, while
// documents go through database, which has its own server and context. Each side can therefore be
// taken offline without the other. The constructor body runs after the members with initialisers
// are built, so server, context and database already exist when the rest is set up.
class ImageUploadTest : public ::testing::Test {
protected:
    ImageUploadTest()
    {
        EmbeddedCloud::Options cloudOptions;
        cloudOptions.dataFolder = dir.filePath(u"cloud"_s);
        cloudOptions.clock = &clock;
        cloud = std::make_unique<EmbeddedCloud>(cloudOptions);
        client = cloud->createClient();
        test::signUpMemberOf(*cloud, *client, u"shop1"_s);
        files = std::make_unique<RecordingFileStore>(client->fileStore());

        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        // The service is passed as a parameter rather than captured: a coroutine keeps its
        // parameters in its own frame, while captures live in the lambda object, which is gone
        // after this statement. Returning true gives the wait below a result to check.
        test::Running<bool> opening([](LocalStorageService &service) -> QCoro::Task<bool> {
            co_await service.initialize();
            co_return true;
        }(*local));
        // Advances the fake clock 10 ms per round, so a delay measured on that clock can elapse
        // while the storage opens. The limit of 1000 rounds allows at most 10 s of fake time.
        for (int round = 0; round < 1000 && !opening.finished(); ++round) {
            test::drainEvents();
            clock.advance(10ms);
        }
        EXPECT_TRUE(opening.finished() && opening.result());

        LocalImageService::Options imageOptions;
        imageOptions.imageRoot = dir.filePath(u"kestrune"_s);
        imageOptions.clock = &clock;
        // Download addresses from the embedded store start with this host, and the tests ask this
        // service to lead such addresses back to local files.
        imageOptions.storeHosts = {u"127.0.0.1"_s};
        images = std::make_unique<LocalImageService>(imageOptions);
        pictures = std::make_unique<ProductPictureRecords>(*local);
        // The processor gets the recording wrapper rather than the client's own store, so each
        // upload attempt is counted. It is declared last in the fixture and so destroyed before
        // everything passed to it here.
        processor = std::make_unique<ImageUploadProcessor>(database, *files, *images, *local, *pictures, clock);
    }

    // Runs a coroutine to its end from plain test code by pumping events for up to 20 s. It does
    // not advance the fake clock, so a time the task reads from it can be compared exactly
    // afterwards.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        test::Running<T> running(std::move(task));
        EXPECT_TRUE(test::processEventsUntil([&] { return running.finished(); }, 20s));
        return running.result();
    }

    // Returns the reference under which the picture was saved locally; its last path segment is
    // the file name. The clock moves 1 ms first, so two saves in one test never share a clock
    // reading.
    QString savedProductPicture(const QString &productId, const QString &name = u"photo.png"_s)
    {
        const QString source = test::writePicture(dir.filePath(u"picked"_s), name, 640, 480, "PNG");
        clock.advance(1ms);
        return run(images->saveProductImageLocally(source, productId, u"shop1"_s));
    }

    // Builds a transaction by hand, bypassing the sync queue. Anything but a composite gets the
    // products collection, logo records included, and the logo test still expects such a record to
    // be applied.
    SyncTransaction record(SyncOperation op, QVariantMap data, const QString &id)
    {
        SyncTransaction t;
        t.id = id;
        t.operation = op;
        t.operationName = syncOperationName(op);
        t.collection = op == SyncOperation::uploadCompositeImage ? u"composite_products"_s : u"products"_s;
        t.shopId = u"shop1"_s;
        t.data = std::move(data);
        t.timestamp = clock.now().toMillis();
        return t;
    }

    // The id depends on the product alone, so calling this twice with the same arguments while the
    // clock stands still gives the same record again, which is how the tests imitate a replay.
    SyncTransaction productUpload(const QString &productId, const QString &reference)
    {
        return record(SyncOperation::uploadProductImage,
                      {{u"productId"_s, productId}, {u"localImagePath"_s, reference}}, u"upload-"_s + productId);
    }

    WriteOutcome::Kind upload(const SyncTransaction &t) { return run(processor->upload(t)).kind; }

    // Reads straight from the database the processor writes to. The optional is empty when the
    // document does not exist, so the tests dereference it only for documents they have seeded.
    std::optional<QVariantMap> cloudDoc(const QString &path)
    {
        return norvale::waitFor(database.get(CloudPath::parse(path))).data();
    }
    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(database.set(CloudPath::parse(path), data)); }

    // Order matters: server, context and database are initialised from dir and clock, so those two
    // must come first. Destruction runs in reverse, which keeps the folder and the clock alive
    // until the services are gone.
    test::TempDir dir;
    FakeClock clock;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::unique_ptr<RecordingFileStore> files;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase database{server, context, clock, EmbeddedCloudDatabase::Access::Trusted};
    std::unique_ptr<LocalStorageService> local;
    std::unique_ptr<LocalImageService> images;
    std::unique_ptr<ProductPictureRecords> pictures;
    std::unique_ptr<ImageUploadProcessor> processor;
};

// A picture that is already on the web. It stands beside the local reference in several lists to
// show that the processor leaves other entries and their order alone.
const QString kWebB = u"https://img.example/b.jpg"_s;

// The cloud document and the local record both list the reference first and a web address second.
// The upload must replace the first entry in both places and keep the second entry and the name.
TEST_F(ImageUploadTest, TheReferenceBecomesTheAddressInTheCloudAndLocallyAndTheBytesAreServed)
{
    const QString a = savedProductPicture(u"p1"_s);
    seed(u"shops/shop1/products/p1"_s, {{u"name"_s, u"رز"_s}, {u"imageUrls"_s, QVariantList{a, kWebB}}});
    ProductLocalRecords(*local).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p1"_s}, {u"name"_s, u"رز"_s}, {u"imageUrls"_s, QVariantList{a, kWebB}}}));

    ASSERT_EQ(upload(productUpload(u"p1"_s, a)), WriteOutcome::Kind::Applied);

    const QVariantMap product = *cloudDoc(u"shops/shop1/products/p1"_s);
    const QVariantList urls = product.value(u"imageUrls"_s).toList();
    ASSERT_EQ(urls.size(), 2);
    const QString address = urls[0].toString();
    EXPECT_TRUE(address.startsWith(u"http://127.0.0.1:"_s)) << address.toStdString();
    EXPECT_EQ(urls[1].toString(), kWebB);
    EXPECT_EQ(product.value(u"name"_s).toString(), u"رز"_s);
    EXPECT_EQ(ProductLocalRecords(*local).getProduct(u"shop1"_s, u"p1"_s)->imageUrls, (QStringList{address, kWebB}));

    // Stored under the local file's own name, so the address leads back to the same file.
    const QString file = *images->getLocalImageFile(a);
    ASSERT_EQ(files->puts.size(), 1);
    // The local folder and the cloud folder differ, but the file name is kept: a reference ending
    // in products/p1/x.jpg is stored as shops/shop1/product_images/p1/x.jpg.
    EXPECT_EQ(files->puts[0].first, u"shops/shop1/product_images/p1/"_s + a.section(u'/', -1));
    EXPECT_EQ(images->getLocalFileForRemoteStorageUrl(address), file);

    const HttpGet served = httpGet(address);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, test::readBytes(file));
    // The file is named .png but holds the compressed JPEG: it is labelled by what it holds.
    EXPECT_EQ(served.contentType, "image/jpeg");
}

TEST_F(ImageUploadTest, AnAddressIsAppendedWhenTheListLacksTheReferenceAndAReplayDoesNotListItTwice)
{
    const QString a = savedProductPicture(u"p2"_s);
    seed(u"shops/shop1/products/p2"_s, {{u"imageUrls"_s, QVariantList{kWebB}}});
    ProductLocalRecords(*local).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p2"_s}, {u"imageUrls"_s, QVariantList{kWebB}}}));

    ASSERT_EQ(upload(productUpload(u"p2"_s, a)), WriteOutcome::Kind::Applied);
    QVariantList urls = cloudDoc(u"shops/shop1/products/p2"_s)->value(u"imageUrls"_s).toList();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toString(), kWebB);
    EXPECT_EQ(images->getLocalFileForRemoteStorageUrl(urls[1].toString()), images->getLocalImageFile(a));
    // The local record does not list the reference either, and here nothing is appended: the cloud
    // list grows to two entries while the local one keeps its single web address.
    EXPECT_EQ(ProductLocalRecords(*local).getProduct(u"shop1"_s, u"p2"_s)->imageUrls, QStringList{kWebB});

    // The same record once more (its first answer lost): the picture stays listed once, with a
    // working address.
    ASSERT_EQ(upload(productUpload(u"p2"_s, a)), WriteOutcome::Kind::Applied);
    urls = cloudDoc(u"shops/shop1/products/p2"_s)->value(u"imageUrls"_s).toList();
    // By now the reference is not in the list, only the address from the first run. Appending
    // without recognising that address as the same picture would make three entries.
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(httpGet(urls[1].toString()).status, 200);
}

TEST_F(ImageUploadTest, ACompositePictureIsSwappedAndItsLocalMapSaved)
{
    const QString source = test::writePicture(dir.filePath(u"picked"_s), u"set.jpg"_s, 300, 300, "JPEG");
    const QString a = run(images->saveCompositeImageLocally(u"c1"_s, source, u"shop1"_s));
    // The same record is sent twice, before and after the composite exists in the cloud, as a
    // queue would replay it.
    const auto t = record(SyncOperation::uploadCompositeImage, {{u"compositeId"_s, u"c1"_s}, {u"localImagePath"_s, a}},
                          u"upload-c1"_s);

    // Not in the cloud yet: kept for a later attempt, nothing uploaded.
    EXPECT_EQ(upload(t), WriteOutcome::Kind::Failed);
    EXPECT_TRUE(files->puts.isEmpty());

    seed(u"shops/shop1/composite_products/c1"_s, {{u"imageUrls"_s, QVariantList{kWebB, a}}});
    local->saveCompositeProduct(u"shop1"_s, u"c1"_s, {{u"id"_s, u"c1"_s}, {u"imageUrls"_s, QVariantList{kWebB, a}}});
    ASSERT_EQ(upload(t), WriteOutcome::Kind::Applied);
    const QVariantList urls = cloudDoc(u"shops/shop1/composite_products/c1"_s)->value(u"imageUrls"_s).toList();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(files->puts.last().first, u"shops/shop1/packages_images/c1/"_s + a.section(u'/', -1));
    // The local composite is a plain map, and its whole list must equal the cloud list, so the
    // swap at index 1 happened on both sides with the same address.
    EXPECT_EQ(local->getCompositeProduct(u"shop1"_s, u"c1"_s)->value(u"imageUrls"_s).toList(), urls);
    EXPECT_EQ(httpGet(urls[1].toString()).body, test::readBytes(*images->getLocalImageFile(a)));
}

TEST_F(ImageUploadTest, ALogoUploadSetsLogoUrlAndNeedsTheLocalShop)
{
    const QString source = test::writePicture(dir.filePath(u"picked"_s), u"logo.gif"_s, 200, 200, "PNG");
    const QString logo = run(images->saveShopLogoLocally(source, u"shop1"_s));
    seed(u"shops/shop1"_s, {{u"name"_s, u"متجر"_s}});
    const auto t = record(SyncOperation::uploadShopLogo, {{u"localLogoPath"_s, logo}, {u"shopId"_s, u"shop1"_s}},
                          u"logo-shop1"_s);

    // Without the shop's local record the upload is done but the record stays for another try.
    EXPECT_EQ(upload(t), WriteOutcome::Kind::Failed);
    // Shows the order of work for a logo: the bytes go up first, then the missing local shop stops
    // the run before the cloud document is touched. Each retry therefore uploads again, which is
    // why the count is 2 after the second attempt.
    EXPECT_EQ(files->puts.size(), 1);
    EXPECT_FALSE(cloudDoc(u"shops/shop1"_s)->contains(u"logoUrl"_s));

    local->saveShop(u"shop1"_s, {{u"id"_s, u"shop1"_s}, {u"name"_s, u"متجر"_s}, {u"logoUrl"_s, logo}});
    // The record keeps its earlier timestamp while the clock moves on a minute. The updatedAt
    // check below thus tells the time of the upload from the time the record was made.
    clock.advance(1min);
    ASSERT_EQ(upload(t), WriteOutcome::Kind::Applied);
    EXPECT_EQ(files->puts.size(), 2);
    EXPECT_EQ(files->puts.last().first, u"shops/shop1/logo/"_s + logo.section(u'/', -1));
    const QVariantMap shop = *cloudDoc(u"shops/shop1"_s);
    const QString address = shop.value(u"logoUrl"_s).toString();
    EXPECT_EQ(images->getLocalFileForRemoteStorageUrl(address), images->getLocalImageFile(logo));
    EXPECT_EQ(shop.value(u"updatedAt"_s).value<Timestamp>(), clock.now());
    EXPECT_EQ(shop.value(u"name"_s).toString(), u"متجر"_s);
    EXPECT_EQ(httpGet(address).body, test::readBytes(*images->getLocalImageFile(logo)));

    // A shop this account does not belong to: the file store refuses the upload itself.
    local->saveShop(u"shop9"_s, {{u"id"_s, u"shop9"_s}});
    // Only the shopId inside the data changes; the transaction's own shopId is still shop1. The
    // refusal shows that the one in the data decides where the logo goes. The local shop saved
    // above rules out a missing local record as the cause.
    auto other = t;
    other.data = {{u"localLogoPath"_s, logo}, {u"shopId"_s, u"shop9"_s}};
    EXPECT_EQ(upload(other), WriteOutcome::Kind::PermissionDenied);

    // The account's own shop, whose document is not in the cloud yet: the picture is its own to
    // upload, but the field update is refused.
    const QString uid = client->auth().currentUser()->uid;
    // With the local record in place, the Failed outcome cannot come from the missing-shop check
    // seen earlier; it comes from updating a cloud document that does not exist.
    local->saveShop(uid, {{u"id"_s, uid}});
    other.data = {{u"localLogoPath"_s, logo}, {u"shopId"_s, uid}};
    EXPECT_EQ(upload(other), WriteOutcome::Kind::Failed);
}

TEST_F(ImageUploadTest, BadReferencesFailWithoutUploadingAnything)
{
    const QString a = savedProductPicture(u"p3"_s);
    // The product exists and lists a valid reference, so each failure below is due to the
    // reference in the record and not to a missing document.
    seed(u"shops/shop1/products/p3"_s, {{u"imageUrls"_s, QVariantList{a}}});
    // A real file outside the image root, named by the two references that climb out with parent
    // segments, one written with forward slashes and one with backslashes.
    test::writeBytes(dir.filePath(u"secret.txt"_s), "secret");
    const QStringList references{
        QString(),
        u"/home/u/a.jpg"_s,
        u"https://img.example/a.jpg"_s,
        u"local://shop1/products/p3/none.jpg"_s,
        u"local://shop1/products/p3/"_s,
        u"local://shop1/products/../../../../secret.txt"_s,
        u"local://shop1/logo/..\\..\\..\\secret.txt"_s,
    };
    for (const QString &reference : references)
        EXPECT_EQ(upload(productUpload(u"p3"_s, reference)), WriteOutcome::Kind::Failed) << reference.toStdString();
    // The reference names a real picture, but it is a product picture and the data carries no
    // shopId. The transaction's own shopId does not make up for that.
    EXPECT_EQ(upload(record(SyncOperation::uploadShopLogo, {{u"localLogoPath"_s, a}}, u"logo"_s)),
              WriteOutcome::Kind::Failed);
    EXPECT_TRUE(files->puts.isEmpty());
}

TEST_F(ImageUploadTest, ErrorsMapToWhatTheEngineExpects)
{
    const QString a = savedProductPicture(u"p4"_s);
    seed(u"shops/shop1/products/p4"_s, {{u"imageUrls"_s, QVariantList{a}}});
    struct ErrorCase {
        std::exception_ptr error;
        WriteOutcome::Kind expected;
    };
    // Three groups: a permission error keeps its own kind, errors where the service could not be
    // reached or did not reply in time become NoAnswer, and the rest become Failed. An HTTP 500
    // belongs to the last group, since a server did answer.
    const QList<ErrorCase> cases{
        {std::make_exception_ptr(CloudError(cloud_codes::permissionDenied, u"no"_s)), WriteOutcome::Kind::PermissionDenied},
        {std::make_exception_ptr(CloudError(cloud_codes::unavailable, u"offline"_s)), WriteOutcome::Kind::NoAnswer},
        {std::make_exception_ptr(CloudError(cloud_codes::deadlineExceeded, u"slow"_s)), WriteOutcome::Kind::NoAnswer},
        {std::make_exception_ptr(NetworkError(u"socket closed"_s)), WriteOutcome::Kind::NoAnswer},
        {std::make_exception_ptr(CloudError(cloud_codes::invalidArgument, u"bad path"_s)), WriteOutcome::Kind::Failed},
        {std::make_exception_ptr(CloudError(cloud_codes::resourceExhausted, u"quota"_s)), WriteOutcome::Kind::Failed},
        {std::make_exception_ptr(HttpError(500, u"server"_s)), WriteOutcome::Kind::Failed},
        {std::make_exception_ptr(AppError(u"disk"_s)), WriteOutcome::Kind::Failed},
    };
    // Product, document and reference stay the same in each round, so the thrown error is the only
    // thing that can change the outcome.
    for (const ErrorCase &c : cases) {
        files->failWith = c.error;
        EXPECT_EQ(upload(productUpload(u"p4"_s, a)), c.expected) << describeException(c.error).toStdString();
    }
    files->failWith = nullptr;
    // The real store while offline.
    client->setOffline(true);
    EXPECT_EQ(upload(productUpload(u"p4"_s, a)), WriteOutcome::Kind::NoAnswer);
    client->setOffline(false);
    // The file store is reachable again and now the database is not. The two are switched
    // separately, and losing either one must give NoAnswer.
    context.setOffline(true);
    EXPECT_EQ(upload(productUpload(u"p4"_s, a)), WriteOutcome::Kind::NoAnswer);
    context.setOffline(false);
    // After ten unsuccessful uploads, eight from the table and two offline, the document still
    // lists the untouched reference, so no attempt left a partial change behind.
    EXPECT_EQ(cloudDoc(u"shops/shop1/products/p4"_s)->value(u"imageUrls"_s).toList(), QVariantList{a});
}

TEST(ImageUploadNamingTest, ContentTypesAndObjectNames)
{
    struct TypeCase {
        ImageUploadProcessor::Target target;
        QString name;
        QByteArray bytes;
        QString expected;
    };
    using T = ImageUploadProcessor::Target;
    const QByteArray png("\x89PNG\r\n\x1a\n....", 12);
    const QByteArray jpeg("\xff\xd8\xff\xe0....", 8);
    const QByteArray gif("GIF89a....");
    // The length must be given because the data contains zero bytes. Without it the array would
    // end at the first zero, after 5 bytes, and the part that marks it as WebP would be lost.
    const QByteArray webp("RIFF\x10\x00\x00\x00WEBPVP8 ", 16);
    const QByteArray unknown("????????");
    // Recognised bytes win over the name, then the extension counts in either letter case, and
    // image/jpeg is the fallback. Logos differ in one case: logo.gif with unknown bytes becomes
    // image/jpeg, while a product or composite with that extension becomes image/gif. A logo whose
    // bytes really are a GIF is still labelled image/gif.
    const QList<TypeCase> cases{
        {T::Product, u"photo.PNG"_s, png, u"image/png"_s},
        {T::Product, u"photo.png"_s, unknown, u"image/png"_s},
        {T::Product, u"photo.png"_s, jpeg, u"image/jpeg"_s},  // compressed, named after its source
        {T::Product, u"a.webp"_s, unknown, u"image/webp"_s},
        {T::Product, u"a.webp"_s, jpeg, u"image/jpeg"_s},
        {T::Product, u"a.GIF"_s, unknown, u"image/gif"_s},
        {T::Composite, u"a.gif"_s, unknown, u"image/gif"_s},
        {T::Logo, u"logo.gif"_s, unknown, u"image/jpeg"_s},
        {T::Logo, u"logo.gif"_s, gif, u"image/gif"_s},
        {T::Logo, u"logo.png"_s, unknown, u"image/png"_s},
        {T::Product, u"1765000000000"_s, webp, u"image/webp"_s},
        {T::Product, u"scan.pdf"_s, unknown, u"image/jpeg"_s},
    };
    for (const TypeCase &c : cases)
        EXPECT_EQ(ImageUploadProcessor::_contentTypeFor(c.target, c.name, c.bytes), c.expected) << c.name.toStdString();

    EXPECT_EQ(ImageUploadProcessor::objectPath(T::Product, u"s1"_s, u"p1"_s, u"a.jpg"_s), u"shops/s1/product_images/p1/a.jpg"_s);
    EXPECT_EQ(ImageUploadProcessor::objectPath(T::Composite, u"s1"_s, u"c1"_s, u"a.jpg"_s), u"shops/s1/packages_images/c1/a.jpg"_s);
    // A logo has no item below the shop, so the id argument is empty and the path has no segment
    // for it.
    EXPECT_EQ(ImageUploadProcessor::objectPath(T::Logo, u"s1"_s, {}, u"a.jpg"_s), u"shops/s1/logo/a.jpg"_s);

    test::TempDir dir;
    // A fixed time makes the clock-based name below predictable: it must be exactly these
    // milliseconds followed by .jpg.
    FakeClock clock(Timestamp::fromMillis(1'765'000'000'123));
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase database{server, context, clock, EmbeddedCloudDatabase::Access::Trusted};
    LocalImageService images;
    // Not initialised in this test; working out an object name does not need the storage to be
    // open.
    LocalStorageService local(LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
    QList<DocumentType> asked;
    // Fills the constructor's file store parameter with empty answers. The calls below ask for
    // names and upload nothing.
    struct NoFiles final : CloudFileStore {
        QCoro::Task<CloudFileMetadata> putData(QString, QByteArray, QString) override { co_return {}; }
        QCoro::Task<QUrl> downloadUrl(QString) override { co_return {}; }
        QCoro::Task<QByteArray> getData(QString, qint64) override { co_return {}; }
        QCoro::Task<CloudFileMetadata> getMetadata(QString) override { co_return {}; }
        QCoro::Task<void> deleteObject(QString) override { co_return; }
    } noFiles;
    ProductPictureRecords pictures(local);
    // Optional last argument that supplies an id when the reference has no file name; the fixture
    // leaves it out. It notes which kind was asked for, and the processor adds .jpg to what it
    // returns.
    ImageUploadProcessor processor(database, noFiles, images, local, pictures, clock, [&](DocumentType kind) {
        asked.append(kind);
        return u"منتج-1"_s;
    });
    EXPECT_EQ(processor._objectFileName(T::Product, u"local://s1/products/p1/a.jpg"_s), u"a.jpg"_s);
    EXPECT_EQ(processor._objectFileName(T::Product, u"local://s1/products/p1/"_s), u"منتج-1.jpg"_s);
    EXPECT_EQ(processor._objectFileName(T::Logo, u"local://s1/logo/"_s), u"منتج-1.jpg"_s);
    // Composites take their fallback name from the clock and not from the id callback, so this
    // call adds nothing to asked.
    EXPECT_EQ(processor._objectFileName(T::Composite, u"local://s1/composites/c1/"_s), u"1765000000123.jpg"_s);
    // Two entries for four calls: the first reference had a file name of its own and the composite
    // used the clock, leaving product and then shop in call order.
    EXPECT_EQ(asked, (QList<DocumentType>{DocumentType::product, DocumentType::shop}));
}

// The engine replays an upload whose product is not in the cloud yet: it stays queued, and goes
// through once the product has arrived.
TEST_F(ImageUploadTest, TheEngineKeepsAnUploadUntilItsProductDocumentArrives)
{
    BoxStore store{dir.filePath(u"engine"_s)};
    auto queueBox = store.openBox(u"sync_queue"_s);
    auto deadBox = store.openBox(u"dead_letter"_s);
    auto sagaBox = store.openBox(u"saga_dead_letters"_s);
    SyncQueue queue{[&] { return queueBox; }, clock};
    DeadLetterStore deadLetters{store, [&] { return deadBox; }, [&] { return sagaBox; }, queue, clock};
    // Links the chain under test: the engine hands a queued record to this writer, and the writer
    // passes picture uploads on to the fixture's processor.
    CloudSyncWriter writer{database, clock, processor.get()};
    test::RecordingReports reports;
    test::FakeAuth auth;
    auth.signIn(u"owner1"_s);
    FakeConnectivityMonitor connectivity;
    SyncService engine(queue, deadLetters, writer, reports, auth, connectivity, clock,
                       SyncService::Options{u"localhost"_s, 7u});
    // Pumps events until the engine is idle, without moving the clock, so a retry scheduled for
    // later cannot start inside it. The limit of 200 rounds turns an engine that never settles
    // into a test failure instead of a hang.
    const auto settle = [&] {
        for (int round = 0; round < 200; ++round) {
            test::drainEvents();
            if (!engine.isSyncing())
                return;
        }
        ADD_FAILURE() << "the engine never went idle";
    };

    const QString a = savedProductPicture(u"p5"_s);
    SyncService::QueueOptions options;
    options.queueIdOverride = u"upload-p5-1"_s;
    engine.queueTransaction(SyncOperation::uploadProductImage, u"shop1"_s, u"products"_s, u"p5"_s,
                            {{u"productId"_s, u"p5"_s}, {u"localImagePath"_s, a}}, options);
    settle();
    const auto waiting = queue.find(u"upload-p5-1"_s);
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->retryCount, 1);
    // The next attempt lies strictly in the future, which is why the engine went idle with the
    // record still queued. Its retry count is 1 and it has not become a dead letter.
    EXPECT_GT(waiting->nextRetryAt(), clock.now().toMillis());
    EXPECT_TRUE(files->puts.isEmpty());
    EXPECT_TRUE(deadLetters.deadLetters().isEmpty());

    // The document must be there before the clock moves, so that the retry released by the advance
    // finds it.
    seed(u"shops/shop1/products/p5"_s, {{u"imageUrls"_s, QVariantList{a}}});
    clock.advance(70s);  // past the back-off and the engine's retry timer
    settle();
    // Leaving the queue alone would not prove success, so the checks below also require the cloud
    // list to hold one address that leads back to the saved file.
    EXPECT_FALSE(queue.find(u"upload-p5-1"_s).has_value());
    const QVariantList urls = cloudDoc(u"shops/shop1/products/p5"_s)->value(u"imageUrls"_s).toList();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(images->getLocalFileForRemoteStorageUrl(urls[0].toString()), images->getLocalImageFile(a));
}

} // namespace
