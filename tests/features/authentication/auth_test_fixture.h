#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_settings.h"
#include "shared/services/callable_function_helper.h"
#include "core/cloud/services/services_fixture.h"
#include "support/fake_url_opener.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

// A loopback port nobody listens on right now.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// True when something accepts connections on 127.0.0.1 at `port`.
inline bool isListening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || socket.error() != QAbstractSocket::UnknownSocketError; },
                       std::chrono::seconds(2));
    return socket.state() == QAbstractSocket::ConnectedState;
}

// Runs a task to its end on the event loop without moving any clock (real loopback traffic
// must not race a fake clock forward).
template<typename T>
T await(QCoro::Task<T> task)
{
    Running<T> running(std::move(task));
    return running.result();
}
inline void await(QCoro::Task<void> task)
{
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    await(wrap(std::move(task)));
}

// The message of the AppError a call throws; empty when it does not throw.
template<typename F>
QString errorMessageOf(F &&call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

// A sign-in client whose answers a test scripts: the signed-in user, the token results by
// refresh kind (each call takes the next answer; an empty list fails), and the outcome of the
// Google and custom-token sign-ins.
class ScriptedAuth final : public CloudAuth {
public:
    struct TokenAnswer {
        QVariantMap claims;
        bool fails = false;
    };
    std::optional<CloudUser> user;
    std::deque<TokenAnswer> plainTokens;   // getIdTokenResult(false)
    std::deque<TokenAnswer> forcedTokens;  // getIdTokenResult(true)
    QList<bool> tokenCalls;                // the forceRefresh of every token call, in order
    std::function<CloudUserCredential(const QString &)> onGoogle;
    std::function<CloudUserCredential(const QString &)> onCustomToken;
    int signOuts = 0;

    std::optional<CloudUser> currentUser() const override { return user; }
    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInAnonymously() override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString token) override
    {
        if (!onCustomToken)
            unsupported();
        co_return adopt(onCustomToken(token));
    }
    QStringList signInMethods;  // what every address is said to sign in with
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString) override { co_return signInMethods; }
    QCoro::Task<CloudUserCredential> signInWithGoogleAccessToken(QString token) override
    {
        if (!onGoogle)
            unsupported();
        co_return adopt(onGoogle(token));
    }
    QCoro::Task<void> sendPasswordResetEmail(QString, QString) override
    {
        unsupported();
        co_return;
    }
    QCoro::Task<IdTokenResult> getIdTokenResult(bool forceRefresh) override
    {
        tokenCalls.append(forceRefresh);
        auto &answers = forceRefresh ? forcedTokens : plainTokens;
        if (answers.empty() || answers.front().fails) {
            if (!answers.empty())
                answers.pop_front();
            throw AuthError(auth_codes::networkRequestFailed, u"no token"_s);
        }
        IdTokenResult result;
        result.token = u"token"_s;
        result.claims = answers.front().claims;
        answers.pop_front();
        co_return result;
    }
    QCoro::Task<void> signOut() override
    {
        ++signOuts;
        user.reset();
        co_return;
    }

private:
    CloudUserCredential adopt(CloudUserCredential credential)
    {
        user = credential.user;
        return credential;
    }
    static CloudUserCredential unsupported() { throw AppError(u"not scripted"_s); }
};

// An embedded cloud with a fake clock, one client, a local store, a sync engine and the services
// an AuthRepository is built on. The desktop callback listens on a free port, and the embedded
// web page accepts that callback only.
class AuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.callbackPort = freeLoopbackPort();
        EmbeddedCloud::Options options;
        options.dataFolder = folder.filePath(u"cloud"_s);
        options.clock = &clock;
        options.desktopCallbackUrl = settings.callbackUrl();
        options.authTuning.maxFailedAttempts = maxFailedAttempts;
        cloud = std::make_unique<EmbeddedCloud>(options);
        client = cloud->createClient();
        settings.webBaseUrl = cloud->webBaseUrl();
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{folder.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        sync = std::make_unique<SyncComponents>(*local, client->database(), client->auth(), connectivity, clock);
        preferences = std::make_unique<PreferencesStore>(folder.filePath(u"preferences.ini"_s));
        functions = std::make_unique<CallableFunctionHelper>(
            CallableFunctionHelper::Setup{&client->auth(), &network, &clock, cloud->functionsBaseUrl()});
    }

    void TearDown() override
    {
        sync.reset();
        drainEvents();
    }

    std::unique_ptr<AuthRepository> repositoryOn(CloudDatabase &database, CloudAuth &auth)
    {
        return std::make_unique<AuthRepository>(database, *local, sync->service(), auth,
                                                AuthRepository::Services{preferences.get(), functions.get(), &opener, settings},
                                                RepositoryEnvironment{&clock, &connectivity});
    }
    // On the embedded client: its database under the access rules and its own sign-in.
    std::unique_ptr<AuthRepository> embeddedRepository() { return repositoryOn(client->database(), client->auth()); }

    // Offline for the connectivity service and for the embedded client alike.
    void setOnline(bool online)
    {
        connectivity.setOnline(online);
        client->setOffline(!online);
    }

    // The outbox's lines as JSON objects.
    QList<QJsonObject> outbox() const
    {
        QList<QJsonObject> lines;
        QFile file(cloud->authServer().outboxPath());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    // Wrong passwords the embedded sign-in takes per address before "too-many-requests".
    int maxFailedAttempts = 5;
    TempDir folder;
    FakeClock clock;
    AuthSettings settings;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<LocalStorageService> local;
    std::unique_ptr<SyncComponents> sync;
    std::unique_ptr<PreferencesStore> preferences;
    QNetworkAccessManager network;
    std::unique_ptr<CallableFunctionHelper> functions;
    FakeUrlOpener opener;
};

// The query items of the address the sign-in handed to the browser.
inline QUrlQuery openedQuery(const FakeUrlOpener &opener)
{
    return opener.opened.isEmpty() ? QUrlQuery() : QUrlQuery(opener.opened.last());
}

} // namespace norvale::test
