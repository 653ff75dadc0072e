#pragma once

// A till of the shop "owner1" with the return repository and controller over the sale's services,
// assembled as the application does, and the checks every return test makes.

#include "features/sales/sale_fixture.h"

#include "core/data/saga_scope.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/returns/application/return_controller.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"

#include <QCborValue>

namespace norvale::test {

struct ReturnTill : SaleTill {
    ReturnTill(SharedCloud &cloud, const QString &uid) : SaleTill(cloud, uid)
    {
        returns = std::make_shared<ReturnRepository>(machine.database, *machine.local, *machine.sync, &machine.auth, env);
        returns->setStockServices({inventory, layers, &ids});
        ReturnController::Services s;
        s.returns = returns;
        s.sales = sales;
        s.cashDrawer = cash;
        s.clients = clients;
        s.local = machine.local.get();
        s.clock = &machine.clock;
        s.auth = &machine.auth;
        s.currentShopId = [this]() -> std::optional<QString> { return shop; };
        s.canProcessReturns = [this] {
            return CanProcessReturns::decide(employee.employeeState(), parts.uid, shopSource.shopState());
        };
        s.exchangeRate = [this] { return rate; };
        s.refreshSession = [this] { ++sessionRefreshes; };
        s.beforeStep = [this](const QString &step, SagaScope &saga) {
            if (returnStep)
                returnStep(step, saga);
        };
        returnController = std::make_unique<ReturnController>(std::move(s));
    }

    bool process() { return run(returnController->processReturn()); }

    std::shared_ptr<ReturnRepository> returns;
    std::unique_ptr<ReturnController> returnController;
    std::function<void(const QString &, SagaScope &)> returnStep;
    int sessionRefreshes = 0;
};

class ReturnFixture : public SaleFixture {
protected:
    static Sale storedSale(ReturnTill &till, const QString &saleId)
    {
        return SaleLocalRecords(*till.machine.local).getSale(kShop, saleId).value();
    }
    static QList<ReturnTransaction> storedReturns(ReturnTill &till)
    {
        QList<ReturnTransaction> out;
        for (const QVariantMap &map : till.machine.local->getAllReturns(kShop))
            out.append(ReturnTransaction::fromMap(map));
        return out;
    }
    static QList<CashMovement> refundsOf(ReturnTill &till)
    {
        QList<CashMovement> out;
        for (const CashMovement &m : CashDrawerLocalRecords(*till.machine.local).getAllCashMovements(kShop)) {
            if (m.type == CashMovementType::refundPayment)
                out.append(m);
        }
        return out;
    }
    static double debtOf(ReturnTill &till, const QString &clientId)
    {
        return ClientLocalRecords(*till.machine.local).getClient(kShop, clientId).value().debtInPrimaryCurrency;
    }
    // Everything the till holds for the shop, the returns and the queue included.
    static QString everything(ReturnTill &till)
    {
        QStringList out{footprint(till)};
        for (const QString &name : {u"returns"_s, u"client_payments"_s}) {
            const std::shared_ptr<Box> box = till.machine.local->store()->openedBox(name);
            if (!box)
                continue;
            QStringList keys = box->keys();
            keys.sort();
            for (const QString &key : std::as_const(keys))
                out.append(name + u":"_s + key + u"="_s
                           + QString::fromUtf8(QCborValue::fromVariant(box->get(key)).toCbor().toHex()));
        }
        return out.join(u'\n');
    }
    // Sells the lines and opens a return of the sale on the till's controller.
    static Sale sellAndOpen(ReturnTill &till, SaleCompletionRequest request)
    {
        const std::optional<Sale> sale = till.complete(std::move(request));
        EXPECT_TRUE(sale);
        const Sale stored = storedSale(till, *sale->id);
        till.returnController->setOriginalSale(stored);
        return stored;
    }
};

class ReturnControllerTest : public ReturnFixture {
protected:
    // A product of the given price with 20 in stock on a layer at 1000.
    static void priced(ReturnTill &till, const QString &id, double price)
    {
        product(till, id, 20);
        Product p = *ProductLocalRecords(*till.machine.local).getProduct(kShop, id);
        p.pricesIqd = {{u"retail"_s, price}};
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    }
    // What every booked return shows: the sale marked and its cost lowered, the queue one committed
    // batch, and after a sync the cloud's sale naming the return.
    void expectBooked(ReturnTill &till, const Sale &before, double refund)
    {
        const Sale after = storedSale(till, *before.id);
        EXPECT_TRUE(after.hasReturns);
        EXPECT_NEAR(after.refundedInPrimaryCurrency, before.refundedInPrimaryCurrency + refund, 0.001);
        EXPECT_LT(after.costInPrimaryCurrency, before.costInPrimaryCurrency);
        EXPECT_GE(after.costInPrimaryCurrency, 0);
        QSet<QString> batches;
        for (const SyncTransaction &record : till.queued()) {
            EXPECT_TRUE(record.batchCommitted) << record.id.toStdString();
            batches.insert(record.batchId.value_or(QString()));
        }
        EXPECT_EQ(batches.size(), 1) << "a return's records are one batch";
        const QString returnId = *storedReturns(till).last().id;
        till.machine.setOnline(true);
        ASSERT_TRUE(till.synced());
        const DocumentSnapshot cloudSale = norvale::waitFor(cloud.trusted().get(shopPath({u"sales"_s, *before.id})));
        EXPECT_TRUE(cloudSale.data()->value(u"returnIds"_s).toList().contains(returnId));
        const DocumentSnapshot cloudReturn = norvale::waitFor(cloud.trusted().get(shopPath({u"returns"_s, returnId})));
        EXPECT_TRUE(cloudReturn.exists());
        till.machine.setOnline(false);
    }
    // The till's catalogue and clients as the cloud holds them too, so its queued changes of them
    // find their documents.
    void mirror(ReturnTill &till, SharedCloud &into)
    {
        for (const Product &p : ProductLocalRecords(*till.machine.local).getAllProducts(kShop))
            norvale::waitFor(into.trusted().set(shopPath({u"products"_s, *p.id}), p.toFirestore()));
        for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop))
            norvale::waitFor(into.trusted().set(shopPath({u"products"_s, l.productId, u"cost_layers"_s, *l.id}),
                                                l.toFirestore()));
        for (const Client &c : ClientLocalRecords(*till.machine.local).getAllClients(kShop))
            norvale::waitFor(into.trusted().set(shopPath({u"clients"_s, *c.id}), c.toFirestore()));
    }
    void mirror(ReturnTill &till) { mirror(till, cloud); }
    // The till's queue drained to the cloud before the next step.
    void settle(ReturnTill &till)
    {
        till.machine.setOnline(true);
        ASSERT_TRUE(till.synced());
        till.machine.setOnline(false);
    }
};

} // namespace norvale::test
