#pragma once

#include "features/purchase_orders/domain/purchase_order.h"
#include "features/suppliers/application/supplier_order_payment.h"
#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashMovementRepository;
class ProviderContainer;
class Clock;
class CurrentEmployeeSource;
class CurrentShopSource;
class FileExportService;
class LocalStorageService;
class PurchaseOrderRepository;
class SignedInAccountSource;
class SupplierRepository;

// What the supplier screens work with, handed down from the list to the pages it opens.
struct SupplierScreensServices {
    std::shared_ptr<SupplierRepository> suppliers;
    std::shared_ptr<PurchaseOrderRepository> orders;
    // The drawer's movements the records page lists, and the store whose box it watches.
    std::shared_ptr<CashMovementRepository> movements;
    LocalStorageService *store = nullptr;
    std::function<std::optional<QString>()> currentShopId;
    // The shop's primary currency for the records page's debt; none: dinars.
    std::function<std::optional<QString>()> primaryCurrency;
    // Who is looking: every supplier page admits only the shop's owners and managers.
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    Clock *clock = nullptr;
    // Where the list's export saves; none: the export does nothing.
    std::shared_ptr<FileExportService> files;
    // Runs a drawer payment over `over`; when no session is open it asks to open one and runs the
    // payment again. True when paid, false when the person declined.
    std::function<QCoro::Task<bool>(QWidget *over, std::function<QCoro::Task<void>()> payment)> payWithPrompt;
    // The order's detail page an order card opens; none: the card's button does nothing.
    std::function<QWidget *(PurchaseOrder order, QWidget *parent)> orderDetailPage;
    // Runs before each step of an order payment (tests inject failures here).
    SupplierOrderPayment::Step paymentStep;

    std::optional<QString> shopId() const { return currentShopId ? currentShopId() : std::nullopt; }

    // Over the application's providers: its repositories, the current shop, the clock, the file
    // export and the drawer's session prompt. A source not given is the application's own.
    static SupplierScreensServices from(ProviderContainer &container, CurrentShopSource *shop = nullptr,
                                        CurrentEmployeeSource *employee = nullptr,
                                        SignedInAccountSource *account = nullptr);
};

// Pushes the page over `from` in the application's page stack, else opens it as a window.
void openSupplierPage(QWidget *from, QWidget *page);
// Leaves a pushed page the way its own back does.
void leaveSupplierPage(QWidget *page);

} // namespace norvale
