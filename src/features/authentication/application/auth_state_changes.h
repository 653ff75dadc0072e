#pragma once

#include "core/cloud/cloud_auth.h"
#include "core/providers/provider_container.h"
#include "shared/features/access_sources.h"

#include <optional>

namespace norvale {

// The signed-in user, following the sign-in client: the current user at once, then every change.
class AuthStateChanges final : public SignedInAccountSource {
    Q_OBJECT
public:
    explicit AuthStateChanges(CloudAuth &auth, QObject *parent = nullptr);

    const std::optional<CloudUser> &user() const { return m_user; }
    std::optional<QString> accountId() const override;

Q_SIGNALS:
    void userChanged();

private:
    std::optional<CloudUser> m_user;
    bool m_seen = false;
};

// Over the container's sign-in client; rebuilt after a sign-out.
extern const Provider<AuthStateChanges> authStateChangesProvider;

} // namespace norvale
