/*
 * Settles part or all of an order by writing the supplier's side and the order's side under one
 * saga. The stored order is read inside that saga, and the amount is tested against it before the
 * first write. Commit comes last, so an exception at an earlier step leaves the coroutine without
 * reaching it.
 */
#include "features/suppliers/application/supplier_order_payment.h"

#include "core/data/saga_scope.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/application/supplier_account_rules.h"
#include "features/suppliers/data/supplier_repository.h"

#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

SupplierOrderPayment::SupplierOrderPayment(std::shared_ptr<SupplierRepository> suppliers,
                                           std::shared_ptr<PurchaseOrderRepository> orders)
    : m_suppliers(std::move(suppliers)), m_orders(std::move(orders))
{
}

QCoro::Task<void> SupplierOrderPayment::pay(QString shopId, QString supplierId, QString orderId, double amount,
                                            QString description, Step step) const
{
    // NaN compares false with 0, so the finiteness test is needed to refuse it.
    if (!std::isfinite(amount) || amount <= 0)
        throw SupplierRefusal(SupplierRepository::kPaymentNotPositive);
    // The fresh UUID gives each attempt its own saga name, even for repeated payments on one
    // order.
    SagaScope saga = m_suppliers->beginSaga(u"supplier_order_payment_"_s +
                                            QUuid::createUuid().toString(QUuid::WithoutBraces));
    const std::optional<PurchaseOrder> order = m_orders->storedOrder(shopId, orderId, &saga);
    if (!order)
        throw AppError(PurchaseOrderRepository::kNotFoundPrefix + orderId);
    // The order as stored now: a payment made meanwhile on this till already lowered what is due.
    const double due = SupplierOrderFigures::of(*order).amountDue();
    // Half a hundredth of slack absorbs floating-point residue: with 1000 due, 1000.004 passes and
    // 1000.01 is refused. A cancelled order has 0 due.
    if (amount > due + 0.005)
        throw SupplierRefusal(kAboveDuePrefix + supplierMoney(due));
    if (step)
        step(u"supplier"_s);
    co_await m_suppliers->recordPayment(description, shopId, supplierId, amount, &saga);
    if (step)
        step(u"order"_s);
    co_await m_orders->recordOrderPayment(shopId, orderId, amount, &saga);
    if (step)
        step(u"commit"_s);
    saga.commit();
}

} // namespace norvale
