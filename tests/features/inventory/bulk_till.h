/*
 * Builds one shop's till for the bulk adjustment tests by adding cash movements, a cash drawer,
 * suppliers and the inventory controller to the inventory till it derives from. The repositories
 * share the base's machine, so they work on one database, local store and sync queue. The helpers
 * seed suppliers and read results straight from that local store, under the shop id owner1.
 */
#pragma once

// One till of the shop with its stock movements, drawer, suppliers and the inventory controller,
// as the application assembles them, on the embedded backend.

#include "features/inventory/inventory_till.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/inventory/application/inventory_controller.h"
#include "features/suppliers/data/supplier_repository.h"

#include <memory>

namespace norvale::test {

struct BulkTill : InventoryTill {
    // Members are built in declaration order, and each needs the one before: movements, cash,
    // suppliers, controller. The controller's inventory pointer has no owner and never deletes;
    // the base holds that object and outlives the controller. The shop id is read through this at
    // each call, so a test may change it.
    BulkTill(SharedCloud &cloud, const QString &uid)
        : InventoryTill(cloud, uid),
          movements(std::make_shared<CashMovementRepository>(machine.database, *machine.local, *machine.sync,
                                                             *machine.queue, ids, &machine.auth, environment())),
          cash(std::make_shared<CashDrawerRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                      ids, movements, environment())),
          suppliers(std::make_shared<SupplierRepository>(machine.database, *machine.local, *machine.sync, ids, cash,
                                                         environment(), &machine.auth)),
          controller(InventoryController::Services{
              std::shared_ptr<InventoryRepository>(std::shared_ptr<void>(), &inventory), suppliers,
              [this] { return shopId; }, [uid] { return std::optional<QString>(uid); }})
    {
    }

    RepositoryEnvironment environment() { return RepositoryEnvironment{&machine.clock, &machine.connectivity}; }
    CashDrawerSession openDrawer() { return run(cash->openSession(u"owner1"_s, u"owner1"_s, 0)); }
    void saveSupplier(const QString &id, double debt = 0, const QString &name = {})
    {
        // Writes to the local store directly, without the supplier repository. An empty name
        // becomes "مورد " and the id.
        Supplier s;
        s.id = id;
        s.name = name.isEmpty() ? u"مورد "_s + id : name;
        s.debtInPrimaryCurrency = debt;
        s.totalDebtInPrimaryCurrency = debt;
        machine.local->saveSupplier(u"owner1"_s, s.toMap());
    }
    // The supplier must already be stored, as the result is dereferenced unchecked.
    Supplier supplier(const QString &id) { return Supplier::fromMap(*machine.local->getSupplier(u"owner1"_s, id), id); }
    // The drawer's purchase payments recorded here.
    QList<CashMovement> purchasePayments()
    {
        QList<CashMovement> out;
        const std::shared_ptr<Box> box = machine.local->box(u"cash_movements"_s);
        for (const QString &key : box->keys()) {
            const CashMovement m = CashMovement::fromMap(box->get(key).toMap(), key);
            if (m.type == CashMovementType::purchasePayment)
                out.append(m);
        }
        return out;
    }

    std::optional<QString> shopId = u"owner1"_s;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::shared_ptr<SupplierRepository> suppliers;
    InventoryController controller;
};

} // namespace norvale::test
