/*
 * Converts roles to and from their stored text, falling back to cashier whenever a value is not
 * recognised.
 */
#include "shared/features/employee_role.h"

using namespace Qt::StringLiterals;

namespace norvale {

EmployeeRole employeeRoleFromString(const std::optional<QString> &text)
{
    if (!text)
        return EmployeeRole::cashier;
    // " Manager " becomes "manager" and matches, while "managers" falls through to cashier.
    const QString t = text->trimmed().toLower();
    if (t == u"owner"_s)
        return EmployeeRole::owner;
    if (t == u"manager"_s)
        return EmployeeRole::manager;
    return EmployeeRole::cashier;
}

QString employeeRoleName(EmployeeRole role)
{
    switch (role) {
    case EmployeeRole::owner:
        return u"owner"_s;
    case EmployeeRole::manager:
        return u"manager"_s;
    case EmployeeRole::cashier:
        return u"cashier"_s;
    }
    // Covers a value outside the enum, which the switch lets through.
    return u"cashier"_s;
}

bool canAccessReports(EmployeeRole role)
{
    return role != EmployeeRole::cashier;
}

} // namespace norvale
