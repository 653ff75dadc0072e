/*
 * Builds the sale services by hand and runs their coroutines for the caller. The constructor
 * creates the repositories in the order of their dependencies from the references in Parts, and
 * makeController then hands them to a SalesController along with callbacks into this object. Those
 * callbacks read the fields when they are called, so changing shopLoaded, rate, shopRecord or
 * beforeStep affects the next sale without a new controller. complete sends a request through the
 * controller and drives it to its result on the fake clock. The services keep pointers into the
 * stack and its parts, so a stack must not be copied or moved, and the parts must outlive it.
 */
#pragma once

// The sale's services over one machine's parts, assembled as the application does: cost layers,
// stock movements, serial numbers, the cash drawer, clients, installment plans, loyalty and the
// sales repository, with the sale controller over them. No test framework: the power-cut writer
// and the bench use it too.

#include "core/base/clock.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "features/returns/application/can_process_returns.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/data/sales_repository.h"
#include "shared/features/access_sources.h"
#include "support/drive.h"

#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

// The sale's services over one machine's parts (a test machine, or one whose folders outlast the
// process).
struct SaleStack {
    // Apart from the uid these are references: the stack owns none of them.
    struct Parts {
        CloudDatabase &database;
        LocalStorageService &local;
        SyncService &sync;
        SyncQueue &queue;
        DeadLetterStore &deadLetters;
        CloudAuth &auth;
        FakeClock &clock;
        ConnectivityMonitor &connectivity;
        UnifiedArabicIdGenerator &ids;
        QString uid;
    };

    // The uid doubles as the shop's id. shopSource is initialized from `shop`, which works because
    // `shop` is declared before it.
    explicit SaleStack(Parts p)
        : shop(p.uid), parts(p), env{&p.clock, &p.connectivity}
    {
        auto &db = p.database;
        auto &local = p.local;
        auto &sync = p.sync;
        // The order matters, as each shared pointer is passed on by value: layers needs consumed,
        // inventory needs layers, cash needs movements, and clients needs cash. Moved up, a
        // service would receive a null pointer.
        consumed = std::make_shared<ConsumedCostLayerRepository>(db, local, sync, &p.auth, env);
        layers = std::make_shared<CostLayerRepository>(db, local, sync, &p.auth, p.ids, consumed, env);
        inventory = std::make_shared<InventoryRepository>(db, local, sync, &p.auth, layers, p.ids, env);
        serials = std::make_shared<SerialNumberRepository>(db, local, sync, &p.auth, env);
        movements = std::make_shared<CashMovementRepository>(db, local, sync, p.queue, p.ids, &p.auth, env);
        cash = std::make_shared<CashDrawerRepository>(db, local, sync, &p.auth, p.ids, movements, env);
        clients = std::make_shared<ClientRepository>(db, local, sync, &p.auth, p.ids, cash, env);
        plans = std::make_shared<InstallmentRepository>(db, local, sync, &p.auth, env);
        // A separate copy for the lambdas below, which outlive the constructor's parameter p.
        const QString uid = p.uid;
        installments = std::make_shared<InstallmentService>(
            InstallmentService::Services{plans, clients, &shopSource, &employee, [uid] { return std::optional<QString>(uid); }});
        loyalty = std::make_shared<LoyaltyController>(
            LoyaltyController::Services{&db, &sync, &p.queue, &local, &p.clock, &shopSource, &employee,
                                        [uid] { return std::optional<QString>(uid); }});
        sales = std::make_shared<SalesRepository>(db, local, sync, &p.auth, env);
        // The sales repository gets these in a second step after construction, so this has to come
        // before the first sale is recorded.
        sales->setRecordingServices({layers, inventory, &p.deadLetters, &p.ids});
        selected = std::make_shared<SelectedClient>();
        // The cart shares the `selected` object, so both see the same client. Three of its
        // services are left null here.
        cart = std::make_unique<CartNotifier>(CartNotifier::Services{selected, nullptr, nullptr, nullptr, &p.clock});
        shopRecord.id = uid;
        shopRecord.ownerId = uid;
        shopRecord.name = u"متجر النور"_s;
        // Last, because makeController copies the service pointers and takes the cart's address as
        // they stand at this moment.
        controller = makeController();
    }

    // Can be called again for another controller over the same services, cart and local store, for
    // example to stand for a restarted screen. The result captures `this`, so it must not outlive
    // the stack.
    std::unique_ptr<SalesController> makeController()
    {
        SalesController::Services s;
        s.sales = sales;
        s.costLayers = layers;
        s.inventory = inventory;
        s.clients = clients;
        s.cashDrawer = cash;
        s.serials = serials;
        s.installments = installments;
        s.loyalty = loyalty;
        s.local = &parts.local;
        s.clock = &parts.clock;
        s.auth = &parts.auth;
        // Setting shopLoaded to false makes the controller see no current shop, while shopRecord
        // keeps its values.
        s.currentShop = [this]() -> std::optional<Shop> {
            if (!shopLoaded)
                return std::nullopt;
            return shopRecord;
        };
        s.exchangeRate = [this] { return rate; };
        // A plain pointer: the stack keeps ownership of the cart.
        s.cart = cart.get();
        // The hook is looked up at each step, so a test can set or clear beforeStep after the
        // controller is built; when empty, the step simply goes on.
        s.beforeStep = [this](const QString &step, SagaScope &saga) {
            if (beforeStep)
                beforeStep(step, saga);
        };
        // The application's rule over the stack's own shop and employee sources.
        s.canVoidSales = [this] {
            // Decided anew on every call, so a change in either source counts at once.
            return CanProcessReturns::decide(employee.employeeState(), parts.uid, shopSource.shopState());
        };
        return std::make_unique<SalesController>(std::move(s));
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), parts.clock); }
    void run(QCoro::Task<void> task) { drive(std::move(task), parts.clock); }

    std::optional<Sale> complete(SaleCompletionRequest request) { return run(controller->completeSale(std::move(request))); }
    // Reads the queue afresh on each call; the list isn't kept up to date afterwards.
    QList<SyncTransaction> queued() { return parts.queue.list().records; }

    // Must stay the first of these members, since shopSource's initializer reads it.
    QString shop;
    Parts parts;
    RepositoryEnvironment env;
    // The shop starts out loaded, with the loyalty feature on and IQD as its currency.
    ManualShopSource shopSource{ShopState::of(ShopAccess{shop, shop, {{u"loyalty"_s, true}}, u"IQD"_s})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<SerialNumberRepository> serials;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::shared_ptr<ClientRepository> clients;
    std::shared_ptr<InstallmentRepository> plans;
    std::shared_ptr<InstallmentService> installments;
    std::shared_ptr<LoyaltyController> loyalty;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<SelectedClient> selected;
    std::unique_ptr<CartNotifier> cart;
    Shop shopRecord;
    bool shopLoaded = true;
    // Reset it to std::nullopt to run a sale with no exchange rate.
    std::optional<double> rate = 1500;
    std::function<void(const QString &, SagaScope &)> beforeStep;
    // Declared last so that it is destroyed first, while the cart it points to and the fields its
    // callbacks read still exist.
    std::unique_ptr<SalesController> controller;
};

} // namespace norvale::test
