#include "features/authentication/application/auth_state_changes.h"

#include "features/authentication/data/auth_repository_provider.h"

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
    auto repository = c.read(authRepositoryProvider);
    // The repository keeps the sign-in client alive for as long as this follows it.
    return std::shared_ptr<AuthStateChanges>(new AuthStateChanges(repository->auth()),
                                             [repository](AuthStateChanges *changes) { delete changes; });
}};

} // namespace norvale
