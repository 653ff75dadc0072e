// The products' pictures as the picture preloader reads them, and the preloader wired over them as
// the application wires it.

#include "core/images/images_test_support.h"
#include "support/embedded_shop_member.h"

#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/images/image_preloader_service.h"
#include "core/images/local_image_service.h"
#include "core/images/picture_records.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/secure_key_store.h"
#include "features/products/data/product_picture_records.h"
#include "features/products/domain/product.h"

#include "support/test_support.h"
#include "features/products/data/product_local_records.h"

#include <QBuffer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

// Opens a real local store in a temporary folder on a fake clock, so that the picture records read
// products through the same box that the application fills.
class ProductPictureRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The keys live in memory, so only the box files touch the disk, and those go with the
        // temporary folder.
        local = std::make_shared<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        // The store is passed as an argument and not captured: a coroutine's parameters live in
        // its frame, while captures would die with the temporary lambda at its first suspension.
        test::Running<bool> opening([](LocalStorageService &service) -> QCoro::Task<bool> {
            co_await service.initialize();
            co_return true;
        }(*local));
        // Opening may wait on events or on the clock, so each round serves both. A thousand rounds
        // of 10 ms bound the wait to ten seconds of fake time.
        for (int round = 0; round < 1000 && !opening.finished(); ++round) {
            test::drainEvents();
            clock.advance(10ms);
        }
        ASSERT_TRUE(opening.finished() && opening.result());
    }

    // Writes one product straight into the local box. An invalid QVariant leaves the imageUrls
    // field out altogether, which is how a product without pictures is made.
    void saveProduct(const QString &shopId, const QString &id, const QVariant &imageUrls)
    {
        QVariantMap fields{{u"id"_s, id}, {u"name"_s, id}};
        if (imageUrls.isValid())
            fields.insert(u"imageUrls"_s, imageUrls);
        ProductLocalRecords(*local).saveProduct(shopId, Product::fromMap(fields));
    }

    // Declared first so that it is destroyed last, after the store whose files lie in it.
    test::TempDir dir;
    FakeClock clock;
    std::shared_ptr<LocalStorageService> local;
};

// Every picture of the shop's products, each product's in its own order and repeats kept (the
// preloader copies a picture once); products without pictures add nothing, another shop's nothing.
TEST_F(ProductPictureRecordsTest, EachProductsPicturesInTheirOrderOfThisShopOnly)
{
    const QString a = u"https://firebasestorage.googleapis.com/v0/b/x/o/a"_s;
    const QString b = u"https://img.example/b.jpg"_s;
    const QString c = u"local://shop1/products/p3/1.jpg"_s;
    saveProduct(u"shop1"_s, u"p1"_s, QVariantList{a, b});
    saveProduct(u"shop1"_s, u"p2"_s, QVariant());
    // A QStringList here and a QVariantList for p1: both forms of the field must read alike. The
    // address a is repeated across the two products on purpose.
    saveProduct(u"shop1"_s, u"p3"_s, QStringList{c, a});
    saveProduct(u"shop2"_s, u"q1"_s, QVariantList{u"https://img.example/other-shop.jpg"_s});

    const ProductPictureRecords pictures(*local);
    const QStringList found = pictures.pictureAddressesOf(u"shop1"_s);
    // Two from p1, none from p2 and two from p3 make four; the picture of shop2 must not be among
    // them.
    ASSERT_EQ(found.size(), 4) << found.join(u' ').toStdString();
    EXPECT_EQ(found.count(a), 2);
    EXPECT_EQ(found.count(b), 1);
    EXPECT_EQ(found.count(c), 1);
    EXPECT_LT(found.indexOf(a), found.indexOf(b)) << "p1's pictures in their order";
    // The last a is p3's own only if p3 comes after p1, and if p1 comes after p3 it is p1's; in
    // both cases c stands before it. The order of the products themselves is left open.
    EXPECT_LT(found.indexOf(c), found.lastIndexOf(a)) << "p3's pictures in their order";
    EXPECT_TRUE(pictures.pictureAddressesOf(u"shop3"_s).isEmpty());
}

// A store that is not open can't answer: the read fails, and the preloader passes the run over.
TEST_F(ProductPictureRecordsTest, AStoreNotOpenYetFailsTheRead)
{
    // Never initialized, unlike the fixture's store.
    LocalStorageService closed(LocalStorageService::Options{dir.filePath(u"closed"_s), std::make_shared<MemoryKeyStore>(), &clock});
    const ProductPictureRecords pictures(closed);
    EXPECT_ANY_THROW(pictures.pictureAddressesOf(u"shop1"_s));
}

// As the application wires it: the preloader over the products' pictures copies the embedded
// store's pictures of the shop's products to disk.
TEST_F(ProductPictureRecordsTest, ThePreloaderOverTheProductsCopiesTheirStorePictures)
{
    EmbeddedCloud::Options cloudOptions;
    cloudOptions.dataFolder = dir.filePath(u"cloud"_s);
    cloudOptions.clock = &clock;
    EmbeddedCloud cloud(cloudOptions);
    auto client = cloud.createClient();
    test::signUpMemberOf(cloud, *client, u"shop1"_s);
    QByteArray jpeg;
    {
        // The block ends the buffer's life before the bytes are uploaded and later compared.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        test::samplePicture(60, 30).save(&buffer, "JPEG");
    }
    const QString objectPath = u"shops/shop1/product_images/p7/1765000000000.jpg"_s;
    norvale::waitFor(client->fileStore().putData(objectPath, jpeg, u"image/jpeg"_s));
    // The product keeps the download address as the file store gives it, fully encoded, so the
    // preloader has to work back from it to the shop, product and file name.
    const QString address = norvale::waitFor(client->fileStore().downloadUrl(objectPath)).toString(QUrl::FullyEncoded);
    saveProduct(u"shop1"_s, u"p7"_s, QVariantList{address});

    const QString root = dir.filePath(u"pictures"_s);
    LocalImageService::Options imageOptions;
    imageOptions.imageRoot = root;
    imageOptions.clock = &clock;
    // The loopback host joins the default store hosts so that an address of the embedded store
    // counts as a store picture.
    imageOptions.storeHosts = LocalImageService::defaultStoreHosts() + QStringList{u"127.0.0.1"_s};
    ProviderContainer container;
    // The overrides come before the first read of the preloader, which is built from whatever the
    // providers give at that moment.
    container.overrideWithValue(localStorageServiceProvider, local);
    container.overrideWithValue(localImageServiceProvider, std::make_shared<LocalImageService>(imageOptions));
    container.overrideWith<PictureRecords>(pictureRecordsProvider, [](ProviderContainer &c) {
        return c.read(productPictureRecordsProvider);
    });
    const auto preloader = container.read(imagePreloaderServiceProvider);
    test::Running<bool> run([](ImagePreloaderService &s) -> QCoro::Task<bool> {
        co_await s.preloadForShop(u"shop1"_s);
        co_return true;
    }(*preloader));
    // The download runs on real network events, so this waits up to twenty real seconds and does
    // not advance the fake clock.
    ASSERT_TRUE(test::processEventsUntil([&] { return run.finished(); }, 20s));
    // The object path shops/shop1/product_images/p7/... becomes image/shop1/products/p7/... on
    // disk, and the bytes are those uploaded, not a new encoding.
    EXPECT_EQ(test::readBytes(root + u"/image/shop1/products/p7/1765000000000.jpg"_s), jpeg);
}

} // namespace
