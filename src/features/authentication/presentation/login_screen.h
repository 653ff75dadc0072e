#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class AuthController;
class Clock;
class ConnectivityMonitor;
class GradientButton;
class PreferencesStore;
namespace sign_in_form {
class LabelledField;
}

// What a signed-out shop owner sees: e-mail and Google sign-in through the authentication
// controller, the remembered address, the refusal to try offline, the password-reset mail, and
// the ways to the registration and to the employees' sign-in.
//
// The count of failed tries and its notices are a courtesy of this screen only: they start again
// whenever the screen is built anew, so they protect no account. What stops guessing is the
// sign-in service's own throttle ("too-many-requests"), whose message this screen shows.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxFailedTries = 5;
    static constexpr std::chrono::milliseconds kConnectivityLimit{600};
    static inline const QString kRememberMeKey = QStringLiteral("remember_me");
    static inline const QString kEmailKey = QStringLiteral("email");
    static inline const QString kPasswordKey = QStringLiteral("password");
    static inline const QString kNoInternet = QStringLiteral("ماكو إنترنت — تسجيل الدخول يحتاج اتصال بالإنترنت");
    static inline const QString kGenericFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");

    using Page = std::function<QWidget *(QWidget *parent)>;
    struct Services {
        AuthController *controller = nullptr;
        PreferencesStore *preferences = nullptr;    // null: nothing remembered
        ConnectivityMonitor *connectivity = nullptr;  // null: never blocked
        Clock *clock = nullptr;                     // null: the system clock
        Page registration;   // RegistrationScreen, opened as a new page
        Page employeeLogin;  // EmployeeLoginScreen, opened as a new page
    };

    explicit LoginScreen(Services services, QWidget *parent = nullptr);
    ~LoginScreen() override;

    int failedTries() const { return m_failedTries; }
    bool isLoading() const { return m_loading; }

    // Opens the password-reset dialog (modeless, so the caller goes on at once); the dialog is
    // returned for tests and screenshots.
    QWidget *_showForgotPasswordDialog();

private:
    void _loadSavedCredentials();
    QCoro::Task<void> _signIn();
    QCoro::Task<bool> _blockedByOffline();
    void _saveCredentials();
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> sendReset(QString email);
    void onControllerState();
    bool validate();
    void setLoading(bool loading);
    void updateNotice();
    void showDuplicateProviderDialog();
    void open(const Page &page);

    Services m_services;
    Clock &m_clock;
    sign_in_form::LabelledField *m_email;
    sign_in_form::LabelledField *m_password;
    QCheckBox *m_remember;
    QPushButton *m_forgot;
    QLabel *m_notice;
    GradientButton *m_signInButton;
    QPushButton *m_google;
    QPushButton *m_register;
    QPushButton *m_employee;
    bool m_loading = false;
    bool m_rememberEmail = false;
    int m_failedTries = 0;
    bool m_resetRunning = false;
};

} // namespace norvale
