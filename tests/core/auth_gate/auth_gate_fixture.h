#pragma once

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QEvent>

#include <exception>
#include <optional>
#include <stdexcept>

#include <chrono>
#include <memory>

namespace norvale::test {

// A sign-in client whose account, token claims and token behaviour a test sets. It signs the
// embedded backend's context in with the same account, so the access rules see it.
class ClaimsAuth final : public CloudAuth {
public:
    ClaimsAuth(EmbeddedBackendContext &context, Clock &clock) : m_context(context), m_clock(clock) {}

    void signIn(const QString &uid, QVariantMap claims = {})
    {
        m_claims = std::move(claims);
        m_user = CloudUser{uid, uid + QStringLiteral("@example.com"), false};
        m_context.setAccount(EmbeddedBackendContext::SignedInAccount{uid, m_user->email, false, m_claims});
        Q_EMIT authStateChanged();
    }
    void signOutNow()
    {
        m_user.reset();
        m_claims.clear();
        m_context.setAccount(std::nullopt);
        Q_EMIT authStateChanged();
    }
    // The token read waits this long on the clock before answering.
    void setTokenDelay(std::chrono::milliseconds delay) { m_tokenDelay = delay; }
    void setTokenFails(bool fails) { m_tokenFails = fails; }
    int tokenReads() const { return m_tokenReads; }

    std::optional<CloudUser> currentUser() const override { return m_user; }
    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInAnonymously() override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString) override { co_return unsupported(); }
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString) override { co_return QStringList(); }
    QCoro::Task<IdTokenResult> getIdTokenResult(bool) override
    {
        ++m_tokenReads;
        const QVariantMap claims = m_claims;
        if (m_tokenDelay.count() > 0)
            co_await m_clock.sleep(m_tokenDelay);
        if (m_tokenFails)
            throw AuthError(auth_codes::networkRequestFailed, QStringLiteral("no network"));
        if (!m_user)
            throw AuthError(auth_codes::noCurrentUser, QStringLiteral("signed out"));
        IdTokenResult result;
        result.token = QStringLiteral("token");
        result.claims = claims;
        co_return result;
    }
    QCoro::Task<void> signOut() override
    {
        signOutNow();
        co_return;
    }

private:
    static CloudUserCredential unsupported() { throw AppError(QStringLiteral("not supported by the fake")); }

    EmbeddedBackendContext &m_context;
    Clock &m_clock;
    std::optional<CloudUser> m_user;
    QVariantMap m_claims;
    std::chrono::milliseconds m_tokenDelay{0};
    bool m_tokenFails = false;
    int m_tokenReads = 0;
};

// Runs `task` to its end while moving the fake clock in steps of 100 ms (at most 10 minutes of
// fake time), for paths that wait on the clock; gives its value or rethrows its failure.
template<typename T>
T drive(QCoro::Task<T> task, FakeClock &clock)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &d) -> QCoro::Task<void> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    startDetached(wrapper(std::move(task), value, error, done), QStringLiteral("test task"));
    for (int round = 0; round < 6000 && !done; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    if (!done)
        throw std::runtime_error("the task never ended");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void driveVoid(QCoro::Task<void> task, FakeClock &clock)
{
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    drive(wrap(std::move(task)), clock);
}

// One embedded database on a fake clock, seen by one machine (under the access rules, signed in
// through `auth`) and past the rules (`trusted`, for seeding), plus the machine's local store.
struct GateFixture {
    TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext trustedContext{dir.path()};
    EmbeddedCloudDatabase trusted{server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted};
    EmbeddedBackendContext clientContext{dir.path()};
    EmbeddedCloudDatabase database{server, clientContext, clock};
    ClaimsAuth auth{clientContext, clock};
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    LocalStorageService storage{LocalStorageService::Options{dir.filePath(QStringLiteral("hive")), keys, &clock}};

    GateFixture() { driveVoid(storage.initialize(), clock); }

    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(trusted.set(CloudPath::parse(path), data)); }
    void remove(const QString &path) { norvale::waitFor(trusted.deleteDocument(CloudPath::parse(path))); }
    std::optional<QVariantMap> stored(const QString &path)
    {
        return norvale::waitFor(trusted.get(CloudPath::parse(path))).data();
    }
    void setOffline(bool offline) { clientContext.setOffline(offline); }

    // Lets queued deliveries, detached tasks and due fake-clock calls run.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            clock.advance(std::chrono::milliseconds(0));
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Moves the fake clock in steps, letting the event loop run between them.
    void advance(std::chrono::milliseconds total, std::chrono::milliseconds step = std::chrono::milliseconds(500))
    {
        for (std::chrono::milliseconds done{0}; done < total; done += step) {
            clock.advance(step);
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
    }
};

inline QVariantMap shopData(const QString &owner, const QString &name = QStringLiteral("متجر"))
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("ownerId"), owner}};
}

} // namespace norvale::test
