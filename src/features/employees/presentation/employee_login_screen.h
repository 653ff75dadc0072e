#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvale {

class AuthController;
class EmployeeAuthService;
class LoadingSpinner;

// The sign-in of the employees whose accounts the owner made. A signed-in employee is handed to
// the authentication controller, which clears the previous user's data and rebuilds the shop
// providers; the root gate then shows the employee's shop. The screen itself opens no main
// screen: one opened here would stand over the gate's and start without the shop.
class EmployeeLoginScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kResetSent = QStringLiteral("✅ انرسل رابط إعادة التعيين لبريدك");
    static inline const QString kResetFailed = QStringLiteral("صار خطأ — جرب مرة ثانية");
    static inline const QString kInvalidEmail = QStringLiteral("اكتب بريد إلكتروني صحيح");

    struct Services {
        EmployeeAuthService *employees = nullptr;
        AuthController *controller = nullptr;  // the after-sign-in steps; may be null
    };

    explicit EmployeeLoginScreen(Services services, QWidget *parent = nullptr);
    ~EmployeeLoginScreen() override;

    bool isSigningIn() const { return m_signingIn; }
    // Opens the forgotten-password dialog (modeless); returned for tests and screenshots.
    QWidget *_showForgotPasswordDialog();

private:
    QCoro::Task<void> _login();
    bool validate();
    void setSigningIn(bool signingIn);
    QCoro::Task<void> sendReset(QString email);

    Services m_services;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QLabel *m_emailError;
    QLabel *m_passwordError;
    QToolButton *m_reveal;
    QPushButton *m_signIn;
    LoadingSpinner *m_spinner;
    bool m_passwordHidden = true;
    bool m_signingIn = false;
};

} // namespace norvale
