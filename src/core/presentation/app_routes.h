#pragma once

#include "core/routing/route_table.h"

#include <functional>
#include <optional>

class QWidget;

namespace norvale {

class CurrentEmployeeSource;
class CurrentShopSource;
class SignedInAccountSource;

// The pages the routes lead to. Each belongs to the screens of its own feature; an empty factory
// shows a placeholder page with the screen's name.
struct AppPages {
    using Page = std::function<QWidget *(QWidget *parent)>;
    Page authGate;
    std::function<QWidget *(std::optional<QString> platform, std::optional<QString> redirect, QWidget *parent)> webDesktopAuth;
    std::function<QWidget *(bool privacy, QWidget *parent)> legalPages;
    Page deleteAccount;
    Page featureGateSettings;
    Page agentChat;
    Page onlineOrders;
    std::function<QWidget *(const QString &shopId, QWidget *parent)> shopHome;
    std::function<QWidget *(const QString &shopId, const QString &productId, QWidget *parent)> productDetails;
    std::function<QWidget *(const QString &shopId, QWidget *parent)> cart;
    std::function<QWidget *(const QString &shopId, QWidget *parent)> buyerOrders;
    std::function<QWidget *(const QString &shopId, QWidget *parent)> checkout;
    std::function<QWidget *(const QString &shopId, const QString &orderId, QWidget *parent)> orderConfirmation;
    std::function<QWidget *(const QString &shopId, const QString &orderId, QWidget *parent)> orderTracking;
};

// Who is looking: the role-guarded settings routes and the online-orders check read these.
struct AppAccess {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
};

// The application's route table. Deleting the account and switching the shop's features are the
// owner's: those routes show their page through a role guard, beyond the signed-in check every
// non-public route has. The online orders are the owner's and the managers' (they move stock and
// cash), behind the same guard, and send the user home while the loaded shop has the online store
// switched off. `errorPage` builds the page for a missing or empty path parameter.
// "رجوع" on a refused page goes back in the navigator when it can, else to `goHome` (the "/").
RouteTable buildAppRoutes(AppPages pages, AppAccess access,
                          std::function<QWidget *(const QString &title, QWidget *parent)> errorPage,
                          std::function<void()> goHome = {});

// The online-orders check: home when a loaded shop's features don't hold true under
// "onlineStore"; stays while no shop is loaded, after a failure, or without a shop source.
std::optional<QString> onlineStoreCheck(const CurrentShopSource *shop);

} // namespace norvale
