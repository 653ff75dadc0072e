/*
 * Answers whether the current account may process returns by combining three live sources: shop,
 * employee record and sign-in. The provider wires those sources from the container, value() takes
 * a snapshot of each at the moment of the call, and decide() applies the rule to the snapshots, so
 * nothing is cached between calls.
 */
#include "features/returns/application/can_process_returns.h"

#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"

namespace norvale {

bool CanProcessReturns::decide(const EmployeeState &employee, const std::optional<QString> &accountId,
                               const ShopState &shop)
{
    // A shop that is still loading has no shop value, so it ends here before any role is resolved.
    if (!accountId || !shop.shop)
        return false;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, accountId, shop);
    // An empty role compares unequal to both values, so an unresolved role gives false.
    return role == EmployeeRole::owner || role == EmployeeRole::manager;
}

bool CanProcessReturns::value() const
{
    // A missing source counts as not known, which grants nothing.
    const ShopState shop = m_sources.shop ? m_sources.shop->shopState() : ShopState::loading();
    const EmployeeState employee = m_sources.employee ? m_sources.employee->employeeState() : EmployeeState::failed();
    const std::optional<QString> account = m_sources.accountId ? m_sources.accountId() : std::nullopt;
    return decide(employee, account, shop);
}

const Provider<CanProcessReturns> canProcessReturnsProvider{
    "canProcessReturnsProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto employee = c.read(currentEmployeeProvider);
        auto auth = c.read(firebaseAuthProvider);
        // Sources only observes the shop and the employee through QPointer, while the lambda holds
        // its own reference to auth and asks for the user at each call.
        CanProcessReturns::Sources sources{shop.get(), employee.get(), [auth]() -> std::optional<QString> {
                                               const std::optional<CloudUser> user = auth->currentUser();
                                               if (!user)
                                                   return std::nullopt;
                                               return user->uid;
                                           }};
        // The sources stay alive as long as the answer does.
        return std::shared_ptr<CanProcessReturns>(new CanProcessReturns(std::move(sources)),
                                                  [shop, employee](CanProcessReturns *p) { delete p; });
    }};

} // namespace norvale
