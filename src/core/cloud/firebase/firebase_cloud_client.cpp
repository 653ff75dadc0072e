/*
 * Wires one project's clients together: the settings are checked first, then the sign-in,
 * database, file store and function clients are built over one shared HTTP transport. The database
 * gets its ID token through a callback into the auth client, while the file store and the
 * functions client are handed the auth client itself.
 */
#include "core/cloud/firebase/firebase_cloud_client.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// Runs in the initializer of m_settings, the first member, so incomplete settings throw before any
// client is built from them.
const FirebaseSettings &checked(const FirebaseSettings &settings)
{
    settings.requireComplete();
    return settings;
}
} // namespace

QCoro::Task<void> FirebaseMessaging::registerBackgroundHandler(MessageHandler)
{
    throw CloudError(cloud_codes::unavailable, u"Push messages are not delivered to the desktop client"_s);
    // Unreachable, but it makes the function a coroutine: the error is then thrown where the task
    // is awaited, not at the call.
    co_return;
}

// The lambdas capture this and use m_settings, m_http and m_auth later. That works because those
// members are declared before the clients holding the lambdas, so they are built earlier and
// destroyed later.
FirebaseCloudClient::FirebaseCloudClient(FirebaseSettings settings, SecureKeyStore &keys, ConnectivityMonitor *connectivity,
                                         Clock &clock, QObject *parent)
    : QObject(parent),
      m_settings(checked(settings)),
      m_http(connectivity),
      m_auth(FirebaseAuth::Options{m_settings.identityToolkitBase(), m_settings.secureTokenBase(), m_settings.apiKey}, m_http, keys,
             clock),
      m_database(FirestoreDatabase::Options{m_settings.firestoreBase(), m_settings.databaseName(), m_settings.listenerPollInterval, true},
                 m_http,
                 [this](bool forceRefresh) -> QCoro::Task<QString> {
                     // With nobody signed in the token is empty, and the auth client isn't asked
                     // for one.
                     if (!m_auth.currentUser())
                         co_return QString();
                     co_return co_await m_auth.getIdToken(forceRefresh);
                 },
                 clock),
      m_fileStore(m_settings.storageBase(), m_http, m_auth),
      m_functions(
          m_auth, clock, [this](const QString &name) { return m_settings.functionUrl(name); },
          [this] { return m_http.isOffline(); })
{
}

FirebaseCloudClient::~FirebaseCloudClient() = default;

} // namespace norvale
