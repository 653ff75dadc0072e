#pragma once

#include "features/purchase_orders/domain/purchase_order.h"
#include "features/purchase_orders/domain/purchase_order_item.h"

#include <QList>
#include <QWidget>

namespace norvale {

class CurrentEmployeeSource;
class CurrentShopSource;
class ProviderContainer;
class SignedInAccountSource;

struct PurchaseOrderScreensAccess {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
};

// The purchase order list as the application opens it: its cards open the order's detail page,
// whose "استلام بضاعة" opens the receive screen; "جديد" opens the order form.
QWidget *purchaseOrderListPage(ProviderContainer &container, PurchaseOrderScreensAccess access, QWidget *parent);
// One order's detail page, as the list's cards open it.
QWidget *purchaseOrderDetailPage(ProviderContainer &container, PurchaseOrderScreensAccess access, PurchaseOrder order,
                                 QWidget *parent);
// A new order's form, starting with `items` (the product list's low-stock order), saving through
// the purchase order controller.
QWidget *purchaseOrderFormPage(ProviderContainer &container, PurchaseOrderScreensAccess access,
                               QList<PurchaseOrderItem> items, QWidget *parent);

} // namespace norvale
