#include "core/images_ui/smart_image_widget.h"

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/images/local_image_service.h"
#include "core/images/images_test_support.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

class SmartImageWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EmbeddedCloud::Options o;
        o.dataFolder = dir.filePath(u"cloud"_s);
        o.clock = &clock;
        cloud = std::make_unique<EmbeddedCloud>(o);
        client = cloud->createClient();
        norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s));
        LocalImageService::Options io;
        io.imageRoot = root;
        io.clock = &clock;
        io.storeHosts = LocalImageService::defaultStoreHosts() + QStringList{u"127.0.0.1"_s};
        images = std::make_unique<LocalImageService>(io);
    }

    static QByteArray jpeg()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        test::samplePicture(64, 48).save(&buffer, "JPEG");
        return bytes;
    }
    QString put(const QString &objectPath)
    {
        norvale::waitFor(client->fileStore().putData(objectPath, jpeg(), u"image/jpeg"_s));
        return norvale::waitFor(client->fileStore().downloadUrl(objectPath)).toString(QUrl::FullyEncoded);
    }
    std::unique_ptr<SmartImageWidget> show(const QString &reference, int w = 100, int h = 80)
    {
        auto view = std::make_unique<SmartImageWidget>(*images, client->fileStore(), reference, w, h);
        bool done = false;
        QObject::connect(view.get(), &SmartImageWidget::resolved, [&done] { done = true; });
        EXPECT_TRUE(test::processEventsUntil([&] { return done; }, 20s)) << reference.toStdString();
        return view;
    }

    test::TempDir dir;
    QString root = dir.filePath(u"kestrune"_s);
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::unique_ptr<LocalImageService> images;
};

} // namespace

// A local reference shows its own file first, without asking the store.
TEST_F(SmartImageWidgetTest, ALocalReferenceShowsItsFileFirst)
{
    const QString file = root + u"/image/s1/products/p1/1765000000000.jpg"_s;
    test::writeBytes(file, jpeg());
    auto view = show(u"local://s1/products/p1/1765000000000.jpg"_s);
    ASSERT_TRUE(view->source());
    EXPECT_EQ(view->source()->type, _ImageType::file);
    EXPECT_EQ(view->source()->file, file);
    EXPECT_EQ(view->shown(), SmartImageWidget::Shown::picture);
}

// The local file was removed after its upload: the picture comes from the store's address of the
// same object, and is on disk again afterwards.
TEST_F(SmartImageWidgetTest, AMissingLocalFileComesFromTheStoreAndIsKeptOnDisk)
{
    const QString address = put(u"shops/s1/product_images/p1/1765000000000.jpg"_s);
    auto view = show(u"local://s1/products/p1/1765000000000.jpg"_s);
    ASSERT_TRUE(view->source());
    EXPECT_EQ(view->source()->type, _ImageType::network);
    EXPECT_EQ(view->source()->address, address);
    EXPECT_EQ(view->shown(), SmartImageWidget::Shown::picture);
    EXPECT_TRUE(QFile::exists(root + u"/image/s1/products/p1/1765000000000.jpg"_s));

    // Never uploaded, or a composite picture (no store object is derived from it): the placeholder.
    for (const QString &ref : {u"local://s1/products/p2/1.jpg"_s, u"local://s1/composites/c1/1.jpg"_s,
                               u"local://s1/products/../../etc/passwd"_s}) {
        auto other = show(ref);
        ASSERT_TRUE(other->source());
        EXPECT_EQ(other->source()->type, _ImageType::none) << ref.toStdString();
        EXPECT_EQ(other->shown(), SmartImageWidget::Shown::placeholder) << ref.toStdString();
    }
}

// A store address is shown from its local copy when there is one; otherwise from the network, and
// the copy is there afterwards.
TEST_F(SmartImageWidgetTest, AStoreAddressPrefersItsLocalCopy)
{
    const QString address = put(u"shops/s1/product_images/p1/1765000000001.jpg"_s);
    auto first = show(address);
    EXPECT_EQ(first->source()->type, _ImageType::network);
    EXPECT_EQ(first->shown(), SmartImageWidget::Shown::picture);
    const QString copy = root + u"/image/s1/products/p1/1765000000001.jpg"_s;
    ASSERT_TRUE(QFile::exists(copy));

    // The store loses the object: the copy on disk still serves, with no network at all.
    norvale::waitFor(client->fileStore().deleteObject(u"shops/s1/product_images/p1/1765000000001.jpg"_s));
    auto second = show(address);
    EXPECT_EQ(second->source()->type, _ImageType::file);
    EXPECT_EQ(second->source()->file, copy);
    EXPECT_EQ(second->shown(), SmartImageWidget::Shown::picture);
}

// A store address that can't be loaded shows the error view; its text only where there is room.
TEST_F(SmartImageWidgetTest, AFailedNetworkPictureShowsTheErrorView)
{
    const QString address = put(u"shops/s1/product_images/p9/1.jpg"_s);
    norvale::waitFor(client->fileStore().deleteObject(u"shops/s1/product_images/p9/1.jpg"_s));
    auto tall = show(address, 100, 80);
    EXPECT_EQ(tall->shown(), SmartImageWidget::Shown::error);
    EXPECT_EQ(tall->errorText(), u"الصورة غير متوفرة حالياً"_s);
    auto flat = show(address, 100, 40);
    EXPECT_EQ(flat->shown(), SmartImageWidget::Shown::error);
    EXPECT_EQ(flat->errorText(), QString());
}

TEST_F(SmartImageWidgetTest, FilePathsShowOnlyWhenTheFileExists)
{
    const QString file = test::writeBytes(dir.filePath(u"pics/a.jpg"_s), jpeg());
    EXPECT_EQ(show(file)->source()->type, _ImageType::file);
    EXPECT_EQ(show(u"C:"_s)->source()->type, _ImageType::none);
    EXPECT_EQ(show(u"pics/a.jpg"_s)->source()->type, _ImageType::none);
    EXPECT_EQ(show(dir.filePath(u"pics/missing.jpg"_s))->source()->type, _ImageType::none);
    EXPECT_EQ(show(QString())->source()->type, _ImageType::none);
}
