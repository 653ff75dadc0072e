#pragma once

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_backend_context.h"

namespace norvale::test {

// A sign-in client whose user a test sets. When given the embedded backend's context, it signs
// that context in too, so the access rules see the same account.
class FakeAuth final : public CloudAuth {
public:
    explicit FakeAuth(EmbeddedBackendContext *context = nullptr) : m_context(context) {}

    void setUser(std::optional<CloudUser> user)
    {
        m_user = std::move(user);
        if (m_context) {
            if (m_user)
                m_context->setAccount(EmbeddedBackendContext::SignedInAccount{m_user->uid, m_user->email,
                                                                              m_user->isAnonymous, {}});
            else
                m_context->setAccount(std::nullopt);
        }
        Q_EMIT authStateChanged();
    }
    void signIn(const QString &uid, bool anonymous = false)
    {
        setUser(CloudUser{uid, anonymous ? QString() : uid + QStringLiteral("@example.com"), anonymous});
    }

    std::optional<CloudUser> currentUser() const override { return m_user; }
    QCoro::Task<CloudUserCredential> signInWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> createUserWithEmailAndPassword(QString, QString) override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInAnonymously() override { co_return unsupported(); }
    QCoro::Task<CloudUserCredential> signInWithCustomToken(QString) override { co_return unsupported(); }
    QCoro::Task<QStringList> fetchSignInMethodsForEmail(QString) override { co_return QStringList(); }
    QCoro::Task<IdTokenResult> getIdTokenResult(bool) override { co_return IdTokenResult{}; }
    QCoro::Task<void> signOut() override
    {
        setUser(std::nullopt);
        co_return;
    }

private:
    static CloudUserCredential unsupported() { throw AppError(QStringLiteral("not supported by the fake")); }

    EmbeddedBackendContext *m_context;
    std::optional<CloudUser> m_user;
};

} // namespace norvale::test
