#include "shared/features/access_rules.h"

#include <QMetaType>

namespace norvale {

bool isFeatureEnabled(const ShopState &shop, AppFeature feature)
{
    if (shop.status != LoadStatus::loaded || !shop.shop)
        return false;
    const QVariant flag = shop.shop->shopFeatures.value(appFeatureKey(feature));
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

bool isFeatureOffered(const ShopState &shop, AppFeature feature)
{
    if (!shop.shop)
        return true;
    const QVariant flag = shop.shop->shopFeatures.value(appFeatureKey(feature));
    return !(flag.typeId() == QMetaType::Bool && !flag.toBool());
}

std::optional<EmployeeRole> resolveEmployeeRole(const EmployeeState &employee,
                                                const std::optional<QString> &accountId, const ShopState &shop)
{
    if (employee.status == LoadStatus::loading)
        return std::nullopt;
    // A record of another shop than the loaded one (a cashier's record elsewhere, a dismissal
    // there) says nothing here: the account stands as if it had none.
    const bool otherShopsRecord = employee.shopId && shop.shop && *employee.shopId != shop.shop->id;
    if (employee.status == LoadStatus::failed && !otherShopsRecord)
        return std::nullopt;
    // Two empty ids are no match: a signed-out account must not own a shop whose record lacks
    // its owner.
    const bool ownsShop = accountId && !accountId->isEmpty() && shop.status == LoadStatus::loaded && shop.shop
                          && !shop.shop->ownerId.isEmpty() && shop.shop->ownerId == *accountId;
    if (employee.roleText && !otherShopsRecord) {
        // A stored "Owner" is only as good as the account behind it: anyone may have written it
        // into their own record, and only the shop's owner account holds the owner's rights.
        const EmployeeRole stored = employeeRoleFromString(*employee.roleText);
        return stored == EmployeeRole::owner && !ownsShop ? EmployeeRole::cashier : stored;
    }
    return ownsShop ? EmployeeRole::owner : EmployeeRole::cashier;
}

AccessDecision decideAccess(const QList<EmployeeRole> &allowed, const EmployeeState &employee,
                            const std::optional<QString> &accountId, const ShopState &shop)
{
    if (employee.status == LoadStatus::loading)
        return AccessDecision::wait;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, accountId, shop);
    return role && allowed.contains(*role) ? AccessDecision::allow : AccessDecision::refuse;
}

} // namespace norvale
