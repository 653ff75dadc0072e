#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/purchase_orders/domain/purchase_order.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace norvale {

class AuditTrailService;
class PurchaseOrderRepository;
class SagaScope;
class SupplierRepository;

// Cancels an order that is still open (pending or partly received): the order marked cancelled
// with a note line saying why, by whom and when, and, when asked, the supplier's debt lowered by
// what is still unpaid of the goods that never came, in one commit; then an audit entry. Goods
// already received stay in stock, and stay owed.
class PurchaseOrderCancellationService {
public:
    PurchaseOrderCancellationService(std::shared_ptr<PurchaseOrderRepository> orders,
                                     std::shared_ptr<SupplierRepository> suppliers,
                                     std::shared_ptr<AuditTrailService> audit, Clock &clock = Clock::system());

    // True when the order was cancelled. False, with nothing written, for an order not found,
    // one that is not pending or partial, and a failure of the order's write or of the debt
    // reduction (a supplier not stored here): the order stays open. A failure of the audit entry
    // is logged and the cancellation stands.
    QCoro::Task<bool> cancelPurchaseOrder(bool adjustSupplierDebt, QString orderId, QString reason, QString shopId,
                                          QString userId) const;

    // What the cancellation takes off the supplier's debt: the smaller of the unpaid amount
    // (total minus paid, at least 0) and the dinar value of what was not received (over the
    // lines, max(0, ordered - received) x the line's dinar cost).
    static double unpaidNotReceived(const PurchaseOrder &order);
    // "\n[CANCELLED] <reason> - by <user> at <Iraq date and time, milliseconds, and microseconds
    // when not zero>".
    static QString cancellationNoteLine(const QString &reason, const QString &userId, const Timestamp &at);
    static QVariantMap auditDetails(PurchaseOrderStatus originalStatus, bool adjustSupplierDebt, double adjustment);

private:
    QCoro::Task<void> _adjustSupplierDebtForCancellation(QString orderId, QString shopId, QString supplierId,
                                                         double amount, SagaScope *saga) const;
    QCoro::Task<void> _logCancellationAction(bool adjustSupplierDebt, QString orderId, PurchaseOrder order,
                                             QString reason, QString shopId, double amount, QString userId) const;

    std::shared_ptr<PurchaseOrderRepository> m_orders;
    std::shared_ptr<SupplierRepository> m_suppliers;
    std::shared_ptr<AuditTrailService> m_audit;
    Clock &m_clock;
};

extern const Provider<PurchaseOrderCancellationService> purchaseOrderCancellationServiceProvider;

} // namespace norvale
