#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CloudAuth;
class HasShop;
struct CloudUser;

// The pages the gate chooses between; each builds a new widget under the given parent. An empty
// factory shows a placeholder page with the page's name.
struct AuthGatePages {
    using Page = std::function<QWidget *(QWidget *parent)>;
    Page signIn;            // LoginScreen; "تسجيل الدخول"
    Page adminDashboard;    // SuperAdminDashboard; "لوحة الإدارة"
    Page shopRegistration;  // ShopRegistrationWizard; "إنشاء متجر جديد"
    Page mainScreen;
};

// The ownership check run before an account reaches its shop (ShopSecurityService's
// validateShopOwnership); its answer is not used, the wipe it may make is what matters.
using OwnershipCheck = std::function<QCoro::Task<bool>(QString uid)>;

// Whether one signed-in account is a platform administrator, asked once: the answer stays valid
// for that account as long as someone holds the check. A failing test counts as "no".
class SuperAdminCheck final : public QObject {
    Q_OBJECT
public:
    explicit SuperAdminCheck(std::function<QCoro::Task<bool>()> test, QObject *parent = nullptr);

    // None while the test runs.
    std::optional<bool> value() const { return m_value; }

Q_SIGNALS:
    void finished();

private:
    static QCoro::Task<void> run(QPointer<SuperAdminCheck> self, std::function<QCoro::Task<bool>()> test);

    std::optional<bool> m_value;
};

// One check per account id over the container's authentication repository (its isSuperAdmin,
// which always concerns the sign-in client's current user).
extern const ProviderFamily<SuperAdminCheck, QString> _superAdminCheckProvider;

// The root gate of "/" and "/login". Signed out it shows the sign-in page; a platform
// administrator goes to the administration dashboard without any shop being examined; anyone else
// waits on the loading screen while the ownership check runs to its end (its answer and failure
// change nothing), then the has-shop answer decides: the main screen, the shop registration, or
// an error screen whose retry runs the ownership check and the has-shop answer again (never the
// administrator check, whose answer for the same account stays valid).
//
// It decides again at every change of the signed-in account, and a page it leaves is destroyed,
// so the next account never sees the previous one's screen. A gate that its navigator has taken
// off the stack (the router moved to another location) decides nothing more.
class AuthGate : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, signIn, adminDashboard, shopRegistration, mainScreen, shopError };
    static inline const QString kAdminClaim = QStringLiteral("admin");
    static inline const QString kShopErrorTitle = QStringLiteral("تعذّر التحقق من بيانات المتجر");
    static inline const QString kRetry = QStringLiteral("إعادة المحاولة");
    static inline const QString kProductName = QStringLiteral("Norvale");
    static inline const QString kAppIconAsset = QStringLiteral("assets/images/app_icon.png");
    // A registration page that sets this property to true keeps the gate on it once the account
    // has a shop (its own success page shows); the gate moves on at the first decision after the
    // page sets it back to false.
    static constexpr const char *kHoldsRegistration = "holdsRegistration";

    struct Services {
        CloudAuth *auth = nullptr;
        HasShop *hasShop = nullptr;
        OwnershipCheck ownershipCheck;  // empty: nothing to check
        // The administrator check of an account; empty: the token's "admin" claim, asked once
        // per account.
        std::function<std::shared_ptr<SuperAdminCheck>(const QString &uid)> superAdminCheck;
        // Lets go of the checks of accounts no longer watched; may be empty.
        std::function<void()> releaseSuperAdminChecks;

        // The administrator checks of the container's family.
        void useContainer(ProviderContainer &container);
    };

    AuthGate(Services services, AuthGatePages pages, QWidget *parent = nullptr);
    ~AuthGate() override;

    View view() const { return m_view; }
    QWidget *currentPage() const { return m_page; }

    // The token's "admin" claim as a boolean; false when the token can't be read.
    static QCoro::Task<bool> hasAdminClaim(CloudAuth &auth);

Q_SIGNALS:
    void viewChanged(norvale::AuthGate::View view);

private:
    enum class Phase { idle, adminCheck, ownershipCheck, awaitingShop, decided };

    void retire();
    void onAccount(const std::optional<CloudUser> &user);
    void checkAdministrator(quint64 generation);
    void onAdministratorAnswer(quint64 generation);
    void runShopStages(bool reloadHasShop);
    static QCoro::Task<void> checkOwnership(QPointer<AuthGate> self, quint64 generation, QString uid,
                                            bool reloadHasShop);
    void decideByShop();
    void retryShop();
    void showView(View view);
    QWidget *build(View view);
    QWidget *buildLoading();
    QWidget *buildShopError();

    Services m_services;
    AuthGatePages m_pages;
    std::optional<QString> m_uid;
    std::shared_ptr<SuperAdminCheck> m_adminCheck;
    bool m_accountSeen = false;
    quint64 m_generation = 0;
    Phase m_phase = Phase::idle;
    View m_view = View::loading;
    QPointer<QWidget> m_page;
    bool m_stacked = false;
    bool m_retired = false;
};

} // namespace norvale
