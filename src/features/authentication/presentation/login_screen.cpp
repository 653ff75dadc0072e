/*
 * Builds the sign-in page for e-mail and Google accounts, with a password reset dialog and links
 * that push the registration and employee pages. A sign-in passes local checks and, where needed,
 * a connectivity check before it reaches the authentication controller. The outcome does not come
 * back as a return value: the controller's stateChanged signal leads to onControllerState, which
 * drives the loading state, counts failures and places messages on a field or in a toast. Slow
 * work runs in detached coroutines that hold a QPointer to the screen and test it after waiting,
 * since the widget can be destroyed meanwhile. The failure count is shared by the button, the
 * sign-in coroutine and the notice.
 */
#include "features/authentication/presentation/login_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/timeout.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/routing/navigator.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/auth_exceptions.h"
#include "features/authentication/presentation/sign_in_form.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/pos_theme.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/gradient_button.h"
#include "shared/widgets/keyboard_submittable.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/pos_components.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLoginScreen, "norvale.auth.login")

namespace norvale {

using sign_in_form::LabelledField;

using sign_in_form::textButton;

// m_clock is taken from m_services, not from the moved-from parameter, so m_services has to be
// declared before m_clock in the class. Without a clock in the services the system clock is used.
LoginScreen::LoginScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    // The controller is the one service the screen can't do without: it is dereferenced below and
    // in the sign-in paths with no null test. Missing preferences or a missing connectivity
    // monitor just switch off remembering and the offline check.
    Q_ASSERT(m_services.controller);
    setObjectName(u"LoginScreen"_s);
    QWidget *content = nullptr;
    // The call fills in content, which then serves as the parent of the widgets created below.
    QVBoxLayout *column = sign_in_form::pageColumn(this, u"تسجيل الدخول"_s, u"loginTitleBar"_s, content);

    column->addWidget(sign_in_form::headerCard(u"مرحباً بك في Norvale | نورفيل"_s, u"اكتب بياناتك للمتابعة"_s, content));

    QLineEdit *emailEdit = POSComponents::textField(
        {u"أدخل بريدك الإلكتروني"_s, u"البريد الإلكتروني"_s, {}, KeyboardType::email, false}, content);
    emailEdit->setObjectName(u"loginEmail"_s);
    m_email = new LabelledField(u"البريد الإلكتروني"_s, emailEdit, content);
    column->addWidget(m_email);
    QLineEdit *passwordEdit = POSComponents::textField(
        {u"أدخل كلمة المرور"_s, u"كلمة المرور"_s, {}, KeyboardType::text, true}, content);
    passwordEdit->setObjectName(u"loginPassword"_s);
    m_password = new LabelledField(u"كلمة المرور"_s, passwordEdit, content);
    column->addWidget(m_password);
    // Return in the address field moves on to the password, and Return in the password field signs
    // in. The second path doesn't pass through the button, so _signIn makes its own test of the
    // limit and of the loading state.
    connect(emailEdit, &QLineEdit::returnPressed, passwordEdit, [passwordEdit] { passwordEdit->setFocus(); });
    connect(passwordEdit, &QLineEdit::returnPressed, this,
            [this] { startDetached(_signIn(), u"e-mail sign-in"_s); });
    for (LabelledField *f : {m_email, m_password})
        f->setMinimumWidth(360);

    auto *options = new QHBoxLayout;
    m_remember = new QCheckBox(u"تذكر البريد الإلكتروني"_s, content);
    m_remember->setObjectName(u"loginRemember"_s);
    m_remember->setAccessibleName(u"تذكر البريد الإلكتروني"_s);
    // m_rememberEmail follows the box through this signal, so the connection must exist before
    // _loadSavedCredentials ticks it.
    connect(m_remember, &QCheckBox::toggled, this, [this](bool on) { m_rememberEmail = on; });
    options->addWidget(m_remember);
    options->addStretch();
    m_forgot = textButton(u"نسيت كلمة المرور؟"_s, u"loginForgotPassword"_s, content);
    connect(m_forgot, &QPushButton::clicked, this, [this] { _showForgotPasswordDialog(); });
    options->addWidget(m_forgot);
    column->addLayout(options);

    // Stays hidden until updateNotice sees the third failed try.
    m_notice = new QLabel(content);
    m_notice->setObjectName(u"loginAttemptsNotice"_s);
    m_notice->setWordWrap(true);
    m_notice->hide();
    column->addWidget(m_notice);

    m_signInButton = POSComponents::gradientButton(
        {sign_in_form::kBlue, QColor(0xFF1565C0u)}, false,
        [this] {
            // Past the limit the button only stays to be seen; the notice says why.
            if (m_failedTries < kMaxFailedTries)
                startDetached(_signIn(), u"e-mail sign-in"_s);
        },
        u"تسجيل الدخول"_s, false, content);
    m_signInButton->setObjectName(u"loginSignIn"_s);
    column->addWidget(m_signInButton);

    m_google = new QPushButton(u"G   تسجيل الدخول باستخدام Google"_s, content);
    m_google->setObjectName(u"loginGoogle"_s);
    m_google->setAccessibleName(u"تسجيل الدخول بحساب Google"_s);
    m_google->setMinimumHeight(50);
    m_google->setCursor(Qt::PointingHandCursor);
    m_google->setStyleSheet(u"QPushButton { background: white; color: #212121; border: 1px solid #E0E0E0;"
                            u" border-radius: 12px; font-weight: 600; }"
                            u"QPushButton:disabled { color: #9E9E9E; }"_s);
    connect(m_google, &QPushButton::clicked, this, [this] { startDetached(signInWithGoogle(), u"Google sign-in"_s); });
    column->addWidget(m_google);

    auto *divider = new QHBoxLayout;
    const auto line = [content] {
        auto *l = new QFrame(content);
        l->setFrameShape(QFrame::HLine);
        l->setStyleSheet(u"color: #E0E0E0;"_s);
        return l;
    };
    divider->addWidget(line(), 1);
    divider->addWidget(new QLabel(u"أو"_s, content));
    divider->addWidget(line(), 1);
    column->addLayout(divider);

    m_register = textButton(u"ليس لديك حساب؟ إنشاء حساب جديد"_s, u"loginRegister"_s, content);
    // The button is shown even when no registration page was supplied; open then does nothing.
    connect(m_register, &QPushButton::clicked, this, [this] { open(m_services.registration); });
    column->addWidget(m_register);
    m_employee = textButton(u"موظف؟ دخول الموظفين"_s, u"loginEmployee"_s, content);
    connect(m_employee, &QPushButton::clicked, this, [this] { open(m_services.employeeLogin); });
    column->addWidget(m_employee);
    column->addStretch();

    connect(m_services.controller, &AuthController::stateChanged, this, &LoginScreen::onControllerState);
    // Runs last because it writes to the address field and the box, and relies on the toggled
    // connection made above.
    _loadSavedCredentials();
}

// Coroutines still waiting at this point find their QPointer null when they resume and leave
// without touching the screen.
LoginScreen::~LoginScreen() = default;

// Restores the remembered address. A missing flag counts as not remembered, and a store that
// throws is logged and leaves the page usable, with whatever was read so far.
void LoginScreen::_loadSavedCredentials()
{
    PreferencesStore *preferences = m_services.preferences;
    if (!preferences)
        return;
    try {
        // Earlier versions kept the password itself; it must not stay on the machine.
        if (preferences->contains(kPasswordKey))
            preferences->remove(kPasswordKey);
        if (preferences->getBool(kRememberMeKey).value_or(false)) {
            m_email->edit()->setText(preferences->getString(kEmailKey).value_or(QString()));
            // Ticking the box also sets m_rememberEmail through its toggled signal; otherwise the
            // next sign-in would erase the address just restored.
            m_remember->setChecked(true);
        }
    } catch (const std::exception &e) {
        qCInfo(lcLoginScreen) << "the remembered address could not be read:" << e.what();
    }
}

// Called before the controller is asked, so the address is kept or forgotten whether or not the
// sign-in then succeeds. A store that throws is logged and doesn't stop the sign-in.
void LoginScreen::_saveCredentials()
{
    PreferencesStore *preferences = m_services.preferences;
    if (!preferences)
        return;
    try {
        preferences->remove(kPasswordKey);
        if (m_rememberEmail) {
            preferences->setBool(kRememberMeKey, true);
            preferences->setString(kEmailKey, m_email->edit()->text().trimmed());
        } else {
            // Unticking the box takes effect here, at the next sign-in attempt, not at the moment
            // of the click.
            preferences->setBool(kRememberMeKey, false);
            preferences->remove(kEmailKey);
        }
    } catch (const std::exception &e) {
        qCInfo(lcLoginScreen) << "the remembered address could not be kept:" << e.what();
    }
}

// Fills in messages for fields that have none and returns true when neither field carries one. The
// address test is deliberately shallow: "abc" is refused for lack of an @, while "a@" passes and
// is left to the controller.
bool LoginScreen::validate()
{
    // A field's failure message from the last try stands until the next try clears it.
    const QString email = m_email->edit()->text();
    if (!m_email->error()) {
        if (email.isEmpty())
            m_email->setError(u"اكتب البريد الإلكتروني"_s);
        else if (!email.contains(u'@'))
            m_email->setError(u"اكتب بريد إلكتروني صحيح"_s);
    }
    if (!m_password->error() && m_password->edit()->text().isEmpty())
        m_password->setError(u"اكتب كلمة المرور"_s);
    return !m_email->error() && !m_password->error();
}

// Goes through the stages in order: limit and loading, field checks, connectivity, saving the
// address, then the controller. Each stage that refuses ends the attempt before the later ones
// have any effect.
QCoro::Task<void> LoginScreen::_signIn()
{
    if (m_failedTries >= kMaxFailedTries || m_loading)
        co_return;
    QPointer<LoginScreen> self(this);
    // Old messages must go first: validate keeps an existing message and counts it as a failure,
    // so one rejected password would otherwise block all later tries.
    m_email->setError(std::nullopt);
    m_password->setError(std::nullopt);
    if (!validate())
        co_return;
    // A sign-in this machine checks by itself is never refused for want of a connection.
    if (!m_services.controller->canSignInOffline(m_email->edit()->text().trimmed())) {
        const bool blocked = co_await _blockedByOffline();
        if (!self || blocked)
            co_return;
    }
    _saveCredentials();
    AuthController *controller = m_services.controller;
    // Nothing follows this wait, so the screen needs no further test; the result arrives through
    // onControllerState.
    co_await controller->signInWithEmailAndPassword(m_email->edit()->text().trimmed(),
                                                    m_password->edit()->text().trimmed());
}

// Answers true, after showing a toast, when the monitor reports no usable connection or doesn't
// answer in time. No monitor, or a check that fails in another way, answers false, so a broken
// check can't keep anyone from signing in.
QCoro::Task<bool> LoginScreen::_blockedByOffline()
{
    ConnectivityMonitor *connectivity = m_services.connectivity;
    if (!connectivity)
        co_return false;
    QPointer<LoginScreen> self(this);
    ConnectionKinds kinds;
    try {
        kinds = co_await withTimeout(connectivity->check(), m_clock, kConnectivityLimit, u"connectivity"_s);
    } catch (const TimeoutError &) {
        // Caught ahead of the general handler because the two mean opposite things here: running
        // out of time counts as being offline, any other failure lets the sign-in go on.
        kinds = {ConnectionKind::None};
    } catch (const std::exception &e) {
        qCInfo(lcLoginScreen) << "the connectivity check failed; not blocked:" << e.what();
        co_return false;
    }
    const bool blocked = !ConnectivityMonitor::isOnline(kinds);
    // The screen may have gone during the check; the answer is still returned, and the caller
    // makes its own test.
    if (blocked && self)
        showSnackBar(this, kNoInternet, ToastKind::error, std::chrono::seconds(4));
    co_return blocked;
}

// Shares the loading and connectivity tests with the e-mail path but not the limit on failed
// tries, so it still works once that button has stopped responding.
QCoro::Task<void> LoginScreen::signInWithGoogle()
{
    if (m_loading)
        co_return;
    QPointer<LoginScreen> self(this);
    const bool blocked = co_await _blockedByOffline();
    if (!self || blocked)
        co_return;
    try {
        AuthController *controller = m_services.controller;
        co_await controller->signInWithGoogle();
    } catch (const std::exception &e) {
        // Handles what the call itself throws. A failure that the controller publishes as its
        // state is handled, and counted, in onControllerState.
        qCWarning(lcLoginScreen) << "the Google sign-in could not start:" << e.what();
        if (self)
            showSnackBar(this, kGenericFailure, ToastKind::error);
    }
}

// m_loading is also what _signIn and signInWithGoogle test, so Return in the password field is
// ignored too while work is running. The registration and employee links stay enabled.
void LoginScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_signInButton->setLoading(loading);
    m_forgot->setEnabled(!loading);
    m_google->setEnabled(!loading);
}

// Has three stages: nothing below three failures, then a warning with the tries made and those
// left (the limit minus the count), and from the limit on a message that points to the password
// reset.
void LoginScreen::updateNotice()
{
    if (m_failedTries < 3) {
        m_notice->hide();
        return;
    }
    if (m_failedTries < kMaxFailedTries) {
        m_notice->setText(u"⚠️ محاولة "_s + QString::number(m_failedTries) + u" فاشلة — "_s
                          + QString::number(kMaxFailedTries - m_failedTries) + u" محاولات متبقية."_s);
        m_notice->setStyleSheet(u"color: #E65100; background: #FFF3E0; border-radius: 8px; padding: 8px;"_s);
    } else {
        m_notice->setText(u"⛔ تم تجاوز الحد المسموح من المحاولات. يرجى إعادة تعيين كلمة المرور."_s);
        m_notice->setStyleSheet(u"color: #D32F2F; background: #FFEBEE; border-radius: 8px; padding: 8px;"_s);
    }
    m_notice->show();
}

// Turns the controller's state into what the user sees. A success needs nothing beyond the end of
// loading, as AuthGate changes the page when the signed-in account changes.
void LoginScreen::onControllerState()
{
    const AuthController::State &state = m_services.controller->state();
    // The reset dialog's send holds the loading state itself until its answer.
    if (!m_resetRunning)
        setLoading(state.status == AuthController::Status::working);
    if (state.status != AuthController::Status::failed || !state.failure)
        return;
    // This copy keeps the exception object alive while it is handled, whatever happens to the
    // controller's state in the meantime.
    const std::exception_ptr failure = state.failure;
    QString message;
    LabelledField *field = nullptr;
    // Rethrowing lets the handlers sort the failure by type, tried from top to bottom. For
    // example, "user-not-found" selects the address field, "wrong-password" the password field,
    // and a code not listed leaves field null, so its message goes to a toast.
    try {
        std::rethrow_exception(failure);
    } catch (const DuplicateProviderException &) {
        // Returns before the count below, so an account that already exists with a password uses
        // up no try.
        showDuplicateProviderDialog();
        return;
    } catch (const AuthException &e) {
        message = e.message();
        if (e.code() == u"wrong-password" || e.code() == u"invalid-credential")
            field = m_password;
        else if (e.code() == u"user-not-found" || e.code() == u"invalid-email")
            field = m_email;
    } catch (const AuthError &e) {
        message = translateFirebaseAuthException(e);
    } catch (...) {
        message = sign_in_form::failureText(failure);
    }
    // Every failure counts, a failed password reset too: the notice is this screen's courtesy.
    ++m_failedTries;
    updateNotice();
    if (field) {
        field->setError(message);
        // The message just set stands, since validate doesn't replace one; the call adds the usual
        // hint to the other field if that is empty, as it can be after a failed reset.
        validate();
    } else {
        showSnackBar(this, message, ToastKind::error);
    }
}

void LoginScreen::showDuplicateProviderDialog()
{
    auto *box = new KitMessageDialog(
        u"حساب موجود مسبقاً"_s,
        u"هذا البريد الإلكتروني مسجّل بكلمة مرور. يرجى تسجيل الدخول بالبريد وكلمة المرور ثم ربط حساب Google من الإعدادات."_s, this);
    box->setObjectName(u"loginDuplicateProviderDialog"_s);
    box->setDefaultButton(box->addButton(u"حسناً"_s, KitMessageDialog::Role::accept));
    // open returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Opens the reset dialog without blocking, starting from the address typed on the page. The
// returned pointer is good only until the dialog closes, because the dialog then deletes itself.
QWidget *LoginScreen::_showForgotPasswordDialog()
{
    auto *dialog = new KitDialog(this);
    dialog->setObjectName(u"loginResetDialog"_s);
    dialog->setWindowTitle(u"إعادة تعيين كلمة المرور"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    POSTheme::applyTo(dialog, POSTheme::lightTheme());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *title = new QLabel(u"إعادة تعيين كلمة المرور"_s, content);
    title->setFont(AppFonts::uiFont(18, QFont::Bold));
    column->addWidget(title);
    auto *text = new QLabel(u"سيتم إرسال رابط إعادة تعيين كلمة المرور إلى بريدك الإلكتروني"_s, content);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *caption = new QLabel(u"البريد الإلكتروني"_s, content);
    column->addWidget(caption);
    auto *field = new QLineEdit(content);
    field->setObjectName(u"resetEmail"_s);
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    field->setAccessibleName(u"البريد الإلكتروني"_s);
    field->setMinimumWidth(320);
    const QString loginEmail = m_email->edit()->text();
    if (!loginEmail.isEmpty())
        field->setText(loginEmail);
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *back = new QPushButton(u"ارجع"_s, content);
    back->setObjectName(u"resetBack"_s);
    auto *send = new QPushButton(u"إرسال"_s, content);
    send->setObjectName(u"resetSend"_s);
    buttons->addWidget(back);
    buttons->addWidget(send);
    column->addLayout(buttons);

    // Becomes null once the dialog is deleted, which lets submit and cancel tell that there is
    // nothing left to close.
    QPointer<QDialog> guard(dialog);
    const auto submit = [this, guard, field] {
        const QString email = field->text().trimmed();
        if (email.isEmpty() || !guard)
            return;
        // The address has already been copied out of the field, which goes away with the dialog.
        // The send belongs to the screen and continues after the dialog has closed.
        guard->close();
        startDetached(sendReset(email), u"password reset"_s);
    };
    const auto cancel = [guard] {
        if (guard)
            guard->close();
    };
    // The wrapper gets the same two functions as the buttons, so both ways of submitting apply the
    // same test for an empty address.
    auto *wrapper = new KeyboardSubmittable(content, submit, cancel, dialog);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(wrapper);
    connect(send, &QPushButton::clicked, dialog, submit);
    connect(back, &QPushButton::clicked, dialog, cancel);
    dialog->open();
    field->setFocus();
    return dialog;
}

// Takes the address by value so that the coroutine owns its copy; the caller's string is gone once
// the first wait hands control back.
QCoro::Task<void> LoginScreen::sendReset(QString email)
{
    QPointer<LoginScreen> self(this);
    // Must be set before the controller is called: its state changes reach onControllerState
    // during the send, and without the flag they would switch the loading state on their own.
    m_resetRunning = true;
    setLoading(true);
    bool sent = false;
    try {
        AuthController *controller = m_services.controller;
        co_await controller->sendPasswordResetEmail(email);
        sent = true;
    } catch (const std::exception &e) {
        qCInfo(lcLoginScreen) << "the reset mail was not sent:" << e.what();
    }
    // Covers success and failure alike, as everything after this uses the screen.
    if (!self)
        co_return;
    if (sent)
        showSnackBar(this, u"✅ تم إرسال رابط إعادة تعيين كلمة المرور\n📧 تحقق من صندوق الوارد أو Spam"_s,
                     ToastKind::success, std::chrono::seconds(6));
    else
        showSnackBar(this, kGenericFailure, ToastKind::info, std::chrono::seconds(4));
    // From here on the controller's state drives the loading display again.
    m_resetRunning = false;
    setLoading(false);
}

// Pushes a page onto the navigator that contains this screen. An empty factory is ignored, and
// without a navigator the page isn't even built, so no widget is left without an owner.
void LoginScreen::open(const Page &page)
{
    if (!page)
        return;
    Navigator *navigator = Navigator::enclosing(this);
    if (!navigator) {
        qCWarning(lcLoginScreen) << "no navigator to open the page on";
        return;
    }
    // The navigator is passed to the factory as the parent, so the new page doesn't depend on this
    // screen's lifetime.
    navigator->push(page(navigator));
}

} // namespace norvale
