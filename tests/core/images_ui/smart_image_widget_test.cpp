#include "core/images_ui/smart_image_widget.h"
#include "support/embedded_shop_member.h"

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/images/local_image_service.h"
#include "core/images/images_test_support.h"
#include "core/images/picture_server.h"
#include "core/images_ui/network_image_cache.h"
#include "shared/theme/material_icons.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>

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
        test::signUpMemberOf(*cloud, *client, u"s1"_s);
        LocalImageService::Options io;
        io.imageRoot = root;
        io.clock = &clock;
        io.storeHosts = LocalImageService::defaultStoreHosts() + QStringList{u"127.0.0.1"_s};
        images = std::make_unique<LocalImageService>(io);
        NetworkImageCacheOptions no;
        no.diskCacheFolder = dir.filePath(u"network_cache"_s);
        no.clock = &clock;
        networkImages = std::make_unique<NetworkImageCache>(no);
    }

    static QByteArray jpeg(int width = 64, int height = 48)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        test::samplePicture(width, height).save(&buffer, "JPEG");
        return bytes;
    }
    QString put(const QString &objectPath)
    {
        norvale::waitFor(client->fileStore().putData(objectPath, jpeg(), u"image/jpeg"_s));
        return norvale::waitFor(client->fileStore().downloadUrl(objectPath)).toString(QUrl::FullyEncoded);
    }
    std::unique_ptr<SmartImageWidget> make(const QString &reference, const SmartImageOptions &options)
    {
        return std::make_unique<SmartImageWidget>(*images, client->fileStore(), *networkImages, reference, options);
    }
    // Call before the event loop turns after `make`, so the first resolution is not missed.
    static bool waitResolved(SmartImageWidget &view)
    {
        auto done = std::make_shared<bool>(false);
        const auto connection = QObject::connect(&view, &SmartImageWidget::resolved, [done] { *done = true; });
        const bool ok = test::processEventsUntil([&] { return *done; }, 20s);
        QObject::disconnect(connection);
        return ok;
    }
    std::unique_ptr<SmartImageWidget> show(const QString &reference, int w = 100, int h = 80)
    {
        auto view = std::make_unique<SmartImageWidget>(*images, client->fileStore(), *networkImages, reference, w, h);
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
    std::unique_ptr<NetworkImageCache> networkImages;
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
    // Copied back in the background while it shows.
    EXPECT_TRUE(test::processEventsUntil([&] { return QFile::exists(root + u"/image/s1/products/p1/1765000000000.jpg"_s); }));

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
    ASSERT_TRUE(test::processEventsUntil([&] { return QFile::exists(copy); }));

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

// A web picture goes through the shared cache: shown again it needs no second fetch, from memory
// at the same size and from disk at another size or after a restart. It is decoded at twice the
// shown width, not at its full size.
TEST_F(SmartImageWidgetTest, AWebPictureShownAgainNeedsNoSecondFetch)
{
    test::PictureServer server;
    server.answer(u"/pictures/a.jpg"_s, jpeg(400, 300));
    const QString address = server.base() + u"/pictures/a.jpg"_s;

    auto first = show(address, 100, 80);
    EXPECT_EQ(first->source()->type, _ImageType::network);
    EXPECT_EQ(first->shown(), SmartImageWidget::Shown::picture);
    EXPECT_EQ(server.requests(u"/pictures/a.jpg"_s), 1);
    const auto decoded = networkImages->cached(QUrl(address), 200);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(200, 150));

    auto second = show(address, 100, 80);
    EXPECT_EQ(second->shown(), SmartImageWidget::Shown::picture);
    networkImages->clearMemory();
    auto third = show(address, 100, 80);
    EXPECT_EQ(third->shown(), SmartImageWidget::Shown::picture);
    auto wider = show(address, 150, 80);
    EXPECT_EQ(wider->shown(), SmartImageWidget::Shown::picture);
    EXPECT_EQ(networkImages->cached(QUrl(address), 300)->size(), QSize(300, 225));
    // A picture narrower than twice the width keeps its own size.
    auto large = show(address, 300, 200);
    EXPECT_EQ(networkImages->cached(QUrl(address), 600)->size(), QSize(400, 300));
    EXPECT_EQ(server.requests(u"/pictures/a.jpg"_s), 1);

    // The answers on disk outlive the process's cache.
    NetworkImageCacheOptions o;
    o.diskCacheFolder = dir.filePath(u"network_cache"_s);
    o.clock = &clock;
    NetworkImageCache restarted(o);
    const auto again = norvale::waitFor(restarted.load(QUrl(address), 200));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(200, 150));
    EXPECT_EQ(server.requests(u"/pictures/a.jpg"_s), 1);
    // A web address that is not the store's is not copied to the picture folder.
    EXPECT_FALSE(QFileInfo::exists(root + u"/image"_s));
}

// A web picture that can't be loaded (missing, not a picture, not a web address) shows the error
// view, and the failure is not kept: the next showing fetches again.
TEST_F(SmartImageWidgetTest, AWebPictureThatFailsShowsTheErrorAndIsTriedAgain)
{
    test::PictureServer server;
    const QString missing = server.base() + u"/pictures/later.jpg"_s;
    auto before = show(missing);
    EXPECT_EQ(before->source()->type, _ImageType::network);
    EXPECT_EQ(before->shown(), SmartImageWidget::Shown::error);
    server.answer(u"/pictures/later.jpg"_s, jpeg());
    auto after = show(missing);
    EXPECT_EQ(after->shown(), SmartImageWidget::Shown::picture);
    EXPECT_EQ(server.requests(u"/pictures/later.jpg"_s), 2);

    server.answer(u"/pictures/text.jpg"_s, test::PictureServer::Answer{200, "no picture here", "image/jpeg"});
    const QString text = server.base() + u"/pictures/text.jpg"_s;
    EXPECT_EQ(show(text)->shown(), SmartImageWidget::Shown::error);
    EXPECT_EQ(show(text)->shown(), SmartImageWidget::Shown::error);
    EXPECT_EQ(server.requests(u"/pictures/text.jpg"_s), 2);

    // Named like a store address but not a web address: the file is never read.
    const QString file = test::writeBytes(dir.filePath(u"storage.googleapis.com/a.jpg"_s), jpeg());
    auto local = show(QUrl::fromLocalFile(file).toString());
    EXPECT_EQ(local->source()->type, _ImageType::network);
    EXPECT_EQ(local->shown(), SmartImageWidget::Shown::error);
}

namespace {

const QColor kBackdrop(255, 0, 255);
const QColor kGreen(0, 200, 0);
const QColor kRed(220, 0, 0);

// Two colours that tell the fits apart in a square box: the left quarter green, the rest red.
QImage twoColourPicture()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(kRed);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 100, kGreen);
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The view as it is drawn over a magenta backdrop: what it leaves unpainted stays magenta.
QImage drawnOverBackdrop(SmartImageWidget &view)
{
    view.show();
    test::drainEvents();
    QImage out(view.size(), QImage::Format_ARGB32);
    out.fill(kBackdrop);
    view.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

::testing::AssertionResult colourNear(const QImage &image, QPoint at, const QColor &expected)
{
    const QColor got = image.pixelColor(at);
    const int tolerance = 24;
    if (std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance
        && std::abs(got.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << at.x() << "," << at.y() << " is " << got.name().toStdString()
                                         << ", expected " << expected.name().toStdString();
}

} // namespace

// A wide picture in a square box: cover cuts off the sides (the green quarter disappears), contain
// leaves empty bands above and below, fill squeezes it (the green quarter comes back). The same
// for a picture from disk and one from the web.
TEST_F(SmartImageWidgetTest, TheFitDecidesHowThePictureFillsTheBox)
{
    const QImage picture = twoColourPicture();
    const QString file = test::writeBytes(dir.filePath(u"pics/wide.png"_s), png(picture));
    test::PictureServer server;
    server.answer(u"/pictures/wide.png"_s, test::PictureServer::Answer{200, png(picture), "image/png"});
    const QString address = server.base() + u"/pictures/wide.png"_s;

    struct Case {
        const char *name;
        std::optional<ImageFit> fit;  // none: the default
        QColor left, top, centre;
    };
    const Case cases[] = {
        {"default", std::nullopt, kRed, kRed, kRed},
        {"cover", ImageFit::cover, kRed, kRed, kRed},
        {"contain", ImageFit::contain, kGreen, kBackdrop, kRed},
        {"fill", ImageFit::fill, kGreen, kRed, kRed},
    };
    for (const Case &c : cases) {
        for (const QString &reference : {file, address}) {
            SCOPED_TRACE(std::string(c.name) + " " + reference.toStdString());
            SmartImageOptions options{100, 100};
            if (c.fit)
                options.fit = *c.fit;
            auto view = make(reference, options);
            ASSERT_TRUE(waitResolved(*view));
            ASSERT_EQ(view->shown(), SmartImageWidget::Shown::picture);
            const QImage drawn = drawnOverBackdrop(*view);
            EXPECT_TRUE(colourNear(drawn, {5, 50}, c.left));
            EXPECT_TRUE(colourNear(drawn, {50, 5}, c.top));
            EXPECT_TRUE(colourNear(drawn, {50, 50}, c.centre));
            // Contain keeps the whole picture: its bands reach the box's sides, not its top.
            if (c.fit == ImageFit::contain) {
                EXPECT_TRUE(colourNear(drawn, {98, 50}, kRed));
                EXPECT_TRUE(colourNear(drawn, {50, 94}, kBackdrop));
            }
        }
    }
}

// With a corner radius the picture, the built-in placeholder and the built-in error view leave
// their corners unpainted, with a soft edge; inside they are unchanged. Without one the corners are
// painted like the rest.
TEST_F(SmartImageWidgetTest, ACornerRadiusRoundsThePictureAndTheBuiltInViews)
{
    QImage red(100, 100, QImage::Format_RGB32);
    red.fill(kRed);
    const QString file = test::writeBytes(dir.filePath(u"pics/red.png"_s), png(red));
    test::PictureServer server;  // answers nothing: every picture fails
    const QString failing = server.base() + u"/pictures/none.png"_s;

    struct Case {
        const char *name;
        QString reference;
        SmartImageWidget::Shown shown;
        QColor inside;
    };
    const Case cases[] = {
        {"picture", file, SmartImageWidget::Shown::picture, kRed},
        {"placeholder", QString(), SmartImageWidget::Shown::placeholder, QColor(u"#EEEEEE"_s)},
        {"error", failing, SmartImageWidget::Shown::error, QColor(u"#F5F5F5"_s)},
    };
    for (const Case &c : cases) {
        for (const qreal radius : {0.0, 20.0}) {
            SCOPED_TRACE(std::string(c.name) + " radius " + std::to_string(radius));
            SmartImageOptions options{100, 100};
            options.cornerRadius = radius;
            auto view = make(c.reference, options);
            ASSERT_TRUE(waitResolved(*view));
            ASSERT_EQ(view->shown(), c.shown);
            const QImage drawn = drawnOverBackdrop(*view);
            EXPECT_TRUE(colourNear(drawn, {8, 50}, c.inside));
            if (c.shown == SmartImageWidget::Shown::picture) {
                EXPECT_TRUE(colourNear(drawn, {50, 50}, kRed));
            }
            if (radius == 0) {
                EXPECT_FALSE(colourNear(drawn, {0, 0}, kBackdrop));
                EXPECT_FALSE(colourNear(drawn, {99, 99}, kBackdrop));
                continue;
            }
            for (const QPoint corner : {QPoint(1, 1), QPoint(98, 1), QPoint(1, 98), QPoint(98, 98)}) {
                EXPECT_TRUE(colourNear(drawn, corner, kBackdrop));
            }
            // Antialiased: where the arc runs flat along the top, some pixels are a blend of the
            // backdrop and the box (neither of them, nor the error view's border).
            bool blended = false;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 20; ++x) {
                    const QPoint at(x, y);
                    blended = blended
                              || (!colourNear(drawn, at, kBackdrop) && !colourNear(drawn, at, c.inside)
                                  && !colourNear(drawn, at, QColor(u"#E0E0E0"_s)));
                }
            }
            EXPECT_TRUE(blended);
        }
    }
}

// The caller's placeholder stands in for the built-in one while the reference resolves and the
// picture loads, and when there is no picture; the caller's error view when a web picture fails.
// The view owns them.
TEST_F(SmartImageWidgetTest, CallerViewsStandInForTheBuiltInOnes)
{
    test::PictureServer server;
    server.answer(u"/pictures/slow.png"_s, test::PictureServer::Answer{200, png(twoColourPicture()), "image/png"});
    server.hold();
    auto *builtInOf = +[](SmartImageWidget &view, const char *name) {
        return view.findChild<QWidget *>(QString::fromLatin1(name));
    };

    QPointer<QWidget> placeholder = new QLabel(u"…"_s);
    QPointer<QWidget> error = new QLabel(u"!"_s);
    auto loading = make(server.base() + u"/pictures/slow.png"_s, SmartImageOptions{100, 100});
    loading->setPlaceholder(placeholder);
    loading->setErrorWidget(error);
    ASSERT_TRUE(test::processEventsUntil([&] { return server.waiting() == 1; }, 20s));
    EXPECT_EQ(loading->shown(), SmartImageWidget::Shown::placeholder);
    EXPECT_TRUE(placeholder->isVisibleTo(loading.get()));
    EXPECT_FALSE(builtInOf(*loading, "imagePlaceholder")->isVisibleTo(loading.get()));
    EXPECT_FALSE(error->isVisibleTo(loading.get()));
    server.release();
    ASSERT_TRUE(waitResolved(*loading));
    EXPECT_EQ(loading->shown(), SmartImageWidget::Shown::picture);
    EXPECT_FALSE(placeholder->isVisibleTo(loading.get()));
    EXPECT_FALSE(error->isVisibleTo(loading.get()));
    loading.reset();
    EXPECT_TRUE(placeholder.isNull());
    EXPECT_TRUE(error.isNull());

    // No picture: the caller's placeholder. One given later takes over at once and the first goes.
    QPointer<QWidget> first = new QLabel(u"1"_s);
    auto empty = make(QString(), SmartImageOptions{100, 100});
    empty->setPlaceholder(first);
    ASSERT_TRUE(waitResolved(*empty));
    EXPECT_TRUE(first->isVisibleTo(empty.get()));
    QPointer<QWidget> second = new QLabel(u"2"_s);
    empty->setPlaceholder(second);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second->isVisibleTo(empty.get()));
    empty->setPlaceholder(nullptr);
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(builtInOf(*empty, "imagePlaceholder")->isVisibleTo(empty.get()));

    // A failed web picture: the caller's error view, and none of the built-in one.
    QPointer<QWidget> failed = new QLabel(u"!"_s);
    auto missing = make(server.base() + u"/pictures/missing.png"_s, SmartImageOptions{100, 80});
    missing->setErrorWidget(failed);
    ASSERT_TRUE(waitResolved(*missing));
    EXPECT_EQ(missing->shown(), SmartImageWidget::Shown::error);
    EXPECT_TRUE(failed->isVisibleTo(missing.get()));
    EXPECT_FALSE(builtInOf(*missing, "imageError")->isVisibleTo(missing.get()));
    EXPECT_FALSE(builtInOf(*missing, "imagePlaceholder")->isVisibleTo(missing.get()));
    EXPECT_EQ(missing->errorText(), QString());
}

namespace {

// The pixel size the view draws one of its built-in icons at.
int iconPixelSize(SmartImageWidget &view, const char *name)
{
    auto *icon = view.findChild<QLabel *>(QString::fromLatin1(name));
    if (!icon)
        return -1;
    icon->ensurePolished();
    return icon->font().pixelSize();
}

} // namespace

// The icons take 0.4 of the smaller side, or 40 where a side is open. The error view shows its
// text, 4 pixels under the icon, only at a height of 60 or more; without it the icon sits alone
// in the middle.
TEST_F(SmartImageWidgetTest, TheBuiltInIconsAndTheErrorTextFollowTheViewsSize)
{
    test::PictureServer server;  // answers nothing: every picture fails
    const QString failing = server.base() + u"/pictures/none.png"_s;
    const struct {
        std::optional<int> width, height;
        int icon;
        bool text;
    } cases[] = {
        {100, 40, 16, false}, {100, 80, 32, true}, {200, 60, 24, true}, {50, 59, 20, false},
        {100, std::nullopt, 40, false}, {std::nullopt, 100, 40, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width.value_or(-1)) + "x" + std::to_string(c.height.value_or(-1)));
        auto view = make(failing, SmartImageOptions{c.width, c.height});
        ASSERT_TRUE(waitResolved(*view));
        ASSERT_EQ(view->shown(), SmartImageWidget::Shown::error);
        EXPECT_EQ(iconPixelSize(*view, "imageErrorIcon"), c.icon);
        EXPECT_EQ(iconPixelSize(*view, "imagePlaceholderIcon"), c.icon);
        auto *icon = view->findChild<QLabel *>(u"imageErrorIcon"_s);
        EXPECT_EQ(icon->text(), MaterialIcons::glyph(u"image_not_supported"_s));
        EXPECT_EQ(view->errorText(), c.text ? u"الصورة غير متوفرة حالياً"_s : QString());

        if (!c.width || !c.height)
            continue;
        view->show();
        test::drainEvents();
        auto *errorView = view->findChild<QWidget *>(u"imageError"_s);
        const QRect iconBox = icon->geometry();
        if (c.text) {
            const QRect textBox = view->findChild<QLabel *>(u"imageErrorText"_s)->geometry();
            EXPECT_GE(textBox.top() - iconBox.bottom() - 1, 4);
        } else {
            EXPECT_LE(std::abs(iconBox.center().y() - errorView->rect().center().y()), 1)
                << "icon " << iconBox.top() << ".." << iconBox.bottom() << " in " << errorView->height();
        }
    }
}

namespace {

QString solidPicture(const test::TempDir &dir, const QString &name, const QColor &colour)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    return test::writeBytes(dir.filePath(u"pics/"_s + name), png(image));
}

} // namespace

// A new reference clears the shown picture at once (the placeholder shows) and ends with the new one.
TEST_F(SmartImageWidgetTest, ANewReferenceShowsTheNewPicture)
{
    const QString red = solidPicture(dir, u"red.png"_s, kRed);
    const QString green = solidPicture(dir, u"green.png"_s, kGreen);
    auto view = make(red, SmartImageOptions{100, 100});
    ASSERT_TRUE(waitResolved(*view));
    ASSERT_TRUE(colourNear(drawnOverBackdrop(*view), {50, 50}, kRed));

    view->setReference(green);
    EXPECT_EQ(view->shown(), SmartImageWidget::Shown::placeholder);
    EXPECT_FALSE(view->source());
    ASSERT_TRUE(waitResolved(*view));
    ASSERT_TRUE(view->source());
    EXPECT_EQ(view->source()->file, green);
    EXPECT_EQ(view->shown(), SmartImageWidget::Shown::picture);
    EXPECT_TRUE(colourNear(drawnOverBackdrop(*view), {50, 50}, kGreen));

    view->setReference(QString());
    ASSERT_TRUE(waitResolved(*view));
    EXPECT_EQ(view->shown(), SmartImageWidget::Shown::placeholder);
    EXPECT_TRUE(colourNear(drawnOverBackdrop(*view), {8, 50}, QColor(u"#EEEEEE"_s)));
}

// The first reference's picture is still on its way when the reference changes: whenever it
// arrives, the view ends showing the current reference's picture.
TEST_F(SmartImageWidgetTest, AChangeWhileTheEarlierPictureLoadsEndsWithTheCurrentOne)
{
    test::PictureServer server;
    QImage redImage(40, 40, QImage::Format_RGB32);
    redImage.fill(kRed);
    QImage greenImage(40, 40, QImage::Format_RGB32);
    greenImage.fill(kGreen);
    server.answer(u"/pictures/first.png"_s, test::PictureServer::Answer{200, png(redImage), "image/png"});
    server.answer(u"/pictures/second.png"_s, test::PictureServer::Answer{200, png(greenImage), "image/png"});
    const QString first = server.base() + u"/pictures/first.png"_s;
    const QString secondWeb = server.base() + u"/pictures/second.png"_s;
    const QString secondFile = solidPicture(dir, u"second.png"_s, kGreen);

    for (const QString &second : {secondFile, secondWeb}) {
        SCOPED_TRACE(second.toStdString());
        networkImages->clearMemory();
        QDir(dir.filePath(u"network_cache"_s)).removeRecursively();
        server.hold();
        auto view = make(first, SmartImageOptions{100, 100});
        ASSERT_TRUE(test::processEventsUntil([&] { return server.waiting() == 1; }, 20s));

        view->setReference(second);
        if (second == secondWeb)
            ASSERT_TRUE(test::processEventsUntil([&] { return server.waiting() == 2; }, 20s));
        else
            ASSERT_TRUE(waitResolved(*view));
        server.release();
        // Both answers have reached the view's cache: the earlier load has ended too.
        ASSERT_TRUE(test::processEventsUntil([&] {
            return networkImages->cached(QUrl(first), 200)
                   && (second == secondFile || networkImages->cached(QUrl(second), 200));
        }, 20s));
        test::drainEvents();

        ASSERT_TRUE(view->source());
        EXPECT_EQ(view->reference(), second);
        EXPECT_EQ(view->shown(), SmartImageWidget::Shown::picture);
        EXPECT_TRUE(colourNear(drawnOverBackdrop(*view), {50, 50}, kGreen));
    }
}
