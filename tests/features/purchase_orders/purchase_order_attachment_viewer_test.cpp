// The invoice photo page of an order: a picture the file store handed out opens and zooms from
// half to five times; an address from anywhere else shows "تعذّر تحميل الصورة" with no request
// made to it.

#include "features/purchase_orders/presentation/purchase_order_attachment_viewer.h"

#include "core/images/images_test_support.h"
#include "core/images/local_image_service.h"
#include "core/images/picture_server.h"
#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/zoomable_picture_view.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

class PurchaseOrderAttachmentViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetworkImageCacheOptions options;
        options.diskCacheFolder = dir.filePath(u"network_cache"_s);
        images = std::make_shared<NetworkImageCache>(options);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        samplePicture(320, 240).save(&buffer, "JPEG");
        server.answer(PictureServer::storePath(u"shops/s1/invoices/a.jpg"_s), bytes);
        server.answer(u"/pictures/a.jpg"_s, bytes);
    }
    std::unique_ptr<PurchaseOrderAttachmentViewer> open(const QString &url)
    {
        PurchaseOrderAttachmentViewer::Services services;
        services.images = images;
        // The file store's addresses are those of its download shape on its own server.
        services.isStoreAddress = [this](const QString &address) {
            return address.startsWith(server.base() + u"/v0/b/"_s);
        };
        auto viewer = std::make_unique<PurchaseOrderAttachmentViewer>(std::move(services), url);
        viewer->resize(800, 600);
        viewer->show();
        return viewer;
    }

    TempDir dir;
    PictureServer server;
    std::shared_ptr<NetworkImageCache> images;
};

TEST_F(PurchaseOrderAttachmentViewerTest, APictureOfTheFileStoreOpensAndZoomsBetweenHalfAndFiveTimes)
{
    auto viewer = open(server.storeAddress(u"shops/s1/invoices/a.jpg"_s));
    ASSERT_TRUE(processEventsUntil([&] { return viewer->shown() != PurchaseOrderAttachmentViewer::Shown::loading; }, 20s));
    ASSERT_EQ(viewer->shown(), PurchaseOrderAttachmentViewer::Shown::picture);
    EXPECT_EQ(viewer->pictureView()->picture().size(), QSize(320, 240));
    ZoomablePictureView *view = viewer->pictureView();
    view->setZoom(10);
    EXPECT_DOUBLE_EQ(view->zoom(), 5.0);
    view->setZoom(0.1);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.5);
    view->setZoom(1);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.25);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(view, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.5);
}

TEST_F(PurchaseOrderAttachmentViewerTest, AnAddressFromOutsideTheFileStoreMakesNoRequest)
{
    const struct {
        const char *name;
        QString url;
    } outside[] = {
        {"plain http on a server the store did not hand out", server.base() + u"/pictures/a.jpg"_s},
        {"a file on the machine", u"file:///etc/passwd"_s},
        {"no address", u"not a link"_s},
        {"https with a user in it", u"https://user:secret@example.com/a.jpg"_s},
    };
    for (const auto &c : outside) {
        auto viewer = open(c.url);
        EXPECT_EQ(viewer->shown(), PurchaseOrderAttachmentViewer::Shown::failed) << c.name;
        EXPECT_TRUE(viewer->failureLabel()->isVisible()) << c.name;
        EXPECT_EQ(viewer->failureLabel()->text(), u"تعذّر تحميل الصورة"_s) << c.name;
    }
    processEventsUntil([] { return false; }, 300ms);
    EXPECT_EQ(server.requests(u"/pictures/a.jpg"_s), 0);

    // The same server's picture of the store's shape is fetched: the refusal above was the check's.
    auto viewer = open(server.storeAddress(u"shops/s1/invoices/a.jpg"_s));
    ASSERT_TRUE(processEventsUntil([&] { return viewer->shown() != PurchaseOrderAttachmentViewer::Shown::loading; }, 20s));
    EXPECT_EQ(viewer->shown(), PurchaseOrderAttachmentViewer::Shown::picture);
    EXPECT_EQ(server.requests(PictureServer::storePath(u"shops/s1/invoices/a.jpg"_s)), 1);

    // https anywhere may be loaded; http only from the store's own hosts.
    LocalImageService local;
    const auto store = [&local](const QString &address) { return local.isFetchableStoreAddress(address); };
    EXPECT_TRUE(PurchaseOrderAttachmentViewer::mayLoad(u"https://example.com/a.jpg"_s, store));
    EXPECT_FALSE(PurchaseOrderAttachmentViewer::mayLoad(u"http://example.com/a.jpg"_s, store));
    EXPECT_FALSE(PurchaseOrderAttachmentViewer::mayLoad(u"http://192.168.1.1/a.jpg"_s, store));
}

} // namespace
} // namespace norvale::test
