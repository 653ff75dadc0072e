#pragma once

#include "shared/features/access_sources.h"
#include "shared/features/app_feature.h"
#include "shared/features/employee_role.h"

#include <QList>

#include <optional>

namespace norvale {

// On only when a shop is loaded and its feature map holds exactly true for the feature's key:
// missing keys, false, and values that merely look true ("true", 1) are off.
bool isFeatureEnabled(const ShopState &shop, AppFeature feature);
// For the features a shop has unless it switches them off: offered unless the loaded shop's map
// holds exactly false for the key. A missing key, any other value, and no shop loaded yet leave it
// offered.
bool isFeatureOffered(const ShopState &shop, AppFeature feature);

// The role of the signed-in account in the loaded shop, or nothing while it is not known (the
// record still loading, its lookup failed, a record of this shop not active), which grants
// nothing. Only a record of the loaded shop gives a role: a record of another shop counts as
// none. Without one the shop's owner account is its owner, and anyone else, also while the shop
// is not known, has the least rights (a cashier). A stored "Owner" counts only for the shop's
// owner account; on any other it is a cashier.
std::optional<EmployeeRole> resolveEmployeeRole(const EmployeeState &employee,
                                                const std::optional<QString> &accountId, const ShopState &shop);

enum class AccessDecision { wait, allow, refuse };

// What a role guard shows: a spinner while the employee record loads, the screen when the role
// is allowed, the refusal page otherwise (also after a failed lookup).
AccessDecision decideAccess(const QList<EmployeeRole> &allowed, const EmployeeState &employee,
                            const std::optional<QString> &accountId, const ShopState &shop);

} // namespace norvale
