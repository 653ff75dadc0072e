/*
 * Reduces the sign-in client's user to an account id and signals only when that id differs, so a
 * repeated report of the same user passes silently.
 */
#include "core/auth_gate/cloud_account_source.h"

#include "core/cloud/cloud_auth.h"

namespace norvale {

CloudAccountSource::CloudAccountSource(CloudAuth &auth, QObject *parent) : SignedInAccountSource(parent)
{
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) {
        std::optional<QString> id = user ? std::optional<QString>(user->uid) : std::nullopt;
        if (id == m_accountId)
            return;
        m_accountId = std::move(id);
        Q_EMIT accountChanged();
    });
}

} // namespace norvale
