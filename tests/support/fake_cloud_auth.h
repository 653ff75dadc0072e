/*
 * Plays the sign-in client from state that a test sets directly. Every change of account,
 * signOut() included, goes through setUser(), which stores the user and claims, passes them to the
 * embedded context if there is one, and then emits the change. Token reads answer from that state,
 * after an optional wait or with a chosen failure. The calls that would sign in or create an
 * account throw instead, so tests use signIn().
 */
#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_backend_context.h"

#include <chrono>

namespace norvale::test {

// A sign-in client whose account, token claims and token behaviour a test sets. When given the
// embedded backend's context, it signs that context in too, so the access rules see the same
// account and claims. With a clock, token reads can be made to wait.
class FakeAuth final : public CloudAuth {
public:
    explicit FakeAuth(EmbeddedBackendContext *context = nullptr, Clock *clock = nullptr)
        : m_context(context), m_clock(clock)
    {
    }
    FakeAuth(EmbeddedBackendContext &context, Clock &clock) : FakeAuth(&context, &clock) {}

    void setUser(std::optional<CloudUser> user, QVariantMap claims = {})
    {
        m_user = std::move(user);
        // Claims belong to an account: without a user they are dropped, so a later token read or
        // the context cannot see those of the previous one.
        m_claims = m_user ? std::move(claims) : QVariantMap();
        // The context is updated before the signal, so a listener that reads the database at once
        // is already judged as the new account.
        if (m_context) {
            if (m_user)
                m_context->setAccount(EmbeddedBackendContext::SignedInAccount{m_user->uid, m_user->email,
                                                                              m_user->isAnonymous, m_claims});
            else
                m_context->setAccount(std::nullopt);
        }
        Q_EMIT authStateChanged();
    }
    void signIn(const QString &uid, bool anonymous = false)
    {
        setUser(CloudUser{uid, anonymous ? QString() : uid + QStringLiteral("@example.com"), anonymous});
    }
    void signIn(const QString &uid, QVariantMap claims)
    {
        setUser(CloudUser{uid, uid + QStringLiteral("@example.com"), false}, std::move(claims));
    }
    void signOutNow() { setUser(std::nullopt); }

    // The token read waits this long on the clock before answering (needs the clock).
    void setTokenDelay(std::chrono::milliseconds delay) { m_tokenDelay = delay; }
    void setTokenFails(bool fails) { m_tokenFails = fails; }
    int tokenReads() const { return m_tokenReads; }

    std::optional<CloudUser> currentUser() const override { return m_user; }
    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInAnonymously() override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString) override { co_return unsupported(); }
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString) override { co_return QStringList(); }
    QCoro::Task<CloudUserCredential> signInWithGoogleAccessToken(QString) override { co_return unsupported(); }
    QCoro::Task<void> sendPasswordResetEmail(QString, QString) override
    {
        unsupported();
        // Not reached, because unsupported() throws, but it makes this function a coroutine, so
        // the error comes out of the awaited task rather than the call itself.
        co_return;
    }
    QCoro::Task<IdTokenResult> getIdTokenResult(bool) override
    {
        // Counted before the wait and the checks, so failed reads are included.
        ++m_tokenReads;
        // Claims are taken before the wait, the user and the failure flag after it. Claims changed
        // meanwhile do not show in this read, but a sign-out during the wait makes it fail with
        // noCurrentUser.
        const QVariantMap claims = m_claims;
        // With a fake clock the read stays suspended until the test advances it by the delay;
        // without a clock the delay is ignored.
        if (m_clock && m_tokenDelay.count() > 0)
            co_await m_clock->sleep(m_tokenDelay);
        // Checked before the user, so a failing network hides a missing account.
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
    // The return type only lets callers write co_return unsupported(); no credential is ever made.
    static CloudUserCredential unsupported() { throw AppError(QStringLiteral("not supported by the fake")); }

    // Neither pointer is owned, and either may be null; a given context and clock must outlive
    // this object.
    EmbeddedBackendContext *m_context;
    Clock *m_clock;
    std::optional<CloudUser> m_user;
    QVariantMap m_claims;
    std::chrono::milliseconds m_tokenDelay{0};
    bool m_tokenFails = false;
    int m_tokenReads = 0;
};

} // namespace norvale::test
