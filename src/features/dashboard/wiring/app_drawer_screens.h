#pragma once

#include "core/presentation/app_routes.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"

#include <QString>

#include <functional>

#include <memory>

namespace norvale {

class CloudFileStore;
class ProviderContainer;
class UrlOpener;

// What the drawer's screens are built over: the application's container, the cloud's file store
// (pictures of the shop, brands, expenses), who is looking, and the public store's host the shop
// settings preview their links with.
struct AppDrawerEnvironment {
    ProviderContainer *container = nullptr;
    CloudFileStore *fileStore = nullptr;
    AppAccess access;
    QString storeHost;
    // The settings page's way to the router's routes and to the system's browser.
    std::function<void(const QString &path)> pushRoute;
    UrlOpener *urlOpener = nullptr;
    // After a sign-out from the settings page.
    std::function<void()> afterSignOut;
};

// Every drawer entry's screen as the application wires it. Screens that open other drawer
// screens by their keys (the selling screen's F4 and F12, the expenses screen's way to the cash
// dashboard) go through the returned table itself, so the caller keeps it alive as long as the
// drawer; the table holds only a weak reference to itself.
std::shared_ptr<DashboardDrawerScreens> appDrawerScreens(const AppDrawerEnvironment &environment);

// Who the drawer is built for, as the application knows it: the gates' sources, the container's
// pending-order count and the sign-out that keeps unsent records queued.
DashboardDrawerAccess appDrawerAccess(ProviderContainer &container, const AppAccess &access);

// The guide page over the drawer's table: its cards open the table's screens in the main screen's
// body, and show their button only where the drawer would show the screen to this user.
std::function<QWidget *(QWidget *parent)> appGuidePage(ProviderContainer &container,
                                                       std::shared_ptr<DashboardDrawerScreens> table,
                                                       DashboardDrawerAccess access);

} // namespace norvale
