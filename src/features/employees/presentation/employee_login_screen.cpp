/*
 * Builds the employee sign-in form and runs its two asynchronous requests, the sign-in and the
 * password reset. A click on the sign-in button starts _login(), which validates the fields, shows
 * the busy state, awaits the employee service and then hands the signed-in cloud user to the
 * authentication controller. The reset dialog only collects an address and passes it to
 * sendReset(), so the answer does not depend on the dialog still being open. Both coroutines can
 * outlive the screen, so they hold guarded pointers and test them after each wait before touching
 * a widget.
 */
#include "features/employees/presentation/employee_login_screen.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "features/authentication/application/auth_controller.h"
#include "features/employees/application/employee_auth_service.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/pos_theme.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/loading_spinner.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEmployeeLogin, "norvale.employees.login")

namespace norvale {

namespace {

// The label starts hidden because validate() reads a hidden label as "this field has no error".
QLabel *errorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(u"color: #D32F2F;"_s);
    label->hide();
    return label;
}

// An empty message hides the label, so text and visibility change together and the hidden state
// can stand for a valid field.
void setError(QLabel *label, const QString &message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

} // namespace

EmployeeLoginScreen::EmployeeLoginScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // _login() and sendReset() call this service without a null check, so it has to be set when
    // the screen is made; the controller is tested before its use instead.
    Q_ASSERT(m_services.employees);
    setObjectName(u"EmployeeLoginScreen"_s);
    POSTheme::applyTo(this, POSTheme::lightTheme());
    // A plain QWidget subclass paints a style sheet background only with this attribute; without
    // it the gradient below would not appear.
    setAttribute(Qt::WA_StyledBackground);
    // The rules select by object name, so the gradient stays on the screen itself and the white
    // rounded box on the card, and neither spreads to the child widgets.
    setStyleSheet(u"#EmployeeLoginScreen { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                  u" stop:0 #1976D2, stop:1 #0D47A1); }"
                  u"#employeeLoginCard { background: white; border-radius: 20px; }"_s);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area, its viewport and the holder would otherwise paint their own background over
    // the screen's gradient.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    outer->addWidget(scroll);
    auto *holder = new QWidget(scroll);
    scroll->setWidget(holder);
    auto *centre = new QVBoxLayout(holder);
    // Equal stretches above and below keep the card in the vertical middle; in a short window they
    // shrink to nothing and the scroll area takes over.
    centre->addStretch();
    auto *card = new QFrame(holder);
    card->setObjectName(u"employeeLoginCard"_s);
    card->setMaximumWidth(450);
    card->setMinimumWidth(360);
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch();

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    auto *avatar = new QFrame(card);
    avatar->setObjectName(u"employeeLoginAvatar"_s);
    avatar->setFixedSize(84, 84);
    // The radius is half the fixed side, 84 / 2 = 42, which turns the square into a circle; change
    // both together.
    avatar->setStyleSheet(u"#employeeLoginAvatar { background: #E3F2FD; border-radius: 42px; }"_s);
    auto *avatarLayout = new QVBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    auto *person = new IconLabel(u"person"_s, 44, QColor(0xFF1976D2u), avatar);
    person->setAlignment(Qt::AlignCenter);
    avatarLayout->addWidget(person);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *title = new QLabel(u"تسجيل دخول الموظف"_s, card);
    title->setFont(AppFonts::uiFont(22, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *subtitle = new QLabel(u"أدخل بيانات حسابك للدخول"_s, card);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(u"color: #757575;"_s);
    column->addWidget(subtitle);

    // Returns the row so that a caller can append to it, as the password row does with its reveal
    // button. The row has no parent until column->addLayout() takes it over.
    const auto fieldRow = [card](const QString &icon, QLineEdit *edit) {
        auto *row = new QHBoxLayout;
        row->addWidget(new IconLabel(icon, 22, QColor(0xFF757575u), card));
        row->addWidget(edit, 1);
        return row;
    };
    column->addWidget(new QLabel(u"البريد الإلكتروني"_s, card));
    m_email = new QLineEdit(card);
    m_email->setObjectName(u"employeeEmail"_s);
    m_email->setPlaceholderText(u"employee@shop.com"_s);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setMinimumHeight(44);
    column->addLayout(fieldRow(u"email"_s, m_email));
    m_emailError = errorLabel(u"employeeEmailError"_s, card);
    column->addWidget(m_emailError);

    column->addWidget(new QLabel(u"كلمة المرور"_s, card));
    m_password = new QLineEdit(card);
    m_password->setObjectName(u"employeePassword"_s);
    m_password->setPlaceholderText(u"••••••"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumHeight(44);
    auto *passwordRow = fieldRow(u"lock"_s, m_password);
    m_reveal = new QToolButton(card);
    m_reveal->setObjectName(u"employeeRevealPassword"_s);
    m_reveal->setToolTip(u"عرض"_s);
    m_reveal->setIcon(MaterialIcons::icon(u"visibility"_s, QColor(0xFF757575u), 22));
    m_reveal->setAutoRaise(true);
    // The flag flips first, and echo mode and icon are then both derived from it, so they cannot
    // disagree. The first click turns true into false: the text becomes readable and the icon
    // changes to visibility_off.
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
        m_reveal->setIcon(MaterialIcons::icon(m_passwordHidden ? u"visibility"_s : u"visibility_off"_s,
                                              QColor(0xFF757575u), 22));
    });
    passwordRow->addWidget(m_reveal);
    column->addLayout(passwordRow);
    m_passwordError = errorLabel(u"employeePasswordError"_s, card);
    column->addWidget(m_passwordError);

    auto *forgot = new QPushButton(u"نسيت كلمة المرور؟"_s, card);
    forgot->setObjectName(u"employeeForgotPassword"_s);
    forgot->setFlat(true);
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setStyleSheet(u"QPushButton { color: #1976D2; background: transparent; border: none; }"_s);
    connect(forgot, &QPushButton::clicked, this, [this] { _showForgotPasswordDialog(); });
    // At the left edge of the card, which is the end side right to left.
    column->addWidget(forgot, 0, Qt::AlignLeft);

    m_signIn = new QPushButton(u"تسجيل الدخول"_s, card);
    m_signIn->setObjectName(u"employeeSignIn"_s);
    m_signIn->setFixedHeight(50);
    m_signIn->setStyleSheet(u"QPushButton { background: #1976D2; color: white; border-radius: 12px; font-weight: 700; }"
                            u"QPushButton:disabled { background: #90CAF9; }"_s);
    // The spinner is a child of the button and sits in no layout, so setSigningIn() has to place
    // it by hand.
    m_spinner = new LoadingSpinner(m_signIn);
    m_spinner->hide();
    // A slot cannot await, so the coroutine is handed to startDetached() with a label naming the
    // task.
    connect(m_signIn, &QPushButton::clicked, this, [this] { startDetached(_login(), u"employee sign-in"_s); });
    column->addWidget(m_signIn);

    auto *info = new QFrame(card);
    info->setStyleSheet(u"background: #E3F2FD; border-radius: 10px;"_s);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->addWidget(new IconLabel(u"info"_s, 20, QColor(0xFF1976D2u), info));
    auto *infoText = new QLabel(u"إذا لم يكن لديك حساب، تواصل مع مديرك"_s, info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);
}

EmployeeLoginScreen::~EmployeeLoginScreen() = default;

// Checks both fields on every call, so an empty form shows both messages at once. "ali" is refused
// for its missing '@', while a lone space counts as an empty address because the first test trims.
bool EmployeeLoginScreen::validate()
{
    const QString email = m_email->text();
    if (email.trimmed().isEmpty())
        setError(m_emailError, u"اكتب البريد الإلكتروني"_s);
    else if (!email.contains(u'@'))
        setError(m_emailError, u"البريد الإلكتروني غير صحيح"_s);
    else
        setError(m_emailError, {});
    setError(m_passwordError, m_password->text().isEmpty() ? u"اكتب كلمة المرور"_s : QString());
    // isHidden() reports the label's own state. isVisible() would also be false while a parent is
    // not shown, and an error would then pass as valid.
    return m_emailError->isHidden() && m_passwordError->isHidden();
}

// Switches between the idle and the busy look. The caption is emptied so that it does not show
// beneath the spinner, and the flag set here is what _login() tests to refuse a second start.
void EmployeeLoginScreen::setSigningIn(bool signingIn)
{
    m_signingIn = signingIn;
    m_signIn->setEnabled(!signingIn);
    m_signIn->setText(signingIn ? QString() : u"تسجيل الدخول"_s);
    m_spinner->setVisible(signingIn);
    // Centred anew at each start, since the button's width follows the card: with a 394 px button
    // and a 24 px spinner, x is (394 - 24) / 2 = 185.
    if (signingIn)
        m_spinner->move((m_signIn->width() - m_spinner->width()) / 2, (m_signIn->height() - m_spinner->height()) / 2);
}

// Runs one sign-in from validation to greeting. After the first wait, members may be used only
// when `self` is still set; the success path works with locals alone, so it can finish without the
// screen.
QCoro::Task<void> EmployeeLoginScreen::_login()
{
    // The running test comes first, so a repeated call leaves the error labels as they are.
    if (m_signingIn || !validate())
        co_return;
    QPointer<EmployeeLoginScreen> self(this);
    // The sign-in changes the router's page: this screen may be gone before the answer arrives,
    // while the steps after it and the greeting still belong to the window.
    QPointer<QWidget> window(this->window());
    // Copied out of m_services before the wait, because that member goes away with the screen.
    QPointer<AuthController> controller(m_services.controller);
    setSigningIn(true);
    EmployeeAuthService *employees = m_services.employees;
    const EmployeeLoginResult result =
        co_await employees->employeeLogin(m_email->text().trimmed(), m_password->text().trimmed());
    if (self)
        setSigningIn(false);
    // Both parts are needed, since the greeting reads the employee's name. A success without an
    // employee goes on to the failure message.
    if (result.success && result.employee) {
        // The greeting comes before completeSignIn(), and is shown on the window so that it does
        // not need this screen.
        if (window)
            showSnackBar(window, u"مرحباً "_s + result.employee->name + u" 👋"_s, ToastKind::success);
        // Without a controller, or when it reports no current user, the sign-in ends with the
        // greeting.
        if (controller) {
            if (const std::optional<CloudUser> user = controller->currentUser())
                co_await controller->completeSignIn(*user);
        }
        co_return;
    }
    if (!self)
        co_return;
    // The mapper takes a pointer: to a local copy when the service gave an error, or null when it
    // gave none.
    std::optional<AppError> failure;
    if (result.error)
        failure.emplace(*result.error);
    showSnackBar(this, ErrorMapper::getFriendlyMessage(failure ? &*failure : nullptr), ToastKind::error);
}

QWidget *EmployeeLoginScreen::_showForgotPasswordDialog()
{
    auto *dialog = new KitDialog(this);
    dialog->setObjectName(u"employeeResetDialog"_s);
    dialog->setWindowTitle(u"استعادة كلمة المرور"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    // The dialog deletes itself when closed, so the returned pointer is good only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    POSTheme::applyTo(dialog, POSTheme::lightTheme());
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(u"استعادة كلمة المرور"_s, dialog);
    title->setFont(AppFonts::uiFont(18, QFont::Bold));
    column->addWidget(title);
    auto *text = new QLabel(u"أدخل بريدك الإلكتروني وسنرسل لك رابط إعادة تعيين كلمة المرور"_s, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(new QLabel(u"البريد الإلكتروني"_s, dialog));
    auto *row = new QHBoxLayout;
    row->addWidget(new IconLabel(u"email"_s, 22, QColor(0xFF757575u), dialog));
    auto *field = new QLineEdit(dialog);
    field->setObjectName(u"employeeResetEmail"_s);
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    field->setMinimumWidth(300);
    row->addWidget(field, 1);
    column->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *back = new QPushButton(u"ارجع"_s, dialog);
    back->setObjectName(u"employeeResetBack"_s);
    back->setFlat(true);
    back->setStyleSheet(u"QPushButton { color: #757575; background: transparent; border: none; }"_s);
    auto *send = new QPushButton(u"إرسال"_s, dialog);
    send->setObjectName(u"employeeResetSend"_s);
    buttons->addWidget(back);
    buttons->addWidget(send);
    column->addLayout(buttons);
    connect(back, &QPushButton::clicked, dialog, &QDialog::close);
    // The dialog is the connection's context, so the handler cannot run once the dialog is gone. A
    // bad address leaves the dialog open for correction, with the message shown on the screen
    // behind it.
    connect(send, &QPushButton::clicked, dialog, [this, dialog, field] {
        // Copied out of the field before the dialog closes, as the field is deleted with it.
        const QString email = field->text().trimmed();
        if (email.isEmpty() || !email.contains(u'@')) {
            showSnackBar(this, kInvalidEmail, ToastKind::error, std::chrono::seconds(4));
            return;
        }
        dialog->close();
        startDetached(sendReset(email), u"employee password reset"_s);
    });
    // open() returns at once instead of running a nested event loop, so the caller gets the
    // pointer while the dialog is showing.
    dialog->open();
    return dialog;
}

// Takes the address by value: the coroutine keeps its own copy across the wait, whereas a
// reference would point at the click handler's local, which is gone by then.
QCoro::Task<void> EmployeeLoginScreen::sendReset(QString email)
{
    QPointer<EmployeeLoginScreen> self(this);
    EmployeeAuthService *employees = m_services.employees;
    const PasswordResetResult result = co_await employees->resetPassword(email);
    if (!self)
        co_return;
    // The service's own text is preferred on failure, with kResetFailed standing in when it gives
    // none.
    if (result.success)
        showSnackBar(this, kResetSent, ToastKind::success);
    else
        showSnackBar(this, result.error.value_or(kResetFailed), ToastKind::error);
}

} // namespace norvale
