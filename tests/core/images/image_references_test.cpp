/*
 * Checks how picture addresses turn into files below one image root, and which addresses are
 * turned away. Two kinds of text lead to the same folders: local references, which are parsed and
 * then resolved by LocalImageService, and storage download addresses, which StoragePathParts
 * splits into shop, folder and file name. Tables of addresses go through both routes, and the path
 * relative to the root is compared, with an empty string standing for a refusal. The other tests
 * cover files that have to exist, addresses that may be fetched, and the rule for one path
 * segment.
 */
#include "images_test_support.h"

#include "core/images/image_path_segment.h"
#include "core/images/local_image_reference.h"
#include "core/images/local_image_service.h"
#include "core/images/storage_path_parts.h"

#include "support/test_support.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

struct PathCase {
    QString text;
    QString expected;  // relative to the image root; empty: refused
};

LocalImageService::Options optionsIn(const QString &root)
{
    LocalImageService::Options options;
    options.imageRoot = root;
    options.storeHosts = LocalImageService::defaultStoreHosts() + QStringList{u"127.0.0.1"_s};
    return options;
}

QString relative(const QString &root, const std::optional<QString> &path)
{
    if (!path)
        return {};
    EXPECT_TRUE(path->startsWith(root + u'/')) << path->toStdString();
    return path->mid(root.size() + 1);
}

} // namespace

TEST(ImageReferencesTest, LocalReferencesResolveBelowTheRootAndHostileFormsAreRefused)
{
    test::TempDir dir;
    const QString root = dir.filePath(u"kestrune"_s);
    LocalImageService images(optionsIn(root));
    // Segments after the file name are dropped from the result but still have to be valid:
    // a.jpg/extra resolves to a.jpg, while a.jpg/../../../b is refused as a whole.
    const QList<PathCase> cases{
        {u"local://s1/logo/logo_1765000000000.jpg"_s, u"image/s1/logo/logo_1765000000000.jpg"_s},
        {u"local://s1/products/p1/1765000000000.png"_s, u"image/s1/products/p1/1765000000000.png"_s},
        {u"local://s1/composites/c1/1765000000000.jpg"_s, u"image/s1/composites/c1/1765000000000.jpg"_s},
        {u"local://s1/logo/a.jpg/extra"_s, u"image/s1/logo/a.jpg"_s},  // later segments are ignored
        {u"local://شوب/products/منتج/صورة.jpg"_s, u"image/شوب/products/منتج/صورة.jpg"_s},
        // Not of the reference forms.
        {u"local://s1/products/p1"_s, {}},
        {u"local://s1/brands/x/y.jpg"_s, {}},
        {u"local://s1/logo"_s, {}},
        {u"LOCAL://s1/logo/a.jpg"_s, {}},
        {u"https://firebasestorage.googleapis.com/v0/b/x/o/a"_s, {}},
        {u"/home/u/a.jpg"_s, {}},
        // Hostile: nothing may lead out of the pictures folder.
        {u"local://s1/products/../../../etc/passwd"_s, {}},
        {u"local://../logo/a.jpg"_s, {}},
        {u"local://s1/logo/.."_s, {}},
        {u"local://s1/products/p1/."_s, {}},
        {u"local://s1/logo/..."_s, {}},
        {u"local://s1/logo/. ."_s, {}},
        {u"local://s1//p1/a.jpg"_s, {}},
        {u"local:///etc/logo/passwd"_s, {}},
        {u"local://s1/products/p1/"_s, {}},
        {u"local://s1/logo/..\\..\\x.jpg"_s, {}},
        {u"local://s1/logo/C:x.jpg"_s, {}},
        {u"local://C:/logo/a.jpg"_s, {}},
        {u"local://s1/products/p1/a.jpg/../../../b"_s, {}},
        {u"local://s1/logo/a\u0000.jpg"_s, {}},
    };
    for (const PathCase &c : cases) {
        // A refusal can come from either stage, parse or localPathFor. Both end as nullopt, so the
        // table doesn't tell which one turned an address away.
        const auto parsed = LocalImageReference::parse(c.text);
        const std::optional<QString> path = parsed ? images.localPathFor(*parsed) : std::nullopt;
        EXPECT_EQ(relative(root, path), c.expected) << c.text.toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->toString(), c.text.section(u'/', 0, parsed->kind == LocalImageReference::Kind::Logo ? 4 : 5));
        }
    }
}

TEST(ImageReferencesTest, AReferenceResolvesOnlyToAFileThatExists)
{
    test::TempDir dir;
    const QString root = dir.filePath(u"kestrune"_s);
    LocalImageService images(optionsIn(root));
    const QString logo = test::writeBytes(root + u"/image/s1/logo/logo_1765000000000.jpg"_s, "jpeg");
    // A directory with a picture's name: a bare existence check would accept it, a check for a
    // regular file doesn't.
    QDir().mkpath(root + u"/image/s1/products/p1/folder.jpg"_s);

    EXPECT_EQ(images.getLocalImageFile(u"local://s1/logo/logo_1765000000000.jpg"_s), logo);
    EXPECT_EQ(images.getLocalImageFile(u"local://s1/logo/logo_1.jpg"_s), std::nullopt);
    EXPECT_EQ(images.getLocalImageFile(u"local://s1/products/p1/folder.jpg"_s), std::nullopt);  // a folder is no file
    // A file that does exist outside the folder is still out of reach.
    test::writeBytes(dir.filePath(u"secret.txt"_s), "secret");
    // Four steps up from image/s1/logo pass s1, image and kestrune and end in the temporary
    // directory, exactly where secret.txt lies. A resolver that merely joined the text to the root
    // would find it.
    EXPECT_EQ(images.getLocalImageFile(u"local://s1/logo/../../../../secret.txt"_s), std::nullopt);
}

TEST(ImageReferencesTest, DownloadAddressesMapBackToLocalFilesAndHostileObjectPathsAreRefused)
{
    test::TempDir dir;
    const QString root = dir.filePath(u"kestrune"_s);
    LocalImageService images(optionsIn(root));
    const QString embedded = u"http://127.0.0.1:8123/v0/b/norvale-embedded.appspot.com/o/"_s;
    const QString tail = u"?alt=media&token=abc"_s;
    // The object path has to be one percent-encoded segment after /o/; the same path with plain
    // slashes is refused. Checks on the names apply to the decoded text, so %2E%2E counts as two
    // dots and %5C as a backslash.
    const QList<PathCase> cases{
        {embedded + u"shops%2Fs1%2Fproduct_images%2Fp1%2F1765000000000.jpg"_s + tail,
         u"image/s1/products/p1/1765000000000.jpg"_s},
        {embedded + u"shops%2Fs1%2Flogo%2Flogo_1765000000000.jpg"_s + tail, u"image/s1/logo/logo_1765000000000.jpg"_s},
        {u"https://firebasestorage.googleapis.com/v0/b/app.appspot.com/o/shops%2Fs1%2Flogo%2Fa.jpg?alt=media"_s,
         u"image/s1/logo/a.jpg"_s},
        {embedded + u"shops%2Fs1%2Flogo%2Fa.jpg%2Fmore"_s + tail, u"image/s1/logo/a.jpg"_s},
        {embedded + u"shops%2F%D8%B4%2Flogo%2Fa.jpg"_s + tail, u"image/ش/logo/a.jpg"_s},
        // Decoded once: "%252e" is the literal name "%2e%2e", which stays in its folder.
        {embedded + u"shops%2Fs1%2Fproduct_images%2Fp1%2F%252e%252e"_s + tail, u"image/s1/products/p1/%2e%2e"_s},
        // Not of the mapped forms.
        {embedded + u"shops%2Fs1%2Fpackages_images%2Fc1%2F1.jpg"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Flogo"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Fproduct_images%2Fp1"_s + tail, {}},
        {embedded + u"users%2Fs1%2Flogo%2Fa.jpg"_s + tail, {}},
        {u"https://firebasestorage.googleapis.com/v0/b/app/x/shops%2Fs1%2Flogo%2Fa.jpg"_s, {}},
        {u"https://firebasestorage.googleapis.com/v0/b/app/o"_s, {}},
        {u"https://firebasestorage.googleapis.com/v0/b/app/o/shops/s1/logo/a.jpg"_s, {}},
        {u"local://s1/logo/a.jpg"_s, {}},
        {u"not a url at all"_s, {}},
        // Hostile, after percent-decoding.
        {embedded + u"shops%2Fs1%2Fproduct_images%2F..%2F..%2F..%2Fetc"_s + tail, {}},
        {embedded + u"shops%2F..%2Flogo%2Fa.jpg"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Flogo%2F%2E%2E"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Flogo%2F..%5C..%5Cx.jpg"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Flogo%2FC%3Ax.jpg"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Flogo%2F%2Fetc%2Fpasswd"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Flogo%2Fa%00.jpg"_s + tail, {}},
        {embedded + u"shops%2Fs1%2Fproduct_images%2Fp1%2Fa.jpg%2F..%2F.."_s + tail, {}},
    };
    for (const PathCase &c : cases) {
        const auto parts = StoragePathParts::fromDownloadUrl(c.text);
        std::optional<QString> path;
        // Builds the path by hand from the parts, so the parser is checked apart from the service.
        // For shops/s1/product_images/p1/1.jpg the folder segments are products and p1, giving
        // image/s1/products/p1/1.jpg.
        if (parts) {
            QStringList segments{u"image"_s, parts->shopId};
            segments += parts->localFolderSegments();
            segments += parts->fileName;
            path = root + u'/' + segments.join(u'/');
        }
        EXPECT_EQ(relative(root, path), c.expected) << c.text.toStdString();
        // The service maps exactly these, once the file is there.
        if (!c.expected.isEmpty()) {
            // Two cases map to image/s1/logo/a.jpg, and the second finds the file that the first
            // one wrote. The check for a missing file therefore runs just while the file isn't
            // there yet.
            if (!QFileInfo::exists(root + u'/' + c.expected)) {
                EXPECT_EQ(images.getLocalFileForRemoteStorageUrl(c.text), std::nullopt);
            }
            test::writeBytes(root + u'/' + c.expected, "x");
            EXPECT_EQ(images.getLocalFileForRemoteStorageUrl(c.text), root + u'/' + c.expected) << c.text.toStdString();
        } else {
            EXPECT_EQ(images.getLocalFileForRemoteStorageUrl(c.text), std::nullopt) << c.text.toStdString();
        }
    }
}

TEST(ImageReferencesTest, KindsOfAddressAndWhichOnesMayBeFetched)
{
    LocalImageService images(optionsIn(u"/tmp/unused-root"_s));
    struct KindCase {
        QString text;
        bool local;
        bool remote;
        bool fetchable;
    };
    // Local and remote aren't opposites: a plain file path is neither. Remote goes by the scheme
    // in any letter case, while fetchable also needs a listed host, and https unless the host is
    // loopback. The host is what follows an @ sign, so a store name in front of it, or in the
    // query, doesn't count.
    const QList<KindCase> cases{
        {u"local://s1/logo/a.jpg"_s, true, false, false},
        {u"/home/u/a.jpg"_s, false, false, false},
        {u"HTTPS://example.com/a.jpg"_s, false, true, false},
        {u"gs://firebasestorage.googleapis.com/x"_s, false, true, false},
        {u"https://firebasestorage.googleapis.com/v0/b/x/o/shops%2Fs1%2Flogo%2Fa.jpg"_s, false, true, true},
        {u"https://STORAGE.googleapis.com/v0/b/x/o/a"_s, false, true, true},
        {u"http://firebasestorage.googleapis.com/v0/b/x/o/a"_s, false, true, false},  // plain http off loopback
        {u"http://127.0.0.1:8123/v0/b/x/o/a"_s, false, true, true},
        {u"http://127.0.0.2:8123/v0/b/x/o/a"_s, false, true, false},  // not a listed host
        {u"https://firebasestorage.googleapis.com.evil.example/o/a"_s, false, true, false},
        {u"https://firebasestorage.googleapis.com@evil.example/o/a"_s, false, true, false},
        {u"https://evil.example/o/a?firebasestorage.googleapis.com"_s, false, true, false},
    };
    for (const KindCase &c : cases) {
        EXPECT_EQ(LocalImageService::isLocalPath(c.text), c.local) << c.text.toStdString();
        EXPECT_EQ(images.isRemotePath(c.text), c.remote) << c.text.toStdString();
        EXPECT_EQ(images.isFetchableStoreAddress(c.text), c.fetchable) << c.text.toStdString();
    }
}

TEST(ImageReferencesTest, SafeSegments)
{
    // Dots are refused just when nothing but dots and spaces makes up the name, so a..b and
    // .hidden pass. Percent signs are plain characters here, because decoding has happened before
    // a segment is checked.
    for (const QString &good : {u"a.jpg"_s, u"logo_1765.png"_s, u".hidden"_s, u"a..b"_s, u"منتج"_s, u"%2e%2e"_s})
        EXPECT_TRUE(isSafePathSegment(good)) << good.toStdString();
    // Besides empty and dot names, the refused ones hold a slash, a backslash, a colon or a
    // control character, whatever platform the test runs on.
    for (const QString &bad : {QString(), u"."_s, u".."_s, u"..."_s, u" "_s, u". ."_s, u"a/b"_s, u"a\\b"_s, u"C:"_s,
                               u"a:b"_s, u"a\tb"_s, u"a\u007fb"_s})
        EXPECT_FALSE(isSafePathSegment(bad)) << bad.toStdString();
}
