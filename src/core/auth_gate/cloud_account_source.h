#pragma once

#include "shared/features/access_sources.h"

namespace norvale {

class CloudAuth;

// The signed-in account as the gates read it, following the sign-in client.
class CloudAccountSource final : public SignedInAccountSource {
    Q_OBJECT
public:
    explicit CloudAccountSource(CloudAuth &auth, QObject *parent = nullptr);

    std::optional<QString> accountId() const override { return m_accountId; }

private:
    std::optional<QString> m_accountId;
};

} // namespace norvale
