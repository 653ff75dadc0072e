#pragma once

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

} // namespace norvale
