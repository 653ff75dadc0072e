/*
 * Starts an in-process backend for one data folder and owns its parts. The constructor creates the
 * servers first, then the pages and callable functions that are handed references to them, and
 * opens the HTTP port once these are in place. The port number is kept in a file in the data
 * folder, so the next start can ask for the same one.
 */
#include "core/cloud/embedded/embedded_cloud.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_cloud_client.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcEmbeddedCloud, "norvale.embedded.cloud")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kPortFile = u"embedded_port"_s;
}

EmbeddedCloud::EmbeddedCloud(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // The clock is dereferenced further down, so a null one is refused before any piece exists.
    if (m_options.dataFolder.isEmpty() || !m_options.clock)
        throw AppError(u"The embedded cloud needs a data folder and a clock"_s);
    if (!QDir().mkpath(m_options.dataFolder))
        throw AppError(u"Could not create the data folder "_s + m_options.dataFolder);

    // Members are destroyed in reverse of their declaration in the header, not of their creation
    // here. A new piece must therefore be declared after those its constructor is given.
    m_http = std::make_unique<EmbeddedHttpServer>();
    // The caller's tuning is copied, then its folder, clock and project id are overwritten with
    // the cloud's own.
    EmbeddedAuthServer::Options auth = m_options.authTuning;
    auth.dataFolder = m_options.dataFolder;
    auth.clock = m_options.clock;
    auth.projectId = m_options.projectId;
    m_auth = std::make_unique<EmbeddedAuthServer>(std::move(auth));
    m_files = std::make_unique<EmbeddedFileStoreServer>(
        EmbeddedFileStoreServer::Options{m_options.dataFolder, m_options.clock, m_options.bucket}, *m_http);
    m_functions = std::make_unique<EmbeddedFunctionsServer>(
        EmbeddedFunctionsServer::Options{m_options.projectId, m_options.region}, *m_http, *m_auth);
    m_resetFunction = std::make_unique<EmbeddedPasswordResetFunction>(*m_auth, *m_options.clock);
    m_resetFunction->registerOn(*m_functions);
    m_resetPage = std::make_unique<EmbeddedPasswordResetPage>(*m_http, *m_auth);
    m_webAuthPage = std::make_unique<EmbeddedWebAuthPage>(*m_http, *m_auth, m_options.desktopCallbackUrl);

    m_database = std::make_unique<EmbeddedDatabaseServer>(m_options.dataFolder, *m_options.clock, m_options.commits);
    // This context belongs to the cloud alone, so a client's sign-in or offline switch does not
    // reach the backend functions that use the database below.
    m_trustedContext = std::make_unique<EmbeddedBackendContext>(m_options.dataFolder);
    m_trustedDatabase = std::make_unique<EmbeddedCloudDatabase>(*m_database, *m_trustedContext, *m_options.clock,
                                                                EmbeddedCloudDatabase::Access::Trusted);
    m_employeeAccountFunction = std::make_unique<EmbeddedEmployeeAccountFunction>(*m_auth, *m_trustedDatabase);
    m_employeeAccountFunction->registerOn(*m_functions);
    m_accountDeletionFunction =
        std::make_unique<EmbeddedAccountDeletionFunction>(*m_auth, *m_database, *m_trustedDatabase, *m_files);
    m_accountDeletionFunction->registerOn(*m_functions);
    m_dataExportFunction =
        std::make_unique<EmbeddedDataExportFunction>(*m_database, *m_trustedDatabase, *m_files, *m_options.clock);
    m_dataExportFunction->registerOn(*m_functions);
    m_dataExportFunction->purgeExpired();
    m_assistantFunction =
        std::make_unique<EmbeddedAssistantFunction>(*m_trustedDatabase, *m_options.clock, m_options.assistantModel);
    m_assistantFunction->registerOn(*m_functions);
    m_adminRecords = std::make_unique<EmbeddedAdminRecords>(*m_database, *m_auth, m_options.adminEmails);
    m_auth->setSignInHook([records = m_adminRecords.get()](const QString &uid, const QString &email) {
        records->onSignIn(uid, email);
    });
    m_employeeAccountFunction->setAuditLog(m_adminRecords.get());
    m_publicMirrorsFunction = std::make_unique<EmbeddedPublicMirrorsFunction>(*m_database);
    m_publicMirrorsFunction->registerOn(*m_functions);

    // A preferred port wins over the remembered one. What listen returns is the port really in
    // use, so that value is stored, not the one asked for.
    const quint16 port = m_http->listen(m_options.preferredPort ? m_options.preferredPort : rememberedPort());
    rememberPort(port);
    m_auth->setActionBaseUrl(m_resetPage->actionUrl());
    qCInfo(lcEmbeddedCloud) << "embedded cloud ready in" << m_options.dataFolder << "on port" << port;
}

EmbeddedCloud::~EmbeddedCloud()
{
    // The hook points into the records, which go before the sign-in server.
    if (m_auth)
        m_auth->setSignInHook({});
}

// Gives 0 when the file is missing, unreadable or holds no number from 1024 to 65535: "49512" with
// a line end gives 49512, while "80" and "70000" give 0.
quint16 EmbeddedCloud::rememberedPort() const
{
    QFile file(QDir(m_options.dataFolder).filePath(kPortFile));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const uint port = file.readAll().trimmed().toUInt(&ok);
    return ok && port >= 1024 && port <= 65535 ? quint16(port) : 0;
}

void EmbeddedCloud::rememberPort(quint16 port) const
{
    // QSaveFile replaces the old file only on commit, so a failed write keeps the earlier number.
    // Failure is only logged, since the cloud can run without it.
    QSaveFile file(QDir(m_options.dataFolder).filePath(kPortFile));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(port)) < 0 || !file.commit())
        qCWarning(lcEmbeddedCloud) << "could not remember the port; download addresses will change at the next start";
}

std::unique_ptr<EmbeddedCloudClient> EmbeddedCloud::createClient()
{
    return std::make_unique<EmbeddedCloudClient>(*this);
}

void EmbeddedCloud::setAssistantModel(std::shared_ptr<AssistantModelProvider> model)
{
    m_assistantFunction->setModel(std::move(model));
}

QCoro::Task<QString> EmbeddedCloud::createAdministrator(QString email, QString password)
{
    // The account comes first because the record needs its uid; if this throws, nothing is
    // granted.
    const QString uid = co_await m_auth->createAdministrator(std::move(email), std::move(password));
    m_adminRecords->grantAdministrator(uid, u"createAdministrator"_s);
    co_return uid;
}

} // namespace norvale
