/*
 * Builds the form that adds an employee or edits one, and runs its save. Whether an Employee was
 * passed in picks the mode, which decides the titles, the roles offered and the password rule.
 * save() starts one coroutine run at a time, guarded by m_saving: it validates the fields, shows a
 * progress dialog, then either awaits the creation of an account or updates the record and, if a
 * password was typed, awaits a reset link. After an await the form may be gone, so the run checks
 * its QPointer before touching a member. finishSave() reports the result and closes the form only
 * on success.
 */
#include "features/employees/presentation/employee_form_dialog.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/employees/application/employee_auth_service.h"
#include "features/employees/application/employee_controller.h"
#include "features/employees/presentation/employee_role_style.h"
#include "features/employees/presentation/role_permissions_card.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/input_validation_service.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/unified_loading.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEmployeeForm, "norvale.employees.form")

namespace norvale {

namespace {

// Shared by the line fields and the role drop-down, so a change here keeps both kinds of field
// alike.
const QString kFieldStyle = u"QLineEdit, QComboBox { padding:8px; border:1px solid #BDBDBD; border-radius:8px;"
                            " font-size:15px; background:white; min-height:22px; }"
                            " QComboBox::drop-down { border:none; width:28px; }"_s;

// The modal wait while a save runs: neither a click outside nor Escape closes it.
class SaveProgressDialog : public KitDialog {
public:
    explicit SaveProgressDialog(QWidget *parent) : KitDialog(parent)
    {
        setObjectName(u"employeeSaveProgress"_s);
        setWindowTitle(u"جاري الحفظ..."_s);
        setClosable(false);
        setModal(true);
        auto *column = new QVBoxLayout(this);
        auto *spinner = new UnifiedLoading(this);
        spinner->setFixedSize(80, 80);
        column->addWidget(spinner, 0, Qt::AlignCenter);
    }

    void reject() override {}
};

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"font-weight:bold; color:#424242;"_s);
    return label;
}

// The label starts explicitly hidden, so showing the dialog does not reveal it and an unused error
// takes no room in the column. The object name is how the label can be found from outside.
QLabel *errorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(u"color:#D32F2F; font-size:12px;"_s);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QLineEdit *lineField(const QString &name, const QString &icon, const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // LeadingPosition follows the layout direction: in this right-to-left form the icon stands at
    // the right edge, before the text.
    field->addAction(MaterialIcons::icon(icon, QColor(0x75, 0x75, 0x75), 20), QLineEdit::LeadingPosition);
    field->setStyleSheet(kFieldStyle);
    return field;
}

QString mapped(const std::optional<QString> &text)
{
    // A failure that carries no text falls back to kFailure, so the mapper gets a non-empty
    // message to work on either way.
    return ErrorMapper::getFriendlyMessage(AppError(text.value_or(EmployeeFormDialog::kFailure)));
}

} // namespace

EmployeeFormDialog::EmployeeFormDialog(ProviderContainer &container, QString shopId, std::optional<Employee> employee,
                                       std::optional<QString> shopOwnerId, QWidget *parent)
    : KitDialog(parent), m_container(container), m_shopId(std::move(shopId)), m_employee(std::move(employee)),
      m_shopOwnerId(std::move(shopOwnerId))
{
    setObjectName(u"employeeFormDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(isEditMode() ? u"تعديل موظف"_s : u"إضافة موظف جديد"_s);
    // A role outside the list is kept as it is until the owner picks another one.
    m_selectedRole = isEditMode() ? m_employee->role : u"Cashier"_s;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 16, 20, 4);
    titleRow->addWidget(new IconLabel(isEditMode() ? u"edit"_s : u"person_add"_s, 24, QColor(0x19, 0x76, 0xD2), this));
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(u"employeeFormTitle"_s);
    title->setStyleSheet(u"font-size:19px; font-weight:bold;"_s);
    titleRow->addWidget(title, 1);
    outer->addLayout(titleRow);

    // Only the fields scroll. The title row above and the buttons below belong to the outer
    // layout, so they stay in view when the window is shorter than the fields. With the horizontal
    // bar off, the content has to fit the width it is given.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setMaximumWidth(500);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(6);

    column->addWidget(fieldLabel(u"اسم الموظف *"_s, content));
    m_name = lineField(u"employeeNameField"_s, u"person"_s, u"مثال: أحمد محمد علي"_s, content);
    column->addWidget(m_name);
    m_nameError = errorLabel(u"employeeNameError"_s, content);
    column->addWidget(m_nameError);

    column->addWidget(fieldLabel(u"الدور الوظيفي *"_s, content));
    m_role = new QComboBox(content);
    m_role->setObjectName(u"employeeRoleField"_s);
    m_role->setStyleSheet(kFieldStyle);
    // Each item shows the translated label but carries the stored role text as its data;
    // everything that reads the choice must use the data, not the visible text.
    for (const QString &role : roleList())
        m_role->addItem(MaterialIcons::icon(u"work"_s, QColor(0x75, 0x75, 0x75), 18), employeeRoleLabel(role), role);
    // An empty stored role is not in the list, so findData gives -1 and the drop-down shows no
    // choice. The change handler is connected further down, so this first selection does not run
    // it; the permissions card gets its first role through its constructor instead.
    m_role->setCurrentIndex(m_role->findData(m_selectedRole));
    column->addWidget(m_role);
    m_permissions = new _RolePermissionsCard(m_selectedRole, content);
    column->addWidget(m_permissions);
    // Keeps m_selectedRole, which the save reads, and the permissions card on the same role. An
    // index of -1 has no data and so gives an empty text, and the previous role then stays in
    // force.
    connect(m_role, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString role = m_role->itemData(index).toString();
        if (role.isEmpty())
            return;
        m_selectedRole = role;
        m_permissions->setRole(role);
    });

    column->addWidget(fieldLabel(u"البريد الإلكتروني *"_s, content));
    m_email = lineField(u"employeeEmailField"_s, u"email"_s, u"employee@example.com"_s, content);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);
    m_emailError = errorLabel(u"employeeEmailError"_s, content);
    column->addWidget(m_emailError);

    column->addWidget(fieldLabel(isEditMode() ? u"كلمة المرور الجديدة (اختياري)"_s : u"كلمة المرور *"_s, content));
    auto *passwordRow = new QHBoxLayout;
    m_password = lineField(u"employeePasswordField"_s, u"lock"_s,
                           isEditMode() ? u"اتركه فارغاً لعدم التغيير"_s : u"أدخل كلمة مرور قوية"_s, content);
    m_password->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(m_password, 1);
    m_toggle = new QToolButton(content);
    m_toggle->setObjectName(u"employeePasswordToggle"_s);
    m_toggle->setToolTip(u"عرض"_s);
    m_toggle->setAutoRaise(true);
    m_toggle->setIcon(MaterialIcons::icon(u"visibility"_s, QColor(0x75, 0x75, 0x75), 22));
    // Both the echo mode and the icon are derived from m_passwordHidden after it flips, so the two
    // cannot drift apart.
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
        m_toggle->setIcon(MaterialIcons::icon(m_passwordHidden ? u"visibility"_s : u"visibility_off"_s,
                                              QColor(0x75, 0x75, 0x75), 22));
    });
    passwordRow->addWidget(m_toggle);
    column->addLayout(passwordRow);
    m_passwordError = errorLabel(u"employeePasswordError"_s, content);
    column->addWidget(m_passwordError);
    if (isEditMode()) {
        auto *note = new QLabel(u"اترك الحقل فارغاً إذا كنت لا تريد تغيير كلمة المرور"_s, content);
        note->setObjectName(u"employeePasswordNote"_s);
        note->setStyleSheet(u"color:#757575; font-size:12px;"_s);
        note->setWordWrap(true);
        column->addWidget(note);
    }

    // Neither checked, sent nor stored: the record has no phone yet.
    column->addWidget(fieldLabel(u"رقم الهاتف (اختياري)"_s, content));
    m_phone = lineField(u"employeePhoneField"_s, u"phone"_s, u"مثال: 0770 123 4567"_s, content);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(m_phone);
    // Takes up the spare height, so the fields stay together at the top in a tall window.
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 4, 20, 0);
    buttons->addStretch();
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setObjectName(u"employeeFormBack"_s);
    m_back->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
    // then also press one of them. With this off on both buttons, Enter does only what the
    // returnPressed connections say.
    m_back->setAutoDefault(false);
    m_back->setStyleSheet(u"QPushButton { color:#757575; padding:8px 16px; border:none; font-size:15px; }"_s);
    m_save = new QPushButton(isEditMode() ? u"حفظ التعديلات"_s : u"إضافة"_s, this);
    m_save->setObjectName(u"employeeFormSave"_s);
    m_save->setAutoDefault(false);
    m_save->setStyleSheet(u"QPushButton { background:#1976D2; color:white; padding:9px 24px; border:none;"
                          " border-radius:8px; font-weight:bold; font-size:15px; }"_s);
    buttons->addWidget(m_back);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &EmployeeFormDialog::save);
    // Enter moves on from a field; the last one saves.
    connect(m_name, &QLineEdit::returnPressed, m_email, qOverload<>(&QWidget::setFocus));
    // The chain runs name, e-mail, password, phone, passing over the role. setFocus is overloaded,
    // and qOverload<>() picks the version without arguments, which is the one a signal can call
    // here.
    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, m_phone, qOverload<>(&QWidget::setFocus));
    connect(m_phone, &QLineEdit::returnPressed, this, &EmployeeFormDialog::save);

    if (isEditMode()) {
        m_name->setText(m_employee->name);
        // A record without an e-mail starts with an empty field. validate() asks for an address in
        // edit mode too, so such a record cannot be saved until one is typed.
        m_email->setText(m_employee->email.value_or(QString()));
    }
    resize(540, 780);
}

EmployeeFormDialog::~EmployeeFormDialog() = default;

QStringList EmployeeFormDialog::roleList() const
{
    // These two are the whole choice for a new employee. "Cashier" comes first and is also the
    // role the constructor preselects in add mode.
    QStringList roles{u"Cashier"_s, u"Manager"_s};
    if (!isEditMode())
        return roles;
    // Only the owner's own record may be the owner's; anyone else becomes one nowhere here.
    if (m_shopOwnerId && m_employee->id == *m_shopOwnerId)
        roles.append(u"Owner"_s);
    // Adds the stored role when it is not offered yet, so that opening and saving the form does
    // not change it. A record with "Inventory Manager" gives Cashier, Manager, Inventory Manager;
    // one with "Manager" leaves the list at two entries, without a duplicate.
    if (!roles.contains(m_employee->role) && !m_employee->role.isEmpty())
        roles.append(m_employee->role);
    return roles;
}

QString EmployeeFormDialog::nameError() const
{
    // isHidden() looks at the label's own state. isVisible() would also be false while the dialog
    // itself is not on screen, and a set error would then read as empty.
    return !m_nameError->isHidden() ? m_nameError->text() : QString();
}

QString EmployeeFormDialog::emailError() const
{
    return !m_emailError->isHidden() ? m_emailError->text() : QString();
}

QString EmployeeFormDialog::passwordError() const
{
    return !m_passwordError->isHidden() ? m_passwordError->text() : QString();
}

// Works on plain texts and touches no widget, so it can run without a form. The three fields are
// checked independently, so one run can report several errors together.
EmployeeFormDialog::FieldErrors EmployeeFormDialog::validate(const QString &name, const QString &email,
                                                             const QString &password, bool editMode)
{
    FieldErrors errors;
    const ValidationResult nameCheck = InputValidationService::validateText(name, kNameField);
    if (!nameCheck.isValid)
        errors.name = nameCheck.errorMessage.value_or(QString());
    // A field holding only spaces counts as missing and gets the "required" message; the format
    // check runs only on an address with some content.
    if (email.trimmed().isEmpty()) {
        errors.email = kEmailRequired;
    } else if (const ValidationResult emailCheck = InputValidationService::validateEmail(email); !emailCheck.isValid) {
        errors.email = emailCheck.errorMessage.value_or(QString());
    }
    // An empty password is an error in add mode and means "leave it alone" in edit mode. Anything
    // typed is measured in both modes: "abc" has 3 characters and is too short, "abcdef" has 6 and
    // passes.
    if (!editMode && password.isEmpty())
        errors.password = kPasswordRequired;
    else if (!password.isEmpty() && password.size() < kMinPasswordLength)
        errors.password = kPasswordTooShort;
    return errors;
}

// Sets all three labels on every run. A field that passes now has an empty text, which hides the
// message left by an earlier attempt.
void EmployeeFormDialog::showErrors(const FieldErrors &errors)
{
    const auto show = [](QLabel *label, const QString &text) {
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    show(m_nameError, errors.name);
    show(m_emailError, errors.email);
    show(m_passwordError, errors.password);
}

void EmployeeFormDialog::save()
{
    // A second click, or Enter in the phone field, is ignored while a run is under way. QCoro
    // tasks start running when called, so the run has validated the fields and set m_saving before
    // this method returns.
    if (m_saving)
        return;
    startDetached(_saveEmployee(this), u"employee form save"_s);
}

void EmployeeFormDialog::showProgress()
{
    auto *progress = new SaveProgressDialog(this);
    // Qt deletes the dialog once a close is accepted. m_progress is a QPointer and becomes null at
    // that moment instead of dangling.
    progress->setAttribute(Qt::WA_DeleteOnClose);
    m_progress = progress;
    // open() returns at once, whereas exec() would hold the coroutine here until the dialog ended,
    // before the actual work had begun.
    progress->open();
}

void EmployeeFormDialog::hideProgress()
{
    // The pointer is null before the first save and after the dialog has been deleted, so calling
    // this without a progress dialog is harmless.
    if (m_progress)
        m_progress->close();
}

// A form created without a parent shows the message on itself.
void EmployeeFormDialog::notify(const QString &message, ToastKind kind, std::chrono::milliseconds duration)
{
    // On the screen beneath the dialog, so the message outlives the dialog it came from.
    showSnackBar(parentWidget() ? parentWidget() : this, message, kind, duration);
}

// The order matters: m_saving is cleared first, so a listener of saveFinished already sees the
// form as idle, and accept() comes last, so listeners run before the form closes. After a failure
// the form stays open with what was typed, ready for another try.
void EmployeeFormDialog::finishSave(bool saved)
{
    m_saving = false;
    Q_EMIT saveFinished(saved);
    if (saved)
        accept();
}

// Static, with a QPointer in place of `this`, because the coroutine can outlive the form. Up to
// the first co_await it runs inside save(), so self needs no check there; after an await it must
// be tested before use.
QCoro::Task<void> EmployeeFormDialog::_saveEmployee(QPointer<EmployeeFormDialog> self)
{
    const FieldErrors errors = validate(self->m_name->text(), self->m_email->text(), self->m_password->text(),
                                        self->isEditMode());
    self->showErrors(errors);
    // Stops before m_saving is set and before the progress dialog appears. saveFinished is not
    // emitted for a run refused here.
    if (errors.any())
        co_return;
    const QString name = self->m_name->text().trimmed();
    const QString email = self->m_email->text().trimmed();
    const QString password = self->m_password->text().trimmed();
    self->m_saving = true;
    self->showProgress();
    try {
        ProviderContainer &container = self->m_container;
        const QString shopId = self->m_shopId;
        const QString role = self->m_selectedRole;
        if (!self->isEditMode()) {
            // The local shared_ptr keeps the service alive until the awaited call has finished,
            // whatever happens to the form or the container's own reference.
            const std::shared_ptr<EmployeeAuthService> accounts = container.read(employeeAuthServiceProvider);
            const EmployeeAccountCreationResult created =
                co_await accounts->createEmployeeAccount(email, name, password, role, shopId);
            // Closed meanwhile (or gone): nothing more to show.
            if (!self || !self->isVisible())
                co_return;
            self->hideProgress();
            if (!created.success) {
                self->notify(mapped(created.error), ToastKind::error, kErrorMessageFor);
                self->finishSave(false);
                co_return;
            }
            self->notify(u"✅ تم إنشاء حساب الموظف "_s + name + u" بنجاح\nيدخل ببريده الإلكتروني وكلمة المرور التي أدخلتها له"_s,
                         ToastKind::success, kUpdatedMessageFor);
            self->finishSave(true);
            co_return;
        }

        // Starts from the record the form was opened with and replaces only e-mail, name and role;
        // the phone field is not part of it.
        const Employee changed = self->m_employee->copyWith(email, name, role);
        const std::shared_ptr<EmployeeController> controller = container.read(employeeControllerProvider);
        // A plain call without an await, so the form cannot have been closed by the event loop in
        // between and no check of self follows. When it returns false, the reason is read from the
        // controller's state straight away.
        const bool updated = controller->updateEmployee(shopId, changed);
        self->hideProgress();
        if (!updated) {
            self->notify(mapped(controller->state().error), ToastKind::error, kErrorMessageFor);
            self->finishSave(false);
            co_return;
        }
        // No password typed means no link to send: the edit is complete once the record is
        // updated.
        if (password.isEmpty()) {
            self->notify(u"✅ انحدّث بيانات الموظف ✅"_s, ToastKind::success, kUpdatedMessageFor);
            self->finishSave(true);
            co_return;
        }
        // The typed password is never set here: the employee chooses it through the link.
        const std::shared_ptr<EmployeeAuthService> accounts = container.read(employeeAuthServiceProvider);
        const PasswordResetResult reset = co_await accounts->resetPassword(email);
        if (!self || !self->isVisible())
            co_return;
        if (reset.success) {
            self->notify(u"✅ انحدّثت بيانات الموظف\n📧 تم إرسال رابط تغيير كلمة المرور إلى: "_s + email +
                             u"\nقول للموظف يفحص بريده الإلكتروني"_s,
                         ToastKind::success, kResetMessageFor);
        } else {
            self->notify(u"✅ انحدّثت البيانات\n⚠️ لكن فشل إرسال رابط تغيير كلمة المرور: "_s + reset.error.value_or(QString()),
                         ToastKind::warning, kResetMessageFor);
        }
        // The record was updated before the link was requested, so a failed link only turns the
        // message into a warning. The save still counts as done and the form closes.
        self->finishSave(true);
    } catch (const std::exception &e) {
        // The exception's own text goes to the log, and the user gets the general kFailure
        // message.
        qCWarning(lcEmployeeForm) << "employee save failed:" << e.what();
        // The exception may have come out of an await during which the form was deleted. If the
        // form is still there, the steps below end the run, since otherwise m_saving would stay
        // set and block later saves.
        if (!self)
            co_return;
        self->hideProgress();
        self->notify(kFailure, ToastKind::error, kErrorMessageFor);
        self->finishSave(false);
    }
}

} // namespace norvale
