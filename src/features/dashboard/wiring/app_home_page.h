#pragma once

#include "features/dashboard/presentation/daily_snapshot_dashboard.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"

#include <memory>

namespace norvale {

class ProviderContainer;

// The home page as the application builds it: its figures from the container, and the screens it
// opens from the drawer's table (the selling screen, the product list, the sales history, the
// clients) and the new-product form. The table is kept alive as long as the factory.
HomePageFactory appHomePage(ProviderContainer &container, std::shared_ptr<DashboardDrawerScreens> screens);

// The same page's services, for the tests that open it in a window of their own.
DailySnapshotServices appHomePageServices(ProviderContainer &container,
                                          const std::shared_ptr<DashboardDrawerScreens> &screens);

} // namespace norvale
