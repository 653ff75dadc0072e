/*
 * Builds the sign-up form and turns a press on its button into one call to the authentication
 * controller. _signUp checks the controller's state, the consent and the fields, starts the
 * sign-up detached and returns without a result. The result arrives in onControllerState, where a
 * step from working to idle means success and a failed state carries the exception to show.
 * m_wasWorking holds the previous state for that comparison, and m_acceptanceComing remembers a
 * promise made to the acceptance gate until the outcome settles it.
 */
#include "features/authentication/presentation/registration_screen.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "core/routing/route_paths.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/auth_exceptions.h"
#include "features/authentication/presentation/password_strength_meter.h"
#include "features/authentication/presentation/sign_in_form.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/gradient_button.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/pos_components.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRegistrationScreen, "norvale.auth.registration")

namespace norvale {

using sign_in_form::LabelledField;

RegistrationScreen::RegistrationScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_focus({u"email"_s, u"password"_s, u"confirm"_s})
{
    // The controller is the one service the screen cannot do without. Each of the optional
    // functions is tested before it is used, directly or through m_acceptanceComing.
    Q_ASSERT(m_services.controller);
    setObjectName(u"RegistrationScreen"_s);
    QWidget *content = nullptr;
    QVBoxLayout *column =
        sign_in_form::pageColumn(this, u"إنشاء حساب جديد"_s, u"registrationTitleBar"_s, content);

    column->addWidget(sign_in_form::headerCard(u"إنشاء حسابك في Norvale | نورفيل"_s, u"اكمل البيانات التالية"_s, content));

    QLineEdit *email = POSComponents::textField(
        {u"أدخل بريدك الإلكتروني"_s, u"البريد الإلكتروني"_s, [this] { m_focus.next(this, u"email"_s); },
         KeyboardType::email, false},
        content);
    email->setObjectName(u"registrationEmail"_s);
    m_email = new LabelledField(u"البريد الإلكتروني"_s, email, content);
    QLineEdit *password = POSComponents::textField(
        {u"أدخل كلمة المرور (6 أحرف على الأقل)"_s, u"كلمة المرور"_s, [this] { m_focus.next(this, u"password"_s); },
         KeyboardType::text, true},
        content);
    password->setObjectName(u"registrationPassword"_s);
    m_password = new LabelledField(u"كلمة المرور"_s, password, content);
    QLineEdit *confirm = POSComponents::textField(
        {u"أعد إدخال كلمة المرور"_s, u"تأكيد كلمة المرور"_s, [this] { _signUp(); }, KeyboardType::text, true}, content);
    confirm->setObjectName(u"registrationConfirm"_s);
    m_confirm = new LabelledField(u"تأكيد كلمة المرور"_s, confirm, content);
    // The same three keys as in the initialiser list and in the callbacks above that call next();
    // a renamed key has to change in all of these places.
    m_focus.attach(u"email"_s, email);
    m_focus.attach(u"password"_s, password);
    m_focus.attach(u"confirm"_s, confirm);
    m_meter = new PasswordStrengthMeter(content);
    // textChanged also reports text set by code, so the meter follows the field however it is
    // filled.
    connect(password, &QLineEdit::textChanged, m_meter, &PasswordStrengthMeter::setPassword);
    column->addWidget(m_email);
    column->addWidget(m_password);
    column->addWidget(m_meter);
    column->addWidget(m_confirm);
    for (LabelledField *f : {m_email, m_password, m_confirm})
        f->setMinimumWidth(360);

    auto *terms = new QHBoxLayout;
    terms->setSpacing(4);
    m_terms = new QCheckBox(content);
    m_terms->setObjectName(u"registrationTerms"_s);
    m_terms->setAccessibleName(u"أوافق على سياسة الخصوصية وشروط الاستخدام"_s);
    // m_signUpButton is created further down; the lambda reads it only when the box is toggled,
    // after the constructor has set it. _signUp tests m_termsAccepted itself, so the button's look
    // is not what enforces the consent.
    connect(m_terms, &QCheckBox::toggled, this, [this](bool on) {
        m_termsAccepted = on;
        m_signUpButton->setDisabledLook(!on);
    });
    terms->addWidget(m_terms);
    const auto link = [this, content](const QString &text, const QString &name, const QString &path) {
        QPushButton *button = sign_in_form::textButton(text, name, content);
        // Of two style rules with the same selector the later one wins, so this replaces the 6
        // pixel padding from textButton and lets the links sit within the sentence. The colours of
        // the first rule stay.
        button->setStyleSheet(button->styleSheet() + u"QPushButton { padding: 0px; text-decoration: underline; }"_s);
        // The path is captured by value, because a click comes long after the reference passed to
        // the builder has gone.
        connect(button, &QPushButton::clicked, this, [this, path] {
            if (m_services.pushRoute)
                m_services.pushRoute(path);
        });
        return button;
    };
    terms->addWidget(new QLabel(u"أوافق على "_s, content));
    terms->addWidget(link(u"سياسة الخصوصية"_s, u"registrationPrivacyLink"_s, RoutePaths::legalPrivacy));
    terms->addWidget(new QLabel(u" و"_s, content));
    terms->addWidget(link(u"شروط الاستخدام"_s, u"registrationTermsLink"_s, RoutePaths::legalTerms));
    terms->addWidget(new QLabel(u"."_s, content));
    terms->addStretch();
    column->addLayout(terms);

    m_signUpButton = POSComponents::gradientButton({sign_in_form::kBlue, QColor(0xFF1565C0u)}, false,
                                                   [this] { _signUp(); }, u"إنشاء الحساب"_s, true, content);
    m_signUpButton->setObjectName(u"registrationSignUp"_s);
    column->addWidget(m_signUpButton);

    m_signInLink = sign_in_form::textButton(u"لديك حساب بالفعل؟ تسجيل الدخول"_s, u"registrationSignIn"_s, content);
    connect(m_signInLink, &QPushButton::clicked, this, &RegistrationScreen::backToSignIn);
    column->addWidget(m_signInLink);
    column->addStretch();

    connect(m_services.controller, &AuthController::stateChanged, this, &RegistrationScreen::onControllerState);
    // The controller lives outside this screen and may already be working, so the starting value
    // is read from it; the first state change is then compared with the state that really came
    // before.
    m_wasWorking = m_services.controller->state().status == AuthController::Status::working;
}

RegistrationScreen::~RegistrationScreen()
{
    // Runs while the line edits still exist: the child widgets are deleted only in QWidget's
    // destructor, after this body and after m_focus itself.
    m_focus.dispose();
}

bool RegistrationScreen::validate()
{
    // On the texts as typed: a space a person typed is part of what they confirm.
    const QString email = m_email->edit()->text();
    const QString password = m_password->edit()->text();
    // All three fields are judged before the result is formed, so one press shows every message at
    // once, and a field that has become right loses its old message.
    m_email->setError(!email.isEmpty() && email.contains(u'@') ? std::nullopt
                                                                 : std::optional<QString>(u"اكتب بريد إلكتروني صحيح"_s));
    m_password->setError(password.size() >= 6
                             ? std::nullopt
                             : std::optional<QString>(u"يجب أن تكون كلمة المرور 6 أحرف على الأقل"_s));
    m_confirm->setError(m_confirm->edit()->text() == password ? std::nullopt
                                                              : std::optional<QString>(u"كلمتا المرور غير متطابقتين"_s));
    // The verdict is read back from the fields, so the form is refused exactly when at least one
    // of them shows a message.
    return !m_email->error() && !m_password->error() && !m_confirm->error();
}

void RegistrationScreen::_signUp()
{
    // The button and the confirm field's callback both lead here, so a second call can come while
    // a sign-up is still running.
    if (m_services.controller->state().status == AuthController::Status::working)
        return;
    if (!m_termsAccepted) {
        showSnackBar(this, kTermsRequired, ToastKind::error, std::chrono::seconds(4));
        return;
    }
    if (!validate())
        return;
    AuthController *controller = m_services.controller;
    // The gate is told only if a record will really follow, hence the test of both functions. Flag
    // and call come before the start below: a coroutine can run as far as its first suspension,
    // and change the controller's state, before startDetached returns, and onControllerState must
    // find the flag already set.
    if (m_services.recordAcceptance && m_services.acceptanceComing) {
        m_acceptanceComing = true;
        m_services.acceptanceComing(true);
    }
    startDetached(controller->signUpWithEmailAndPassword(m_email->edit()->text().trimmed(),
                                                         m_password->edit()->text().trimmed()),
                  u"sign-up"_s);
}

// Static, with the function taken by value: the copy lives in the coroutine's frame, so the
// recording can finish even if this screen is destroyed meanwhile. Using m_services after the
// co_await would lose that.
QCoro::Task<void> RegistrationScreen::recordAcceptance(std::function<QCoro::Task<void>()> record)
{
    try {
        co_await record();
    } catch (const std::exception &e) {
        // The acceptance gate asks again while the record is missing; the new owner goes on.
        qCWarning(lcRegistrationScreen) << "the legal acceptance was not recorded:" << e.what();
    }
}

void RegistrationScreen::onControllerState()
{
    const AuthController::State &state = m_services.controller->state();
    const bool wasWorking = m_wasWorking;
    const bool working = state.status == AuthController::Status::working;
    // Updated before any early return and before the calls below, so that a further state change
    // is compared with this one and not with an older one.
    m_wasWorking = working;
    m_signUpButton->setLoading(working);
    m_signInLink->setEnabled(!working);
    // Idle alone proves nothing, since it is also the state when no sign-up has run; only idle
    // straight after working counts as success.
    if (wasWorking && state.status == AuthController::Status::idle) {
        // The gate is not told false here, because the record it was promised is started next.
        // Clearing the flag keeps a later failure from withdrawing a promise already kept.
        m_acceptanceComing = false;
        if (m_services.recordAcceptance)
            startDetached(recordAcceptance(m_services.recordAcceptance), u"legal acceptance"_s);
        showSnackBar(this, kSignedUp, ToastKind::success, std::chrono::seconds(1));
        return;
    }
    if (state.status != AuthController::Status::failed || !state.failure)
        return;
    // Withdraws the promise once, and only if _signUp made it. The flag is set only when
    // acceptanceComing is present, so the call needs no test of its own.
    if (m_acceptanceComing) {
        m_acceptanceComing = false;
        m_services.acceptanceComing(false);
    }
    // Rethrowing is the way to reach the type held in an exception_ptr. Handlers are tried from
    // top to bottom, so the duplicate-provider case has to stay first.
    try {
        std::rethrow_exception(state.failure);
    } catch (const DuplicateProviderException &e) {
        // Google is the one provider with a dialog of its own; a duplicate under any other
        // provider gets the plain failure text.
        if (e.providerId() == u"google.com") {
            showDuplicateAccountDialog();
            return;
        }
        showSnackBar(this, sign_in_form::failureText(state.failure), ToastKind::error);
    } catch (const AuthException &e) {
        showSnackBar(this, e.message(), ToastKind::error);
    } catch (...) {
        showSnackBar(this, sign_in_form::failureText(state.failure), ToastKind::error);
    }
}

void RegistrationScreen::showDuplicateAccountDialog()
{
    auto *box = new KitMessageDialog(u"حساب موجود مسبقاً"_s,
                                     u"هذا البريد الإلكتروني مرتبط بحساب Google. يرجى تسجيل الدخول باستخدام Google."_s, this);
    box->setObjectName(u"registrationDuplicateDialog"_s);
    QPushButton *cancel = box->addButton(u"إلغاء"_s, KitMessageDialog::Role::reject);
    cancel->setObjectName(u"duplicateCancel"_s);
    QPushButton *google = box->addButton(u"تسجيل الدخول بـ Google"_s, KitMessageDialog::Role::accept);
    google->setObjectName(u"duplicateGoogle"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Queued, so the dialog finishes handling the click before the page is popped. Popping may
    // destroy this screen, which is the dialog's parent, and a direct call could do that in the
    // middle of the dialog's own click handling. With this screen as the context, the call is
    // dropped if the screen goes first.
    connect(google, &QPushButton::clicked, this, [this] {
        // Back to the sign-in screen, where the Google sign-in is offered.
        if (Navigator *navigator = Navigator::enclosing(this))
            navigator->pop();
    }, Qt::QueuedConnection);
    // The dialog deletes itself on closing, and the QPointer then becomes null, so
    // duplicateDialog() does not return a dangling pointer.
    m_duplicate = box;
    box->open();
}

void RegistrationScreen::backToSignIn()
{
    if (m_services.controller->state().status == AuthController::Status::working)
        return;
    Navigator *navigator = Navigator::enclosing(this);
    if (!navigator)
        return;
    // Pops only when there is a page to return to and this screen is on top; otherwise the pop
    // would close some other page. Nothing may touch this object after the pop, which can destroy
    // it.
    if (navigator->canPop() && navigator->topPage() == this) {
        navigator->pop();
        return;
    }
    // With nothing to go back to, a new sign-in screen becomes the root, parented to the navigator
    // and not to this screen, which it replaces.
    if (m_services.loginScreen)
        navigator->setRoot(m_services.loginScreen(navigator));
}

} // namespace norvale
