#pragma once

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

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

// One embedded cloud with several clients: each has its own context (offline switch and
// account), as separate machines would. `trusted` writes the fixtures past the rules.
class CloudFixture : public ::testing::Test {
protected:
    struct Client {
        std::unique_ptr<EmbeddedBackendContext> context;
        std::unique_ptr<EmbeddedCloudDatabase> db;
    };

    EmbeddedCloudDatabase &client(const QString &uid)
    {
        auto it = m_clients.find(uid);
        if (it != m_clients.end())
            return *it->second.db;
        Client c;
        c.context = std::make_unique<EmbeddedBackendContext>(m_dir.path());
        if (!uid.isEmpty())
            c.context->setAccount(EmbeddedBackendContext::SignedInAccount{uid, uid + QStringLiteral("@example.com"), false, {}});
        c.db = std::make_unique<EmbeddedCloudDatabase>(*m_server, *c.context, m_clock);
        return *m_clients.emplace(uid, std::move(c)).first->second.db;
    }
    EmbeddedCloudDatabase &signedOut() { return client(QString()); }

    EmbeddedCloudDatabase &trusted()
    {
        if (!m_trusted)
            m_trusted = std::make_unique<EmbeddedCloudDatabase>(*m_server, m_trustedContext, m_clock,
                                                                 EmbeddedCloudDatabase::Access::Trusted);
        return *m_trusted;
    }

    void seed(QStringView path, const QVariantMap &data) { norvale::waitFor(trusted().set(P(path), data)); }
    std::optional<QVariantMap> stored(QStringView path) { return norvale::waitFor(trusted().get(P(path))).data(); }

    void reopenServer()
    {
        m_trusted.reset();
        m_clients.clear();
        m_server = std::make_unique<EmbeddedDatabaseServer>(m_dir.path(), m_clock);
    }

    TempDir m_dir;
    FakeClock m_clock;
    std::unique_ptr<EmbeddedDatabaseServer> m_server = std::make_unique<EmbeddedDatabaseServer>(m_dir.path(), m_clock);
    EmbeddedBackendContext m_trustedContext{m_dir.path()};
    std::unique_ptr<EmbeddedCloudDatabase> m_trusted;
    std::map<QString, Client> m_clients;
};

} // namespace norvale::test
