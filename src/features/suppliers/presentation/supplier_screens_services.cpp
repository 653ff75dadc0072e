/*
 * Collects what the supplier screens need from the provider container into one copyable value, and
 * opens and closes their pages. The sources, the store and the clock are held as plain pointers
 * and the repositories as shared ones, so the container and its providers must outlive every copy.
 * Opening and leaving a page mirror each other: both look for an enclosing Navigator first and
 * otherwise treat the page as a window of its own.
 */
#include "features/suppliers/presentation/supplier_screens_services.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "core/services/local_storage_service_provider.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/employees/application/employee_providers.h"
#include "features/pos/application/current_shop_id.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/file_export_service_provider.h"

#include <QPointer>

namespace norvale {

SupplierScreensServices SupplierScreensServices::from(ProviderContainer &container, CurrentShopSource *shop,
                                                      CurrentEmployeeSource *employee, SignedInAccountSource *account)
{
    SupplierScreensServices s;
    s.suppliers = container.read(supplierRepositoryProvider);
    s.orders = container.read(purchaseOrderRepositoryProvider);
    s.movements = container.read(cashMovementRepositoryProvider);
    s.store = container.read(localStorageServiceProvider).get();
    // The lambda keeps the provider's object and asks it at each call, so the value isn't fixed at
    // this moment.
    auto shopId = container.read(currentShopIdProvider);
    s.currentShopId = [shopId] { return shopId->value(); };
    s.shop = shop ? shop : container.read(currentShopSourceProvider).get();
    s.employee = employee ? employee : container.read(currentEmployeeProvider).get();
    s.account = account ? account : container.read(authStateChangesProvider).get();
    // The QPointer turns null if the source is destroyed, and the currency then reads as none
    // instead of going through a dangling pointer.
    QPointer<CurrentShopSource> source(s.shop);
    s.primaryCurrency = [source]() -> std::optional<QString> {
        if (!source || !source->shopState().shop)
            return std::nullopt;
        return source->shopState().shop->primaryCurrency;
    };
    s.clock = container.read(clockProvider).get();
    s.files = container.read(fileExportServiceProvider);
    // The container is captured by reference, so a payment must not be started after it is gone.
    s.payWithPrompt = [&container](QWidget *over, std::function<QCoro::Task<void>()> payment) -> QCoro::Task<bool> {
        return recordCashPaymentWithSessionPrompt(over, std::move(payment), container);
    };
    return s;
}

void openSupplierPage(QWidget *from, QWidget *page)
{
    if (!page)
        return;
    if (Navigator *navigator = Navigator::enclosing(from)) {
        navigator->push(page);
        return;
    }
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Changing the parent hides a widget, so show() has to come after it. The Qt::Window flag
    // keeps the page a separate window although the other window owns it.
    page->setParent(from->window(), Qt::Window);
    page->resize(from->window()->size());
    page->show();
}

void leaveSupplierPage(QWidget *page)
{
    // Popping is right only while this page is on top; otherwise another page would be removed in
    // its place.
    if (Navigator *navigator = Navigator::enclosing(page); navigator && navigator->topPage() == page)
        navigator->pop();
    else
        page->close();
}

} // namespace norvale
