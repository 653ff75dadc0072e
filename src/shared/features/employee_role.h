#pragma once

#include <QString>

#include <optional>

namespace norvale {

// The roles of a shop's people, from most to least rights.
enum class EmployeeRole { owner, manager, cashier };

// Trimmed and lower-cased: "owner", "manager"; anything else, and no text at all, is a cashier,
// the least rights.
EmployeeRole employeeRoleFromString(const std::optional<QString> &text);
// The member's name: "owner", "manager", "cashier".
QString employeeRoleName(EmployeeRole role);
// Owners and managers see the reports; cashiers don't.
bool canAccessReports(EmployeeRole role);

} // namespace norvale
