#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class PurchaseOrderRepository;
class SupplierRepository;

// Pays one purchase order out of the drawer: the drawer's purchasePayment, the supplier's lowered
// debt and raised total paid, and the order's raised paid amount with its payment date are one
// saga, committed together or not at all. Refused before anything is written: an amount that is
// no finite number above 0, or above what the order still owes (kAboveDuePrefix + that amount);
// the supplier repository's own refusals (above the supplier's debt, no open session, nobody
// signed in) reach the caller as they are.
class SupplierOrderPayment {
public:
    // Followed by the order's amount due.
    static inline const QString kAboveDuePrefix = QStringLiteral("المبلغ أكبر من المتبقي على الطلب: ");
    // Runs before each step ("supplier", "order", "commit"): a fault-injection point for tests; a
    // throw fails the payment there, with nothing written.
    using Step = std::function<void(const QString &step)>;

    SupplierOrderPayment(std::shared_ptr<SupplierRepository> suppliers, std::shared_ptr<PurchaseOrderRepository> orders);

    // `description` becomes the payment's notes (see orderPaymentDescription).
    QCoro::Task<void> pay(QString shopId, QString supplierId, QString orderId, double amount, QString description,
                          Step step = {}) const;

private:
    std::shared_ptr<SupplierRepository> m_suppliers;
    std::shared_ptr<PurchaseOrderRepository> m_orders;
};

} // namespace norvale
