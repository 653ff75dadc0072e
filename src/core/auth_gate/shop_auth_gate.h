#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace norvale {

class CloudAuth;
class ShopController;
struct CloudUser;

// The pages the gate chooses between; each builds a new widget under the given parent. An empty
// factory shows a placeholder page with the page's name.
struct ShopAuthGatePages {
    using Page = std::function<QWidget *(QWidget *parent)>;
    Page signIn;            // "تسجيل الدخول"
    Page adminDashboard;    // "لوحة الإدارة"
    Page shopRegistration;  // "إنشاء متجر جديد"
    Page mainScreen;
};

// The ownership check run before an account reaches its shop (ShopSecurityService's
// validateShopOwnership); its answer is not used, the wipe it may make is what matters.
using OwnershipCheck = std::function<QCoro::Task<bool>(QString uid)>;

// The root gate: signed out it shows the sign-in page; a platform administrator (the token's
// "admin" claim) goes to the administration dashboard; anyone else waits on a loading view while
// the ownership check runs, then reaches the main screen when the account has a shop and the
// shop registration otherwise. It decides again at every change of the signed-in account, and
// a page it leaves is destroyed, so the next account never sees the previous one's screen. A gate
// that its navigator has taken off the stack (the router moved to another location) decides
// nothing more.
//
// Whether the account has a shop is the shop controller's answer for that account. A shop that
// could not be read leads to the main screen, whose error card offers to load it again: only a
// definite "no shop" offers the registration, which would otherwise write over a shop that
// exists.
class ShopAuthGate : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, signIn, adminDashboard, shopRegistration, mainScreen };
    static inline const QString kAdminClaim = QStringLiteral("admin");
    // A registration page that sets this property to true keeps the gate on it once the account
    // has a shop (its own success page shows); the gate moves on at the first decision after the
    // page sets it back to false.
    static constexpr const char *kHoldsRegistration = "holdsRegistration";

    ShopAuthGate(CloudAuth &auth, ShopController &shop, OwnershipCheck ownershipCheck, ShopAuthGatePages pages,
                 QWidget *parent = nullptr);
    ~ShopAuthGate() override;

    View view() const { return m_view; }
    QWidget *currentPage() const { return m_page; }

Q_SIGNALS:
    void viewChanged(norvale::ShopAuthGate::View view);

private:
    enum class Phase { idle, checking, awaitingShop, registration, decided };

    void retire();
    void onAccount(const std::optional<CloudUser> &user);
    static QCoro::Task<void> admit(QPointer<ShopAuthGate> self, quint64 generation, QString uid);
    static QCoro::Task<bool> isAdministrator(CloudAuth &auth);
    void decideByShop();
    void showView(View view);
    QWidget *build(View view);

    QPointer<CloudAuth> m_auth;
    QPointer<ShopController> m_shop;
    OwnershipCheck m_ownershipCheck;
    ShopAuthGatePages m_pages;
    std::optional<QString> m_uid;
    bool m_accountSeen = false;
    quint64 m_generation = 0;
    Phase m_phase = Phase::idle;
    View m_view = View::loading;
    QPointer<QWidget> m_page;
    bool m_stacked = false;
    bool m_retired = false;
};

} // namespace norvale
