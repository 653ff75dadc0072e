/*
 * Builds the supplier list and the supplier comparison as the application opens them. Both take
 * their services from servicesFor(), which adds to the container's own services a factory for an
 * order's detail page.
 */
#include "features/suppliers/presentation/supplier_screens_wiring.h"

#include "features/purchase_orders/presentation/purchase_order_screens_wiring.h"
#include "features/suppliers/presentation/supplier_comparison_screen.h"
#include "features/suppliers/presentation/supplier_list_screen.h"

namespace norvale {

namespace {

SupplierScreensServices servicesFor(ProviderContainer &container, AppAccess access)
{
    SupplierScreensServices services = SupplierScreensServices::from(container, access.shop, access.employee, access.account);
    // Taken from the filled services and not from `access`, because a source `access` left null
    // has been replaced there by the application's own.
    const PurchaseOrderScreensAccess orders{services.shop, services.employee, services.account};
    // The factory can run long after this returns, so the sources are copied into it; the
    // container is a reference and must outlive the screens.
    services.orderDetailPage = [&container, orders](PurchaseOrder order, QWidget *parent) -> QWidget * {
        return purchaseOrderDetailPage(container, orders, std::move(order), parent);
    };
    return services;
}

} // namespace

QWidget *supplierListPage(ProviderContainer &container, AppAccess access, QWidget *parent)
{
    return new SupplierListScreen(servicesFor(container, access), parent);
}

QWidget *supplierComparisonPage(ProviderContainer &container, AppAccess access, Product product, QWidget *parent)
{
    return new SupplierComparisonScreen(servicesFor(container, access), std::move(product), parent);
}

} // namespace norvale
