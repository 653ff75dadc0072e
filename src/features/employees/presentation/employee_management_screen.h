#pragma once

#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/employees/domain/employee.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QDialog;
class QPushButton;
class QStackedWidget;

namespace norvale {

class EmployeeFormDialog;
class EmployeeSalesReportScreen;
class RoleGuard;
class _EmployeeListView;

// The owner's list of the shop's employees, behind a role guard that lets only the owner in: a
// card per employee with its report, its edit form and its removal, and the add form from the
// floating button (shown only while a shop is held) or from the empty list.
class EmployeeManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة الموظفين");
    static inline const QString kDeleted = QStringLiteral("🗑️ انمسح الموظف");
    static constexpr std::chrono::seconds kDeletedMessageFor{4};

    // Reads the employee list, the record controller, the form's services and the report's
    // sources from the container; `access` tells who is looking and which shop is held.
    EmployeeManagementScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    RoleGuard *guard() const { return m_guard; }
    // The list of the held shop while the owner looks at it, else null.
    _EmployeeListView *listView() const;
    // The floating add button while the owner looks at a held shop, else null.
    QPushButton *addButton() const;

    // Opens the form (window-modal) in add mode, or in edit mode for `employee`.
    EmployeeFormDialog *openForm(const QString &shopId, const std::optional<Employee> &employee);
    // The employee's report as a new page of the enclosing navigator, or in a window of its own
    // where there is none.
    EmployeeSalesReportScreen *openSalesReport(const Employee &employee);
    // The removal's confirmation (window-modal); "امسح" removes the record.
    QDialog *_showDeleteConfirmation(const QString &shopId, const Employee &employee);

private:
    ProviderContainer &m_container;
    AppAccess m_access;
    RoleGuard *m_guard;
};

} // namespace norvale
