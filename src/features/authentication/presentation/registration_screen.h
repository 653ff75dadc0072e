#pragma once

#include "shared/widgets/form_focus_manager.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace norvale {

class AuthController;
class GradientButton;
class PasswordStrengthMeter;
namespace sign_in_form {
class LabelledField;
}

// Where a new shop owner makes an account: the e-mail, the password twice with its strength
// meter, and the acceptance of the privacy policy and terms of use. The sign-up goes through the
// authentication controller and its outcome comes back through the controller's state; after a
// success the acceptance is recorded and the screen stays until the gate takes the new account
// on to the shop registration.
class RegistrationScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTermsRequired =
        QStringLiteral("يرجى قبول سياسة الخصوصية وشروط الاستخدام للمتابعة.");
    static inline const QString kSignedUp = QStringLiteral("✅ تم تسجيل حسابك — جاري الانتقال لإعداد المحل...");

    struct Services {
        AuthController *controller = nullptr;
        std::function<QCoro::Task<void>()> recordAcceptance;  // the legal acceptance; may be empty
        std::function<void(const QString &path)> pushRoute;   // opens "/legal/privacy", "/legal/terms"
        std::function<QWidget *(QWidget *parent)> loginScreen;  // when there is nothing to go back to
        // Told true before a sign-up whose acceptance is recorded once it succeeds, and false
        // when it failed, so the acceptance gate never asks the new account a second time.
        std::function<void(bool coming)> acceptanceComing;
    };

    explicit RegistrationScreen(Services services, QWidget *parent = nullptr);
    ~RegistrationScreen() override;

    const FormFocusManager &focusManager() const { return m_focus; }
    // The duplicate-account dialog while it is open.
    QWidget *duplicateDialog() const { return m_duplicate; }

private:
    void _signUp();
    bool validate();
    void onControllerState();
    void showDuplicateAccountDialog();
    void backToSignIn();
    static QCoro::Task<void> recordAcceptance(std::function<QCoro::Task<void>()> record);

    Services m_services;
    FormFocusManager m_focus;
    sign_in_form::LabelledField *m_email;
    sign_in_form::LabelledField *m_password;
    sign_in_form::LabelledField *m_confirm;
    PasswordStrengthMeter *m_meter;
    QCheckBox *m_terms;
    GradientButton *m_signUpButton;
    QPushButton *m_signInLink;
    bool m_termsAccepted = false;
    bool m_wasWorking = false;
    bool m_acceptanceComing = false;  // the gate was told a sign-up's acceptance is on its way
    QPointer<QWidget> m_duplicate;
};

} // namespace norvale
