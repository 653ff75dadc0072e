/*
 * Adds movements, cost layers and products to the purchase till, and plugs them into the inherited
 * order repository so that a receipt can reach them. A test usually saves products, stores an
 * order built from receiptLine and receiptOrder, receives quantities against it, and reads
 * products, layers and movements back from the local store. Seeding bypasses the repositories and
 * writes local records directly. footprint() turns the shop's state into text, so that two moments
 * can be compared with one string comparison.
 */
#pragma once

// One till of a shop that receives goods: the purchase till with the stock services a receipt
// hands its work to (movements, cost layers, products), as the application assembles them.

#include "features/purchase_orders/purchase_till.h"

#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_repository.h"
#include "features/products/domain/product_variant.h"
#include "features/reports/application/data_change_tracker.h"

#include <memory>

namespace norvale::test {

struct ReceiptTill : PurchaseTill {
    // The product repository gets the tracker through a callback that captures this, so the till
    // has to stay at one address for as long as that repository lives.
    ReceiptTill(SharedCloud &cloud, const QString &uid)
        : PurchaseTill(cloud, uid), tracker(std::make_shared<DataChangeTracker>(machine.clock)),
          consumed(std::make_shared<ConsumedCostLayerRepository>(machine.database, *machine.local, *machine.sync,
                                                                  &machine.auth, environment())),
          layers(std::make_shared<CostLayerRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                       ids, consumed, environment())),
          inventory(std::make_shared<InventoryRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                          layers, ids, environment())),
          products(std::make_shared<ProductRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                       ids, [this] { return tracker; }, environment()))
    {
        // The base class has already built orders before these three repositories exist, so they
        // can't go through its constructor and are handed over here. This must happen before the
        // first receipt.
        orders->setStockServices({inventory, layers, products});
    }

    // A product of the shop: stock, dinar cost, and the units (sale, purchase, factor) when it converts.
    Product saveProduct(const QString &id, int stock, double cost = 400, std::optional<double> factor = std::nullopt,
                        double retail = 1000)
    {
        // The product is built from scratch on each call, so anything beyond the parameters, such
        // as a brand or the variant flag, has to be set on the returned copy and saved again.
        Product p;
        p.id = id;
        p.name = u"منتج "_s + id;
        p.shopId = shop;
        p.stock = stock;
        p.costPriceInPrimaryCurrency = cost;
        // One retail figure fills the three price levels, so a test that changes one level can see
        // whether the others followed.
        p.pricesIqd = {{u"retail"_s, retail}, {u"wholesale"_s, retail}, {u"vip"_s, retail}};
        // Without a factor the unit fields keep their defaults. With a factor of 12, for example,
        // the product is sold by the piece, bought by the carton, and carries 12 as its
        // conversion.
        if (factor) {
            p.hasUnitConversion = true;
            p.conversionFactor = factor;
            p.saleUnit = u"قطعة"_s;
            p.purchaseUnit = u"كرتون"_s;
            p.unit = u"قطعة"_s;
        }
        ProductLocalRecords(*machine.local).saveProduct(shop, p);
        return p;
    }
    // A product sold by variant with variants v0, v1, ... of the given stocks; the product holds their sum.
    void saveProductWithVariants(const QString &id, const QList<int> &stocks)
    {
        // Stocks {3, 4} store v0 with 3 and v1 with 4, and the product with 7. An empty list
        // stores a product with stock 0 and no variants.
        int sum = 0;
        for (qsizetype i = 0; i < stocks.size(); ++i) {
            ProductVariant v;
            v.id = u"v"_s + QString::number(i);
            v.productId = id;
            v.shopId = shop;
            v.sku = id + u"-v"_s + QString::number(i);
            v.stock = stocks[i];
            sum += stocks[i];
            machine.local->saveProductVariant(shop, *v.id, v.toMap());
        }
        Product p = saveProduct(id, sum);
        // saveProduct has already stored the product without this flag, so it is saved a second
        // time under the same id.
        p.hasVariants = true;
        ProductLocalRecords(*machine.local).saveProduct(shop, p);
    }
    void sellByVariant(bool on)
    {
        // The record passed here holds just the business type and the variants switch.
        machine.local->saveShop(shop, QVariantMap{{u"businessType"_s, u"retail"_s},
                                                  {u"shopFeatures"_s, QVariantMap{{u"advancedVariants"_s, on}}}});
    }
    std::optional<Product> product(const QString &id) { return ProductLocalRecords(*machine.local).getProduct(shop, id); }
    int variantStock(const QString &productId, const QString &variantId)
    {
        // Reads the stored variant maps directly, so the result is the variant's own stock and not
        // the sum held by the product.
        for (const QVariantMap &v : machine.local->getProductVariants(shop, productId)) {
            if (v.value(u"id"_s).toString() == variantId)
                return v.value(u"stock"_s).toInt();
        }
        // Tells a missing variant from one whose stock is 0.
        return -1;
    }
    QList<CostLayer> layersOf(const QString &orderId)
    {
        return InventoryLocalRecords(*machine.local).getCostLayersByPurchaseOrder(shop, orderId);
    }
    QList<InventoryMovement> movementsOf(const QString &orderId)
    {
        return InventoryLocalRecords(*machine.local).getInventoryMovementsByPurchaseOrder(shop, orderId);
    }
    // Stores the order as it stands (its id given), without charging anyone.
    QString storeOrder(PurchaseOrder order, const QString &id = u"po1"_s)
    {
        // The order was taken by value, so the caller's copy keeps its own id and shop. Storing
        // again under an id already used is how a test changes an order behind an open screen.
        order.id = id;
        order.shopId = shop;
        QVariantMap entry = order.toFirestore();
        // The id is put into the map explicitly, so the stored entry carries it whatever
        // toFirestore writes.
        entry.insert(u"id"_s, id);
        machine.local->savePurchaseOrder(shop, entry);
        return id;
    }
    bool receive(const QString &orderId, const QMap<QString, int> &quantities, QMap<QString, QString> batches = {},
                 QMap<QString, Timestamp> expiries = {}, PurchaseOrderRepository::ReceiptStep step = {})
    {
        // Runs the receipt to its end before returning, and gives back the repository's own
        // answer. Batches, expiries and the step are optional, so a plain receipt needs just the
        // order id and quantities.
        return run(orders->receivePartialPurchaseOrder(batches, expiries, quantities, orderId, shop, shop, nullptr,
                                                       std::move(step)));
    }
    // Everything a receipt may write for the shop: movements, layers, products, variants, orders, queue.
    QString footprint()
    {
        // Equal texts before and after a call mean that none of the values listed here changed.
        // Fields left out of the text, such as a batch number, can change without being noticed.
        QStringList out;
        for (const InventoryMovement &m : InventoryLocalRecords(*machine.local).getAllInventoryMovements(shop))
            out.append(u"movement "_s + m.id.value_or(QString()) + u' ' + QString::number(m.quantityChange));
        // The remaining quantity is used, so a layer that was partly consumed shows up as well as
        // a new one.
        for (const CostLayer &l : InventoryLocalRecords(*machine.local).getAllCostLayers(shop))
            out.append(u"layer "_s + l.id.value_or(QString()) + u' ' + QString::number(l.remainingQuantity));
        // A cost of -1 stands for a product with no cost set, which keeps it apart from a cost of
        // 0.
        for (const Product &p : ProductLocalRecords(*machine.local).getAllProducts(shop))
            out.append(u"product "_s + p.id.value_or(QString()) + u' ' + QString::number(p.stock) + u' '
                       + QString::number(p.costPriceInPrimaryCurrency.value_or(-1)) + u' '
                       + QString::number(p.retailPriceIqd()));
        for (const PurchaseOrder &o : orders->storedOrders(shop)) {
            out.append(u"order "_s + o.id.value_or(QString()) + u' ' + purchaseOrderStatusName(o.status));
            for (const PurchaseOrderItem &line : o.items)
                out.append(u"  line "_s + line.lineKey() + u' ' + QString::number(line.receivedQuantity));
        }
        // Just the length of the queue is recorded, not what the entries hold.
        out.append(u"queued "_s + QString::number(queued().size()));
        return out.join(u'\n');
    }

    // The order matters for construction: layers takes consumed, and inventory takes layers.
    std::shared_ptr<DataChangeTracker> tracker;
    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    std::shared_ptr<CostLayerRepository> layers;
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<ProductRepository> products;
};

// An order line of `productId`: ordered and received quantities, the dinar cost, the unit.
inline PurchaseOrderItem receiptLine(const QString &productId, int quantity, double cost,
                                     std::optional<QString> unit = std::nullopt, int received = 0,
                                     std::optional<QString> variantId = std::nullopt)
{
    PurchaseOrderItem line;
    line.productId = productId;
    line.productName = u"منتج "_s + productId;
    line.quantity = quantity;
    // Quantity is the full amount ordered, so what remains is quantity minus received: 10 ordered
    // with 3 received leaves 7.
    line.receivedQuantity = received;
    line.costPriceInPrimaryCurrency = cost;
    line.costPriceInTransactionCurrency = cost;
    line.unit = unit;
    line.variantId = variantId;
    return line;
}

inline PurchaseOrder receiptOrder(QList<PurchaseOrderItem> lines, PurchaseOrderStatus status = PurchaseOrderStatus::pending)
{
    // Leaves id and shopId for storeOrder to fill in. Supplier S is just named here, so a test
    // that needs its record must save it.
    PurchaseOrder o;
    o.supplierId = u"S"_s;
    o.supplierName = u"مورد S"_s;
    o.status = status;
    o.items = std::move(lines);
    // The lines have been moved into the order by now, so the sum has to run over o.items and not
    // over the parameter.
    for (const PurchaseOrderItem &line : o.items)
        o.totalAmount += line.lineTotal();
    o.totalInPrimaryCurrency = o.totalAmount;
    return o;
}

} // namespace norvale::test
