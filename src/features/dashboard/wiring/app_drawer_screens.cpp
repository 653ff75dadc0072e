/*
 * Fills the table of page factories behind the drawer, and prepares the access data and the guide
 * page that go with it. Nothing is built at wiring time: a factory makes its page when it is
 * called, reading what it needs from the container and handing on the shop, employee and account
 * sources captured here. Pages that open another entry by key share one lambda that finds the
 * table again at that moment, and the guide page looks its screens up in the same table. The
 * container and the file store are held by reference, so both must outlive the table and its
 * pages.
 */
#include "features/dashboard/wiring/app_drawer_screens.h"
#include "features/dashboard/wiring/app_report_screens.h"

#include "core/presentation/navigation_notifier.h"
#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/providers/clock_provider.h"
#include "features/accounting/presentation/chart_of_accounts_screen.h"
#include "features/ai_guide/presentation/guide_screen.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/barcode_printing/presentation/barcode_printing_screen.h"
#include "features/online_orders/application/pending_orders_count.h"
#include "features/online_orders/wiring/online_orders_wiring.h"
#include "features/barcode_printing/presentation/barcode_printing_screen_lazy.h"
#include "features/brands/presentation/brand_management_screen.h"
#include "features/cash_drawer/presentation/cash_management_dashboard_screen.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "features/deposits/presentation/owner_transactions_screen.h"
#include "features/discounts/presentation/discounts_management_screen.h"
#include "features/employees/presentation/employee_management_screen.h"
#include "features/expenses/presentation/expenses_screen.h"
#include "features/gold/presentation/gold_price_screen.h"
#include "features/inventory/presentation/inventory_management_screen.h"
#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"
#include "features/inventory/presentation/count/inventory_count_screen.h"
#include "features/inventory/application/inventory_count_controller.h"
#include "features/installments/presentation/installment_dashboard_screen.h"
#include "features/loyalty/presentation/loyalty_screen.h"
#include "features/pos/presentation/pos_screen.h"
#include "features/products/presentation/product_detail_screen.h"
#include "features/products/presentation/product_detail_wiring.h"
#include "features/products/presentation/composites/composite_products_screen.h"
#include "features/products/presentation/product_form_screen.h"
#include "features/products/presentation/barcode_add_products_screen.h"
#include "features/products/presentation/bulk_import_products_screen.h"
#include "features/products/presentation/unified_add_products_screen.h"
#include "features/products/presentation/unified_products_screen.h"
#include "features/purchase_orders/presentation/purchase_order_screens_wiring.h"
#include "features/reports/presentation/expiry_report_screen.h"
#include "features/reports/presentation/stock_movement_screen.h"
#include "features/returns/presentation/find_sale_for_return_screen.h"
#include "features/suppliers/presentation/supplier_screens_wiring.h"
#include "features/sales/presentation/sales_management_screen.h"
#include "features/settings/presentation/backup_restore_screen.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/sync/presentation/sync_management_screen.h"
#include "features/shop_setup/presentation/modern_shop_setup_screen.h"
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/role_guard.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAppDrawer, "norvale.dashboard.drawer")

namespace norvale {

// Both pointers in the environment are dereferenced at once, so neither may be null. The
// environment itself may be a temporary, since the factories take copies of what they need from
// it.
std::shared_ptr<DashboardDrawerScreens> appDrawerScreens(const AppDrawerEnvironment &environment)
{
    // A local reference captured by reference stays bound to the caller's object after this
    // function returns, which is why the factories can use it later. Locals that are values, such
    // as the access and the host, have to be captured by copy instead.
    ProviderContainer &container = *environment.container;
    CloudFileStore &fileStore = *environment.fileStore;
    const AppAccess access = environment.access;
    const QString storeHost = environment.storeHost;

    auto table = std::make_shared<DashboardDrawerScreens>();
    // The lambda below ends up stored inside the table, in the selling and expenses factories. A
    // shared pointer there would make the table own itself, and it would never be freed.
    std::weak_ptr<DashboardDrawerScreens> tableRef = table;
    const auto openDrawerEntry = [&container, tableRef](const QString &key) {
        const auto screens = tableRef.lock();
        auto navigation = container.read(navigationProvider);
        // The locked pointer keeps the table alive while the entry is being opened. A table that
        // is already gone and a key that openEntry turns down end the same way, in a logged
        // warning with the key.
        if (!screens || !DashboardDrawerNavigation::openEntry(*screens, key, *navigation))
            qCWarning(lcAppDrawer) << "no screen for the key" << key;
    };

    DashboardDrawerScreens &s = *table;
    s.goldPrices = [&container](QWidget *p) -> QWidget * { return new GoldPriceScreen(container, p); };
    s.shopSettings = [&container, &fileStore, storeHost](QWidget *p) -> QWidget * {
        return new ModernShopSetupScreen(container, fileStore, storeHost, p);
    };
    s.products = [&container, &fileStore, access](QWidget *p) -> QWidget * {
        // The container supplies the defaults and the lines below replace parts of them, so this
        // call has to come first. The finished services are moved into the screen at the end.
        UnifiedProductsServices services = UnifiedProductsServices::from(container, &fileStore);
        services.employee = access.employee;
        services.account = access.account;
        // A null shop source must not wipe out the one that came from the container, so it is
        // copied only when set. The employee and account sources are assigned even when null.
        if (access.shop)
            services.shop = access.shop;
        // This and the page factories after it are called once the outer lambda has returned. They
        // capture the container and the copied access, never the local services or `p`, and give
        // the new page the parent they receive at that time.
        services.brandsPage = [&container, &fileStore](QWidget *parent) -> QWidget * {
            return new BrandManagementScreen(container, fileStore, parent);
        };
        services.compositesPage = [&container](QWidget *parent) -> QWidget * {
            return new CompositeProductsScreen(container, parent);
        };
        services.expiryReportPage = [&container](QWidget *parent) -> QWidget * {
            return new ExpiryReportScreen(container, parent);
        };
        services.purchaseOrderPage = [&container, access](QList<PurchaseOrderItem> items, QWidget *parent) -> QWidget * {
            // The braces fill the access by position: shop, employee, account. The item list was
            // taken by value, so it can be moved on without touching the caller's.
            return purchaseOrderFormPage(container, {access.shop, access.employee, access.account}, std::move(items),
                                         parent);
        };
        services.supplierComparisonPage = [&container, access](Product product, QWidget *parent) -> QWidget * {
            return supplierComparisonPage(container, access, std::move(product), parent);
        };
        services.formPage = [&container](std::optional<Product> product, bool editing, QString initialName,
                                         QWidget *parent) -> QWidget * {
            // The caller passes a plain string, while the form takes an optional name. An empty
            // string becomes no name at all, and "Tea" arrives as an optional holding "Tea".
            return ProductFormScreen::page(container, std::move(product), editing,
                                           initialName.isEmpty() ? std::nullopt : std::optional<QString>(initialName),
                                           parent);
        };
        // The detail page gets page factories of its own, one level deeper. Those that need a
        // product take it as an argument when called, so they work on the product the page passes
        // then, not on the one it was opened with.
        services.detailPage = [&container, access](Product product, QWidget *parent) -> QWidget * {
            ProductDetailServices detail = productDetailServices(container, access.shop, access.employee, access.account);
            detail.barcodePrintingPage = [&container](QWidget *over) -> QWidget * {
                return new BarcodePrintingScreen(container, over);
            };
            detail.supplierComparisonPage = [&container, access](Product shown, QWidget *over) -> QWidget * {
                return supplierComparisonPage(container, access, std::move(shown), over);
            };
            detail.editPage = [&container](Product shown, QWidget *over) -> QWidget * {
                // The same form as in formPage, with editing fixed to true and no initial name,
                // since the product already carries one.
                return ProductFormScreen::page(container, std::move(shown), true, std::nullopt, over);
            };
            return new ProductDetailScreen(std::move(detail), std::move(product), parent);
        };
        // Bulk entry leads on to two further pages, import and barcode scanning. Each of the three
        // builds its own services from the container and repeats the same three source
        // assignments, so a new source has to be added at each level to reach them all.
        services.bulkEntryPage = [&container, access](QWidget *parent) -> QWidget * {
            UnifiedAddProductsServices bulk = UnifiedAddProductsServices::from(container);
            bulk.employee = access.employee;
            bulk.account = access.account;
            if (access.shop)
                bulk.shop = access.shop;
            bulk.importPage = [&container, access](QWidget *over) -> QWidget * {
                BulkImportProductsServices import = BulkImportProductsServices::from(container);
                import.employee = access.employee;
                import.account = access.account;
                if (access.shop)
                    import.shop = access.shop;
                return new BulkImportProductsScreen(std::move(import), over);
            };
            bulk.barcodePage = [&container, access](QWidget *over) -> QWidget * {
                // Built when the scanning page is asked for, not with the bulk page, so nothing is
                // shared between two visits except what the container itself shares.
                BarcodeAddProductsServices scan = BarcodeAddProductsServices::from(container);
                scan.employee = access.employee;
                scan.account = access.account;
                if (access.shop)
                    scan.shop = access.shop;
                return new BarcodeAddProductsScreen(std::move(scan), over);
            };
            return new UnifiedAddProductsScreen(std::move(bulk), parent);
        };
        return new UnifiedProductsScreen(std::move(services), p);
    };
    s.inventory = [&container, access](QWidget *p) -> QWidget * {
        InventoryScreensServices services = InventoryScreensServices::from(container);
        services.employee = access.employee;
        services.account = access.account;
        if (access.shop)
            services.shop = access.shop;
        // The movements and barcode pages take the container alone; the bulk adjustment below also
        // needs to know who is acting and in which shop.
        services.movementsPage = [&container](QWidget *parent) -> QWidget * {
            return new StockMovementScreen(container, parent);
        };
        services.barcodePage = [&container](QWidget *parent) -> QWidget * {
            return new BarcodePrintingScreen(container, parent);
        };
        services.bulkPage = [&container, access](QWidget *parent) -> QWidget * {
            BulkAdjustServices bulk = BulkAdjustServices::from(container);
            bulk.employee = access.employee;
            bulk.account = access.account;
            if (access.shop)
                bulk.shop = access.shop;
            return InventoryBulkAdjustScreenV3::guarded(std::move(bulk), parent);
        };
        auto navigation = container.read(navigationProvider);
        // Must be set before the services are moved into the guarded screen below; after that move
        // the local object no longer holds what the screen uses.
        services.goBack = [navigation] { navigation->goHome(); };
        RoleGuard *guard = InventoryManagementScreen::guarded(std::move(services), p);
        // The guard has a back signal of its own beside the screen's goBack, and both lead home.
        // With the guard as context object the connection ends when the guard is destroyed.
        QObject::connect(guard, &RoleGuard::backRequested, guard, [navigation] { navigation->goHome(); });
        return guard;
    };
    s.inventoryCount = [&container, access](QWidget *p) -> QWidget * {
        InventoryCountScreen::Services services;
        // These services start out empty instead of coming from the container, so the fallback is
        // spelled out: the given shop source when there is one, else the container's current one.
        services.shop = access.shop ? access.shop : container.read(currentShopSourceProvider).get();
        services.employee = access.employee;
        services.account = access.account;
        // A fresh controller each visit; the entries of the last one wait in the local box.
        container.invalidate(inventoryCountControllerProvider);
        // Has to follow the invalidation: reading first would hand the page the controller of the
        // last visit.
        services.controller = container.read(inventoryCountControllerProvider);
        services.clock = container.read(clockProvider).get();
        auto navigation = container.read(navigationProvider);
        services.goBack = [navigation] { navigation->goHome(); };
        QWidget *page = InventoryCountScreen::page(std::move(services), p);
        // The signal comes from the QObject destructor, when the page's own part is already gone,
        // so the lambda uses the container and never the page. The container must still exist at
        // that point.
        QObject::connect(page, &QObject::destroyed, [&container] { container.invalidate(inventoryCountControllerProvider); });
        return page;
    };
    s.compositeProducts = [&container](QWidget *p) -> QWidget * { return new CompositeProductsScreen(container, p); };
    s.employees = [&container, access](QWidget *p) -> QWidget * { return new EmployeeManagementScreen(container, access, p); };
    s.cashManagement = [&container, access](QWidget *p) -> QWidget * {
        return new CashManagementDashboardScreen(container, access, p);
    };
    s.loyalty = [&container](QWidget *p) -> QWidget * { return new LoyaltyScreen(container, p); };
    s.pos = [&container, openDrawerEntry](QWidget *p) -> QWidget * {
        PosScreen::Services pos;
        pos.container = &container;
        auto navigation = container.read(navigationProvider);
        // The page gets a copy of the opener, which holds the table weakly, so an open selling
        // page does not keep the table alive.
        pos.openScreen = openDrawerEntry;
        pos.goBack = [navigation] { navigation->goHome(); };
        return new PosScreen(std::move(pos), p);
    };
    s.expenses = [&container, &fileStore, access, openDrawerEntry](QWidget *p) -> QWidget * {
        ExpensesScreen::Services services;
        services.fileStore = &fileStore;
        // The key is plain text that nothing checks at compile time. If it stops matching the
        // drawer's key for the cash dashboard, the button leads to the logged warning instead of a
        // page.
        services.openCashDashboard = [openDrawerEntry] { openDrawerEntry(u"cash_management"_s); };
        return new ExpensesScreen(container, access, std::move(services), p);
    };
    s.ownerTransactions = [&container, access](QWidget *p) -> QWidget * { return new OwnerTransactionsScreen(container, access, p); };
    s.discounts = [&container](QWidget *p) -> QWidget * { return new DiscountsManagementScreen(container, p); };
    s.installments = [&container](QWidget *p) -> QWidget * { return new InstallmentDashboardScreen(container, p); };
    s.clients = [&container](QWidget *p) -> QWidget * { return new ProfessionalClientManagementScreen(container, p); };
    s.salesManagement = [&container, access](QWidget *p) -> QWidget * { return new SalesManagementScreen(container, access, p); };
    s.returns = [&container](QWidget *p) -> QWidget * { return new FindSaleForReturnScreen(container, p); };
    s.barcodePrinting = [&container](QWidget *p) -> QWidget * {
        // The drawer's printing entry holds the receipt printer's settings too, until a settings
        // screen holds the printers.
        return new BarcodePrintingScreenLazy(
            [&container](QWidget *parent) -> QWidget * {
                // Kept under its own type until the settings hook is set, because the builder
                // gives back a plain QWidget that has no such setter. The hook receives the widget
                // to show the dialog over when it is called.
                auto *screen = new BarcodePrintingScreen(container, parent);
                screen->setReceiptPrinterSettings(
                    [&container](QWidget *over) { showThermalPrinterSettingsDialog(over, container); });
                return screen;
            },
            p);
    };
    // Captures a copy of the whole environment, as the route and sign-out callbacks are needed
    // when the page is built, long after the caller's object may be gone.
    s.settings = [&container, &fileStore, environment](QWidget *p) -> QWidget * {
        SettingsScreen::Services services = SettingsScreen::Services::fromContainer(container);
        services.employee = environment.access.employee;
        services.account = environment.access.account;
        services.urlOpener = environment.urlOpener;
        services.pushRoute = environment.pushRoute;
        services.afterSignOut = environment.afterSignOut;
        // Copies just the host out of the captured environment, so this inner factory does not
        // carry the callbacks along.
        services.shopEditor = [&container, &fileStore, storeHost = environment.storeHost](QWidget *parent) -> QWidget * {
            return new ModernShopSetupScreen(container, fileStore, storeHost, parent);
        };
        // The store customizer belongs to the online store's screens, which are not built yet.
        services.storeCustomizer = [](QWidget *parent) -> QWidget * {
            return new PlaceholderScreen(u"تخصيص المتجر الإلكتروني"_s, parent);
        };
        services.syncPage = [&container](QWidget *parent) -> QWidget * { return new SyncManagementScreen(container, parent); };
        services.backupPage = [&container](QWidget *parent) -> QWidget * {
            return new BackupRestoreScreen(BackupRestoreScreen::Services::fromContainer(container), parent);
        };
        return new SettingsScreen(std::move(services), p);
    };
    s.purchaseOrders = [&container, access](QWidget *p) -> QWidget * {
        return purchaseOrderListPage(container, {access.shop, access.employee, access.account}, p);
    };
    s.suppliers = [&container, access](QWidget *p) -> QWidget * { return supplierListPage(container, access, p); };
    s.reports = [&container, access](QWidget *p) -> QWidget * {
        auto navigation = container.read(navigationProvider);
        // The hub takes its way home as a callback, holding the navigation handle by value so it
        // stays usable after this lambda returns.
        return appReportsHub(container, access, [navigation] { navigation->goHome(); }, p);
    };
    // The opener is a raw pointer, null unless the environment sets it, and is passed on
    // unchecked. Whoever owns it must keep it for as long as these pages are in use.
    s.onlineOrders = [&container, opener = environment.urlOpener](QWidget *p) -> QWidget * {
        return onlineOrdersPage(container, opener, p);
    };
    s.chartOfAccounts = [&container, access](QWidget *p) -> QWidget * { return new ChartOfAccountsScreen(container, access, p); };
    s.generalLedger = [&container, access](QWidget *p) { return generalLedgerPage(container, access, p); };
    s.trialBalance = [&container, access](QWidget *p) { return trialBalancePage(container, access, p); };
    s.incomeStatement = [&container, access](QWidget *p) { return incomeStatementPage(container, access, p); };
    s.cashFlow = [&container, access](QWidget *p) { return cashFlowPage(container, access, p); };
    s.balanceSheet = [&container, access](QWidget *p) { return balanceSheetPage(container, access, p); };
    // The caller now holds the one strong reference. If it lets go, copies of the opener in pages
    // still open find no table and only log.
    return table;
}

DashboardDrawerAccess appDrawerAccess(ProviderContainer &container, const AppAccess &access)
{
    // Filled by position, shop, employee, account, and the remaining members are set one by one
    // below.
    DashboardDrawerAccess drawer{access.shop, access.employee, access.account};
    drawer.pendingOrders = container.read(pendingOrdersCountProvider).get();
    // Both handles are read once, here, but their state is read on each call, so a shop or
    // employee loaded later shows up the next time the drawer asks.
    drawer.profile = [shop = container.read(shopControllerProvider), employee = container.read(currentEmployeeProvider)] {
        DashboardDrawerProfile profile;
        // The condition tests the optional itself. Without a loaded shop the name and business
        // type keep their defaults, and the employee's name below is still filled in on its own.
        if (const std::optional<Shop> &loaded = shop->state().shop) {
            profile.shopName = loaded->name;
            profile.businessType = businessTypeValue(loaded->businessType);
        }
        if (const std::optional<Employee> &record = employee->employee())
            profile.employeeName = record->name;
        return profile;
    };
    auto check = container.read(signOutCheckProvider);
    // Both callbacks hold the same check object, so the count of waiting records and the sign-out
    // that follows come from one place.
    drawer.signOut.unsentRecords = [check] { return check->waitingRecords(); };
    drawer.signOut.signOut = [check] { return check->signOut(); };
    return drawer;
}

std::function<QWidget *(QWidget *parent)> appGuidePage(ProviderContainer &container,
                                                       std::shared_ptr<DashboardDrawerScreens> table,
                                                       DashboardDrawerAccess access)
{
    // Holding the table strongly is right here because this factory is returned, not stored in the
    // table. Putting it into the table would create the cycle that the weak reference above
    // avoids.
    return [&container, table, access](QWidget *parent) -> QWidget * {
        auto navigation = container.read(navigationProvider);
        GuideScreen::Services services;
        services.shop = access.shop;
        services.clock = container.read(clockProvider).get();
        // The screen gets a raw pointer, while the screenOf callback beside it holds the handle by
        // value and so keeps the notifier alive for as long as that callback exists.
        services.navigation = navigation.get();
        services.screenOf = [table, navigation](const QString &key) -> std::optional<ScreenEntry> {
            // Home is not in the drawer's table, so its screen comes from the navigation's home
            // state.
            if (key == u"home"_s)
                return navigation->homeState().screen;
            // Shop settings are answered before the item list is searched, with an entry put
            // together by hand from a screen name and the table's factory. An unset factory gives
            // no screen.
            if (key == u"shop_settings"_s)
                return table->shopSettings ? std::optional<ScreenEntry>(ScreenEntry{u"ModernShopSetupScreen"_s,
                                                                                    table->shopSettings})
                                           : std::nullopt;
            // The first item with the key decides: if it has no build function the answer is no
            // screen and the search stops. A key that matches no item falls through to the same
            // answer.
            for (const NavigationItem &item : DashboardDrawerNavigation::items(*table)) {
                if (item.id == key)
                    return item.screen.build ? std::optional<ScreenEntry>(item.screen) : std::nullopt;
            }
            return std::nullopt;
        };
        // Worked out on each call from the table and the access, not stored when the page is
        // built, so a later answer can differ from an earlier one.
        services.mayOpen = [table, access](const QString &key) {
            return DashboardDrawerNavigation::allowsNow(*table, key, access);
        };
        return new GuideScreen(std::move(services), parent);
    };
}

} // namespace norvale
