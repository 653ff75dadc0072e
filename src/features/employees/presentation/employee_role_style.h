#pragma once

#include <QColor>
#include <QString>

namespace norvale {

// How the employee screens show a stored role text, compared exactly (letter case counts):
// "Owner" purple "صاحب العمل", "Manager" blue "مدير", "Cashier" green "كاشير", "Inventory Manager"
// orange "مدير المخزون"; any other text grey, shown as itself.
QString employeeRoleLabel(const QString &role);
QColor employeeRoleColor(const QString &role);

} // namespace norvale
