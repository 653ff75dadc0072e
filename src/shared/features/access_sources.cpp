/*
 * Each source here holds one value; its setter replaces the value and then signals, even when the
 * new value equals the old.
 */
#include "shared/features/access_sources.h"

namespace norvale {

ManualShopSource::ManualShopSource(ShopState state, QObject *parent) : CurrentShopSource(parent), m_state(std::move(state))
{
}

void ManualShopSource::setShopState(ShopState state)
{
    // Stored before the signal, since a directly connected listener such as FeatureGate::refresh
    // reads the state back during the emit.
    m_state = std::move(state);
    Q_EMIT shopStateChanged();
}

ManualEmployeeSource::ManualEmployeeSource(EmployeeState state, QObject *parent)
    : CurrentEmployeeSource(parent), m_state(std::move(state))
{
}

void ManualEmployeeSource::setEmployeeState(EmployeeState state)
{
    m_state = std::move(state);
    Q_EMIT employeeStateChanged();
}

ManualAccountSource::ManualAccountSource(std::optional<QString> accountId, QObject *parent)
    : SignedInAccountSource(parent), m_accountId(std::move(accountId))
{
}

void ManualAccountSource::setAccountId(std::optional<QString> accountId)
{
    m_accountId = std::move(accountId);
    Q_EMIT accountChanged();
}

} // namespace norvale
