#include "features/authentication/application/auth_state_changes.h"

#include "core/config/cloud_providers.h"

namespace norvale {

AuthStateChanges::AuthStateChanges(CloudAuth &auth, QObject *parent) : SignedInAccountSource(parent)
{
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) {
        const bool sameAccount = m_seen && (user ? std::optional<QString>(user->uid) : std::nullopt) == accountId();
        m_seen = true;
        m_user = user;
        Q_EMIT userChanged();
        if (!sameAccount)
            Q_EMIT accountChanged();
    });
}

std::optional<QString> AuthStateChanges::accountId() const
{
    return m_user ? std::optional<QString>(m_user->uid) : std::nullopt;
}

const Provider<AuthStateChanges> authStateChangesProvider{"authStateChangesProvider", [](ProviderContainer &c) {
    // The sign-in client the authentication repository is built on; following it needs nothing
    // else of the repository (no function caller, browser or preferences).
    auto auth = c.read(firebaseAuthProvider);
    return std::shared_ptr<AuthStateChanges>(new AuthStateChanges(*auth), [auth](AuthStateChanges *changes) { delete changes; });
}};

} // namespace norvale
