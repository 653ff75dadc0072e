/*
 * Draws a coloured card that lists what a role may and may not do, from texts fixed in the code.
 * permissionsOf() picks the description, and rebuild() empties the card's layout and fills it
 * again from that description. The constructor and setRole() both end in rebuild(). The lists of
 * shown lines are filled in the same loops as the rows, so they match what is on screen.
 */
#include "features/employees/presentation/role_permissions_card.h"

#include "shared/theme/color_scheme.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// One row of icon and wrapping text. The icon is aligned to the top, so it stays beside the first
// line when the text wraps.
QWidget *line(const QString &icon, const QColor &iconColor, const QString &text, const QString &textColor, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    layout->addWidget(new IconLabel(icon, 18, iconColor, row), 0, Qt::AlignTop);
    auto *label = new QLabel(text, row);
    label->setWordWrap(true);
    label->setStyleSheet(u"color:"_s + textColor + u"; background:transparent;"_s);
    layout->addWidget(label, 1);
    return row;
}

// Writes a colour with its own opacity for a style sheet: 0xFF1976D2 with 0.06 gives
// "rgba(25,118,210,0.06)".
QString rgba(const QColor &color, double alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

std::optional<_RolePermissionsCard::Permissions> _RolePermissionsCard::permissionsOf(const QString &role)
{
    if (role == u"Owner"_s) {
        // The number reads as 0xAARRGGBB. QColor ignores the alpha byte here and makes the colour
        // opaque, and rgba() adds transparency where a tint is needed.
        return Permissions{QColor(0xFF7B1FA2u), u"workspace_premium"_s,
                           {u"كل شي — نقاط البيع، المخزون، التقارير، الإعدادات"_s, u"إدارة الموظفين وإضافة/حذف الحسابات"_s,
                            u"حذف منتجات، إغلاق فترات محاسبية، أرشفة"_s,
                            u"تصدير بيانات المتجر وحذف الحساب نهائياً (GDPR)"_s},
                           {}};
    }
    if (role == u"Manager"_s) {
        return Permissions{QColor(0xFF1976D2u), u"supervisor_account"_s,
                           {u"نقاط البيع وقبض النقد"_s, u"إدارة المخزون والموردين والمشتريات"_s,
                            u"التقارير المالية، المصاريف، المرتجعات"_s, u"استلام طلبات المتجر الإلكتروني"_s},
                           {u"حذف المتجر أو تغيير صاحب العمل"_s, u"إضافة أو حذف موظفين"_s, u"إغلاق فترة محاسبية نهائياً"_s}};
    }
    if (role == u"Cashier"_s) {
        return Permissions{QColor(0xFF388E3Cu), u"point_of_sale"_s,
                           {u"نقاط البيع — بيع، طباعة إيصالات، قبض النقد"_s, u"إضافة زبون جديد وقت البيع"_s,
                            u"خصم بسيط على الفاتورة (ضمن حدود يحددها المدير)"_s},
                           {u"مشاهدة سعر التكلفة أو هامش الربح"_s, u"تعديل أو حذف منتجات وتغيير الأسعار"_s,
                            u"الدخول للتقارير المالية أو المخزون"_s, u"إدارة الموظفين أو الإعدادات"_s}};
    }
    // "Inventory Manager" also ends here: it has a label and a colour in the role styles but no
    // description, so its card stays hidden.
    return std::nullopt;
}

_RolePermissionsCard::_RolePermissionsCard(const QString &role, QWidget *parent) : QFrame(parent), m_role(role)
{
    setObjectName(u"rolePermissionsCard"_s);
    // The layout installs itself on the card. rebuild() fetches it with layout() and uses it
    // unchecked, so it has to exist first.
    new QVBoxLayout(this);
    rebuild();
}

void _RolePermissionsCard::setRole(const QString &role)
{
    if (role == m_role)
        return;
    m_role = role;
    rebuild();
}

void _RolePermissionsCard::rebuild()
{
    QLayout *column = layout();
    // takeAt() hands the item over and returns null once the layout is empty, which ends the loop.
    // Deleting the item does not delete its widget, so the widget is released separately.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared before the early return below, so a role without a description reports no lines from
    // the role before it.
    m_permittedShown.clear();
    m_refusedShown.clear();
    const std::optional<Permissions> permissions = permissionsOf(m_role);
    setVisible(permissions.has_value());
    if (!permissions)
        return;
    const QColor color = permissions->color;
    setStyleSheet(u"#rolePermissionsCard { background:%1; border:1px solid %2; border-radius:10px; }"_s.arg(
        rgba(color, 0.06), rgba(color, 0.3)));
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 4);
    headerRow->addWidget(new IconLabel(permissions->icon, 20, color, header));
    auto *title = new QLabel(kHeader, header);
    // The role's colour as text, deep enough for the note's tint over the card's (4.5:1).
    const QColor surface = ColorScheme::light().surface;
    // A backdrop of three parts surface to one part role colour. The tints drawn are 0.06 for the
    // card and 0.1 for the note, together 1 - 0.94 * 0.9, about 0.15 of the colour. The 0.25 used
    // here is thus a stronger tint than the one behind the note.
    const QColor ground = QColor::fromRgbF(float(surface.redF() * 0.75 + color.redF() * 0.25),
                                           float(surface.greenF() * 0.75 + color.greenF() * 0.25),
                                           float(surface.blueF() * 0.75 + color.blueF() * 0.25));
    const QColor ink = readableOn(color, ground);
    title->setStyleSheet(u"color:%1; font-weight:bold; background:transparent;"_s.arg(ink.name()));
    headerRow->addWidget(title, 1);
    column->addWidget(header);

    for (const QString &action : permissions->permitted) {
        column->addWidget(line(u"check_circle"_s, QColor(0x38, 0x8E, 0x3C), action, u"#212121"_s, this));
        m_permittedShown.append(action);
    }
    // The owner's refused list is empty, so that card has no divider and goes straight from the
    // permitted lines to the note.
    if (!permissions->refused.isEmpty()) {
        auto *divider = new QFrame(this);
        divider->setObjectName(u"rolePermissionsDivider"_s);
        divider->setFixedHeight(1);
        divider->setStyleSheet(u"background:%1; border:none;"_s.arg(rgba(color, 0.4)));
        column->addWidget(divider);
        for (const QString &action : permissions->refused) {
            column->addWidget(line(u"cancel"_s, QColor(0xFFD32F2Fu), action, u"#616161"_s, this));
            m_refusedShown.append(action);
        }
    }
    auto *note = new QWidget(this);
    note->setObjectName(u"rolePermissionsNote"_s);
    note->setStyleSheet(u"#rolePermissionsNote { background:%1; border-radius:6px; }"_s.arg(rgba(color, 0.1)));
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(8, 6, 8, 6);
    noteRow->addWidget(new IconLabel(u"info"_s, 16, color, note), 0, Qt::AlignTop);
    auto *noteText = new QLabel(kNote, note);
    noteText->setWordWrap(true);
    // Uses the same ink as the title, since the note's tint lies over the card's own.
    noteText->setStyleSheet(u"color:%1; font-size:12px; background:transparent;"_s.arg(ink.name()));
    noteRow->addWidget(noteText, 1);
    column->addWidget(note);
}

} // namespace norvale
