/*
 * Seeds a till's local store, builds carts and requests for it, and reads back what a sale
 * changed. SetUp writes the shop document to the cloud that the fixture owns; a test then creates
 * a SaleTill on that cloud and fills it through the static helpers. Those helpers save straight
 * into the till's local records, and mirrorCatalogue copies the products and cost layers to the
 * cloud for a test that needs them there too. The readers at the end take their figures from the
 * same local records, so a test can compare the state before and after a sale.
 */
#pragma once

// The shop "owner1" on one embedded cloud with a catalogue made for sales: plain products with
// their cost layers, a product with variants, bundles of components, clients and an open drawer.

#include "features/sales/sale_till.h"

#include "core/cloud/cloud_path.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/domain/product_variant.h"
#include "features/clients/data/client_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace norvale::test {

// The till is passed to each helper instead of being a member, so one test can run several tills
// on the same cloud.
class SaleFixture : public ::testing::Test {
protected:
    // The one id serves as the shop's document id and as its ownerId. Being inline, it can be
    // defined in this header even when several test files include it.
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}};
        // Waits for the write, so the shop exists in the cloud before the test body starts.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), shop));
    }

    // A product with its stock and, when a cost is given, one layer holding all of it at that cost.
    static void product(SaleTill &till, const QString &id, int stock, std::optional<double> layerCost = 1000,
                        std::optional<double> ownCost = std::nullopt)
    {
        // With the defaults, product(till, "tea", 10) gives a stock of 10, a retail price of 2500,
        // no cost on the product itself and one layer of 10 at 1000.
        Product p;
        p.id = id;
        p.name = u"منتج "_s + id;
        p.shopId = kShop;
        p.stock = stock;
        p.pricesIqd = {{u"retail"_s, 2500}};
        p.costPriceInPrimaryCurrency = ownCost;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
        // A product with stock but no layer comes from passing std::nullopt as layerCost. A stock
        // of 0 never makes a layer, whatever the cost.
        if (layerCost && stock > 0)
            layer(till, id, stock, *layerCost);
    }
    static void layer(SaleTill &till, const QString &productId, int quantity, double cost,
                      std::optional<QString> variantId = std::nullopt)
    {
        CostLayer l;
        // The id is built from product, variant and quantity: "L-tea-x-10" for a plain product,
        // "L-shirt-v0-3" for a variant. Two layers of the same product and variant need different
        // quantities, or they get the same id.
        l.id = u"L-"_s + productId + u"-"_s + variantId.value_or(u"x"_s) + u"-"_s + QString::number(quantity);
        l.productId = productId;
        l.variantId = variantId;
        l.shopId = kShop;
        l.purchaseOrderId = u"manual_adjustment"_s;
        l.costInPrimaryCurrency = cost;
        l.purchaseCurrency = u"IQD"_s;
        l.initialQuantity = quantity;
        l.remainingQuantity = quantity;
        // Every layer gets the same creation time, so two layers of one product can't be told
        // apart by age.
        l.createdAt = Timestamp(1'700'000'000, 0);
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, l);
    }
    // A product with variants v0, v1, ... holding the given stocks, each with its layer.
    static void productWithVariants(SaleTill &till, const QString &id, const QList<int> &stocks)
    {
        // The product's own stock is kept equal to the sum over its variants: stocks {3, 4} give
        // v0 with 3, v1 with 4 and a product stock of 7.
        int sum = 0;
        for (qsizetype i = 0; i < stocks.size(); ++i) {
            ProductVariant v;
            v.id = u"v"_s + QString::number(i);
            v.productId = id;
            v.shopId = kShop;
            v.sku = id + u"-"_s + *v.id;
            v.stock = stocks[i];
            sum += stocks[i];
            till.machine.local->saveProductVariant(kShop, *v.id, v.toMap());
            // Unlike product(), there is no check for a stock of 0: such a variant still gets a
            // layer, with initial and remaining quantity 0.
            layer(till, id, stocks[i], 800, v.id);
        }
        Product p;
        p.id = id;
        p.name = u"قميص"_s;
        p.shopId = kShop;
        p.stock = sum;
        p.hasVariants = true;
        p.pricesIqd = {{u"retail"_s, 5000}};
        p.costPriceInPrimaryCurrency = 800;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    }
    // Saves a shop record holding just the business type and this flag; turning it off writes
    // false instead of leaving the key out.
    static void sellByVariant(SaleTill &till, bool on)
    {
        till.machine.local->saveShop(kShop, QVariantMap{{u"businessType"_s, u"retail"_s},
                                                        {u"shopFeatures"_s, QVariantMap{{u"advancedVariants"_s, on}}}});
    }
    static void client(SaleTill &till, const QString &id, double debt = 0)
    {
        Client c(kShop, u"زبون "_s + id);
        c.id = id;
        c.debtInPrimaryCurrency = debt;
        ClientLocalRecords(*till.machine.local).saveClient(kShop, c);
    }
    static QString openSession(SaleTill &till)
    {
        // The session's id is dereferenced without a check, so opening the drawer must succeed.
        return *till.run(till.cash->openSession(kShop, kShop, 0)).id;
    }

    // ---- cart lines ----
    static CartItem line(const QString &productId, double quantity, double price = 2500, double cost = 0)
    {
        // A cost of 0 or less leaves the item's cost field at its default, which is how a test
        // sends a line that carries no cost of its own.
        CartItem item;
        item.productId = productId;
        item.name = u"منتج "_s + productId;
        item.quantity = quantity;
        item.pricesIqd = {{u"retail"_s, price}};
        if (cost > 0)
            item.costInPrimaryCurrency = cost;
        return item;
    }
    static CartItem variantLine(const QString &productId, const QString &variantId, double quantity)
    {
        // The price of 5000 and the name match what productWithVariants stores.
        CartItem item = line(productId, quantity, 5000);
        item.name = u"قميص"_s;
        item.variantId = variantId;
        item.variantDisplayName = u"أحمر"_s;
        return item;
    }
    static CartItem bundleLine(const QString &bundleId, double quantity, const QList<std::pair<QString, int>> &parts)
    {
        // Each pair in parts is a component's product id and its quantity. Nothing is put in stock
        // here; the components have to be seeded with product().
        CartItem item = line(bundleId, quantity, 9000);
        item.name = u"سلة "_s + bundleId;
        item.isComposite = true;
        QList<CompositeComponent> components;
        for (const auto &[productId, count] : parts) {
            CompositeComponent c;
            c.componentProductId = productId;
            c.quantity = count;
            c.componentName = u"مكوّن "_s + productId;
            components.append(c);
        }
        item.compositeComponents = components;
        return item;
    }
    static QVariantMap payment(const QString &type, double amount)
    {
        return {{u"type"_s, type}, {u"amount"_s, amount}, {u"currency"_s, u"IQD"_s}};
    }
    static SaleCompletionRequest request(QList<CartItem> items, double total, double paid,
                                         QList<QVariantMap> payments = {}, std::optional<QString> clientId = std::nullopt)
    {
        // Total and paid are taken as given and not worked out from the items, so the caller must
        // keep the figures consistent, or can make them differ on purpose.
        SaleCompletionRequest r;
        r.items = std::move(items);
        r.total = total;
        r.paid = paid;
        r.paymentMethods = std::move(payments);
        r.clientId = std::move(clientId);
        return r;
    }

    // ---- the cloud ----
    static CloudPath shopPath(const QStringList &below)
    {
        // shopPath({"products", "tea"}) gives shops/owner1/products/tea.
        return CloudPath::fromSegments(QStringList{u"shops"_s, kShop} + below);
    }
    // The till's products and cost layers as the cloud holds them too.
    void mirrorCatalogue(SaleTill &till)
    {
        for (const Product &p : ProductLocalRecords(*till.machine.local).getAllProducts(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, *p.id}), p.toFirestore()));
        // Layers sit below their product in the cloud, at products/<product>/cost_layers/<layer>.
        // Each write is awaited, so the whole catalogue is there on return.
        for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop))
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, l.productId, u"cost_layers"_s, *l.id}),
                                                 l.toFirestore()));
    }

    // ---- what the till holds ----
    static int stockOf(SaleTill &till, const QString &productId)
    {
        // value() throws when the product isn't stored, so a wrong id fails the test instead of
        // passing as a stock of 0.
        return ProductLocalRecords(*till.machine.local).getProduct(kShop, productId).value().stock;
    }
    // What the product's layers still hold.
    static int remaining(SaleTill &till, const QString &productId)
    {
        int sum = 0;
        for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)) {
            // Matches on the product alone, so the layers of all its variants are added together.
            if (l.productId == productId)
                sum += l.remainingQuantity;
        }
        return sum;
    }
    static int variantStockOf(SaleTill &till, const QString &productId, const QString &variantId)
    {
        for (const QVariantMap &v : till.machine.local->getProductVariants(kShop, productId)) {
            if (v.value(u"id"_s).toString() == variantId)
                return v.value(u"stock"_s).toInt();
        }
        // Tells a variant that isn't stored from one that is sold out, which gives 0.
        return -1;
    }
    // Every record the till has written for the shop, and its queue: equal before and after a
    // failed sale when the sale left nothing.
    static QString footprint(SaleTill &till)
    {
        QStringList out;
        // Only the boxes named here are compared. A sale that starts writing to another box needs
        // it added, or a leftover there goes unnoticed.
        const QStringList boxes{u"sales"_s,         u"products"_s,        u"product_variants"_s, u"inventory_movements"_s,
                                u"cost_layers"_s,   u"consumed_cost_layers"_s, u"cash_movements"_s, u"cash_drawer_sessions"_s,
                                u"clients"_s,       u"serial_numbers"_s,  u"installment_plans"_s, u"sync_queue"_s};
        for (const QString &name : boxes) {
            // A box that isn't open is skipped, and an open but empty one adds no line either, so
            // merely opening a box leaves the footprint as it was.
            const std::shared_ptr<Box> box = till.machine.local->store()->openedBox(name);
            if (!box)
                continue;
            QStringList keys = box->keys();
            // Sorted so that the text depends on the contents and not on the order in which the
            // box returns its keys.
            keys.sort();
            // The CBOR form keeps a value's type, so the number 5 and the text "5" give different
            // lines, and the hex keeps each record on one line.
            for (const QString &key : std::as_const(keys))
                out.append(name + u":"_s + key + u"="_s
                           + QString::fromUtf8(QCborValue::fromVariant(box->get(key)).toCbor().toHex()));
        }
        return out.join(u'\n');
    }

    // Must stay above cloud, whose initializer takes it; members are built in this order and
    // destroyed in reverse.
    FakeClock clock;
    SharedCloud cloud{clock};
};

} // namespace norvale::test
