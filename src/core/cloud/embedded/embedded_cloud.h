#pragma once

#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_account_deletion_function.h"
#include "core/cloud/embedded/embedded_assistant_function.h"
#include "core/cloud/embedded/embedded_admin_records.h"
#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_data_export_function.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/embedded/embedded_employee_account_function.h"
#include "core/cloud/embedded/embedded_file_store_server.h"
#include "core/cloud/embedded/embedded_functions_server.h"
#include "core/cloud/embedded/embedded_http_server.h"
#include "core/cloud/embedded/embedded_password_reset_function.h"
#include "core/cloud/embedded/embedded_password_reset_page.h"
#include "core/cloud/embedded/embedded_public_mirrors_function.h"
#include "core/cloud/embedded/embedded_web_auth_page.h"

#include <QObject>
#include <QString>

#include <memory>

namespace norvale {

class EmbeddedCloudClient;

// The embedded cloud of one data folder: the server-side pieces every client shares (documents,
// accounts, file store, functions and their loopback HTTP server), and a factory of per-client
// handles.
// Two clients of one embedded cloud stand for two machines of a shop: they see the same
// accounts and files, but each has its own signed-in user and offline switch.
class EmbeddedCloud : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString dataFolder;
        Clock *clock = &Clock::system();
        QString projectId = QStringLiteral("norvale-embedded");
        QString region = QStringLiteral("europe-west3");
        QString bucket = QStringLiteral("norvale-embedded.appspot.com");
        // 0: the port used last time for this data folder when it is free, so download addresses
        // stored in documents keep working across runs; else any free port.
        quint16 preferredPort = 0;
        EmbeddedAuthServer::Options authTuning;  // throttle and enumeration settings; its folder and clock are ignored
        // The desktop application's loopback sign-in callback: the only address the web sign-in
        // page hands a token to.
        QUrl desktopCallbackUrl = QUrl(QStringLiteral("http://127.0.0.1:8765/auth-callback"));
        // Where the document database writes its commits; the application gives them the
        // server's own thread.
        EmbeddedDatabaseServer::Commits commits = EmbeddedDatabaseServer::Commits::OnCallingThread;
        // The model behind "aiChat"; none: the assistant answers that it is not set up.
        std::shared_ptr<AssistantModelProvider> assistantModel;
        // The operator's administrators (the setting "embedded/adminEmails"): these accounts get
        // the claim "admin" and platform_admins/{uid} when they sign in.
        QStringList adminEmails;
    };

    // Opens the stores and starts the loopback server. Throws AppError on failure.
    explicit EmbeddedCloud(Options options, QObject *parent = nullptr);
    ~EmbeddedCloud() override;

    const QString &dataFolder() const { return m_options.dataFolder; }
    Clock &clock() const { return *m_options.clock; }
    EmbeddedHttpServer &httpServer() { return *m_http; }
    EmbeddedAuthServer &authServer() { return *m_auth; }
    EmbeddedFileStoreServer &fileStoreServer() { return *m_files; }
    EmbeddedFunctionsServer &functionsServer() { return *m_functions; }
    EmbeddedDatabaseServer &databaseServer() { return *m_database; }
    // The database as the in-process backend functions see it: past the access rules.
    CloudDatabase &trustedDatabase() { return *m_trustedDatabase; }

    // The base address of the callable functions, for the function caller's setting.
    QUrl functionsBaseUrl() const { return m_functions->baseUrl(); }
    // The web application's base address as this backend serves it ("<base>/auth" is the desktop
    // sign-in page).
    QUrl webBaseUrl() const { return m_webAuthPage->webBaseUrl(); }

    // A new client (one simulated machine), signed out and online.
    std::unique_ptr<EmbeddedCloudClient> createClient();

    // A platform administrator: a password account with the claim "admin" = true and its
    // document platform_admins/{uid} {"isAdmin": true}, which the access rules read. Gives its uid.
    QCoro::Task<QString> createAdministrator(QString email, QString password);

    EmbeddedAdminRecords &adminRecords() { return *m_adminRecords; }
    // The model behind "aiChat" from now on (none: the assistant answers that it is not set up),
    // as when the operator changes the assistant's settings.
    void setAssistantModel(std::shared_ptr<AssistantModelProvider> model);

private:
    quint16 rememberedPort() const;
    void rememberPort(quint16 port) const;

    Options m_options;
    std::unique_ptr<EmbeddedHttpServer> m_http;
    std::unique_ptr<EmbeddedAuthServer> m_auth;
    std::unique_ptr<EmbeddedFileStoreServer> m_files;
    std::unique_ptr<EmbeddedFunctionsServer> m_functions;
    std::unique_ptr<EmbeddedDatabaseServer> m_database;
    std::unique_ptr<EmbeddedPasswordResetPage> m_resetPage;
    std::unique_ptr<EmbeddedWebAuthPage> m_webAuthPage;
    std::unique_ptr<EmbeddedPasswordResetFunction> m_resetFunction;
    std::unique_ptr<EmbeddedBackendContext> m_trustedContext;
    std::unique_ptr<EmbeddedCloudDatabase> m_trustedDatabase;
    std::unique_ptr<EmbeddedEmployeeAccountFunction> m_employeeAccountFunction;
    std::unique_ptr<EmbeddedAccountDeletionFunction> m_accountDeletionFunction;
    std::unique_ptr<EmbeddedDataExportFunction> m_dataExportFunction;
    std::unique_ptr<EmbeddedAssistantFunction> m_assistantFunction;
    std::unique_ptr<EmbeddedAdminRecords> m_adminRecords;
    std::unique_ptr<EmbeddedPublicMirrorsFunction> m_publicMirrorsFunction;
};

} // namespace norvale
