/*
 * Builds the home page, with its shortcuts led to the drawer's own page factories. The services
 * are gathered again for each page made; without a table, just the new-product form is added to
 * what the container gives.
 */
#include "features/dashboard/wiring/app_home_page.h"

#include "features/products/presentation/product_form_screen.h"

namespace norvale {

DailySnapshotServices appHomePageServices(ProviderContainer &container,
                                          const std::shared_ptr<DashboardDrawerScreens> &screens)
{
    DailySnapshotServices services = DailySnapshotServices::from(container);
    if (screens) {
        // Each factory holds the table, so a page opened from the home page outlives no screen it
        // opens by key.
        const auto fromTable = [screens](DrawerScreenFactory DashboardDrawerScreens::*entry) -> HomePageFactory {
            if (!((*screens).*entry))
                return {};
            return [screens, entry](QWidget *parent) { return ((*screens).*entry)(parent); };
        };
        services.pos = fromTable(&DashboardDrawerScreens::pos);
        services.productList = fromTable(&DashboardDrawerScreens::products);
        services.sales = fromTable(&DashboardDrawerScreens::salesManagement);
        services.clientManagement = fromTable(&DashboardDrawerScreens::clients);
        services.reports = fromTable(&DashboardDrawerScreens::reports);
    }
    services.newProduct = [&container](QWidget *parent) -> QWidget * {
        // No product, not editing, no initial name: a blank form.
        return ProductFormScreen::page(container, std::nullopt, false, std::nullopt, parent);
    };
    return services;
}

HomePageFactory appHomePage(ProviderContainer &container, std::shared_ptr<DashboardDrawerScreens> screens)
{
    return [&container, screens](QWidget *parent) -> QWidget * {
        return new DailySnapshotDashboard(appHomePageServices(container, screens), parent);
    };
}

} // namespace norvale
