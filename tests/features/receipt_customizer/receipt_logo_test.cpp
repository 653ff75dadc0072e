/*
 * Checks which logo addresses the receipt accepts and where their pictures come from. The first
 * case sorts addresses without loading anything, the second reads a local reference from a
 * temporary image folder, and the third counts connections on a local server to show that a plain
 * http address causes none. ReceiptLogo::load answers asynchronously, so the cases wait for its
 * result and read a null image as "no logo".
 */
#include "features/receipt_customizer/presentation/receipt_logo.h"

#include "core/base/async.h"
#include "core/images/local_image_reference.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(ReceiptLogoTest, OnlyHttpsAddressesAndLocalReferencesAreDrawable)
{
    // The rows fix the edges of the rule: the scheme may be in capitals, an https address needs a
    // host, and a local reference may not climb out of its folder with "..".
    struct Case {
        QString url;
        bool https, local;
    } cases[] = {
        {u"https://cdn.example.com/logo.png"_s, true, false},
        {u"http://cdn.example.com/logo.png"_s, false, false},
        {u"HTTPS://cdn.example.com/logo.png"_s, true, false},
        {u"https:///logo.png"_s, false, false},
        {u"local://shop-42/logo/logo_1.png"_s, false, true},
        {u"local://shop-42/logo/../../etc/passwd"_s, false, false},
        {u"/home/shop/logo.png"_s, false, false},
        {u"ftp://cdn.example.com/logo.png"_s, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReceiptLogo::isHttpsAddress(c.url), c.https) << c.url.toStdString();
        EXPECT_EQ(ReceiptLogo::isLocalReference(c.url), c.local) << c.url.toStdString();
        EXPECT_EQ(ReceiptLogo::isDrawable(c.url), c.https || c.local) << c.url.toStdString();
    }
}

TEST(ReceiptLogoTest, LogoWaitingForItsUploadIsReadFromItsLocalFile)
{
    test::TempDir root;
    LocalImageService::Options options;
    options.imageRoot = root.path();
    LocalImageService images(options);
    const QString reference = u"local://shop-42/logo/logo_1.png"_s;
    // The path is worked out from the reference alone and is known before a file exists there.
    const std::optional<QString> path = images.localPathFor(*LocalImageReference::parse(reference));
    ASSERT_TRUE(path.has_value());

    // With no file at the path yet, the load ends with a null image and not with an error.
    EXPECT_TRUE(norvale::waitFor(ReceiptLogo::load(reference, nullptr, &images)).isNull());

    // QImage::save does not create folders, so the parent folder has to be made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(*path).absolutePath()));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(*path));
    const QImage loaded = norvale::waitFor(ReceiptLogo::load(reference, nullptr, &images));
    EXPECT_EQ(loaded.size(), QSize(40, 20));
    // The file exists by now, so the null image here comes from the absent image service.
    EXPECT_TRUE(norvale::waitFor(ReceiptLogo::load(reference, nullptr, nullptr)).isNull());
}

TEST(ReceiptLogoTest, PlainHttpLogoIsNeverFetched)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One newConnection signal can stand for several waiting sockets, so the queue is emptied
        // to keep the count right.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    test::TempDir cacheFolder;
    NetworkImageCacheOptions options;
    options.diskCacheFolder = cacheFolder.path();
    // The server drops its sockets without answering, so no load can succeed; the short timeout
    // bounds the wait.
    options.timeout = std::chrono::milliseconds(300);
    NetworkImageCache cache(options);
    const QString address = u"http://127.0.0.1:%1/logo.png"_s.arg(server.serverPort());

    EXPECT_TRUE(norvale::waitFor(ReceiptLogo::load(address, &cache, nullptr)).isNull());
    // A connection is counted in the event loop, so pending events run before the count is trusted
    // to be zero.
    test::drainEvents();
    EXPECT_EQ(connections, 0);

    // The same address asked of the cache itself does reach the server: the count above can see a fetch.
    EXPECT_FALSE(norvale::waitFor(cache.load(QUrl(address), std::nullopt)).has_value());
    EXPECT_TRUE(test::processEventsUntil([&] { return connections > 0; }));
}

} // namespace
} // namespace norvale
