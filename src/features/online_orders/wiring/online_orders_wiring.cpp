/*
 * Builds two widgets from the container: each function gathers what its widget needs, adds what
 * the application passes in, and returns a new widget under the given parent.
 */
#include "features/online_orders/wiring/online_orders_wiring.h"

#include "core/providers/provider_container.h"
#include "features/online_orders/application/pending_orders_count.h"
#include "features/online_orders/presentation/online_orders_screen.h"
#include "features/online_orders/presentation/widgets/order_notification_bell.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "shared/features/current_shop_source_provider.h"

#include <QPointer>

namespace norvale {

QWidget *onlineOrdersPage(ProviderContainer &container, UrlOpener *urlOpener, QWidget *parent)
{
    OnlineOrdersScreen::Services services = OnlineOrdersScreen::Services::fromContainer(container);
    services.dialog.urlOpener = urlOpener;
    auto receipts = container.read(smartPosReceiptServiceProvider);
    // The lambda keeps its own share of the receipt service, so the service lives at least as long
    // as the callback.
    services.dialog.showReceiptOptions = [receipts](QWidget *context, Sale sale) {
        return receipts->showSmartReceiptOptions(QPointer<QWidget>(context), std::move(sale));
    };
    return new OnlineOrdersScreen(std::move(services), parent);
}

QWidget *orderNotificationBell(ProviderContainer &container, std::function<void()> openOrders, QWidget *parent)
{
    OrderNotificationBell::Services services;
    // The bell gets bare pointers and no share of ownership, so the count and the shop source must
    // outlive it.
    services.count = container.read(pendingOrdersCountProvider).get();
    services.shop = container.read(currentShopSourceProvider).get();
    services.openOrders = std::move(openOrders);
    return new OrderNotificationBell(std::move(services), parent);
}

} // namespace norvale
