#pragma once

#include "shared/features/access_sources.h"
#include "shared/features/app_feature.h"
#include "features/employees/domain/employee_role.h"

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
// nothing. A record of another shop counts as no record. The shop's owner account is its owner,
// whatever its record says; anyone else has the role of their record, and without one, or while
// the shop is not known, the least rights (a cashier). A stored "Owner" counts as a cashier.
std::optional<EmployeeRole> resolveEmployeeRole(const EmployeeState &employee,
                                                const std::optional<QString> &accountId, const ShopState &shop);

enum class AccessDecision { wait, allow, refuse };

// What a role guard shows: a spinner while the employee record loads, the screen when the role
// is allowed, the refusal page otherwise (also after a failed lookup).
AccessDecision decideAccess(const QList<EmployeeRole> &allowed, const EmployeeState &employee,
                            const std::optional<QString> &accountId, const ShopState &shop);

} // namespace norvale
