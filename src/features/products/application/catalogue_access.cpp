/*
 * Derives one role for the catalogue from the employee record, the signed-in account and the shop,
 * and answers what that role may do. current() reads the three sources and hands them to
 * resolve(), which takes the shared rule's owner and manager as they are and looks closer only at
 * its cashiers. The result is a plain value that doesn't follow its sources, so it has to be
 * resolved again after they change.
 */
#include "features/products/application/catalogue_access.h"

using namespace Qt::StringLiterals;

namespace norvale {

CatalogueAccess CatalogueAccess::resolve(const EmployeeState &employee, const std::optional<QString> &accountId,
                                         const ShopState &shop)
{
    const bool loading = employee.status == LoadStatus::loading;
    const std::optional<EmployeeRole> shared = resolveEmployeeRole(employee, accountId, shop);
    // The loading flag goes along so that bulkEntry() can tell a role still to come from one that
    // won't.
    if (!shared)
        return CatalogueAccess(Role::unknown, loading);
    switch (*shared) {
    case EmployeeRole::owner:
        return CatalogueAccess(Role::owner);
    case EmployeeRole::manager:
        return CatalogueAccess(Role::manager);
    case EmployeeRole::cashier:
        break;
    }
    // The shared rule counts every other text as a cashier; the catalogue also knows the
    // inventory manager, but only from a record of the loaded shop, as the shared rule reads it.
    const bool otherShopsRecord = employee.shopId && shop.shop && *employee.shopId != shop.shop->id;
    if (employee.roleText && !otherShopsRecord
        && employee.roleText->trimmed().compare(u"inventory manager"_s, Qt::CaseInsensitive) == 0)
        return CatalogueAccess(Role::inventoryManager);
    return CatalogueAccess(Role::cashier);
}

CatalogueAccess CatalogueAccess::current(const CurrentEmployeeSource *employee, const SignedInAccountSource *account,
                                         const CurrentShopSource *shop)
{
    return resolve(employee ? employee->employeeState() : EmployeeState::loading(),
                   account ? account->accountId() : std::nullopt, shop ? shop->shopState() : ShopState::loading());
}

bool CatalogueAccess::seesCostFigures() const
{
    return m_role == Role::owner || m_role == Role::manager || m_role == Role::inventoryManager;
}

AccessDecision CatalogueAccess::bulkEntry() const
{
    // Once loading has ended without a role, this falls through to a refusal.
    if (m_role == Role::unknown && m_loading)
        return AccessDecision::wait;
    return seesCostFigures() ? AccessDecision::allow : AccessDecision::refuse;
}

} // namespace norvale
