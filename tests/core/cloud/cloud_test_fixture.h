#pragma once

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "core/network/connectivity_monitor.h"
#include "support/firebase_emulators.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <utility>

namespace norvale::test {

inline CloudPath P(QStringView path)
{
    return CloudPath::parse(path);
}

// The code a task fails with; empty when it succeeds.
inline QString failureCode(QCoro::Task<void> task)
{
    try {
        norvale::waitFor(std::move(task));
    } catch (const AppError &e) {
        return e.code().isEmpty() ? QStringLiteral("<no code: %1>").arg(e.message()) : e.code();
    }
    return {};
}

template<typename T>
QCoro::Task<void> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Records how a task that is still running ends, without waiting for it.
struct Outcome {
    bool done = false;
    QString code;
};

inline QCoro::Task<void> track(QCoro::Task<void> task, Outcome &outcome)
{
    try {
        co_await std::move(task);
    } catch (const AppError &e) {
        outcome.code = e.code();
    }
    outcome.done = true;
}

enum class CloudBackendKind { Embedded, Firestore };

inline std::string backendName(const ::testing::TestParamInfo<CloudBackendKind> &info)
{
    return info.param == CloudBackendKind::Embedded ? "Embedded" : "FirestoreEmulator";
}

// One cloud with several clients, on the embedded backend or on the Firestore emulator (loaded
// with the repository's firestore.rules, a fresh project per test). Each client has its own
// offline switch and account, as separate machines would; `trusted` writes the fixtures past the
// rules. On the emulator an account is an ID token of the Auth emulator when one runs, otherwise
// an unsigned token of the form it issues.
class CloudFixture : public ::testing::TestWithParam<CloudBackendKind> {
protected:
    struct Client {
        std::unique_ptr<EmbeddedBackendContext> context;
        std::unique_ptr<FakeConnectivityMonitor> network;
        std::unique_ptr<FirebaseHttp> http;
        QString token;
        std::unique_ptr<CloudDatabase> db;
    };

    void SetUp() override
    {
        if (!onFirestore())
            return;
        const EmulatorHost emulator = firestoreEmulator();
        if (emulator.host.isEmpty())
            GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
        m_emulatorHost = emulator.host;
        m_projectId = freshProjectId();
        const EmulatorHost auth = authEmulator();
        m_authHost = auth.host;
        if (m_authHost.isEmpty()) {
            static bool told = false;
            if (!std::exchange(told, true))
                std::cout << "  accounts are unsigned tokens of the Auth emulator's form: " << auth.whyNot.toStdString() << "\n";
        }
    }

    // The ID token `uid` signs in with on the emulator.
    QString idToken(const QString &uid)
    {
        if (m_authHost.isEmpty())
            return unsignedIdToken(m_projectId, uid);
        auto it = m_issued.find(uid);
        if (it == m_issued.end()) {
            QString whyNot;
            const QString token = authEmulatorIdToken(m_authHost, uid, &whyNot);
            EXPECT_FALSE(token.isEmpty()) << whyNot.toStdString();
            it = m_issued.emplace(uid, token).first;
        }
        return it->second;
    }

    bool onFirestore() const { return GetParam() == CloudBackendKind::Firestore; }

    // The client `machine`, signed in as `uid` (empty: signed out).
    CloudDatabase &client(const QString &uid, const QString &machine)
    {
        auto it = m_clients.find(machine);
        if (it != m_clients.end())
            return *it->second.db;
        Client c;
        if (onFirestore()) {
            c.network = std::make_unique<FakeConnectivityMonitor>();
            c.http = std::make_unique<FirebaseHttp>(c.network.get());
            auto *tokenHolder = &m_tokens[machine];
            *tokenHolder = uid.isEmpty() ? QString() : idToken(uid);
            c.db = std::make_unique<FirestoreDatabase>(firestoreOptions(), *c.http,
                                                       [tokenHolder](bool) -> QCoro::Task<QString> {
                                                           // A copy: QCoro moves from an lvalue it returns.
                                                           co_return QString(*tokenHolder);
                                                       });
        } else {
            c.context = std::make_unique<EmbeddedBackendContext>(m_dir.path());
            if (!uid.isEmpty())
                c.context->setAccount(EmbeddedBackendContext::SignedInAccount{uid, uid + QStringLiteral("@example.com"), false, {}});
            c.db = std::make_unique<EmbeddedCloudDatabase>(*m_server, *c.context, m_clock);
        }
        return *m_clients.emplace(machine, std::move(c)).first->second.db;
    }
    CloudDatabase &client(const QString &uid) { return client(uid, uid); }
    CloudDatabase &signedOut() { return client(QString()); }

    // Another account signs in on the machine whose client `db` is.
    void signIn(CloudDatabase &db, const QString &uid)
    {
        for (auto &[machine, c] : m_clients) {
            if (c.db.get() != &db)
                continue;
            if (c.context)
                c.context->setAccount(EmbeddedBackendContext::SignedInAccount{uid, {}, false, {}});
            else
                m_tokens[machine] = idToken(uid);
        }
    }

    void setOffline(CloudDatabase &db, bool offline)
    {
        for (auto &[machine, c] : m_clients) {
            if (c.db.get() != &db)
                continue;
            if (c.context)
                c.context->setOffline(offline);
            else
                c.network->setOnline(!offline);
        }
    }

    void dropClient(const QString &machine) { m_clients.erase(machine); }

    CloudDatabase &trusted()
    {
        if (!m_trusted) {
            if (onFirestore()) {
                m_trustedHttp = std::make_unique<FirebaseHttp>();
                // The emulator's own bearer for a server that passes the rules.
                m_trusted = std::make_unique<FirestoreDatabase>(firestoreOptions(), *m_trustedHttp,
                                                                [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); });
            } else {
                m_trusted = std::make_unique<EmbeddedCloudDatabase>(*m_server, m_trustedContext, m_clock,
                                                                     EmbeddedCloudDatabase::Access::Trusted);
            }
        }
        return *m_trusted;
    }

    void seed(QStringView path, const QVariantMap &data) { norvale::waitFor(trusted().set(P(path), data)); }
    std::optional<QVariantMap> stored(QStringView path) { return norvale::waitFor(trusted().get(P(path))).data(); }

    // The embedded server reads its file afresh; the emulator is a server already.
    void reopenServer()
    {
        if (onFirestore())
            return;
        m_trusted.reset();
        m_clients.clear();
        m_server = std::make_unique<EmbeddedDatabaseServer>(m_dir.path(), m_clock);
    }

    static EmbeddedCloudDatabase &embedded(CloudDatabase &db) { return dynamic_cast<EmbeddedCloudDatabase &>(db); }

    FirestoreDatabase::Options firestoreOptions() const
    {
        FirebaseSettings settings;
        settings.projectId = m_projectId;
        settings.firestoreEmulatorHost = m_emulatorHost;
        // Listeners on the Listen stream, as the application runs them (they poll in a build without it).
        return FirestoreDatabase::Options{settings.firestoreBase(), settings.databaseName(), std::chrono::milliseconds(100), true};
    }

    TempDir m_dir;
    FakeClock m_clock;
    std::unique_ptr<EmbeddedDatabaseServer> m_server = std::make_unique<EmbeddedDatabaseServer>(m_dir.path(), m_clock);
    EmbeddedBackendContext m_trustedContext{m_dir.path()};
    QString m_emulatorHost;
    QString m_projectId;
    QString m_authHost;
    std::map<QString, QString> m_issued;  // uid -> the Auth emulator's ID token
    std::map<QString, QString> m_tokens;
    std::unique_ptr<FirebaseHttp> m_trustedHttp;
    std::unique_ptr<CloudDatabase> m_trusted;
    std::map<QString, Client> m_clients;
};

#define NORVALE_CLOUD_BACKENDS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                           \
                             ::testing::Values(CloudBackendKind::Embedded, CloudBackendKind::Firestore), \
                             backendName)

} // namespace norvale::test
