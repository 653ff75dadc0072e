/*
 * Runs ensureDemoShop against an embedded cloud in a temporary folder and checks what it leaves in
 * three places: the signed-in account, the shop document and the key store that holds the
 * password. Tests sign out between two calls to stand for the next start of the program, and
 * change one of those places in between to see what is created again, kept or refused. The trusted
 * database lets them read and alter the shop document apart from the client under test.
 */
#include "features/shop_setup/demo/demo_shop.h"
#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/storage/secure_key_store.h"
#include "features/shop_setup/domain/shop.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry an object with
// it.
QStringList g_logged;

CloudPath shopPath(const QString &uid)
{
    return CloudPath::fromSegments({u"shops"_s, uid});
}

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged.append(message);
}

// Collects every log line written while it lives, whatever its category's level.
struct LogCapture {
    // Put back by the destructor, so later tests log as before.
    QtMessageHandler previous;
    LogCapture()
    {
        g_logged.clear();
        // Switches on the debug and info lines of these categories too. A disabled category drops
        // its lines before the handler sees them, and the search for the password would miss them.
        QLoggingCategory::setFilterRules(u"norvale.*=true"_s);
        previous = qInstallMessageHandler(recordMessage);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
};

// The order of the members matters: the cloud is opened in the folder and the client comes from
// the cloud, and destruction runs the other way round.
struct DemoFixture {
    test::TempDir dir;
    EmbeddedCloud cloud{EmbeddedCloud::Options{dir.path()}};
    std::unique_ptr<EmbeddedCloudClient> client = cloud.createClient();
    MemoryKeyStore secrets;
    CloudDatabase &trusted = cloud.trustedDatabase();

    DemoShop ensure() { return norvale::waitFor(ensureDemoShop(client->auth(), client->database(), secrets)); }
};

} // namespace

TEST(DemoShopTest, CreatesTheAccountAndItsShopOnceThenOnlySignsIn)
{
    DemoFixture f;
    LogCapture log;
    const DemoShop first = f.ensure();
    EXPECT_TRUE(first.accountCreated);
    EXPECT_TRUE(first.shopCreated);
    ASSERT_TRUE(f.client->auth().currentUser());
    EXPECT_EQ(f.client->auth().currentUser()->uid, first.uid);
    EXPECT_EQ(f.client->auth().currentUser()->email, DemoShop::kEmail);

    const QString password = f.secrets.values().value(DemoShop::kPasswordEntry);
    EXPECT_EQ(password.size(), DemoShop::kPasswordLength);
    // Covers the run that creates the account, where the password is made and first used.
    for (const QString &line : std::as_const(g_logged))
        EXPECT_FALSE(line.contains(password)) << "the password reached the log: " << line.toStdString();

    const std::optional<QVariantMap> shop = norvale::waitFor(f.trusted.get(shopPath(first.uid))).data();
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->value(u"name"_s), DemoShop::kShopName);
    EXPECT_EQ(shop->value(u"ownerId"_s), first.uid);
    // A default shop supplies the list of keys, so a field added to Shop::toMap is required here
    // without a change to the test.
    Shop expected;
    for (const QString &key : expected.toMap().keys())
        EXPECT_TRUE(shop->contains(key)) << "the shop document lacks " << key.toStdString();
    EXPECT_EQ(Shop::fromMap(*shop, first.uid).ownerId, first.uid);

    // The next run: the same account, and the shop as the owner left it.
    norvale::waitFor(f.client->auth().signOut());
    // The new name is a marker: if the second call wrote the shop again, it would be lost.
    QVariantMap renamed = *shop;
    renamed.insert(u"name"_s, u"متجري"_s);
    norvale::waitFor(f.trusted.set(shopPath(first.uid), renamed));
    const DemoShop second = f.ensure();
    EXPECT_EQ(second.uid, first.uid);
    EXPECT_FALSE(second.accountCreated);
    EXPECT_FALSE(second.shopCreated);
    EXPECT_EQ(f.client->auth().currentUser()->uid, first.uid);
    EXPECT_EQ(norvale::waitFor(f.trusted.get(shopPath(first.uid))).data()->value(u"name"_s),
              u"متجري"_s);
    EXPECT_EQ(f.secrets.values().value(DemoShop::kPasswordEntry), password) << "the password is made once";
}

TEST(DemoShopTest, AShopMissingForAnExistingAccountIsCreated)
{
    DemoFixture f;
    const DemoShop first = f.ensure();
    // Removes the document and leaves the account, so the two created flags must differ on the
    // next call.
    norvale::waitFor(f.trusted.deleteDocument(shopPath(first.uid)));
    norvale::waitFor(f.client->auth().signOut());
    const DemoShop second = f.ensure();
    EXPECT_FALSE(second.accountCreated);
    EXPECT_TRUE(second.shopCreated);
    EXPECT_TRUE(norvale::waitFor(f.trusted.get(shopPath(first.uid))).exists());
}

TEST(DemoShopTest, APasswordThisMachineDoesNotHoldIsReportedNotReplaced)
{
    DemoFixture f;
    const DemoShop first = f.ensure();
    norvale::waitFor(f.client->auth().signOut());
    // The account keeps its old password in the cloud while this machine no longer knows it. The
    // call has to fail with wrongPassword and leave both the account and its shop alone.
    f.secrets.values().clear();  // another machine, or a lost key store
    try {
        f.ensure();
        FAIL() << "expected a sign-in error";
    } catch (const AuthError &e) {
        EXPECT_EQ(e.code(), auth_codes::wrongPassword);
    }
    EXPECT_FALSE(f.client->auth().currentUser());
    EXPECT_TRUE(norvale::waitFor(f.trusted.get(shopPath(first.uid))).exists());
}

// The password has to be stored before the account is made. The other way round, a failed write
// would leave an account whose password nobody holds.
TEST(DemoShopTest, NoAccountIsMadeWhenThePasswordCannotBeKept)
{
    DemoFixture f;
    f.secrets.setWriteFails(true);
    EXPECT_THROW(f.ensure(), KeyStoreError);
    EXPECT_FALSE(f.client->auth().currentUser());
    // No sign-in methods for the address means that no account was registered.
    EXPECT_TRUE(norvale::waitFor(f.client->auth().fetchSignInMethodsForEmail(DemoShop::kEmail)).isEmpty());
    f.secrets.setWriteFails(false);
    // The failed attempt must leave nothing behind that blocks a later one.
    EXPECT_TRUE(f.ensure().accountCreated);
}

namespace {

// A system whose secret service answers every call with QtKeychain's OtherError, as where none runs.
class NoSecretService final : public KeychainBackend {
public:
    QCoro::Task<Answer> read(QString, QString) override { co_return refused(); }
    QCoro::Task<Answer> write(QString, QString, QString) override { co_return refused(); }
    QCoro::Task<Answer> remove(QString, QString) override { co_return refused(); }

private:
    // OtherError says that the service cannot be used, which differs from an answer that the entry
    // does not exist.
    static Answer refused() { return {QKeychain::OtherError, u"no secret service"_s, {}}; }
};

} // namespace

TEST(DemoShopTest, WithoutASecretServiceThePasswordLivesInTheKeyFile)
{
    DemoFixture f;
    const QString keyFile = f.dir.filePath(u"secure_keys.json"_s);
    auto backend = std::make_shared<NoSecretService>();
    SystemKeyStore firstRun(u"norvale"_s, keyFile, backend);
    const DemoShop first = norvale::waitFor(ensureDemoShop(f.client->auth(), f.client->database(), firstRun));
    EXPECT_TRUE(first.accountCreated);
    EXPECT_TRUE(first.shopCreated);
    // Read through a separate store on the same path, which shows that the password is in the file
    // itself and not just in the first store's memory.
    const std::optional<QString> kept = norvale::waitFor(FileKeyStore(keyFile).read(DemoShop::kPasswordEntry));
    ASSERT_TRUE(kept) << "the password went to the key file";

    // The next start reads it back from the file and signs the same account in.
    norvale::waitFor(f.client->auth().signOut());
    // A new store has only the file to go by, since the backend still refuses every call.
    SystemKeyStore nextRun(u"norvale"_s, keyFile, backend);
    const DemoShop second = norvale::waitFor(ensureDemoShop(f.client->auth(), f.client->database(), nextRun));
    EXPECT_FALSE(second.accountCreated);
    EXPECT_EQ(second.uid, first.uid);
}
