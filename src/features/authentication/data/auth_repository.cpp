/*
 * Signs users in by password or through the browser for Google, creates accounts, and works out a
 * user's role and administrator rights from the cloud. A successful sign-in clears the previous
 * user's caches, stores the new user, then looks up the role; that order matters because the role
 * is answered from memory and preferences before the cloud is asked. Failures of the sign-in
 * itself are raised in a form the screens can show. Failures around the caches and in the role
 * lookup's cloud reads are only logged, so they do not undo a sign-in that worked.
 */
#include "features/authentication/data/auth_repository.h"

#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "features/authentication/data/web_auth_bridge_service.h"
#include "shared/services/callable_function_helper.h"
#include "shared/utils/repository_date_helpers.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuthRepository, "norvale.auth.repository")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kOwner = u"owner"_s;
const QString kCashier = u"cashier"_s;
const QString kShops = u"shops"_s;
const QString kEmployees = u"employees"_s;
const QString kGoogleProvider = u"google.com"_s;
const QString kPasswordProvider = u"password"_s;

// One JSON value as text (a text quoted and escaped, an empty one as null).
QString jsonText(const QString &value)
{
    // Only a null string becomes null here; an empty but non-null one would be written as "".
    // Callers that want null for empty pass the value through optionalText first.
    if (value.isNull())
        return u"null"_s;
    // The value is wrapped in an array so that Qt does the escaping, then the two brackets are cut
    // off: the 5 bytes ["a"] become the 3 bytes "a", quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString optionalText(const QString &value)
{
    return value.isEmpty() ? QString() : value;
}

// The "role" member of an employee record: "cashier" when absent; anything but text is a failure.
QString roleOf(const DocumentSnapshot &employee)
{
    const QVariant role = employee.get(u"role");
    if (!role.isValid() || role.isNull())
        return kCashier;
    // lookUpRole catches this: at the user's own employee record it moves on to the search over
    // all shops, and at that search it ends with no role.
    if (role.typeId() != QMetaType::QString)
        throw FormatError(u"the employee's role is not text"_s);
    return role.toString();
}

// Only a real boolean counts. The text "true" or the number 1, which toBool() alone would accept,
// gives false, so a wrongly typed field grants nothing.
bool isTrue(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

// Without a monitor in the environment the shared one is used, so isConnected() always has
// something to ask.
AuthRepository::AuthRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                               CloudAuth &auth, Services services, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, &auth, environment), m_auth(auth),
      m_connectivity(environment.connectivity ? *environment.connectivity : NonBlockingConnectivity::sharedMonitor()),
      m_services(std::move(services))
{
    // These three are dereferenced later without a check, so the caller must supply them. The
    // assertion is active only in builds that keep Q_ASSERT.
    Q_ASSERT(m_services.preferences && m_services.functions && m_services.urlOpener);
}

std::optional<CloudUser> AuthRepository::currentUser() const
{
    return m_auth.currentUser();
}

// A check that fails counts as offline, so callers get an answer and never an exception from the
// monitor.
QCoro::Task<bool> AuthRepository::isConnected() const
{
    try {
        const ConnectionKinds kinds = co_await m_connectivity.check();
        co_return ConnectivityMonitor::isOnline(kinds);
    } catch (...) {
        qCInfo(lcAuthRepository) << "connectivity check failed:" << describeException(std::current_exception());
    }
    co_return false;
}

QCoro::Task<CloudUserCredential> AuthRepository::signInWithEmailAndPassword(QString email, QString password)
{
    try {
        // A sign-in checked on this machine needs no connection and is never refused for want of one.
        if (!m_auth.canSignInOffline(email)) {
            const bool online = co_await isConnected();
            if (!online)
                throw AuthError(auth_codes::networkRequestFailed, u"Cannot sign in while offline"_s);
        }
        const CloudUserCredential credential = co_await m_auth.signInWithEmailAndPassword(email, password);
        // The previous user's caches go only once another user is in: a failed try wipes nothing.
        co_await clearAllUserCache();
        // A user without an id is neither cached nor given a role lookup, though the credential is
        // still returned.
        if (!credential.user.uid.isEmpty()) {
            // Must come after the clearing, which removes the very keys written here.
            _cacheUserData(credential.user);
            // The answer is dropped; the call is made to fill the role caches for later.
            co_await fetchUserRole();
        }
        // AuthException derives from AuthError, so this handler has to come first, or the next one
        // would wrap it again. The next one keeps the code but replaces the message: the offline
        // refusal above leaves with the Arabic network text, not its English one.
        co_return credential;
    } catch (const AuthException &) {
        throw;
    } catch (const AuthError &error) {
        throw AuthException(error.code(), _authErrorMessage(error.code()));
    }
}

QCoro::Task<CloudUserCredential> AuthRepository::signUpWithEmailAndPassword(QString email, QString password)
{
    try {
        // Where the service hides an address's sign-in methods this list is empty, and an address
        // registered through Google is not caught here.
        const QStringList methods = co_await m_auth.fetchSignInMethodsForEmail(email);
        // DuplicateProviderException is not an AuthError, so it passes both handlers below and
        // reaches the caller with its provider id. Unlike the sign-ins, this method leaves the
        // caches alone.
        if (methods.contains(kGoogleProvider))
            throw DuplicateProviderException(kGoogleProvider);
        co_return co_await m_auth.createUserWithEmailAndPassword(email, password);
    } catch (const AuthException &) {
        throw;
    } catch (const AuthError &error) {
        throw AuthException(error.code(), _authErrorMessage(error.code()));
    }
}

QCoro::Task<CloudUserCredential> AuthRepository::signInWithGoogle()
{
    // Success returns from inside the first block, so the second block is reached only with a
    // failure set, and rethrowing it there is valid. All the translation into the caller's
    // exceptions happens in that second block.
    std::exception_ptr failure;
    try {
        const bool online = co_await isConnected();
        if (!online)
            throw AuthError(auth_codes::networkRequestFailed, u"Cannot sign in with Google while offline"_s);
        // The bridge is a local of the coroutine, so it lives until the awaited sign-in has
        // finished.
        WebAuthBridgeService bridge(m_auth, *m_services.urlOpener, clock(), m_services.settings);
        const std::optional<CloudUserCredential> result = co_await bridge.signInWithGoogleViaWeb();
        // No result is treated as a cancelled sign-in. Like the offline refusal above, it is
        // caught below and leaves as a plain AppError: the message is kept behind a prefix, the
        // code is not.
        if (!result)
            throw AuthError(u"sign-in-cancelled"_s, u"انلغى تسجيل الدخول"_s);
        co_await clearAllUserCache();
        if (!result->user.uid.isEmpty()) {
            _cacheUserData(result->user);
            co_await fetchUserRole();
        }
        co_return *result;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const DuplicateProviderException &) {
        // Without this handler the exception would fall to the last one and lose its provider id.
        throw;
    } catch (const AuthError &error) {
        // The address already belongs to another way of signing in, which is reported as the
        // password one.
        if (error.code() == auth_codes::accountExistsWithDifferentCredential)
            throw DuplicateProviderException(kPasswordProvider);
        throw AppError(u"Failed to sign in with Google: "_s + error.message());
    } catch (...) {
        // Other failures are told apart by their text alone. A network failure keeps a code of its
        // own so the caller can recognise it; anything else, including an exception without text,
        // becomes the general message, with the detail only in the log.
        const QString text = failureMessage(std::current_exception());
        if (text.contains(u"network_error"_s) || text.contains(u"ApiException: 7"_s))
            throw AuthError(auth_codes::networkRequestFailed, u"تسجيل الدخول بـ Google يحتاج اتصال بالإنترنت"_s);
        qCInfo(lcAuthRepository) << "Google sign-in failed:" << text;
        throw AppError(u"فشل تسجيل الدخول بـ Google"_s);
    }
}

QCoro::Task<void> AuthRepository::signOut()
{
    co_await m_auth.signOut();
}

void AuthRepository::_cacheUserData(const CloudUser &user)
{
    try {
        // One reading of the clock serves both entries, so the time inside the record and the
        // separate timestamp agree. For uid "u1" with no e-mail or name the record begins
        // {"uid":"u1","email":null,"displayName":null.
        const QString now = RepositoryDateHelpers::timestampToLocalIso8601(clock().now());
        // Written by hand: the members keep this order, which a JSON object would sort away.
        const QString data = u"{\"uid\":"_s + jsonText(user.uid) + u",\"email\":"_s + jsonText(optionalText(user.email))
            + u",\"displayName\":"_s + jsonText(optionalText(user.displayName)) + u",\"lastSignInTime\":"_s + jsonText(now)
            + u"}"_s;
        m_services.preferences->setStrings({{kCachedUserDataKey, data}, {kLastLoginTimestampKey, now}});
    } catch (...) {
        qCInfo(lcAuthRepository) << "could not cache the user:" << describeException(std::current_exception());
    }
}

void AuthRepository::_cacheUserRole(const QString &role)
{
    try {
        // If this write fails, the role still stands in memory for this repository; only the
        // stored copy is missing.
        m_services.preferences->setString(kCachedUserRoleKey, role);
    } catch (...) {
        qCInfo(lcAuthRepository) << "could not cache the role:" << describeException(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> AuthRepository::fetchUserRole()
{
    // The role is sought in memory, then in the preferences, then in the cloud. The first two
    // answer without looking at who is signed in, which is why clearAllUserCache() has to run when
    // the user changes.
    if (m_roleCache)
        co_return m_roleCache;
    try {
        m_roleCache = m_services.preferences->getString(kCachedUserRoleKey);
        if (m_roleCache)
            co_return m_roleCache;
    } catch (...) {
        qCInfo(lcAuthRepository) << "could not read the cached role:" << describeException(std::current_exception());
    }
    const std::optional<CloudUser> user = currentUser();
    if (!user)
        co_return std::nullopt;
    const std::optional<QString> role = co_await lookUpRole(user->uid);
    if (!role) {
        // A missing role is not remembered, so the next call asks the cloud again; a lookup that
        // failed for a moment does not stick.
        m_roleCache.reset();
        co_return std::nullopt;
    }
    m_roleCache = role;
    _cacheUserRole(*role);
    co_return role;
}

// Ownership is tested before employment, so an owner who also has an employee record stays an
// owner. For a cashier "e1" of another shop: shops/e1 is missing, no shop has ownerId "e1",
// shops/e1/employees/e1 is missing, and the search over all employees collections finds the record
// whose id is "e1" and returns its role.
QCoro::Task<std::optional<QString>> AuthRepository::lookUpRole(QString uid)
{
    // Paths and queries are built before the co_await: GCC 12 mishandles literals inside one.
    const CloudPath ownShopPath = CloudPath::fromSegments(QStringList{kShops, uid});
    const CloudQuery ownedQuery = CloudQuery::collection(kShops).where(u"ownerId", FilterOp::Equal, uid).limit(1);
    const CloudPath ownEmployeePath = CloudPath::fromSegments(QStringList{kShops, uid, kEmployees, uid});
    const CloudQuery employeeQuery = CloudQuery::collectionGroup(kEmployees).where(u"id", FilterOp::Equal, uid).limit(1);
    DocumentSnapshot ownShop;
    try {
        ownShop = co_await database().get(ownShopPath);
    } catch (...) {
        // Without the first answer the lookup can't tell an owner from an employee: none.
        qCInfo(lcAuthRepository) << "role lookup failed at the own shop:" << describeException(std::current_exception());
        co_return std::nullopt;
    }
    // The document's existence is not enough; its ownerId must name this user too. Otherwise the
    // search continues.
    if (ownShop.exists() && ownShop.get(QStringLiteral("ownerId")).toString() == uid)
        co_return kOwner;

    // Finds a shop stored under an id other than the user's own. From here on a failed read is
    // only logged and the next source is tried.
    try {
        const QuerySnapshot owned = co_await database().get(ownedQuery);
        if (!owned.isEmpty())
            co_return kOwner;
    } catch (...) {
        qCInfo(lcAuthRepository) << "owner query failed:" << describeException(std::current_exception());
    }

    try {
        const DocumentSnapshot employee = co_await database().get(ownEmployeePath);
        if (employee.exists())
            co_return roleOf(employee);
    } catch (...) {
        qCInfo(lcAuthRepository) << "own employee record failed:" << describeException(std::current_exception());
    }

    try {
        // The query is limited to one record, so with employee records in several shops a single
        // one decides the role.
        const QuerySnapshot employees = co_await database().get(employeeQuery);
        if (!employees.isEmpty())
            co_return roleOf(employees.docs().first());
    } catch (...) {
        qCInfo(lcAuthRepository) << "employee search failed:" << describeException(std::current_exception());
    }
    co_return std::nullopt;
}

// One true claim of the three is enough.
bool AuthRepository::hasAdminClaim(const IdTokenResult &token)
{
    return isTrue(token.claims.value(u"admin"_s)) || isTrue(token.claims.value(u"isAdmin"_s))
        || isTrue(token.claims.value(u"isSystemAdmin"_s));
}

QCoro::Task<bool> AuthRepository::isSuperAdmin()
{
    const std::optional<CloudUser> user = currentUser();
    if (!user)
        co_return false;
    const CloudPath adminDocument = CloudPath::fromSegments(QStringList{u"platform_admins"_s, user->uid});
    // Only a read that threw is tried again, once, after a second. A read that succeeded without
    // showing an administrator leaves the loop at once, and two failed reads also end at the
    // token.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        bool failed = false;
        try {
            const DocumentSnapshot admin = co_await database().get(adminDocument);
            if (admin.exists() && isTrue(admin.get(QStringLiteral("isAdmin"))))
                co_return true;
            break;  // missing, or not an administrator: the token decides
        } catch (...) {
            qCInfo(lcAuthRepository) << "administrator record read failed:" << describeException(std::current_exception());
            failed = true;
        }
        // The wait stands outside the handler because C++ does not allow co_await inside a catch
        // block; the flag carries the failure out.
        if (failed && attempt == 1)
            co_await clock().sleep(std::chrono::seconds(1));
    }
    try {
        // The token at hand is tried first because it may spare a refresh. If it shows no claim or
        // can't be read, the forced refresh below picks up a claim granted since it was issued.
        const IdTokenResult token = co_await m_auth.getIdTokenResult(false);
        if (hasAdminClaim(token))
            co_return true;
    } catch (...) {
        qCInfo(lcAuthRepository) << "token read failed:" << describeException(std::current_exception());
    }
    try {
        const IdTokenResult token = co_await m_auth.getIdTokenResult(true);
        co_return hasAdminClaim(token);
    } catch (...) {
        qCInfo(lcAuthRepository) << "token refresh failed:" << describeException(std::current_exception());
    }
    co_return false;
}

QCoro::Task<void> AuthRepository::clearAllUserCache()
{
    // Dropped before anything that can fail, so the previous user's role is no longer served from
    // memory whatever happens below.
    m_roleCache.reset();
    PreferencesStore &preferences = *m_services.preferences;
    try {
        QStringList keys{kCachedUserRoleKey, kCachedUserDataKey, kLastLoginTimestampKey, kLastSigninTimestampKey};
        // The per-user shop entries have variable names, so they are found by their prefix among
        // the stored keys and join the fixed ones.
        const QStringList stored = preferences.keys();
        for (const QString &key : stored) {
            if (key.startsWith(kUserHasShopPrefix))
                keys.append(key);
        }
        // One write of the file for all of them: a sign-in waits for it.
        preferences.remove(keys);
    } catch (...) {
        qCInfo(lcAuthRepository) << "clearing the user cache stopped:" << describeException(std::current_exception());
        // A failure in the preferences ends the clearing before the local store is reached.
        // Neither failure is raised, so the sign-in that called this goes on.
        co_return;
    }
    try {
        co_await localStorage().clearAuthData();
    } catch (...) {
        qCInfo(lcAuthRepository) << "the local store's sign-in data was not cleared:"
                                 << describeException(std::current_exception());
    }
}

QCoro::Task<void> AuthRepository::sendPasswordResetEmail(QString email)
{
    try {
        QVariantMap arguments;
        arguments.insert(u"email"_s, email);
        co_await m_services.functions->call(arguments, kResetFunctionName, u"AuthRepository"_s);
        // Returning here keeps the service from sending a second mail after the function has
        // succeeded.
        co_return;
    } catch (...) {
        qCInfo(lcAuthRepository) << "the reset function failed, the service sends the mail:"
                                 << describeException(std::current_exception());
    }
    // Runs only after the function failed, and outside the handler because of the co_await. Its
    // own failure is not caught, so the caller learns that neither way worked.
    co_await m_auth.sendPasswordResetEmail(email, m_services.settings.effectiveContinueUrl());
}

// No signed-in user and a token that can't be fetched give the same empty answer; only the second
// is logged.
QCoro::Task<std::optional<QString>> AuthRepository::getIdToken()
{
    if (!currentUser())
        co_return std::nullopt;
    try {
        const QString token = co_await m_auth.getIdToken(false);
        co_return token;
    } catch (...) {
        qCInfo(lcAuthRepository) << "no ID token:" << describeException(std::current_exception());
    }
    co_return std::nullopt;
}

QString AuthRepository::_authErrorMessage(const QString &code)
{
    static const QHash<QString, QString> kMessages{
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
    };
    // An unlisted code is shown in brackets inside a general message: "internal-error", for one,
    // has no entry here and takes this path.
    return kMessages.value(code, u"خطأ في المصادقة ("_s + code + u"). جرّب مرة أخرى."_s);
}

} // namespace norvale
