#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// A fixed description of what a role may and may not do, under the form's role choice. It only
// describes: the role guards and role checks elsewhere enforce. A role without a description
// (any text but "Owner", "Manager", "Cashier") shows nothing and takes no space.
class _RolePermissionsCard : public QFrame {
    Q_OBJECT
public:
    struct Permissions {
        QColor color;
        QString icon;
        QStringList permitted;
        QStringList refused;
    };
    static inline const QString kHeader = QStringLiteral("صلاحيات هذا الدور");
    static inline const QString kNote = QStringLiteral("الصلاحيات ثابتة حالياً — التخصيص الفردي لكل موظف ميزة قادمة");

    explicit _RolePermissionsCard(const QString &role, QWidget *parent = nullptr);

    // The description of the role, compared exactly; none for any other text.
    static std::optional<Permissions> permissionsOf(const QString &role);

    void setRole(const QString &role);
    const QString &role() const { return m_role; }
    // Each line shown, in order: the permitted ones, then the refused ones.
    QStringList permittedShown() const { return m_permittedShown; }
    QStringList refusedShown() const { return m_refusedShown; }

private:
    void rebuild();

    QString m_role;
    QStringList m_permittedShown;
    QStringList m_refusedShown;
};

} // namespace norvale
