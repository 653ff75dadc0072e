/*
 * Builds the supplier, purchase order, audit and cancellation services on top of the machine, cash
 * repository and id source inherited from CashTill. Tests put suppliers straight into the
 * machine's local store, run a service coroutine through run(), then read the debts back from that
 * same store. orderFor makes orders in memory and stores nothing, so a test still has to hand its
 * result to a service or save it.
 */
#pragma once

// One till of a shop with its suppliers, purchase orders, audit trail and the cancellation
// service, as the application assembles them, on the embedded backend.

#include "features/cash_drawer/cash_till.h"

#include "features/audit/application/audit_trail_service.h"
#include "features/purchase_orders/application/purchase_order_cancellation_service.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"

#include <memory>

namespace norvale::test {

struct PurchaseTill : CashTill {
    // The cash repository is lent through a shared_ptr with an empty owner, so dropping the last
    // copy deletes nothing. It stays a part of CashTill, and the services must not outlive the
    // till.
    PurchaseTill(SharedCloud &cloud, const QString &uid, std::shared_ptr<AuditTrailService> auditOverride = nullptr)
        : CashTill(cloud, uid),
          suppliers(std::make_shared<SupplierRepository>(machine.database, *machine.local, *machine.sync, ids,
                                                         std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &cash),
                                                         environment(), &machine.auth)),
          orders(std::make_shared<PurchaseOrderRepository>(machine.database, *machine.local, *machine.sync, suppliers, ids,
                                                           environment())),
          audit(auditOverride ? auditOverride
                              : std::make_shared<AuditTrailService>(machine.database, *machine.local, *machine.sync,
                                                                    nullptr, environment())),
          cancellation(orders, suppliers, audit, machine.clock)
    {
    }

    RepositoryEnvironment environment() { return RepositoryEnvironment{&machine.clock, &machine.connectivity}; }
    void run(QCoro::Task<void> task) { drive(std::move(task), machine.clock); }
    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), machine.clock); }

    // Writes the record directly, without going through SupplierRepository, and gives both debt
    // fields the same amount.
    void saveSupplier(const QString &id, double debt)
    {
        Supplier s;
        s.id = id;
        s.name = u"مورد "_s + id;
        s.debtInPrimaryCurrency = debt;
        s.totalDebtInPrimaryCurrency = debt;
        machine.local->saveSupplier(shop, s.toMap());
    }
    // The supplier must already be in the local store, because the lookup result is dereferenced
    // unchecked.
    Supplier supplier(const QString &id) { return Supplier::fromMap(*machine.local->getSupplier(shop, id), id); }
    double debtOf(const QString &id) { return supplier(id).debtInPrimaryCurrency; }
    bool synced()
    {
        // Both conditions are needed: the queue can be empty while a sync is still running.
        return machine.runUntil([&] { return machine.queue->size() == 0 && !machine.sync->isSyncing(); });
    }

    // Members are built in the order they are declared here: orders takes suppliers, and
    // cancellation takes the three above it, so they must stay in this order.
    std::shared_ptr<SupplierRepository> suppliers;
    std::shared_ptr<PurchaseOrderRepository> orders;
    std::shared_ptr<AuditTrailService> audit;
    PurchaseOrderCancellationService cancellation;
};

// An order of the shop for `supplierId`: lines of (quantity, received, dinar cost).
inline PurchaseOrder orderFor(const QString &supplierId, QList<std::tuple<int, int, double>> lines, double paid = 0,
                              PurchaseOrderStatus status = PurchaseOrderStatus::pending)
{
    PurchaseOrder o;
    o.supplierId = supplierId;
    o.supplierName = u"مورد "_s + supplierId;
    o.shopId = u"owner1"_s;
    o.status = status;
    // Products are numbered from 1 in line order: p1, p2 and so on.
    int n = 0;
    for (const auto &[quantity, received, cost] : lines) {
        PurchaseOrderItem item;
        item.productId = u"p"_s + QString::number(++n);
        item.productName = u"منتج "_s + QString::number(n);
        item.quantity = quantity;
        item.receivedQuantity = received;
        item.costPriceInTransactionCurrency = cost;
        // The same cost goes into both currencies, so no exchange rate enters the figures.
        item.costPriceInPrimaryCurrency = cost;
        o.items.append(item);
        // The total counts ordered quantities, whatever was received: lines (10, 4, 500) and (2,
        // 0, 250) give 5500.
        o.totalAmount += quantity * cost;
    }
    o.totalInPrimaryCurrency = o.totalAmount;
    o.paidInPrimaryCurrency = paid;
    return o;
}

} // namespace norvale::test
