/*
 * Stores, addresses, fetches, overwrites and deletes files in the embedded cloud, through a
 * client's file store and over plain HTTP. The fixture makes an owner's account on the client and
 * a shop s1 that names it, and the objects are stored below that shop. A download address exists
 * only once an object has been put, so tests call putData first, then downloadUrl, then fetch the
 * result with httpExchange. That fetch sends no account, so what opens an object is the token
 * within the address. Two helpers read the object path out of an address and exchange its token.
 */
#include "services_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class FileStoreTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        const CloudUserCredential owner =
            norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s));
        // The shop names the account just made, so the uploads below shops/s1 come from its owner.
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::parse(u"shops/s1"), {{u"ownerId"_s, owner.user.uid}}));
    }
    CloudFileStore &store() { return client->fileStore(); }
};

// Reads a download address the way the local image service does: the segment after the first
// segment "o", percent-decoded, is the object path.
std::optional<QString> objectPathOf(const QUrl &url)
{
    // Splitting has to come before decoding. In "/o/shops%2Fs1%2Fa.jpg" the part after "o" is one
    // segment and decodes to "shops/s1/a.jpg"; decoded first, it would fall into three.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    const auto o = segments.indexOf(u"o"_s);
    // indexOf gives -1 when there is no "o", and an "o" at the very end has no object path after
    // it.
    if (o < 0 || o + 1 >= segments.size())
        return std::nullopt;
    return QUrl::fromPercentEncoding(segments[o + 1].toUtf8());
}

// A null token leaves the address with none at all, while an empty one that is not null would
// still add "token=". The old token is removed first, so there are never two.
QUrl withToken(QUrl url, const QString &token)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(u"token"_s);
    if (!token.isNull())
        query.addQueryItem(u"token"_s, token);
    url.setQuery(query);
    return url;
}

TEST_F(FileStoreTest, AnUploadIsServedOverHttpAtAnAddressOfThePlatformsShape)
{
    // The length is passed because the data holds a zero byte, where a plain C string would end.
    QByteArray bytes("\xff\xd8\xff\xe0 jpeg bytes \x00\x01\x02", 20);
    const QString path = u"shops/s1/product_images/p1/1765000000000.jpg"_s;
    const CloudFileMetadata meta = norvale::waitFor(store().putData(path, bytes, u"image/jpeg"_s));
    EXPECT_EQ(meta.size, bytes.size());
    EXPECT_EQ(meta.contentType, u"image/jpeg"_s);

    const QUrl url = norvale::waitFor(store().downloadUrl(path));
    EXPECT_EQ(url.scheme(), u"http"_s);
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    EXPECT_EQ(objectPathOf(url), path);
    // The text form keeps the object path as one encoded segment.
    EXPECT_TRUE(url.toString().contains(u"/o/shops%2Fs1%2Fproduct_images%2Fp1%2F1765000000000.jpg?alt=media&token="_s))
        << url.toString().toStdString();

    const HttpResult got = httpExchange("GET", url);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes);
    EXPECT_EQ(got.contentType, "image/jpeg");
    EXPECT_EQ(norvale::waitFor(store().getData(path, 1024)), bytes);
}

TEST_F(FileStoreTest, TheTokenIsRequiredToDownload)
{
    const QString path = u"shops/s1/logo/logo_1.png"_s;
    norvale::waitFor(store().putData(path, "png", u"image/png"_s));
    const QUrl url = norvale::waitFor(store().downloadUrl(path));
    const QString token = QUrlQuery(url).queryItemValue(u"token"_s);
    // The lines below change the first character and cut the token to 31, so its length must be
    // certain before they run.
    ASSERT_EQ(token.size(), 32);

    QString wrong = token;
    // Picks a letter that differs from the one there, whatever it is, so the token is wrong but
    // has the right length.
    wrong[0] = wrong[0] == u'a' ? u'b' : u'a';
    EXPECT_EQ(httpExchange("GET", withToken(url, wrong)).status, 403);
    EXPECT_EQ(httpExchange("GET", withToken(url, QString())).status, 403);
    EXPECT_EQ(httpExchange("GET", withToken(url, token.left(31))).status, 403);
    // Another object's token opens only that object.
    norvale::waitFor(store().putData(u"shops/s1/logo/other.png"_s, "other", u"image/png"_s));
    const QString otherToken = QUrlQuery(norvale::waitFor(store().downloadUrl(u"shops/s1/logo/other.png"_s))).queryItemValue(u"token"_s);
    EXPECT_EQ(httpExchange("GET", withToken(url, otherToken)).status, 403);
    // The untouched address still works, so the refusals above came from the token and not from
    // the object.
    EXPECT_EQ(httpExchange("GET", url).status, 200);
}

TEST_F(FileStoreTest, UnsafeObjectPathsAreRefused)
{
    // Among these are an empty path, a leading or trailing slash, "." and ".." segments, an empty
    // segment, backslashes, a drive letter, a zero character, which the literal keeps within the
    // string, and 1025 characters. Both storing and asking for an address must refuse each of
    // them.
    const QStringList refused{
        u""_s, u"/etc/passwd"_s, u"../outside.jpg"_s, u"shops/../../x"_s, u"shops/s1/./a.jpg"_s, u"shops//a.jpg"_s,
        u"shops/s1/"_s, u"shops\\s1\\a.jpg"_s, u"C:/Windows/a.jpg"_s, u"shops/s1/a\u0000.jpg"_s, QString(1025, u'a'),
    };
    for (const QString &path : refused) {
        EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().putData(path, "x", u"text/plain"_s)); }), cloud_codes::invalidArgument)
            << path.toStdString();
        EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().downloadUrl(path)); }), cloud_codes::invalidArgument) << path.toStdString();
    }
    // Arabic names and spaces are ordinary object names.
    const QString arabic = u"shops/s1/logo/شعار المتجر.png"_s;
    norvale::waitFor(store().putData(arabic, "logo", u"image/png"_s));
    const QUrl url = norvale::waitFor(store().downloadUrl(arabic));
    EXPECT_EQ(objectPathOf(url), arabic);
    EXPECT_EQ(httpExchange("GET", url).body, "logo");

    // An address made by hand with ".." in its object path is refused by the server too.
    QByteArray crafted = url.toEncoded();
    // Works on the encoded bytes, where the slashes are %2F, so the ".." stays inside one segment
    // and is not resolved on the way. The token is still a real one, so the 400 is about the path.
    crafted.replace(QUrl::toPercentEncoding(arabic), QUrl::toPercentEncoding(u"shops/s1/../../auth.sqlite"_s));
    EXPECT_EQ(httpExchange("GET", QUrl::fromEncoded(crafted)).status, 400);
}

TEST_F(FileStoreTest, OverwriteKeepsTheAddressAndDeleteRemovesTheObject)
{
    const QString path = u"shops/s1/packages_images/c1/a.jpg"_s;
    norvale::waitFor(store().putData(path, "first", u"image/jpeg"_s));
    const QUrl url = norvale::waitFor(store().downloadUrl(path));
    norvale::waitFor(store().putData(path, "second version", u"image/webp"_s));
    // The whole address is compared, token included, so one handed out before an overwrite goes on
    // working and serves the new bytes and type.
    EXPECT_EQ(norvale::waitFor(store().downloadUrl(path)), url);
    const HttpResult got = httpExchange("GET", url);
    EXPECT_EQ(got.body, "second version");
    EXPECT_EQ(got.contentType, "image/webp");
    // "second version" has 14 characters. The limit of 5 on the next line is below that, and the
    // answer is an error rather than the first five bytes.
    EXPECT_EQ(norvale::waitFor(store().getMetadata(path)).size, 14);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().getData(path, 5)); }), cloud_codes::resourceExhausted);

    norvale::waitFor(store().deleteObject(path));
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().downloadUrl(path)); }), cloud_codes::notFound);
    // Deleting again is an error too, not a quiet success.
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().deleteObject(path)); }), cloud_codes::notFound);
    EXPECT_EQ(httpExchange("GET", url).status, 404);
}

TEST_F(FileStoreTest, OfflineFailsAtOnceAndEveryCallNeedsAnAccount)
{
    const QString path = u"shops/s1/logo/a.jpg"_s;
    norvale::waitFor(store().putData(path, "a", u"image/jpeg"_s));
    client->setOffline(true);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().putData(path, "b", u"image/jpeg"_s)); }), cloud_codes::unavailable);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().downloadUrl(path)); }), cloud_codes::unavailable);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().deleteObject(path)); }), cloud_codes::unavailable);
    // Back online first, so that the codes below speak of the missing account and not of the
    // network.
    client->setOffline(false);

    norvale::waitFor(client->auth().signOut());
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().putData(path, "b", u"image/jpeg"_s)); }), cloud_codes::unauthenticated);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().deleteObject(path)); }), cloud_codes::unauthenticated);
    EXPECT_EQ(errorCodeOf([&] { norvale::waitFor(store().getData(path, 10)); }), cloud_codes::unauthenticated);
}

TEST_F(FileStoreTest, AddressesSurviveARestartOfTheEmbeddedCloud)
{
    const QString path = u"shops/s1/logo/a.jpg"_s;
    norvale::waitFor(store().putData(path, "kept", u"image/jpeg"_s));
    const QUrl url = norvale::waitFor(store().downloadUrl(path));
    // Starts the cloud again, after which the client has to sign in anew. The equal address means
    // that host, port and token are all the same as before.
    startCloud();
    norvale::waitFor(client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s));
    EXPECT_EQ(norvale::waitFor(client->fileStore().downloadUrl(path)), url);
    EXPECT_EQ(httpExchange("GET", url).body, "kept");
}

} // namespace
} // namespace norvale::test
