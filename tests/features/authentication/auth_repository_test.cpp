/*
 * Tests the authentication repository in two ways. The table tests put a scripted auth and a
 * database that records and fails reads under it, then compare the answer with the exact order of
 * reads and token calls. The flow tests use the embedded cloud and play the browser over HTTP: the
 * opener records the address, the test fetches or posts it, and the callback ends the waiting
 * sign-in. The preferences and the fake clock belong to the fixture, so rows of a table share them
 * and have to reset what they change.
 */
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/web_auth_bridge_service.h"
#include "core/cloud/embedded/embedded_auth_tokens.h"

#include "auth_test_fixture.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "shared/utils/repository_date_helpers.h"
#include "support/drive.h"
#include "support/forwarding_database.h"

#include <QRegularExpression>

#include <gmock/gmock.h>

namespace norvale::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The uid of the scripted user. The "u1" in the seeded paths below has to match it.
const QString kUid = u"u1"_s;

// A database that names every read ("shops/u1", "query:shops", "group:employees") and fails the
// reads a test picks, each as often as it says (-1: always).
class StepDatabase final : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    using CloudDatabase::get;
    // Names are kept in the order of the calls, and a read that is made to fail is listed too, so
    // a retry shows up as a second entry.
    QStringList reads;
    // Holds how many failures are left for a name. A 1 fails the first read and lets the second
    // through; a negative number is not counted down.
    QHash<QString, int> failures;

    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        // Runs inside the coroutine, so the error comes out where the task is awaited, as a real
        // database failure would.
        failIfPicked(path.toString());
        co_return co_await m_inner.get(path);
    }
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // A query across all shops and one on a single collection get different prefixes, so the
        // expected lists can tell "group:employees" from a query on a path. The name is built
        // before the query is moved away.
        failIfPicked(query.isCollectionGroup() ? u"group:"_s + query.collectionId()
                                               : u"query:"_s + query.collectionPath().toString());
        co_return co_await m_inner.get(std::move(query));
    }

private:
    void failIfPicked(const QString &name)
    {
        // Recorded before the decision to fail. With a count of 2, the first two reads throw and
        // leave 0 behind, and the third returns early and reaches the inner database.
        reads.append(name);
        auto it = failures.find(name);
        if (it == failures.end() || *it == 0)
            return;
        if (*it > 0)
            --*it;
        throw CloudError(cloud_codes::unavailable, u"picked to fail"_s);
    }
};

// A cloud of its own for one table row: the embedded database past the access rules.
struct RowCloud {
    // The database is declared last, so the server and the context it is built from already exist.
    // It runs on the test's clock, while the server has the fallback clock.
    explicit RowCloud(FakeClock &clock) : trusted(server, context, clock, EmbeddedCloudDatabase::Access::Trusted) {}
    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(trusted.set(CloudPath::parse(path), data)); }

    // Declared first because the server and the context take its path; it is also removed last,
    // after both have gone.
    TempDir dir;
    FakeClock fallbackClock;
    EmbeddedDatabaseServer server{dir.path(), fallbackClock};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase trusted;
};

class AuthRepositoryTest : public AuthTest {
protected:
    void clearPreferences()
    {
        // A role stored by one row would answer the next row's lookup before a single read, so the
        // tables clear the preferences in between.
        for (const QString &key : preferences->keys())
            preferences->remove(key);
    }

    // Waits until the sign-in under way has opened the browser.
    void waitForBrowser(qsizetype before)
    {
        // The opener's list grows over the whole test. Comparing with the count from before the
        // sign-in keeps an earlier row's address from passing for the new one.
        EXPECT_TRUE(processEventsUntil([&] { return opener.opened.size() > before; })) << "the browser was not opened";
    }

    HttpResult callBack(QList<QPair<QString, QString>> params)
    {
        QUrl url = settings.callbackUrl();
        QUrlQuery query;
        // Encoding the values first keeps reserved characters from being taken for part of the
        // query: "ApiException: 7" goes out as ApiException%3A%207.
        for (const auto &[key, value] : params)
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        // The state is copied from the address the browser was given, so a browser must have been
        // opened before this is called.
        query.addQueryItem(u"state"_s, openedQuery(opener).queryItemValue(u"state"_s, QUrl::FullyDecoded));
        url.setQuery(query);
        return httpExchange("GET", url);
    }

    // An owner with a password account and the shop shops/{uid}.
    QString makeOwner(const QString &email, const QString &password)
    {
        // Works on the server and the trusted database, so the client stays signed out. The shop's
        // document id is the owner's uid, which is where the role lookup reads first.
        const auto session = norvale::waitFor(cloud->authServer().signUp(email, password));
        QVariantMap shop;
        shop.insert(u"ownerId"_s, session.uid);
        shop.insert(u"name"_s, u"محل الرافدين"_s);
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, session.uid}), shop));
        return session.uid;
    }
};

TEST_F(AuthRepositoryTest, AuthErrorMessageTable)
{
    const QList<QPair<QString, QString>> rows{
        {u"email-already-in-use"_s, u"هذا البريد مسجّل بالفعل كمتجر. جرّب تسجيل الدخول."_s},
        {u"invalid-email"_s, u"صيغة البريد الإلكتروني غير صحيحة. تأكد من كتابته بشكل صحيح."_s},
        {u"weak-password"_s, u"كلمة المرور ضعيفة جداً. استخدم 6 أحرف على الأقل."_s},
        {u"user-not-found"_s, u"لا يوجد حساب بهذا البريد. هل تريد إنشاء متجر جديد؟"_s},
        {u"wrong-password"_s, u"كلمة المرور غير صحيحة. تأكد من كتابتها بشكل سليم."_s},
        {u"invalid-credential"_s, u"البريد الإلكتروني أو كلمة المرور غير صحيحة. تحقق من البيانات."_s},
        {u"user-disabled"_s, u"هذا الحساب موقوف — تواصل مع الدعم الفني."_s},
        {u"too-many-requests"_s, u"محاولات كثيرة خاطئة. تم قفل الحساب مؤقتاً لحمايتك."_s},
        {u"network-request-failed"_s, u"مشكلة في الاتصال. تأكد من توفر الإنترنت وحاول مجدداً."_s},
        {u"operation-not-allowed"_s, u"طريقة الدخول هذه غير مفعّلة."_s},
        {u"quota-exceeded"_s, u"خطأ في المصادقة (quota-exceeded). جرّب مرة أخرى."_s},
    };
    // The last row has no text of its own and falls to the general sentence with the code in
    // brackets, so an unknown code stays visible to the user.
    for (const auto &[code, message] : rows)
        EXPECT_EQ(AuthRepository::_authErrorMessage(code), message) << code.toStdString();
}

TEST_F(AuthRepositoryTest, TranslateFirebaseAuthExceptionTable)
{
    const QList<QPair<QString, QString>> rows{
        {u"invalid-email"_s, u"❌ البريد الإلكتروني غير صالح.\nتأكد من كتابة البريد بشكل صحيح (مثال: name@example.com)"_s},
        {u"email-already-in-use"_s, u"❌ هذا البريد الإلكتروني مستخدم بالفعل.\nاستخدم بريداً آخر أو قم بتسجيل الدخول."_s},
        {u"wrong-password"_s,
         u"❌ كلمة المرور غير صحيحة.\nتأكد من إدخال كلمة المرور الصحيحة أو استخدم \"نسيت كلمة المرور\"."_s},
        {u"weak-password"_s, u"❌ كلمة المرور ضعيفة جداً.\nيجب أن تحتوي على 6 أحرف على الأقل."_s},
        {u"user-not-found"_s, u"❌ البريد الإلكتروني غير مسجل.\nتأكد من البريد أو أنشئ حساباً جديداً."_s},
        {u"user-disabled"_s, u"❌ هذا الحساب معطل.\nتواصل مع الدعم الفني."_s},
        {u"invalid-credential"_s, u"❌ البريد أو كلمة المرور غير صحيحة.\nتحقق من البيانات المدخلة."_s},
        {u"account-exists-with-different-credential"_s,
         u"❌ يوجد حساب بنفس البريد مسجل بطريقة مختلفة.\nجرب تسجيل الدخول بـ Google أو البريد الإلكتروني."_s},
        {u"operation-not-allowed"_s, u"❌ هذه الطريقة لتسجيل الدخول غير مفعلة.\nتواصل مع الدعم الفني."_s},
        {u"too-many-requests"_s, u"❌ محاولات كثيرة فاشلة.\nانتظر قليلاً ثم حاول مرة أخرى."_s},
        {u"network-request-failed"_s, u"❌ خطأ في الاتصال بالإنترنت.\nتحقق من الاتصال وحاول مرة أخرى."_s},
        {u"internal-error"_s, u"❌ خطأ داخلي في النظام.\nحاول مرة أخرى أو تواصل مع الدعم."_s},
        {u"requires-recent-login"_s, u"❌ العملية تحتاج إعادة تسجيل دخول حديثة.\nسجل خروج ثم ادخل مرة أخرى."_s},
        {u"quota-exceeded"_s, u"❌ صار خطأ غير متوقع: quota-exceeded\nجرب مرة ثانية أو تواصل مع الدعم."_s},
    };
    // Every row passes the same message, "raw", and it appears in none of the results: the text
    // depends on the code alone. These longer texts are a second set beside the ones of
    // _authErrorMessage.
    for (const auto &[code, message] : rows)
        EXPECT_EQ(translateFirebaseAuthException(AuthError(code, u"raw"_s)), message) << code.toStdString();
}

TEST_F(AuthRepositoryTest, FetchUserRolePrecedence)
{
    using Seeds = QList<QPair<QString, QVariantMap>>;
    // The same data serves two rows. Under shops/u1 the direct read finds it; under shops/s9 only
    // the query by owner does.
    const QVariantMap ownShop{{u"ownerId"_s, kUid}};
    struct Case {
        const char *name;
        Seeds seeds;
        QHash<QString, int> failures;
        std::optional<QString> storedRole;  // "cached_user_role" before the lookup
        bool signedIn;
        std::optional<QString> expected;
        // The exact reads in order. They show where the lookup stopped, not just what it answered.
        QStringList reads;
    };
    // The four places in the order they are asked: the shop under the own uid, shops by owner, the
    // employee record in the own shop, and the employees of all shops.
    const QString own = u"shops/u1"_s, owned = u"query:shops"_s, ownEmployee = u"shops/u1/employees/u1"_s,
                  group = u"group:employees"_s;
    // The first hit ends the lookup, and a role keeps its spelling, so "Manager" stays
    // capitalised. A record without a role gives "cashier", while one whose role is the number 5
    // is skipped and the group query goes on to find "Cashier". The two failures differ: a failed
    // owner query is passed over, but a failed read of the own shop ends the lookup with no role,
    // even though the employee record would have given one.
    const QList<Case> cases{
        {"the preferences", {{own, ownShop}}, {}, u"manager"_s, true, u"manager"_s, {}},
        {"the own shop", {{own, ownShop}}, {}, {}, true, u"owner"_s, {own}},
        {"the owner query", {{u"shops/s9"_s, ownShop}}, {}, {}, true, u"owner"_s, {own, owned}},
        {"the own employee record", {{ownEmployee, {{u"role"_s, u"Manager"_s}}}}, {}, {}, true, u"Manager"_s,
         {own, owned, ownEmployee}},
        {"the own employee record without a role", {{ownEmployee, {{u"name"_s, u"علي"_s}}}}, {}, {}, true, u"cashier"_s,
         {own, owned, ownEmployee}},
        {"the collection group", {{u"shops/s2/employees/u1"_s, {{u"id"_s, kUid}, {u"role"_s, u"Cashier"_s}}}}, {}, {}, true,
         u"Cashier"_s, {own, owned, ownEmployee, group}},
        {"the collection group without a role", {{u"shops/s2/employees/u1"_s, {{u"id"_s, kUid}}}}, {}, {}, true,
         u"cashier"_s, {own, owned, ownEmployee, group}},
        {"a role that is not text is passed over",
         {{ownEmployee, {{u"role"_s, 5}}}, {u"shops/s2/employees/u1"_s, {{u"id"_s, kUid}, {u"role"_s, u"Cashier"_s}}}}, {},
         {}, true, u"Cashier"_s, {own, owned, ownEmployee, group}},
        {"nothing", {}, {}, {}, true, std::nullopt, {own, owned, ownEmployee, group}},
        {"a failed owner query is passed over", {{ownEmployee, {{u"role"_s, u"Manager"_s}}}}, {{owned, -1}}, {}, true,
         u"Manager"_s, {own, owned, ownEmployee}},
        {"a failed own-shop read ends in none", {{ownEmployee, {{u"role"_s, u"Manager"_s}}}}, {{own, -1}}, {}, true,
         std::nullopt, {own}},
        {"nobody signed in", {{own, ownShop}}, {}, {}, false, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new cloud for each row, so the documents of one row can't answer the next.
        RowCloud row(clock);
        for (const auto &[path, data] : c.seeds)
            row.seed(path, data);
        StepDatabase database(row.trusted);
        database.failures = c.failures;
        ScriptedAuth auth;
        if (c.signedIn)
            auth.user = CloudUser{kUid, u"u1@shop.iq"_s, false, {}};
        clearPreferences();
        // Comes after the clearing, which would otherwise remove it again.
        if (c.storedRole)
            preferences->setString(AuthRepository::kCachedUserRoleKey, *c.storedRole);
        auto repository = repositoryOn(database, auth);

        EXPECT_EQ(await(repository->fetchUserRole()), c.expected);
        EXPECT_EQ(database.reads, c.reads);
        // A role that was found is also stored for the next start, and a lookup that finds none
        // leaves the key absent; in the first row the stored value simply stays.
        EXPECT_EQ(preferences->getString(AuthRepository::kCachedUserRoleKey), c.expected);
    }
}

TEST_F(AuthRepositoryTest, FoundRoleIsKeptUntilTheCacheIsCleared)
{
    RowCloud row(clock);
    row.seed(u"shops/u1"_s, {{u"ownerId"_s, kUid}});
    StepDatabase database(row.trusted);
    ScriptedAuth auth;
    auth.user = CloudUser{kUid, {}, false, {}};
    auto repository = repositoryOn(database, auth);
    EXPECT_EQ(await(repository->fetchUserRole()), u"owner"_s);

    // The cloud and the stored value change; the role found stays, with no read.
    norvale::waitFor(row.trusted.deleteDocument(CloudPath::parse(u"shops/u1"_s)));
    preferences->setString(AuthRepository::kCachedUserRoleKey, u"Cashier"_s);
    database.reads.clear();
    // Both other sources now disagree, with no shop in the cloud and "Cashier" in the preferences,
    // so "owner" can only come from the repository's own memory.
    EXPECT_EQ(await(repository->fetchUserRole()), u"owner"_s);
    EXPECT_TRUE(database.reads.isEmpty());

    await(repository->clearAllUserCache());
    // The result is none only if the clearing removed both the remembered role and the stored
    // "Cashier". The reads that follow show that the cloud was asked again.
    EXPECT_EQ(await(repository->fetchUserRole()), std::nullopt);
    EXPECT_FALSE(database.reads.isEmpty());
}

TEST_F(AuthRepositoryTest, IsSuperAdminTable)
{
    using Answers = std::deque<ScriptedAuth::TokenAnswer>;
    struct Case {
        const char *name;
        std::optional<QVariantMap> adminDocument;
        // How many reads of the administrator document fail before one gets through.
        int failingReads;
        Answers plain;
        Answers forced;
        bool expected;
        int adminReads;
        // One entry per token request: false for the plain token, true for the forced refresh.
        QList<bool> tokenCalls;
    };
    // The document is asked first, then the plain token, then a refreshed one, and the first yes
    // ends the search. A missing document is an answer and is read once, but a failed read is
    // tried a second time: one failure gives true after two reads and no token call. After two
    // failures the claims decide, so the result is false although the document says true. Claims
    // count only as the boolean true; the text "true" and the number 1 do not.
    const QList<Case> cases{
        {"a missing document is read once", std::nullopt, 0, {{}}, {{}}, false, 1, {false, true}},
        {"isAdmin true", QVariantMap{{u"isAdmin"_s, true}}, 0, {}, {}, true, 1, {}},
        {"isAdmin false, claim isSystemAdmin", QVariantMap{{u"isAdmin"_s, false}}, 0, {{{{u"isSystemAdmin"_s, true}}}}, {},
         true, 1, {false}},
        {"claim admin", std::nullopt, 0, {{{{u"admin"_s, true}}}}, {}, true, 1, {false}},
        {"claim isAdmin", std::nullopt, 0, {{{{u"isAdmin"_s, true}}}}, {}, true, 1, {false}},
        {"claim isSystemAdmin", std::nullopt, 0, {{{{u"isSystemAdmin"_s, true}}}}, {}, true, 1, {false}},
        {"a claim that is not the boolean true", std::nullopt, 0, {{{{u"admin"_s, u"true"_s}}}}, {{{{u"isAdmin"_s, 1}}}},
         false, 1, {false, true}},
        {"the forced refresh comes last", std::nullopt, 0, {{}}, {{{{u"isAdmin"_s, true}}}}, true, 1, {false, true}},
        {"a failed plain token goes on to the forced one", std::nullopt, 0, {{{}, true}}, {{{{u"admin"_s, true}}}}, true, 1,
         {false, true}},
        {"both tokens fail", std::nullopt, 0, {}, {}, false, 1, {false, true}},
        {"two failed reads go on to the claims", QVariantMap{{u"isAdmin"_s, true}}, 2, {{}}, {{}}, false, 2, {false, true}},
        {"one failed read is retried", QVariantMap{{u"isAdmin"_s, true}}, 1, {}, {}, true, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RowCloud row(clock);
        if (c.adminDocument)
            row.seed(u"platform_admins/u1"_s, *c.adminDocument);
        StepDatabase database(row.trusted);
        // A count of 0 lets every read through, so rows without failures need no special case.
        database.failures.insert(u"platform_admins/u1"_s, c.failingReads);
        ScriptedAuth auth;
        auth.user = CloudUser{kUid, {}, false, {}};
        auth.plainTokens = c.plain;
        auth.forcedTokens = c.forced;
        auto repository = repositoryOn(database, auth);
        // A failed read is followed by a wait on the fake clock, so the task is driven together
        // with the clock; with the clock at rest the rows with failures would not finish.
        EXPECT_EQ(drive(repository->isSuperAdmin(), clock), c.expected);
        EXPECT_EQ(database.reads.count(u"platform_admins/u1"_s), c.adminReads);
        EXPECT_EQ(auth.tokenCalls, c.tokenCalls);
    }
}

TEST_F(AuthRepositoryTest, FailedAdminReadIsRetriedAfterOneSecondOnTheClock)
{
    RowCloud row(clock);
    row.seed(u"platform_admins/u1"_s, {{u"isAdmin"_s, true}});
    StepDatabase database(row.trusted);
    database.failures.insert(u"platform_admins/u1"_s, 1);
    ScriptedAuth auth;
    auth.user = CloudUser{kUid, {}, false, {}};
    auto repository = repositoryOn(database, auth);

    Running<bool> running(repository->isSuperAdmin());
    drainEvents();
    // One millisecond short of the second: still one read and no result. The single millisecond
    // further down brings the second read.
    clock.advance(std::chrono::milliseconds(999));
    drainEvents();
    EXPECT_FALSE(running.finished());
    EXPECT_EQ(database.reads.size(), 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(running.result());
    EXPECT_EQ(database.reads.size(), 2);
    // The document still says administrator and the picked failure is used up, so the false comes
    // from there being no user. The temporary auth lives until the end of the full expression,
    // which covers the await.
    EXPECT_FALSE(await(repositoryOn(database, *std::make_unique<ScriptedAuth>())->isSuperAdmin())) << "signed out";
}

TEST_F(AuthRepositoryTest, ClearAllUserCacheRemovesEveryUserKeyAndKeepsTheRest)
{
    auto repository = embeddedRepository();
    for (const QString &key : {AuthRepository::kCachedUserRoleKey, AuthRepository::kCachedUserDataKey,
                               AuthRepository::kLastLoginTimestampKey})
        preferences->setString(key, u"x"_s);
    preferences->setInt(AuthRepository::kLastSigninTimestampKey, 1765000000000000);
    // The keys are matched by their beginning and not by the current uid, so the flags of other
    // accounts go as well, even one with nothing after the prefix.
    for (const QString &uid : {u"u1"_s, u"AbC-9_z"_s, u""_s})
        preferences->setBool(u"user_has_shop_"_s + uid, true);
    preferences->setBool(u"remember_me"_s, true);
    preferences->setString(u"email"_s, u"owner@shop.iq"_s);
    // Close to the prefix but without "user_" at its start, so it has to survive the clearing.
    preferences->setBool(u"has_shop_u1"_s, true);

    await(repository->clearAllUserCache());
    QStringList left = preferences->keys();
    // Sorted, because the order in which the preferences list their keys is not under test.
    left.sort();
    EXPECT_EQ(left, (QStringList{u"email"_s, u"has_shop_u1"_s, u"remember_me"_s}));
}

TEST_F(AuthRepositoryTest, GoogleFailureMapping)
{
    // Says how far the sign-in gets: a callback arrives, none arrives before the time limit, there
    // is no connection, or the browser does not open.
    enum class Step { callback, timeout, offline, noBrowser };
    struct Case {
        const char *name;
        Step step;
        QList<QPair<QString, QString>> callback;
        // Two separate ways to sign in at the service: the callback's type decides which one is
        // used. The row with google_access_token goes to onGoogle, and those that send just a
        // token go to onCustomToken.
        std::function<CloudUserCredential(const QString &)> onCustomToken;
        std::function<CloudUserCredential(const QString &)> onGoogle;
        QString code;
        QString message;
    };
    const auto throwing = [](auto error) {
        // The error is held by value in its own type, so a DuplicateProviderException is thrown as
        // one and not cut down to a base class.
        return [error](const QString &) -> CloudUserCredential { throw error; };
    };
    // Three kinds of outcome. A duplicate keeps its type, and an account that exists under another
    // method becomes a duplicate naming "password". Failures of the service, the connection or the
    // time limit keep their message behind a fixed beginning. An error text sent by the page is
    // searched for network_error or ApiException: 7, which give the network code; other texts,
    // such as "popup closed", and a browser that won't open end in the general sentence.
    const QList<Case> cases{
        {"a duplicate passes unchanged", Step::callback, {{u"token"_s, u"t"_s}},
         throwing(DuplicateProviderException(u"google.com"_s)), {}, u"duplicate-provider"_s,
         u"DuplicateProviderException(google.com)"_s},
        {"another sign-in method", Step::callback, {{u"token"_s, u"t"_s}, {u"type"_s, u"google_access_token"_s}}, {},
         throwing(AuthError(auth_codes::accountExistsWithDifferentCredential, u"exists"_s)), u"duplicate-provider"_s,
         u"DuplicateProviderException(password)"_s},
        {"a service failure", Step::callback, {{u"token"_s, u"t"_s}}, throwing(AuthError(u"invalid-custom-token"_s, u"bad"_s)),
         {}, {}, u"Failed to sign in with Google: bad"_s},
        {"offline", Step::offline, {}, {}, {}, {}, u"Failed to sign in with Google: Cannot sign in with Google while offline"_s},
        {"the time-out", Step::timeout, {}, {}, {}, {}, u"Failed to sign in with Google: انلغى تسجيل الدخول"_s},
        {"network_error", Step::callback, {{u"error"_s, u"PlatformException(network_error)"_s}}, {}, {},
         auth_codes::networkRequestFailed, u"تسجيل الدخول بـ Google يحتاج اتصال بالإنترنت"_s},
        {"ApiException: 7", Step::callback, {{u"error"_s, u"ApiException: 7"_s}}, {}, {}, auth_codes::networkRequestFailed,
         u"تسجيل الدخول بـ Google يحتاج اتصال بالإنترنت"_s},
        {"any other failure", Step::callback, {{u"error"_s, u"popup closed"_s}}, {}, {}, {}, u"فشل تسجيل الدخول بـ Google"_s},
        {"no browser", Step::noBrowser, {}, {}, {}, {}, u"فشل تسجيل الدخول بـ Google"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAuth auth;
        auth.onCustomToken = c.onCustomToken;
        auth.onGoogle = c.onGoogle;
        // The connection and the opener are set in every row, because the offline and no-browser
        // settings would otherwise carry over into the next one.
        connectivity.setOnline(c.step != Step::offline);
        opener.answer = c.step == Step::noBrowser ? FakeUrlOpener::Answer::no : FakeUrlOpener::Answer::yes;
        auto repository = repositoryOn(client->database(), auth);
        const qsizetype before = opener.opened.size();
        Running<CloudUserCredential> running(repository->signInWithGoogle());
        if (c.step == Step::callback) {
            waitForBrowser(before);
            callBack(c.callback);
        } else if (c.step == Step::timeout) {
            waitForBrowser(before);
            // Moves the clock by the whole time limit at once. The offline and no-browser rows
            // need no step here, as they fail by themselves.
            clock.advance(WebAuthBridgeService::kWaitTimeout);
        }
        try {
            // Rethrows the failure of the sign-in. Catching the base type below covers the
            // duplicate as well, whose code and message are compared like the others.
            running.result();
            ADD_FAILURE() << "the sign-in succeeded";
        } catch (const AppError &error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.message(), c.message);
        }
        // The local listener must be gone after each kind of failure, as the next row's sign-in
        // listens on the same port.
        EXPECT_FALSE(isListening(settings.callbackPort));
    }
}

TEST_F(AuthRepositoryTest, OwnerSignsInThroughTheWebPageAndTheBridge)
{
    const QString uid = makeOwner(u"owner@shop.iq"_s, u"secret-123"_s);
    auto repository = embeddedRepository();
    Running<CloudUserCredential> running(repository->signInWithGoogle());
    waitForBrowser(0);

    // The browser: the page, the form, the hand-over to the callback.
    const HttpResult form = httpExchange("GET", opener.opened.last());
    ASSERT_EQ(form.status, 200);
    EXPECT_THAT(QString::fromUtf8(form.body).toStdString(), HasSubstr("ربط تطبيق الكمبيوتر"));
    // The form sends back the query the page was opened with, apart from the timestamp, together
    // with the typed address and password. It is posted to the same address without its query.
    QUrlQuery fields(opener.opened.last());
    fields.removeQueryItem(u"timestamp"_s);
    fields.addQueryItem(u"email"_s, u"owner@shop.iq"_s);
    fields.addQueryItem(u"password"_s, u"secret-123"_s);
    QUrl post = opener.opened.last().adjusted(QUrl::RemoveQuery);
    const HttpResult handOver = httpExchange("POST", post, fields.toString(QUrl::FullyEncoded).toUtf8(),
                                             {{"Content-Type", "application/x-www-form-urlencoded"}});
    // A 303 tells the browser to fetch the Location with a GET. The test does not rely on it being
    // followed automatically and makes that request itself further down.
    ASSERT_EQ(handOver.status, 303);
    EXPECT_THAT(QString::fromUtf8(handOver.body).toStdString(), HasSubstr("✅ تم تسجيل الدخول بنجاح!"));
    const QUrl callback = QUrl::fromEncoded(handOver.header("Location"), QUrl::StrictMode);
    // The query is left out of the comparison, since it carries the token; the rest has to be the
    // address the application listens on.
    EXPECT_EQ(callback.adjusted(QUrl::RemoveQuery), settings.callbackUrl());
    EXPECT_EQ(QUrlQuery(callback).queryItemValue(u"type"_s), u"custom_token"_s);
    // This request delivers the token to the waiting sign-in, so the result below becomes
    // available after it.
    const HttpResult page = httpExchange("GET", callback);
    EXPECT_THAT(QString::fromUtf8(page.body).toStdString(), HasSubstr("owner@shop.iq"));

    const CloudUserCredential credential = running.result();
    EXPECT_EQ(credential.user.uid, uid);
    EXPECT_EQ(await(repository->fetchUserRole()), u"owner"_s);
    EXPECT_EQ(preferences->getString(AuthRepository::kCachedUserRoleKey), u"owner"_s);

    // The hand-over token in the browser's history signs in no one a second time.
    const QString token = QUrlQuery(callback).queryItemValue(u"token"_s, QUrl::FullyDecoded);
    // The first session is ended, so the attempt that follows starts with nobody signed in. The
    // token was already used once by the sign-in above.
    await(client->auth().signOut());
    EXPECT_EQ(errorCodeOf([&] { await(client->auth().signInWithCustomToken(token)); }), auth_codes::invalidCustomToken);
}

TEST_F(AuthRepositoryTest, EmailSignInCachesTheUserAndTheRole)
{
    const QString uid = makeOwner(u"owner@shop.iq"_s, u"secret-123"_s);
    // A flag left by some other account; a successful sign-in has to remove it.
    preferences->setBool(u"user_has_shop_old"_s, true);
    auto repository = embeddedRepository();
    const CloudUserCredential credential = await(repository->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s));
    EXPECT_EQ(credential.user.uid, uid);
    EXPECT_FALSE(preferences->contains(u"user_has_shop_old"_s));
    EXPECT_EQ(preferences->getString(AuthRepository::kCachedUserRoleKey), u"owner"_s);

    // The fake clock does not move during the sign-in, so the time formatted here is exactly the
    // one the repository stored.
    const QString now = RepositoryDateHelpers::timestampToLocalIso8601(clock.now());
    // Local time, no zone designator, milliseconds and the microseconds only when there are any.
    const QRegularExpression localIso(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"_s);
    EXPECT_TRUE(localIso.match(now).hasMatch()) << now.toStdString();
    EXPECT_EQ(now, clock.now().toDateTime().toLocalTime().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s));
    // Five milliseconds must give .005 with its leading zeros, not .5.
    const QString withMicros = RepositoryDateHelpers::timestampToLocalIso8601(clock.now().addMillis(5));
    EXPECT_TRUE(withMicros.endsWith(u".005"_s)) << withMicros.toStdString();
    // With 123,456 microseconds past the second, six digits are written; a format limited to
    // milliseconds would end in .123.
    EXPECT_TRUE(RepositoryDateHelpers::timestampToLocalIso8601(Timestamp::fromMicros(1'765'000'000'123'456)).endsWith(u".123456"_s));
    // Compared as text, so the order of the fields and the explicit null for a missing display
    // name are part of what is checked.
    EXPECT_EQ(preferences->getString(AuthRepository::kCachedUserDataKey),
              u"{\"uid\":\""_s + uid + u"\",\"email\":\"owner@shop.iq\",\"displayName\":null,\"lastSignInTime\":\""_s + now
                  + u"\"}"_s);
    EXPECT_EQ(preferences->getString(AuthRepository::kLastLoginTimestampKey), now);
}

TEST_F(AuthRepositoryTest, EmailSignInFailures)
{
    makeOwner(u"owner@shop.iq"_s, u"secret-123"_s);
    auto repository = embeddedRepository();
    struct Case {
        const char *name;
        bool online;
        QString email;
        QString password;
        QString code;
    };
    // The offline row uses the right password, so the missing connection is the sole reason for
    // its failure.
    const QList<Case> cases{
        {"offline", false, u"owner@shop.iq"_s, u"secret-123"_s, auth_codes::networkRequestFailed},
        {"wrong password", true, u"owner@shop.iq"_s, u"wrong-one"_s, auth_codes::wrongPassword},
        {"unknown address", true, u"nobody@shop.iq"_s, u"secret-123"_s, auth_codes::userNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setOnline(c.online);
        try {
            await(repository->signInWithEmailAndPassword(c.email, c.password));
            ADD_FAILURE() << "signed in";
        } catch (const AuthException &error) {
            EXPECT_EQ(error.code(), c.code);
            // The exception carries the user's text for the code, the same one the message table
            // above checks, and not the wording of the service.
            EXPECT_EQ(error.message(), AuthRepository::_authErrorMessage(c.code));
        }
    }
}

TEST_F(AuthRepositoryTest, SignUpRefusesAnAddressRegisteredThroughGoogle)
{
    cloud->authServer().createGoogleAccount(u"g@shop.iq"_s, u"Ghazal"_s);
    auto repository = embeddedRepository();
    try {
        await(repository->signUpWithEmailAndPassword(u"g@shop.iq"_s, u"secret-123"_s));
        ADD_FAILURE() << "signed up";
    } catch (const DuplicateProviderException &error) {
        EXPECT_EQ(error.providerId(), u"google.com"_s);
        EXPECT_EQ(error.toString(), u"DuplicateProviderException(google.com)"_s);
    }
    // The refused sign-up must leave the account as it was, with no password method added to it.
    EXPECT_EQ(cloud->authServer().signInMethods(u"g@shop.iq"_s), QStringList{u"google.com"_s});
    EXPECT_EQ(errorCodeOf([&] { await(repository->signUpWithEmailAndPassword(u"bad"_s, u"secret-123"_s)); }),
              auth_codes::invalidEmail);
}

TEST_F(AuthRepositoryTest, SignOutEndsTheSessionEvenOffline)
{
    makeOwner(u"owner@shop.iq"_s, u"secret-123"_s);
    auto repository = embeddedRepository();
    await(repository->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s));
    ASSERT_TRUE(repository->currentUser().has_value());
    // The connection goes only after the sign-in. From here on the sign-out has to work without
    // the cloud.
    setOnline(false);
    await(repository->signOut());
    EXPECT_FALSE(repository->currentUser().has_value());
    // The client keeps the account its requests act for apart from the repository's view of the
    // user, so both are checked. If this one stayed, later calls would still run under the old
    // account.
    EXPECT_FALSE(client->context().account().has_value()) << "the cloud still acts for the previous user";
    EXPECT_EQ(await(repository->getIdToken()), std::nullopt);
}

TEST_F(AuthRepositoryTest, AnOrdinaryAccountCannotMakeItselfAnAdministrator)
{
    const QString uid = makeOwner(u"owner@shop.iq"_s, u"secret-123"_s);
    auto repository = embeddedRepository();
    await(repository->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s));
    const CloudPath adminDocument = CloudPath::fromSegments(QStringList{u"platform_admins"_s, uid});
    QVariantMap admin;
    admin.insert(u"isAdmin"_s, true);
    // The client's database is bound by the access rules, unlike the trusted one used for seeding,
    // so this write is refused.
    EXPECT_EQ(errorCodeOf([&] { await(client->database().set(adminDocument, admin)); }), cloud_codes::permissionDenied);

    // A claim can only come from a token this backend signed: one made with another secret fails.
    TempDir elsewhere;
    FakeClock otherClock;
    // The key file lies in a directory of its own, so tokens from this object carry a signature
    // the backend does not accept, whatever claims they contain.
    EmbeddedAuthTokens forger(elsewhere.filePath(u"secret.key"_s), otherClock, u"norvale-embedded"_s);
    const QString forged = forger.mintCustomToken(uid, {{u"admin"_s, true}, {u"isSystemAdmin"_s, true}});
    EXPECT_EQ(errorCodeOf([&] { await(client->auth().signInWithCustomToken(forged)); }), auth_codes::invalidCustomToken);

    // The owner is still signed in after both attempts, so the question is put for the very
    // account that tried.
    EXPECT_FALSE(await(repository->isSuperAdmin()));
    // Read past the access rules, so a missing document means that nothing was written, and not
    // that the reader lacks the permission to see it.
    EXPECT_FALSE(norvale::waitFor(cloud->trustedDatabase().get(adminDocument)).exists());
}

TEST_F(AuthRepositoryTest, PasswordResetThroughTheFunctionOrTheFallback)
{
    makeOwner(u"owner@shop.iq"_s, u"old-secret"_s);
    auto repository = embeddedRepository();

    // Signed in, the function sends the mail.
    await(repository->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"old-secret"_s));
    await(repository->sendPasswordResetEmail(u"owner@shop.iq"_s));
    ASSERT_EQ(outbox().size(), 1);
    // The sender field tells the two routes apart: the function's name here, and "auth" for the
    // service's own mail in the second half.
    EXPECT_EQ(outbox()[0].value(u"sentBy"_s).toString(), AuthRepository::kResetFunctionName);
    EXPECT_EQ(outbox()[0].value(u"email"_s).toString(), u"owner@shop.iq"_s);

    // Without the function the service's own mail goes out, with the continue address.
    cloud->functionsServer().unregisterFunction(AuthRepository::kResetFunctionName);
    // The call itself does not fail. The missing function makes the repository go on to the
    // service's mail, which is the second message in the outbox.
    await(repository->sendPasswordResetEmail(u"owner@shop.iq"_s));
    ASSERT_EQ(outbox().size(), 2);
    const QJsonObject mail = outbox()[1];
    EXPECT_EQ(mail.value(u"sentBy"_s).toString(), u"auth"_s);
    const QUrl link(mail.value(u"link"_s).toString(), QUrl::StrictMode);
    EXPECT_EQ(QUrlQuery(link).queryItemValue(u"continueUrl"_s, QUrl::FullyDecoded), settings.webBaseUrl.toString());

    // The link sets a new password; the old one stops working.
    const QString code = QUrlQuery(link).queryItemValue(u"oobCode"_s, QUrl::FullyDecoded);
    // Opening the link just shows the page and does not use up the code, so the post below still
    // succeeds.
    EXPECT_EQ(httpExchange("GET", link).status, 200);
    // The code is percent-encoded because in a form body a plus sign would be read as a space and
    // an ampersand as the start of the next field.
    const QByteArray body = "mode=resetPassword&oobCode=" + QUrl::toPercentEncoding(code) + "&newPassword=new-secret";
    const QUrl action = link.adjusted(QUrl::RemoveQuery);
    const QList<QPair<QByteArray, QByteArray>> form{{"Content-Type", "application/x-www-form-urlencoded"}};
    EXPECT_EQ(httpExchange("POST", action, body, form).status, 200);
    // The session from the start of the test is ended before the two passwords are tried.
    await(repository->signOut());
    EXPECT_EQ(errorCodeOf([&] { await(repository->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"old-secret"_s)); }),
              auth_codes::wrongPassword);
    EXPECT_EQ(await(repository->signInWithEmailAndPassword(u"owner@shop.iq"_s, u"new-secret"_s)).user.email,
              u"owner@shop.iq"_s);
    // The same body as before, now refused: the first post has used up the code.
    EXPECT_EQ(httpExchange("POST", action, body, form).status, 400) << "a reset link worked twice";
}

TEST_F(AuthRepositoryTest, SignedOutResetFallsBackAndOnlyTheFallbackFailureIsReported)
{
    makeOwner(u"owner@shop.iq"_s, u"old-secret"_s);
    auto repository = embeddedRepository();
    // Signed out the function caller refuses before any call: the service's mail goes out.
    await(repository->sendPasswordResetEmail(u"owner@shop.iq"_s));
    ASSERT_EQ(outbox().size(), 1);
    EXPECT_EQ(outbox()[0].value(u"sentBy"_s).toString(), u"auth"_s);
    // The function is refused before any call, so the unknown address comes from the service's own
    // mail, and that is the failure the caller sees.
    EXPECT_EQ(errorCodeOf([&] { await(repository->sendPasswordResetEmail(u"nobody@shop.iq"_s)); }), auth_codes::userNotFound);
    setOnline(false);
    EXPECT_EQ(errorCodeOf([&] { await(repository->sendPasswordResetEmail(u"owner@shop.iq"_s)); }),
              auth_codes::networkRequestFailed);
    // Still the one mail from the start: neither the unknown address nor the offline attempt has
    // sent another.
    EXPECT_EQ(outbox().size(), 1);
}

} // namespace
} // namespace norvale::test
