// The backend function that exports a shop's documents as a ZIP in the file store, called as the
// application calls it: through a client's functions over loopback, with that client's ID token.

#include "services_fixture.h"

#include "core/cloud/cloud_functions.h"
#include "core/cloud/embedded/embedded_data_export_function.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"shop-1"_s;

// Seeds a shop with an owner, a manager and documents on two levels, and a single product under
// another shop's path. The tests call the export as one of the accounts and open the archive
// straight from the file store.
class EmbeddedDataExportFunctionTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        ownerUid = norvale::waitFor(cloud->authServer().signUp(u"owner@shop.iq"_s, u"owner-secret"_s)).uid;
        managerUid = norvale::waitFor(cloud->authServer().signUp(u"manager@shop.iq"_s, u"manager-secret"_s)).uid;
        seed(u"shops/"_s + kShop, {{u"id"_s, kShop}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر"_s}});
        seed(u"shops/"_s + kShop + u"/products/p1"_s, {{u"name"_s, u"قلم"_s}, {u"price"_s, 1500}});
        seed(u"shops/"_s + kShop + u"/products/p2"_s, {{u"name"_s, u"دفتر"_s}});
        // A collection below a product, which has to get a file of its own in the archive.
        seed(u"shops/"_s + kShop + u"/products/p1/cost_layers/l1"_s, {{u"quantity"_s, 3}});
        seed(u"shops/"_s + kShop + u"/sales/s1"_s, {{u"total"_s, 1500}});
        seed(u"shops/"_s + kShop + u"/employees/"_s + managerUid,
             {{u"id"_s, managerUid}, {u"shopId"_s, kShop}, {u"role"_s, u"Manager"_s}, {u"isActive"_s, true}});
        // The id shop-10 begins with shop-1, so an export that selected by the bare beginning of
        // the path would take this product along. Its name is the text searched for in the archive
        // later.
        seed(u"shops/shop-10/products/x"_s, {{u"name"_s, u"مفك"_s}});
    }

    void seed(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::parse(path), data));
    }
    void signInAs(const QString &email, const QString &password)
    {
        norvale::waitFor(client->auth().signInWithEmailAndPassword(email, password));
    }
    // Asks for the export of shop-1 as whoever is signed in. A refusal is written as "code:
    // message" and the result is then an invalid QVariant. On success the string is not touched,
    // so a caller who uses it again has to clear it.
    QVariant call(QString *refusal)
    {
        try {
            return norvale::waitFor(client->functions().call(EmbeddedDataExportFunction::kName, QVariantMap{{u"shopId"_s, kShop}}));
        } catch (const FunctionsError &error) {
            *refusal = error.code() + u": "_s + error.message();
        }
        return {};
    }
    QStringList exports() { return cloud->fileStoreServer().objectsUnder(u"shops/"_s + kShop + u"/exports/"_s); }

    // The archive's files and their JSON.
    static QMap<QString, QJsonObject> unzip(const QByteArray &bytes)
    {
        QMap<QString, QJsonObject> out;
        // QBuffer needs a pointer to a byte array it may change, hence the copy. It is declared
        // before the buffer and the archive, so it outlives both.
        QByteArray data = bytes;
        QBuffer buffer(&data);
        QuaZip zip(&buffer);
        EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            // Opens the entry the archive currently stands on, and is destroyed before the loop
            // moves to the next one.
            QuaZipFile file(&zip);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // Content that is not a JSON object becomes an empty object here, so a broken file
            // shows up in the checks of its keys and values.
            out.insert(zip.getCurrentFileName(), QJsonDocument::fromJson(file.readAll()).object());
        }
        return out;
    }

    QString ownerUid;
    QString managerUid;
};

TEST_F(EmbeddedDataExportFunctionTest, TheOwnerGetsOneJsonFilePerCollection)
{
    signInAs(u"owner@shop.iq"_s, u"owner-secret"_s);
    QString refusal;
    const QVariantMap answer = call(&refusal).toMap();
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    const QUrl url(answer.value(u"downloadUrl"_s).toString());
    EXPECT_TRUE(url.isValid());
    // The download link points to loopback, where the embedded file store is served.
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    ASSERT_EQ(exports().size(), 1);
    // The file is named after the time of the export in milliseconds. The fake clock stands still
    // during the call, so the exact name can be expected.
    EXPECT_EQ(exports()[0], u"shops/%1/exports/%2.zip"_s.arg(kShop).arg(clock.now().toMillis()));
    const QMap<QString, QJsonObject> files = unzip(cloud->fileStoreServer().read(exports()[0], 10'000'000));
    // Each collection is one file, named by its path below the shop with dots for slashes:
    // products/p1/cost_layers becomes products.p1.cost_layers.json. The shop's own document is in
    // shop.json. QMap sorts its keys, so the list is in alphabetical order.
    EXPECT_EQ(files.keys(), (QStringList{u"employees.json"_s, u"products.json"_s, u"products.p1.cost_layers.json"_s,
                                         u"sales.json"_s, u"shop.json"_s}));
    // Inside a file the documents are keyed by their path relative to the shop, while shop.json
    // uses the shop's id as its key.
    EXPECT_EQ(files[u"products.json"_s].keys(), (QStringList{u"products/p1"_s, u"products/p2"_s}));
    EXPECT_EQ(files[u"products.json"_s][u"products/p1"_s].toObject()[u"price"_s].toInt(), 1500);
    EXPECT_EQ(files[u"shop.json"_s][kShop].toObject()[u"name"_s].toString(), u"متجر"_s);
    for (const QJsonObject &file : files)
        EXPECT_FALSE(QJsonDocument(file).toJson().contains("مفك")) << "another shop's documents stay out";
}

TEST_F(EmbeddedDataExportFunctionTest, AManagerIsRefused)
{
    signInAs(u"manager@shop.iq"_s, u"manager-secret"_s);
    QString refusal;
    call(&refusal);
    EXPECT_EQ(refusal, u"permission-denied: "_s + EmbeddedDataExportFunction::kNotAllowed);
    // The refused call must leave no archive behind, not even a partial one.
    EXPECT_TRUE(exports().isEmpty());
}

TEST_F(EmbeddedDataExportFunctionTest, OneExportADayAndAnOldOneIsGone)
{
    signInAs(u"owner@shop.iq"_s, u"owner-secret"_s);
    QString refusal;
    call(&refusal);
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    // value(0) does not fail on an empty list as an index would, so a missing export shows up in
    // the comparison below.
    const QString first = exports().value(0);
    clock.advance(std::chrono::hours(23));
    call(&refusal);
    EXPECT_EQ(refusal, u"resource-exhausted: "_s + EmbeddedDataExportFunction::kTooSoon);
    // The refused call neither adds an archive nor removes the one made 23 hours earlier.
    EXPECT_EQ(exports(), QStringList{first});

    // 25 hours after the first: it is deleted, at a restart as at the next export.
    clock.advance(std::chrono::hours(2));
    // The clock stands at 23 + 2 = 25 hours. No export has been asked for since the restart when
    // the list is checked, so it is the start itself that removes the old archive.
    startCloud();
    EXPECT_TRUE(exports().isEmpty());
    signInAs(u"owner@shop.iq"_s, u"owner-secret"_s);
    // Still holds the refusal of the second call, and a success would not overwrite it.
    refusal.clear();
    call(&refusal);
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    ASSERT_EQ(exports().size(), 1);
    // The new archive carries a later time in its name, so it cannot be the first one left in
    // place.
    EXPECT_NE(exports()[0], first);
}

} // namespace
} // namespace norvale::test
