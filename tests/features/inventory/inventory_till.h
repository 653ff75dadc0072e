/*
 * Sets up a till whose movement repository works over the cost layers of LayerTill, and gives
 * tests the means to fill it, drive it and read it back. The seeding helpers write products,
 * variants and shop settings straight to the local store, bypassing the movement repository. A
 * test then passes a request to move(), which runs it through that repository, and compares
 * footprint() strings or reads single records to see what changed.
 */
#pragma once

#include "features/inventory/layer_till.h"

#include "features/inventory/data/inventory_repository.h"
#include "features/products/domain/product_variant.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <memory>

namespace norvale::test {

// A till with its movement repository over its cost layers, as the application builds them.
struct InventoryTill : LayerTill {
    // The shared_ptr is built from an empty owner and the address of layers, so it points there
    // without owning it and deletes nothing. This works because layers belongs to the base, which
    // is built before inventory and destroyed after it.
    InventoryTill(SharedCloud &cloud, const QString &uid)
        : LayerTill(cloud, uid),
          inventory(machine.database, *machine.local, *machine.sync, &machine.auth,
                    std::shared_ptr<CostLayerRepository>(std::shared_ptr<void>(), &layers), ids,
                    RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    void move(InventoryMovementRequest request, SagaScope *saga = nullptr)
    {
        run(inventory.addInventoryMovement(std::move(request), saga));
    }
    // Looks under the shop id owner1, while the helpers below save under kShop, so the two must
    // name the same shop.
    std::optional<Product> product(const QString &id) { return ProductLocalRecords(*machine.local).getProduct(u"owner1"_s, id); }
    bool synced() { return machine.runUntil([&] { return machine.queue->size() == 0; }); }

    InventoryRepository inventory;
};

class InventoryRepositoryTest : public CostLayerRepositoryTest {
protected:
    static InventoryMovementRequest request(const QString &productId, InventoryMovementType type, int quantity)
    {
        InventoryMovementRequest r;
        r.shopId = kShop;
        r.productId = productId;
        r.type = type;
        r.quantityChange = quantity;
        return r;
    }
    // A product of the shop on the till with its stock and cost.
    void stockedProduct(InventoryTill &till, const QString &id, int stock, std::optional<double> cost = 1000)
    {
        // Saves the product record alone, so its stock starts with no cost layer behind it.
        Product p = sellable(u"منتج "_s + id, stock);
        p.id = id;
        p.costPriceInPrimaryCurrency = cost;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    }
    // A product with variants holding the given stocks (ids v0, v1, ...); the product holds their sum.
    void productWithVariants(InventoryTill &till, const QString &id, const QList<int> &stocks)
    {
        int sum = 0;
        for (qsizetype i = 0; i < stocks.size(); ++i) {
            ProductVariant v;
            // With stocks {3, 4} this saves v0 with 3 and v1 with 4, and the product gets 7.
            // Numbering restarts at v0 on each call, so a second product on the same till would
            // reuse these ids.
            v.id = u"v"_s + QString::number(i);
            v.productId = id;
            v.shopId = kShop;
            v.sku = id + u"-"_s + *v.id;
            v.stock = stocks[i];
            sum += stocks[i];
            till.machine.local->saveProductVariant(kShop, *v.id, v.toMap());
        }
        Product p = sellable(u"منتج "_s + id, sum);
        p.id = id;
        p.hasVariants = true;
        p.costPriceInPrimaryCurrency = 1000;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    }
    void sellByVariant(InventoryTill &till, bool on)
    {
        till.machine.local->saveShop(
            kShop, QVariantMap{{u"businessType"_s, u"retail"_s}, {u"shopFeatures"_s, QVariantMap{{u"advancedVariants"_s, on}}}});
    }
    // Everything the till has written for the shop: movements, layers, products, queue.
    QString footprint(InventoryTill &till)
    {
        QStringList out;
        for (const InventoryMovement &m : InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop))
            out.append(u"movement "_s + *m.id);
        for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop))
            out.append(u"layer "_s + l.id.value_or(QString()) + u' ' + QString::number(l.remainingQuantity));
        for (const Product &p : ProductLocalRecords(*till.machine.local).getAllProducts(kShop))
            out.append(u"product "_s + p.id.value_or(QString()) + u' ' + QString::number(p.stock));
        // Variants are read for the product id pv alone, so a test that wants them in the
        // comparison must give its product that id.
        for (const QVariantMap &v : till.machine.local->getProductVariants(kShop, u"pv"_s))
            out.append(u"variant "_s + v.value(u"id"_s).toString() + u' ' + v.value(u"stock"_s).toString());
        out.append(u"queued "_s + QString::number(till.queued().size()));
        return out.join(u'\n');
    }
};

} // namespace norvale::test
