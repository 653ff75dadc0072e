/*
 * Builds the repositories an invoice save goes through, over the database, local records and sync
 * of the base machine, and hands them to one executor. The constructor wires them from the bottom
 * up, since each repository takes the ones it relies on; the destructor lets them go in the
 * opposite order. The executor reaches the shop state, the catalogue and the order controller
 * through callbacks into this object, so it must not outlive it. The two functions at the end make
 * the rows and the context of one numbered invoice, and their amounts have to agree with each
 * other.
 */
#pragma once

// One till that saves read invoices, whose store and cloud live in folders that outlast the
// process: the writer child and the test that kills it open the same ones.

#include "features/products/product_store_machine.h"

#include "features/ai_assistant/application/agent_action_executor.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/access_sources.h"

#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

struct InvoiceStoreMachine : StoreMachine {
    InvoiceStoreMachine(const QString &storeDir, const QString &cloudDir, FakeClock &clock)
        : StoreMachine(storeDir, cloudDir, clock)
    {
        // Holds the addresses of the caller's clock and the base's connectivity, so every
        // repository here works from the same two objects.
        const RepositoryEnvironment env{&clock, &connectivity};
        // The order is forced by the arguments: consumed layers go into cost layers and those into
        // inventory, while movements go into the drawer, the drawer into suppliers and suppliers
        // into orders. Moving a line up would pass on a null pointer.
        consumed = std::make_shared<ConsumedCostLayerRepository>(database, *local, *sync, &auth, env);
        layers = std::make_shared<CostLayerRepository>(database, *local, *sync, &auth, *ids, consumed, env);
        inventory = std::make_shared<InventoryRepository>(database, *local, *sync, &auth, layers, *ids, env);
        variants = std::make_shared<ProductVariantRepository>(database, *local, *sync, &auth, *ids, env);
        movements = std::make_shared<CashMovementRepository>(database, *local, *sync, *queue, *ids, &auth, env);
        cash = std::make_shared<CashDrawerRepository>(database, *local, *sync, &auth, *ids, movements, env);
        suppliers = std::make_shared<SupplierRepository>(database, *local, *sync, *ids, cash, env, &auth);
        orders = std::make_shared<PurchaseOrderRepository>(database, *local, *sync, suppliers, *ids, env);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));

        AgentActionExecutor::Services s;
        // Asked through a callback, so a catalogue set after construction is still picked up; a
        // set but empty catalogue counts as set and is not replaced by a read.
        s.products = [this] { return catalogue ? *catalogue : ProductLocalRecords(*local).getAllProducts(kShop); };
        s.shop = [this] { return shop.shopState(); };
        s.employee = [] { return EmployeeState::noRecord(); };
        s.account = [] { return std::optional<QString>(kShop); };
        s.clock = &clock;
        // The aliasing constructor with an empty owner gives a pointer that owns nothing: the base
        // keeps the product repository and deletes it. Copies of this pointer do not keep it
        // alive.
        s.productRepository = std::shared_ptr<ProductRepository>(std::shared_ptr<void>(), products.get());
        s.variants = variants;
        s.inventory = inventory;
        s.suppliers = suppliers;
        s.orders = orders;
        orderController = std::make_shared<PurchaseOrderController>(PurchaseOrderController::Services{
            orders, s.productRepository, nullptr, [] { return std::optional<QString>(kShop); },
            [] { return std::optional<QString>(kShop); }, {}});
        // Captures the machine and copies the member at each call, so the executor sees the
        // controller the machine holds at that moment.
        s.orderController = [this] { return orderController; };
        s.cash = cash;
        executor = std::make_unique<AgentActionExecutor>(std::move(s));
    }

    // Runs before the base is torn down, while the database, local records and sync the
    // repositories were built on are still there. The executor goes first because it holds shared
    // pointers to most of the others; a reset here destroys a repository only once no one else
    // shares it.
    ~InvoiceStoreMachine()
    {
        executor.reset();
        orderController.reset();
        orders.reset();
        suppliers.reset();
        cash.reset();
        movements.reset();
        variants.reset();
        inventory.reset();
        layers.reset();
        consumed.reset();
    }

    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<ProductVariantRepository> variants;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::shared_ptr<SupplierRepository> suppliers;
    std::shared_ptr<PurchaseOrderRepository> orders;
    std::shared_ptr<PurchaseOrderController> orderController;
    ManualShopSource shop;
    // The catalogue as the application's product list holds it, read beforehand; none: read at
    // every save.
    std::optional<QList<Product>> catalogue;
    std::unique_ptr<AgentActionExecutor> executor;
};

// The invoice number `n` of run `run`: two new products, one with two variants, and stock for
// the matched product "oil", 20,000 in lines and 2,000 of tax, 5,000 paid now.
inline QList<InvoiceSaveRow> invoiceRows(const QString &run, int n, const Product &oil)
{
    // Run and number together make the two new product names differ from one invoice to the next,
    // so a later save does not bring the names of an earlier one.
    const QString tag = run + u'-' + QString::number(n);
    InvoiceSaveRow a;
    a.name = u"دفتر "_s + tag;
    // The lines add up to 4 × 1,000 + 3 × 2,000 + 2 × 5,000 = 20,000, the linesValue of
    // invoiceContext; a change to a quantity or cost here has to be made there too.
    a.quantity = 4;
    a.unitCost = 1000;
    a.retailPrice = 1500;
    InvoiceSaveRow b;
    b.name = u"قميص "_s + tag;
    b.quantity = 3;
    b.unitCost = 2000;
    b.retailPrice = 3000;
    // The variant quantities, 1 and 2, sum to the row's 3.
    b.variants = {InvoiceVariant{u"S"_s, 1, std::nullopt}, InvoiceVariant{u"M"_s, 2, std::nullopt}};
    InvoiceSaveRow c;
    // Carries the whole product as the caller read it, not just its id; this row has no retail
    // price set, unlike the two new ones.
    c.matchedProduct = oil;
    c.name = oil.name;
    c.quantity = 2;
    c.unitCost = 5000;
    return {a, b, c};
}

// Goes with invoiceRows for the same run and number: 20,000 in lines and 2,000 of tax make the
// total of 22,000, and 5,000 paid now leaves 17,000 on credit.
inline InvoicePurchaseContext invoiceContext(const QString &run, int n)
{
    InvoicePurchaseContext c;
    c.supplierName = u"شركة النور"_s;
    c.invoiceNumber = run + u'-' + QString::number(n);
    c.isCredit = true;
    c.paidNow = 5000;
    c.linesValue = 20000;
    c.invoiceTax = 2000;
    c.invoiceTotal = 22000;
    // The same run and number give the same key again, and another number gives another key.
    c.saveKey = u"kill-"_s + run + u'-' + QString::number(n);
    return c;
}

} // namespace norvale::test
