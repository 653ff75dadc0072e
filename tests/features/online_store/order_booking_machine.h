#pragma once

// One owner's till whose store and cloud live in folders that outlast the process: the child that
// accepts an order and is killed, and the test that opens the same folders after it.

#include "features/products/product_store_machine.h"

#include "core/cloud/write_batch.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "support/forwarding_database.h"

#include <QVariantMap>

#include <functional>
#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

// Hands every call on; after each commit it has handed on, `afterCommit` runs (the child stops
// there, the move made in the cloud and its answer not yet back).
class CommitWatch final : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    std::function<void()> afterCommit;

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override
    {
        co_await forward(std::move(writes));
        if (afterCommit)
            afterCommit();
    }
};

struct OrderBookingMachine {
    static inline const QString kShop = StoreMachine::kShop;
    static inline const QString kOrder = QStringLiteral("order-7");

    OrderBookingMachine(const QString &storeDir, const QString &cloudDir, FakeClock &clock)
        : till(storeDir, cloudDir, clock), watch(till.database), m_cloudDir(cloudDir),
          consumed(std::make_shared<ConsumedCostLayerRepository>(till.database, *till.local, *till.sync, &till.auth,
                                                                  environment())),
          layers(std::make_shared<CostLayerRepository>(till.database, *till.local, *till.sync, &till.auth, *till.ids,
                                                       consumed, environment())),
          inventory(std::make_shared<InventoryRepository>(till.database, *till.local, *till.sync, &till.auth, layers,
                                                          *till.ids, environment()))
    {
    }
    ~OrderBookingMachine()
    {
        orders.reset();
        inventory.reset();
        layers.reset();
        consumed.reset();
    }

    RepositoryEnvironment environment() { return RepositoryEnvironment{&till.clock, &till.connectivity}; }
    // The orders repository; its start finishes what the notes of an earlier run left.
    OnlineOrdersRepository &start()
    {
        orders = std::make_unique<OnlineOrdersRepository>(watch, *till.local, *till.sync, &till.auth, environment(),
                                                          OnlineOrderBookings{inventory, nullptr, layers, {}});
        return *orders;
    }

    // The shop: A sold by the piece and bought by the carton of 24 (100 pieces, layers of 30 at 500
    // and 10 at 600), B (10, a layer of 10 at 1,500), and the pending order of 2 cartons of A and 3
    // of B, on the device and in the cloud.
    void seed()
    {
        EmbeddedBackendContext trustedContext(cloudDir());
        EmbeddedCloudDatabase trusted(till.server, trustedContext, till.clock, EmbeddedCloudDatabase::Access::Trusted);
        const auto set = [&](const QStringList &segments, const QVariantMap &data) {
            norvale::waitFor(trusted.set(CloudPath::fromSegments(segments), data));
        };
        set({u"shops"_s, kShop}, {{u"ownerId"_s, kShop}});
        for (const auto &[id, stock, cost] : {std::tuple{u"A"_s, 100, 700.0}, std::tuple{u"B"_s, 10, 2000.0}}) {
            Product p;
            p.id = id;
            p.name = u"منتج "_s + id;
            p.shopId = kShop;
            p.stock = stock;
            p.costPriceInPrimaryCurrency = cost;
            p.pricesIqd = {{u"retail"_s, 3000}};
            if (id == u"A"_s) {
                p.hasUnitConversion = true;
                p.conversionFactor = 24;
                p.saleUnit = u"piece"_s;
                p.purchaseUnit = u"carton"_s;
            }
            ProductLocalRecords(*till.local).saveProduct(kShop, p);
            set({u"shops"_s, kShop, u"products"_s, id}, p.toFirestore());
        }
        struct Layer {
            QString id, product;
            int quantity;
            double cost;
            qint64 created;
        };
        for (const Layer &l : {Layer{u"LA1"_s, u"A"_s, 30, 500, 10}, Layer{u"LA2"_s, u"A"_s, 10, 600, 20},
                               Layer{u"LB1"_s, u"B"_s, 10, 1500, 10}}) {
            CostLayer layer;
            layer.id = l.id;
            layer.productId = l.product;
            layer.shopId = kShop;
            layer.purchaseOrderId = u"manual_adjustment"_s;
            layer.costInPrimaryCurrency = l.cost;
            layer.purchaseCurrency = u"IQD"_s;
            layer.initialQuantity = layer.remainingQuantity = l.quantity;
            layer.createdAt = Timestamp(l.created, 0);
            InventoryLocalRecords(*till.local).saveCostLayer(kShop, layer);
            set({u"shops"_s, kShop, u"products"_s, l.product, u"cost_layers"_s, l.id}, layer.toFirestore());
        }
        OnlineOrder o;
        o.id = kOrder;
        o.shopId = kShop;
        o.orderNumber = 7;
        OrderItem a;
        a.productId = u"A"_s;
        a.productName = u"منتج A"_s;
        a.quantity = 2;
        a.unit = u"carton"_s;
        OrderItem b;
        b.productId = u"B"_s;
        b.productName = u"منتج B"_s;
        b.quantity = 3;
        o.items = {a, b};
        o.total = 50000;
        o.createdAt = o.updatedAt = till.clock.now();
        o.createdBy = u"buyer1"_s;
        set({u"shops"_s, kShop, u"online_orders"_s, kOrder}, o.toMap());
    }
    QString cloudDir() const { return m_cloudDir; }

    StoreMachine till;
    CommitWatch watch;
    QString m_cloudDir;
    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::unique_ptr<OnlineOrdersRepository> orders;
};

} // namespace norvale::test
