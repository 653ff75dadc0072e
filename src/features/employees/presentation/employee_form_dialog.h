#pragma once

#include "core/providers/provider_container.h"
#include "features/employees/domain/employee.h"
#include "shared/widgets/app_toast.h"

#include <QCoroTask>
#include "shared/widgets/kit_dialog.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvale {

class EmployeeAuthService;
class EmployeeController;
class _RolePermissionsCard;

// The owner's form for a new employee's sign-in account (add mode) or for an employee's record
// (edit mode). A new employee is a cashier or a manager: nobody is made an owner here. Editing
// keeps a role the list does not offer ("Inventory Manager") unless the owner picks another, and
// offers "Owner" only on the shop owner's own record. A password typed while editing sends the
// employee a reset link to the form's address instead of being set.
class EmployeeFormDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kNameField = QStringLiteral("اسم الموظف");
    static inline const QString kEmailRequired = QStringLiteral("البريد الإلكتروني مطلوب للتسجيل");
    static inline const QString kPasswordRequired = QStringLiteral("كلمة المرور مطلوبة");
    static inline const QString kPasswordTooShort = QStringLiteral("كلمة المرور يجب أن تكون 6 أحرف على الأقل");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static constexpr int kMinPasswordLength = 6;
    static constexpr std::chrono::seconds kErrorMessageFor{4};
    static constexpr std::chrono::seconds kUpdatedMessageFor{4};
    static constexpr std::chrono::seconds kResetMessageFor{5};

    // `shopOwnerId`: the account that owns the shop, whose own record alone may keep "Owner".
    EmployeeFormDialog(ProviderContainer &container, QString shopId, std::optional<Employee> employee,
                       std::optional<QString> shopOwnerId = std::nullopt, QWidget *parent = nullptr);
    ~EmployeeFormDialog() override;

    bool isEditMode() const { return m_employee.has_value(); }
    bool isSaving() const { return m_saving; }
    // The role texts the drop-down offers, in order.
    QStringList roleList() const;
    QString selectedRole() const { return m_selectedRole; }

    QLineEdit *nameField() const { return m_name; }
    QComboBox *roleField() const { return m_role; }
    _RolePermissionsCard *permissionsCard() const { return m_permissions; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *passwordField() const { return m_password; }
    QToolButton *passwordToggle() const { return m_toggle; }
    QLineEdit *phoneField() const { return m_phone; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *backButton() const { return m_back; }
    // The error shown under each field; empty when it passed or the save has not run.
    QString nameError() const;
    QString emailError() const;
    QString passwordError() const;

    // The checks the save runs first: each field's message, or empty.
    struct FieldErrors {
        QString name;
        QString email;
        QString password;
        bool any() const { return !name.isEmpty() || !email.isEmpty() || !password.isEmpty(); }
    };
    static FieldErrors validate(const QString &name, const QString &email, const QString &password, bool editMode);

    // The save button's run.
    void save();

Q_SIGNALS:
    // A save ended, either way (for the tests and the screen's own follow-up).
    void saveFinished(bool saved);

private:
    static QCoro::Task<void> _saveEmployee(QPointer<EmployeeFormDialog> self);
    void showErrors(const FieldErrors &errors);
    void showProgress();
    void hideProgress();
    void notify(const QString &message, ToastKind kind, std::chrono::milliseconds duration);
    void finishSave(bool saved);

    ProviderContainer &m_container;
    QString m_shopId;
    std::optional<Employee> m_employee;
    std::optional<QString> m_shopOwnerId;
    QString m_selectedRole;
    bool m_passwordHidden = true;
    bool m_saving = false;

    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QComboBox *m_role = nullptr;
    _RolePermissionsCard *m_permissions = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_emailError = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_toggle = nullptr;
    QLabel *m_passwordError = nullptr;
    QLineEdit *m_phone = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_save = nullptr;
    QPointer<QDialog> m_progress;
};

} // namespace norvale
