/*
 * Cancels an open purchase order in three stages: read and check the stored order, write the
 * cancelled copy and the optional debt reduction through one saga, then record the action in the
 * audit trail. The amount and the audit details come from the order as it was read, before its
 * status changed. Exceptions from the writes end as a false result, and those from the audit entry
 * end in the log, because by then the cancellation is committed.
 */
#include "features/purchase_orders/application/purchase_order_cancellation_service.h"

#include "core/base/app_error.h"
#include "core/data/saga_scope.h"
#include "core/providers/clock_provider.h"
#include "features/audit/application/audit_trail_service.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"

#include <QLoggingCategory>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCancellation, "norvale.purchaseorders.cancellation")

namespace norvale {

// The repositories and the audit service are shared, but the clock is kept as a plain reference
// and must outlive the service.
PurchaseOrderCancellationService::PurchaseOrderCancellationService(std::shared_ptr<PurchaseOrderRepository> orders,
                                                                   std::shared_ptr<SupplierRepository> suppliers,
                                                                   std::shared_ptr<AuditTrailService> audit,
                                                                   Clock &clock)
    : m_orders(std::move(orders)), m_suppliers(std::move(suppliers)), m_audit(std::move(audit)), m_clock(clock)
{
}

// With 70,000 unpaid and 40,000 of goods outstanding the result is 40,000; with only 20,000 unpaid
// it is 20,000, since the debt cannot drop by more than is still owed. The outer max keeps a
// negative value from turning the reduction into an increase.
double PurchaseOrderCancellationService::unpaidNotReceived(const PurchaseOrder &order)
{
    double notReceived = 0;
    for (const PurchaseOrderItem &item : order.items)
        notReceived += item.remainingQuantity() * item.costPriceInPrimaryCurrency;
    return std::max(0.0, std::min(order.unpaidInPrimaryCurrency(), notReceived));
}

QString PurchaseOrderCancellationService::cancellationNoteLine(const QString &reason, const QString &userId,
                                                               const Timestamp &at)
{
    // The shop's clock: Iraq time, whatever zone the machine is set to.
    const QDateTime local = at.toDateTime().toTimeZone(QTimeZone(static_cast<int>(Timestamp::kIraqOffsetSeconds)));
    QString when = local.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
    // The format above prints milliseconds, so this takes the next three digits: 123456789 ns
    // gives 456, and the text ends in ".123456". Padding keeps the places right, so 7 becomes
    // "007". Anything below a microsecond is dropped.
    const int micros = static_cast<int>((at.nanos() / 1000) % 1000);
    if (micros != 0)
        when += QString::number(micros).rightJustified(3, u'0');
    // The leading newline sets the entry apart from notes the order already has.
    return u"\n[CANCELLED] "_s + reason + u" - by "_s + userId + u" at "_s + when;
}

QVariantMap PurchaseOrderCancellationService::auditDetails(PurchaseOrderStatus originalStatus, bool adjustSupplierDebt,
                                                           double adjustment)
{
    return {{u"originalStatus"_s, purchaseOrderStatusFullName(originalStatus)},
            {u"newStatus"_s, u"cancelled"_s},
            {u"adjustSupplierDebt"_s, adjustSupplierDebt},
            {u"supplierDebtAdjustment"_s, adjustment}};
}

// The four strings stand side by side, so a call that swaps two of them still compiles; check
// their order at each call site.
QCoro::Task<bool> PurchaseOrderCancellationService::cancelPurchaseOrder(bool adjustSupplierDebt, QString orderId,
                                                                        QString reason, QString shopId,
                                                                        QString userId) const
{
    const std::optional<PurchaseOrder> order = co_await m_orders->getPurchaseOrderById(shopId, orderId);
    if (!order) {
        qCInfo(lcCancellation) << "order" << orderId << "not found";
        co_return false;
    }
    // This also makes a repeated call harmless: the order is already cancelled, so no second note
    // is added and the debt is not lowered again.
    if (order->status != PurchaseOrderStatus::pending && order->status != PurchaseOrderStatus::partial) {
        qCInfo(lcCancellation) << "order" << orderId << "is" << purchaseOrderStatusName(order->status) << "and stays";
        co_return false;
    }
    const double amount = unpaidNotReceived(*order);
    // Works on a copy and appends to the existing notes. `order` keeps its old status, which the
    // audit entry needs further down.
    const PurchaseOrder cancelled =
        order->copyWith({.notes = order->notes.value_or(QString()) + cancellationNoteLine(reason, userId, m_clock.now()),
                         .status = PurchaseOrderStatus::cancelled});
    try {
        // The cancelled order and the debt's reduction are one commit: a failure of either leaves
        // the order open and nothing queued.
        SagaScope saga = m_orders->beginSaga(u"purchase_order_cancel_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
        co_await m_orders->updatePurchaseOrder(shopId, cancelled, &saga);
        // With nothing to take off, the supplier is not touched, so an order without a supplier
        // can still be cancelled when the amount is 0.
        if (adjustSupplierDebt && amount > 0)
            co_await _adjustSupplierDebtForCancellation(orderId, shopId, order->supplierId, amount, &saga);
        saga.commit();
    } catch (const std::exception &e) {
        qCWarning(lcCancellation) << "order" << orderId << "not cancelled:" << e.what();
        co_return false;
    }
    // Runs after the commit and outside the try block, so trouble here cannot turn a finished
    // cancellation into a false result.
    co_await _logCancellationAction(adjustSupplierDebt, orderId, *order, reason, shopId, amount, userId);
    co_return true;
}

QCoro::Task<void> PurchaseOrderCancellationService::_adjustSupplierDebtForCancellation(QString orderId, QString shopId,
                                                                                       QString supplierId, double amount,
                                                                                       SagaScope *saga) const
{
    // The throw reaches the caller's catch before the commit, so the order's own change is given
    // up too.
    if (supplierId.isEmpty())
        throw AppError(u"order "_s + orderId + u" has no supplier whose debt could come down"_s);
    // The repository adds a signed change, hence the minus: an amount of 40,000 is sent as
    // -40,000.
    co_await m_suppliers->adjustSupplierDebt(shopId, supplierId, -amount, saga);
}

QCoro::Task<void> PurchaseOrderCancellationService::_logCancellationAction(bool adjustSupplierDebt, QString orderId,
                                                                           PurchaseOrder order, QString reason,
                                                                           QString shopId, double amount,
                                                                           QString userId) const
{
    try {
        co_await m_audit->logAction(AuditAction::voidAction, AuditEntityType::purchaseOrder, orderId,
                                    u"طلب شراء "_s + order.orderNumber,
                                    auditDetails(order.status, adjustSupplierDebt, amount), reason, shopId, userId);
    } catch (const std::exception &e) {
        qCWarning(lcCancellation) << "audit entry of the cancelled order" << orderId << "not written:" << e.what();
    }
}

const Provider<PurchaseOrderCancellationService> purchaseOrderCancellationServiceProvider{
    "purchaseOrderCancellationServiceProvider", [](ProviderContainer &c) {
        return std::make_shared<PurchaseOrderCancellationService>(
            c.read(purchaseOrderRepositoryProvider), c.read(supplierRepositoryProvider), c.read(auditTrailServiceProvider),
            *c.read(clockProvider));
    }};

} // namespace norvale
