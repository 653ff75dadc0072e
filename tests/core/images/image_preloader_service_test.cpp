#include "images_test_support.h"
#include "support/embedded_shop_member.h"
#include "picture_server.h"

#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/images/image_preloader_service.h"
#include "core/images/local_image_service.h"
#include "core/images/picture_records.h"
#include "core/base/app_error.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMap>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

QByteArray jpegBytes(int width)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    test::samplePicture(width, 30).save(&buffer, "JPEG");
    return bytes;
}

// The picture addresses of each shop, set by hand; a shop named in `unreadable` fails its read.
class FakePictureRecords final : public PictureRecords {
public:
    QStringList pictureAddressesOf(const QString &shopId) const override
    {
        ++reads;
        if (unreadable.contains(shopId))
            throw std::runtime_error("the records of this shop can't be read");
        return addresses.value(shopId);
    }
    // The preloader reads addresses only.
    QStringList productIds(const QString &) const override { return {}; }
    std::optional<QStringList> productPictures(const QString &, const QString &) const override { return {}; }
    void setProductPictures(const QString &, const QString &, const QStringList &) override {}

    QMap<QString, QStringList> addresses;
    QStringList unreadable;
    mutable int reads = 0;
};

class ImagePreloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalImageService::Options imageOptions;
        imageOptions.imageRoot = root;
        imageOptions.clock = &clock;
        imageOptions.storeHosts = LocalImageService::defaultStoreHosts() + QStringList{u"127.0.0.1"_s};
        images = std::make_shared<LocalImageService>(imageOptions);
        preloader = std::make_unique<ImagePreloaderService>(*pictures, *images);
    }

    // A store picture of a product, served by the test server.
    QString productPicture(const QString &productId, const QString &file, int width = 40)
    {
        const QString objectPath = u"shops/shop1/product_images/"_s + productId + u'/' + file;
        server.answer(test::PictureServer::storePath(objectPath), jpegBytes(width));
        return server.storeAddress(objectPath);
    }
    QString copyOf(const QString &productId, const QString &file) const
    {
        return root + u"/image/shop1/products/"_s + productId + u'/' + file;
    }
    void preload(ImagePreloaderService &service)
    {
        test::Running<bool> run([](ImagePreloaderService &s) -> QCoro::Task<bool> {
            co_await s.preloadForShop(u"shop1"_s);
            co_return true;
        }(service));
        ASSERT_TRUE(test::processEventsUntil([&] { return run.finished(); }, 20s));
        EXPECT_TRUE(run.result());
        EXPECT_FALSE(service.isRunning());
    }

    test::TempDir dir;
    QString root = dir.filePath(u"kestrune"_s);
    FakeClock clock;
    test::PictureServer server;
    std::shared_ptr<FakePictureRecords> pictures = std::make_shared<FakePictureRecords>();
    std::shared_ptr<LocalImageService> images;
    std::unique_ptr<ImagePreloaderService> preloader;
};

// Which entries of "imageUrls" a run copies: https addresses of the platform's store, and the
// configured store hosts (plain http only from loopback, where the embedded store runs).
TEST_F(ImagePreloaderTest, StoreAddressesAreTheStoresHostsOverHttpsAndTheLoopbackStore)
{
    const struct {
        QString address;
        bool store;
    } cases[] = {
        {u"https://firebasestorage.googleapis.com/v0/b/x/o/shops%2Fs1%2Flogo%2Fa.jpg?alt=media"_s, true},
        {u"https://storage.googleapis.com/bucket/a.jpg"_s, true},
        {u"HTTPS://FIREBASESTORAGE.GOOGLEAPIS.COM/v0/b/x/o/a"_s, true},
        {u"http://firebasestorage.googleapis.com/v0/b/x/o/a"_s, false},
        {u"https://img.example/b.jpg"_s, false},
        {server.storeAddress(u"shops/shop1/logo/a.jpg"_s), true},
        {u"https://127.0.0.1:8443/v0/b/x/o/a"_s, true},
        {u"http://localhost:8080/v0/b/x/o/a"_s, false},
        {u"http://127.0.0.2:8080/v0/b/x/o/a"_s, false},
        {u"local://shop1/products/p1/1.jpg"_s, false},
        {u"/home/me/firebasestorage/a.jpg"_s, false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(preloader->isStoreAddress(c.address), c.store) << c.address.toStdString();

    // The words are settings: another store is recognised by its own.
    ImagePreloaderOptions other;
    other.storeHostWord = u"pictures-store"_s;
    other.apiDomain = u"files.example"_s;
    ImagePreloaderService custom(*pictures, *images, other);
    EXPECT_TRUE(custom.isStoreAddress(u"https://eu.pictures-store.net/a.jpg"_s));
    EXPECT_TRUE(custom.isStoreAddress(u"https://cdn.files.example/a.jpg"_s));
    EXPECT_FALSE(custom.isStoreAddress(u"https://img.example/firebase.jpg"_s));
    // An empty word recognises nothing by itself.
    ImagePreloaderService blank(*pictures, *images, ImagePreloaderOptions{QString(), QString()});
    EXPECT_FALSE(blank.isStoreAddress(u"https://img.example/b.jpg"_s));

    const QString a = u"https://firebasestorage.googleapis.com/v0/b/x/o/a"_s;
    const QString b = server.storeAddress(u"shops/shop1/product_images/p2/b.jpg"_s);
    // The others are left out; the store's keep their order, repeats and all.
    const QStringList addresses{u"https://img.example/x.jpg"_s, a, u"local://shop1/products/p1/0.jpg"_s, b, a, QString(), b};
    EXPECT_EQ(preloader->storeAddressesOf(addresses), (QStringList{a, b, a, b}));
}

// Every store picture the shop's records name is copied to the file its address names, once; a
// failing address does not stop the ones after it, and a second run costs no download for what
// is already on disk.
TEST_F(ImagePreloaderTest, EachStorePictureIsCopiedOnceAndFailuresArePassedOver)
{
    const QString a = productPicture(u"p1"_s, u"1.jpg"_s, 40);
    const QString missing = server.storeAddress(u"shops/shop1/product_images/p1/gone.jpg"_s);
    const QString b = productPicture(u"p2"_s, u"2.jpg"_s, 50);
    const QString composite = server.storeAddress(u"shops/shop1/packages_images/c1/3.jpg"_s);
    server.answer(test::PictureServer::storePath(u"shops/shop1/packages_images/c1/3.jpg"_s), jpegBytes(20));
    const QString elsewhere = server.base() + u"/pictures/p.jpg"_s;
    server.answer(u"/pictures/p.jpg"_s, jpegBytes(20));
    const QString broken = productPicture(u"p3"_s, u"4.jpg"_s);
    server.answer(test::PictureServer::storePath(u"shops/shop1/product_images/p3/4.jpg"_s),
                  test::PictureServer::Answer{500, "busy", "text/plain"});

    pictures->addresses[u"shop1"_s] = {a, missing, u"local://shop1/products/p1/0.jpg"_s, elsewhere,
                                        broken, b, composite, a};
    pictures->addresses[u"shop2"_s] = {productPicture(u"q1"_s, u"9.jpg"_s)};

    preload(*preloader);

    EXPECT_EQ(test::readBytes(copyOf(u"p1"_s, u"1.jpg"_s)), jpegBytes(40));
    EXPECT_EQ(test::readBytes(copyOf(u"p2"_s, u"2.jpg"_s)), jpegBytes(50));
    EXPECT_FALSE(QFileInfo::exists(copyOf(u"p1"_s, u"gone.jpg"_s)));
    EXPECT_FALSE(QFileInfo::exists(copyOf(u"p3"_s, u"4.jpg"_s)));
    EXPECT_FALSE(QFileInfo::exists(root + u"/image/shop1/composites"_s));
    // One download per picture, though p2 lists `a` again; nothing outside the store is asked.
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/p1/1.jpg"_s)), 1);
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/p2/2.jpg"_s)), 1);
    EXPECT_EQ(server.requests(u"/pictures/p.jpg"_s), 0);
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/packages_images/c1/3.jpg"_s)), 0);
    // Only this shop's pictures.
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/q1/9.jpg"_s)), 0);
    EXPECT_EQ(server.totalRequests(), 4);  // 1.jpg, gone.jpg, 4.jpg, 2.jpg

    // The next run asks only for what failed.
    preload(*preloader);
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/p1/1.jpg"_s)), 1);
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/p2/2.jpg"_s)), 1);
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/p1/gone.jpg"_s)), 2);
    EXPECT_EQ(server.totalRequests(), 6);
}

// A call while a run is under way returns at once and starts nothing: each picture is still
// fetched once, and the service is free again after the run.
TEST_F(ImagePreloaderTest, ACallDuringARunReturnsAtOnceAndCopiesNothingTwice)
{
    const QString a = productPicture(u"p1"_s, u"1.jpg"_s);
    const QString b = productPicture(u"p2"_s, u"2.jpg"_s);
    pictures->addresses[u"shop1"_s] = {a, b};
    server.hold();

    test::Running<bool> first([](ImagePreloaderService &s) -> QCoro::Task<bool> {
        co_await s.preloadForShop(u"shop1"_s);
        co_return true;
    }(*preloader));
    ASSERT_TRUE(test::processEventsUntil([&] { return server.waiting() == 1; }, 20s));
    EXPECT_TRUE(preloader->isRunning());

    test::Running<bool> second([](ImagePreloaderService &s) -> QCoro::Task<bool> {
        co_await s.preloadForShop(u"shop1"_s);
        co_return true;
    }(*preloader));
    EXPECT_TRUE(second.finished());
    EXPECT_FALSE(first.finished());
    test::drainEvents();
    EXPECT_EQ(server.totalRequests(), 1);

    server.release();
    ASSERT_TRUE(test::processEventsUntil([&] { return first.finished(); }, 20s));
    EXPECT_FALSE(preloader->isRunning());
    EXPECT_TRUE(QFileInfo::exists(copyOf(u"p1"_s, u"1.jpg"_s)));
    EXPECT_TRUE(QFileInfo::exists(copyOf(u"p2"_s, u"2.jpg"_s)));
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/p1/1.jpg"_s)), 1);
    EXPECT_EQ(server.requests(test::PictureServer::storePath(u"shops/shop1/product_images/p2/2.jpg"_s)), 1);
}

// Without a network, or when the records can't be read (the local store not open yet), a run ends
// quietly with nothing written, and a later run copies as usual.
TEST_F(ImagePreloaderTest, OfflineOrUnreadableRunsEndQuietly)
{
    QString unreachable;
    {
        test::PictureServer gone;
        unreachable = gone.storeAddress(u"shops/shop1/product_images/p1/1.jpg"_s);
    }
    pictures->addresses[u"shop1"_s] = {unreachable};
    preload(*preloader);
    EXPECT_FALSE(QFileInfo::exists(copyOf(u"p1"_s, u"1.jpg"_s)));

    const QString a = productPicture(u"p1"_s, u"1.jpg"_s);
    pictures->addresses[u"shop1"_s] = {unreachable, a};
    pictures->unreadable = {u"shop1"_s};
    const int readsBefore = pictures->reads;
    preload(*preloader);
    EXPECT_EQ(pictures->reads, readsBefore + 1);
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_FALSE(QFileInfo::exists(copyOf(u"p1"_s, u"1.jpg"_s)));

    pictures->unreadable.clear();
    preload(*preloader);
    EXPECT_EQ(test::readBytes(copyOf(u"p1"_s, u"1.jpg"_s)), jpegBytes(40));
}

// The application's preloader is built over the picture addresses the root container was given and
// the application's picture service, and copies the embedded store's own download addresses.
TEST_F(ImagePreloaderTest, TheProviderPreloadsTheEmbeddedStoresPictures)
{
    EmbeddedCloud::Options cloudOptions;
    cloudOptions.dataFolder = dir.filePath(u"cloud"_s);
    cloudOptions.clock = &clock;
    EmbeddedCloud cloud(cloudOptions);
    auto client = cloud.createClient();
    test::signUpMemberOf(cloud, *client, u"shop1"_s);
    const QString objectPath = u"shops/shop1/product_images/p7/1765000000000.jpg"_s;
    norvale::waitFor(client->fileStore().putData(objectPath, jpegBytes(60), u"image/jpeg"_s));
    const QString address = norvale::waitFor(client->fileStore().downloadUrl(objectPath)).toString(QUrl::FullyEncoded);
    pictures->addresses[u"shop1"_s] = {address};

    ProviderContainer container;
    container.overrideWithValue<PictureRecords>(pictureRecordsProvider, pictures);
    container.overrideWithValue(localImageServiceProvider, images);
    const auto service = container.read(imagePreloaderServiceProvider);
    EXPECT_EQ(service, container.read(imagePreloaderServiceProvider));
    preload(*service);
    EXPECT_EQ(test::readBytes(copyOf(u"p7"_s, u"1765000000000.jpg"_s)), jpegBytes(60));
}

} // namespace

// Without the records handed in, the preloader is not built at all rather than copying nothing.
TEST(PictureRecordsTest, TheProviderMustBeHandedIn)
{
    ProviderContainer container;
    try {
        container.read(pictureRecordsProvider);
        FAIL() << "an address source without an override";
    } catch (const AppError &e) {
        EXPECT_EQ(e.code(), u"unimplemented"_s);
    }
}
