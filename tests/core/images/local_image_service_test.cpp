/*
 * Tests the service that keeps shop pictures on disk, both those saved from local files and copies
 * of those held in the cloud store. The base fixture builds it over a temporary folder with a fake
 * clock, which supplies the time in saved names and drives the download limit, so paths can be
 * compared literally. Tasks go through run() or, where a test acts while one is under way, through
 * test::Running. RemoteCopyTest adds an embedded cloud to download from.
 */
#include "images_test_support.h"
#include "support/embedded_shop_member.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/images/local_image_service.h"

#include "support/test_support.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

class LocalImageServiceTest : public ::testing::Test {
protected:
    LocalImageService::Options options()
    {
        LocalImageService::Options o;
        o.imageRoot = root;
        o.clock = &clock;
        o.storeHosts = LocalImageService::defaultStoreHosts() + QStringList{u"127.0.0.1"_s};
        o.downloadTimeout = 10s;
        // Small enough that a 5000-byte object is over the limit.
        o.maxDownloadBytes = 4096;
        return o;
    }

    // Runs a task while the event loop turns (workers and sockets report through it).
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        test::Running<T> running(std::move(task));
        EXPECT_TRUE(test::processEventsUntil([&] { return running.finished(); }, 20s));
        // Rethrows what the task threw, which is why EXPECT_THROW can wrap a call to run().
        return running.result();
    }

    // Members are initialised in this order and depend on it: root is built from dir, and
    // options() reads root and clock for images.
    test::TempDir dir;
    QString root = dir.filePath(u"kestrune"_s);
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    LocalImageService images{options()};
};

QString formatOf(const QString &file)
{
    QImageReader reader(file);
    // Without this the reader may go by the file's suffix, and a saved ".png" can hold JPEG bytes.
    reader.setDecideFormatFromContent(true);
    return QString::fromLatin1(reader.format());
}

TEST_F(LocalImageServiceTest, SavesFollowTheFolderLayoutAndTheirReferencesResolve)
{
    const QString png = test::writePicture(dir.filePath(u"src"_s), u"photo.PNG"_s, 800, 600, "PNG");
    const QString jpg = test::writePicture(dir.filePath(u"src"_s), u"IMG.JPG"_s, 300, 200, "JPEG");
    const QString bare = test::writePicture(dir.filePath(u"src"_s), u"noext"_s, 30, 20, "PNG");

    const QString product = run(images.saveProductImageLocally(png, u"p1"_s, u"s1"_s));
    EXPECT_EQ(product, u"local://s1/products/p1/1765000000000.png"_s);
    const QString productFile = root + u"/image/s1/products/p1/1765000000000.png"_s;
    EXPECT_EQ(images.getLocalImageFile(product), productFile);
    // The name keeps the source's ending; the bytes are JPEG.
    EXPECT_EQ(formatOf(productFile), u"jpeg"_s);
    EXPECT_EQ(QImageReader(productFile).size(), QSize(800, 600));

    clock.advance(5ms);
    // The id comes first here and the source second, the reverse of saveProductImageLocally. Both
    // are QString, so a swap still compiles.
    const QString composite = run(images.saveCompositeImageLocally(u"c1"_s, jpg, u"s1"_s));
    EXPECT_EQ(composite, u"local://s1/composites/c1/1765000000005.jpg"_s);
    EXPECT_TRUE(images.getLocalImageFile(composite));

    // A source without an ending gives a saved name without one. The clock has not moved since the
    // composite, but the folders differ, so the equal times don't clash.
    const QString logo = run(images.saveShopLogoLocally(bare, u"s1"_s));
    EXPECT_EQ(logo, u"local://s1/logo/logo_1765000000005"_s);
    EXPECT_EQ(images.getLocalImageFile(logo), root + u"/image/s1/logo/logo_1765000000005"_s);
}

TEST_F(LocalImageServiceTest, PicturesSavedInTheSameMillisecondGetDistinctNames)
{
    // The widths differ, 400 and 500, so the sizes read back show which source ended up under
    // which reference.
    const QString a = test::writePicture(dir.filePath(u"src"_s), u"a.jpg"_s, 400, 300, "JPEG");
    const QString b = test::writePicture(dir.filePath(u"src"_s), u"b.jpg"_s, 500, 300, "JPEG");
    // Both saves are under way at once, as the product form runs them.
    test::Running<QString> first(images.saveProductImageLocally(a, u"p1"_s, u"s1"_s));
    test::Running<QString> second(images.saveProductImageLocally(b, u"p1"_s, u"s1"_s));
    ASSERT_TRUE(test::processEventsUntil([&] { return first.finished() && second.finished(); }, 20s));
    const QString refA = first.result();
    const QString refB = second.result();
    EXPECT_NE(refA, refB);
    EXPECT_EQ(QImageReader(*images.getLocalImageFile(refA)).size(), QSize(400, 300));
    EXPECT_EQ(QImageReader(*images.getLocalImageFile(refB)).size(), QSize(500, 300));
    // A later save in the same millisecond does not replace either.
    const QString refC = run(images.saveProductImageLocally(a, u"p1"_s, u"s1"_s));
    // Three saves and three files: none was written over another.
    EXPECT_EQ(QDir(root + u"/image/s1/products/p1"_s).entryList(QDir::Files).size(), 3);
    EXPECT_NE(refC, refA);
    EXPECT_NE(refC, refB);
}

TEST_F(LocalImageServiceTest, AFileThatIsNoPictureIsKeptAsItIsAndUnsafeIdsAreRefused)
{
    const QByteArray bytes("%PDF-1.4 not a picture", 22);
    const QString source = test::writeBytes(dir.filePath(u"src/scan.pdf"_s), bytes);
    const QString reference = run(images.saveProductImageLocally(source, u"p1"_s, u"s1"_s));
    EXPECT_EQ(test::readBytes(*images.getLocalImageFile(reference)), bytes);

    // Pairs of shop and record, each with one bad part: a parent folder, a climb out of the shop,
    // an empty id, a colon and a backslash.
    for (const auto &[shop, record] : QList<std::pair<QString, QString>>{
             {u"s1"_s, u".."_s}, {u"../s2"_s, u"p1"_s}, {u"s1"_s, QString()}, {u"C:"_s, u"p1"_s}, {u"s1"_s, u"a\\b"_s}}) {
        EXPECT_THROW(run(images.saveProductImageLocally(source, record, shop)), AppError) << shop.toStdString();
        EXPECT_THROW(run(images.saveCompositeImageLocally(record, source, shop)), AppError) << shop.toStdString();
    }
    EXPECT_THROW(run(images.saveShopLogoLocally(source, u".."_s)), AppError);
    EXPECT_FALSE(QFileInfo::exists(root + u"/image/s2"_s));
    // A source that can't be read reaches the caller.
    EXPECT_THROW(run(images.saveProductImageLocally(dir.filePath(u"src/missing.jpg"_s), u"p1"_s, u"s1"_s)), AppError);
}

class RemoteCopyTest : public LocalImageServiceTest {
protected:
    void SetUp() override
    {
        EmbeddedCloud::Options o;
        o.dataFolder = dir.filePath(u"cloud"_s);
        o.clock = &clock;
        cloud = std::make_unique<EmbeddedCloud>(o);
        client = cloud->createClient();
        // The client joins shop s1, the shop whose object paths the tests upload to.
        test::signUpMemberOf(*cloud, *client, u"s1"_s);
    }

    // Uploads the bytes and answers the address they are served from. Both steps are waited for,
    // so the object is in place when a test uses the address.
    QString put(const QString &objectPath, const QByteArray &bytes)
    {
        norvale::waitFor(client->fileStore().putData(objectPath, bytes, u"image/jpeg"_s));
        return norvale::waitFor(client->fileStore().downloadUrl(objectPath)).toString(QUrl::FullyEncoded);
    }

    // Declared before the client so that it is destroyed after it.
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
};

TEST_F(RemoteCopyTest, AnUploadedPictureIsCopiedOnceToTheFileItsAddressNames)
{
    // The 19 bytes are the 18 written out plus the literal's closing zero, so the copy has to keep
    // a zero byte too.
    const QByteArray bytes("\xff\xd8\xff\xe0 picture bytes", 19);
    const QString address = put(u"shops/s1/product_images/p1/1765000000000.jpg"_s, bytes);
    // The store's "product_images" folder becomes "products" on disk, while "logo" keeps its name;
    // the file name is taken over unchanged.
    const QString expected = root + u"/image/s1/products/p1/1765000000000.jpg"_s;

    // This lookup doesn't download: it has no answer until a copy is on disk.
    EXPECT_EQ(images.getLocalFileForRemoteStorageUrl(address), std::nullopt);
    EXPECT_EQ(run(images.ensureLocalCopyOfRemoteStorageUrl(address)), expected);
    EXPECT_EQ(test::readBytes(expected), bytes);

    // Once there, the file is used as it is: the store is not asked again.
    norvale::waitFor(client->fileStore().deleteObject(u"shops/s1/product_images/p1/1765000000000.jpg"_s));
    EXPECT_EQ(run(images.ensureLocalCopyOfRemoteStorageUrl(address)), expected);
    EXPECT_EQ(test::readBytes(expected), bytes);

    const QString logo = put(u"shops/s1/logo/logo_1765000000000.png"_s, "logo");
    EXPECT_EQ(run(images.ensureLocalCopyOfRemoteStorageUrl(logo)), root + u"/image/s1/logo/logo_1765000000000.png"_s);
}

TEST_F(RemoteCopyTest, AFailedOrRefusedDownloadGivesNoneAndLeavesNoFile)
{
    const QString good = put(u"shops/s1/logo/a.jpg"_s, "small");
    QString missing = good;
    missing.replace(u"a.jpg"_s, u"gone.jpg"_s);  // 404
    QString wrongToken = good;
    // The address ends with the token, so cutting one character spoils only that.
    wrongToken.chop(1);  // 403
    QString otherHost = good;
    otherHost.replace(u"127.0.0.1"_s, u"localhost"_s);  // served, but not a listed store host
    const QString tooLarge = put(u"shops/s1/logo/big.jpg"_s, QByteArray(5000, 'x'));
    // Small and on a listed host, so it is the folder that rules it out: composites are not copied
    // from the store.
    const QString composite = put(u"shops/s1/packages_images/c1/a.jpg"_s, "composite");

    for (const QString &address : {missing, wrongToken, otherHost, tooLarge, composite})
        EXPECT_EQ(run(images.ensureLocalCopyOfRemoteStorageUrl(address)), std::nullopt) << address.toStdString();
    // The good address is never requested, so not even a.jpg may be here. A folder that was never
    // made also lists as empty.
    EXPECT_TRUE(QDir(root + u"/image/s1/logo"_s).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + u"/image/s1/composites"_s));
}

TEST_F(LocalImageServiceTest, ADownloadThatNeverAnswersEndsAtItsTimeOut)
{
    // Takes the connection but never writes an answer, so only the time limit can end the
    // download.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // arg() fills the lowest-numbered marker, here %1, and leaves each %2F alone. A second arg()
    // call would take the %2 in them for a marker.
    const QString address = u"http://127.0.0.1:%1/v0/b/x/o/shops%2Fs1%2Flogo%2Fa.jpg?alt=media"_s.arg(silent.serverPort());
    test::Running<std::optional<QString>> download(images.ensureLocalCopyOfRemoteStorageUrl(address));
    // The clock may move only once the request is under way; an earlier advance could pass before
    // the limit starts to count.
    ASSERT_TRUE(test::processEventsUntil([&] { return silent.hasPendingConnections(); }));
    test::drainEvents();
    EXPECT_FALSE(download.finished());

    // 9 s of the 10 s limit must change nothing; the further 1 s reaches it exactly. The time is
    // the fake clock's, so the test doesn't really wait.
    clock.advance(9s);
    test::drainEvents();
    EXPECT_FALSE(download.finished());
    clock.advance(1s);
    ASSERT_TRUE(test::processEventsUntil([&] { return download.finished(); }));
    EXPECT_EQ(download.result(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(root + u"/image/s1/logo/a.jpg"_s));
}

} // namespace
