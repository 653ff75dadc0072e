#pragma once

#include "core/base/clock.h"
#include "core/cloud/callable_functions_client.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_messaging.h"
#include "core/cloud/firebase/firebase_auth.h"
#include "core/cloud/firebase/firebase_file_store.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"

#include <QObject>

namespace norvale {

class ConnectivityMonitor;
class SecureKeyStore;

// Push messages need the platform's device registration, which a desktop client does not
// have: registering a handler fails, and the caller logs it.
class FirebaseMessaging final : public CloudMessaging {
    Q_OBJECT
public:
    using CloudMessaging::CloudMessaging;
    QCoro::Task<void> registerBackgroundHandler(MessageHandler handler) override;
};

// One machine's handles on a Firebase project: the database, sign-in, file store and callable
// functions, sharing one transport and the signed-in account's ID token.
class FirebaseCloudClient final : public QObject, public CloudClient {
    Q_OBJECT
public:
    // Throws AppError when the settings lack the project id or the API key.
    FirebaseCloudClient(FirebaseSettings settings, SecureKeyStore &keys, ConnectivityMonitor *connectivity,
                        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~FirebaseCloudClient() override;

    FirestoreDatabase &database() override { return m_database; }
    FirebaseAuth &auth() override { return m_auth; }
    FirebaseFileStore &fileStore() override { return m_fileStore; }
    CallableFunctionsClient &functions() override { return m_functions; }
    FirebaseMessaging &messaging() override { return m_messaging; }

    const FirebaseSettings &settings() const { return m_settings; }

private:
    FirebaseSettings m_settings;
    FirebaseHttp m_http;
    FirebaseAuth m_auth;
    FirestoreDatabase m_database;
    FirebaseFileStore m_fileStore;
    CallableFunctionsClient m_functions;
    FirebaseMessaging m_messaging;
};

} // namespace norvale
