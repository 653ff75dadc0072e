/*
 * Looks up a role text in a small fixed table and answers with its Arabic label or its colour.
 * Both public functions go through styleOf() and supply their own fallback when it finds no entry.
 */
#include "features/employees/presentation/employee_role_style.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

struct RoleStyle {
    QString role;
    QString label;
    QColor color;
};

const QList<RoleStyle> &roleStyles()
{
    static const QList<RoleStyle> styles{
        {u"Owner"_s, u"صاحب العمل"_s, QColor(0x9C, 0x27, 0xB0)},
        {u"Manager"_s, u"مدير"_s, QColor(0x21, 0x96, 0xF3)},
        {u"Cashier"_s, u"كاشير"_s, QColor(0x4C, 0xAF, 0x50)},
        {u"Inventory Manager"_s, u"مدير المخزون"_s, QColor(0xFF, 0x98, 0x00)},
    };
    return styles;
}

// The pointer leads into the static list, which is built at the first call and not changed
// afterwards, so it stays valid. "owner" in lower case finds nothing and gives null.
const RoleStyle *styleOf(const QString &role)
{
    for (const RoleStyle &style : roleStyles()) {
        if (style.role == role)
            return &style;
    }
    return nullptr;
}

} // namespace

QString employeeRoleLabel(const QString &role)
{
    const RoleStyle *style = styleOf(role);
    return style ? style->label : role;
}

QColor employeeRoleColor(const QString &role)
{
    const RoleStyle *style = styleOf(role);
    return style ? style->color : QColor(0x9E, 0x9E, 0x9E);
}

} // namespace norvale
