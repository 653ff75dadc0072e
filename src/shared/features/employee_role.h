#pragma once

#include <QList>
#include <QString>

namespace norvale {

// The roles of a shop's people, from most to least rights. The employees subsystem owns the
// records; the gates only need the role.
enum class EmployeeRole { owner, manager, cashier };

// Trimmed and lower-cased: "owner", "manager"; anything else is a cashier, the least rights.
EmployeeRole employeeRoleFromString(const QString &text);
QString employeeRoleName(EmployeeRole role);

} // namespace norvale
