#pragma once

#include <QList>
#include <QWidget>

namespace norvale {

class CurrentEmployeeSource;
class CurrentShopSource;
class ProviderContainer;
class SignedInAccountSource;
struct PurchaseOrderItem;

struct PurchaseOrderScreensAccess {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
};

// The purchase order list as the application opens it: its cards open the order's detail page,
// whose "استلام بضاعة" opens the receive screen; "جديد" opens the order form.
QWidget *purchaseOrderListPage(ProviderContainer &container, PurchaseOrderScreensAccess access, QWidget *parent);

// A new order's form opened on `items` (the product list's low-stock lines), saving through the
// controller and picking its supplier through the picker; it leaves its page after a save.
QWidget *purchaseOrderFormPage(ProviderContainer &container, PurchaseOrderScreensAccess access,
                               QList<PurchaseOrderItem> items, QWidget *parent);

} // namespace norvale
