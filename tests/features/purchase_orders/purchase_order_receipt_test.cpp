// Receiving goods against a purchase order on the embedded backend: stock, layers at the cost per
// stock unit, the order's lines and status, the refusals, and the receipt as one commit.

#include "features/purchase_orders/receipt_till.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Books goods received against stored purchase orders and checks what the till holds afterwards:
// stock, cost layers, movements, line quantities and order status, plus queued records and cloud
// documents where syncing matters. The usual path is to save a product, store an order that names
// it, call receive with quantities by line key, and read the results back from the same till. A
// key is the product id, two underscores and the variant id, which is empty for a plain product.
// The fixture's till starts offline, so a receipt stays local until a test goes online and syncs.
// Table-driven cases build a cloud and a till of their own, so no case sees another's records.
const QString kShop = u"owner1"_s;

class PurchaseOrderRepositoryTest : public ::testing::Test {
protected:
    // The shop document has to be in the cloud before the till is built on it. Going offline comes
    // last, and tests that need the cloud switch the connection back on themselves.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ReceiptTill>(cloud, kShop);
        till->machine.setOnline(false);
    }
    // Dereferences the result without a check, so the order must already be stored. The default id
    // is the one storeOrder uses when a test gives none.
    PurchaseOrder stored(const QString &id = u"po1"_s) { return *till->orders->storedOrder(kShop, id); }
    // Takes the path segments below the shop, for example products and P, and gives nullopt when
    // the document has no data.
    std::optional<QVariantMap> cloudDoc(const QStringList &below)
    {
        QStringList segments{u"shops"_s, kShop};
        segments += below;
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments(segments))).data();
    }

    // The cloud is built on the clock and the till on the cloud, so this declaration order
    // matters: members are destroyed in reverse, the till first and the clock last.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReceiptTill> till;
};

// One row of the cost table. The factor is the number of stock units in one purchase unit,
// lineCost is the price of one unit as ordered, and stockRise and layerCost are the expected
// results in stock units.
struct CostCase {
    const char *name;
    std::optional<double> factor;
    std::optional<QString> lineUnit;
    double lineCost;
    int received;
    int stockRise;
    double layerCost;
};

TEST_F(PurchaseOrderRepositoryTest, AReceivedLineOpensALayerAtItsCostPerStockUnit)
{
    // Two cartons of twelve raise the stock by 2 * 12 = 24, and each piece costs 6000 / 12 = 500.
    // The second row has the same factor but is ordered by the piece, so neither quantity nor cost
    // is converted. With a factor of 0.3 one carton would come to less than a whole piece; it
    // counts as one, and that piece carries the full 900.
    const QList<CostCase> cases{
        {"two cartons of twelve at 6000", 12.0, u"كرتون"_s, 6000, 2, 24, 500},
        {"ten pieces at 500", 12.0, u"قطعة"_s, 500, 10, 10, 500},
        {"a purchase unit of 0.3 makes at least one", 0.3, u"كرتون"_s, 900, 1, 1, 900},
        {"a product that does not convert", std::nullopt, std::nullopt, 750, 3, 3, 750},
    };
    for (const CostCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cloud and till for each row, because all rows use the same product and order ids
        // and would otherwise add to each other's stock and layers.
        SharedCloud own{clock};
        ReceiptTill t(own, kShop);
        t.machine.setOnline(false);
        t.saveProduct(u"P"_s, 5, 100, c.factor);
        const QString id = t.storeOrder(receiptOrder({receiptLine(u"P"_s, 50, c.lineCost, c.lineUnit)}));
        ASSERT_TRUE(t.receive(id, {{u"P__"_s, c.received}}));
        EXPECT_EQ(t.product(u"P"_s)->stock, 5 + c.stockRise);
        const QList<CostLayer> layers = t.layersOf(id);
        ASSERT_EQ(layers.size(), 1);
        EXPECT_EQ(layers[0].initialQuantity, c.stockRise);
        EXPECT_EQ(layers[0].remainingQuantity, c.stockRise);
        // Compared with a tolerance, since the cost per stock unit comes from a division.
        EXPECT_NEAR(layers[0].costInPrimaryCurrency, c.layerCost, 1e-9);
        // The layer is worth what the order charges for the goods.
        EXPECT_NEAR(layers[0].costInPrimaryCurrency * c.stockRise, c.lineCost * c.received, 1e-6);
        // The product takes over the cost of the new layer as it is, although five units were in
        // stock before the receipt.
        EXPECT_NEAR(t.product(u"P"_s)->costPriceInPrimaryCurrency.value_or(0), c.layerCost, 1e-9);
        // The line counts in the unit it was ordered in: two cartons are 2 here, while the stock
        // and the layer count 24.
        EXPECT_EQ(t.orders->storedOrder(kShop, id)->items[0].receivedQuantity, c.received);
        EXPECT_EQ(layers[0].purchaseCurrency, u"IQD"_s);
        EXPECT_FALSE(layers[0].costInSecondaryCurrency);
        const QList<InventoryMovement> movements = t.movementsOf(id);
        ASSERT_EQ(movements.size(), 1);
        EXPECT_EQ(movements[0].type, InventoryMovementType::purchase);
        EXPECT_EQ(movements[0].quantityChange, c.stockRise);
    }
}

TEST_F(PurchaseOrderRepositoryTest, ADollarOrderKeepsItsRateFromTheMapOrFromTheCostRatio)
{
    // Both passes expect a rate of 1500. With the map it is read from the order; without it, it
    // has to come from the line's two costs, 15000 / 10.
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "usdToIqdRate" : "cost ratio");
        SharedCloud own{clock};
        ReceiptTill t(own, kShop);
        t.machine.setOnline(false);
        t.saveProduct(u"P"_s, 0);
        PurchaseOrderItem line = receiptLine(u"P"_s, 5, 15000);
        line.costPriceInTransactionCurrency = 10;
        PurchaseOrder order = receiptOrder({line});
        order.transactionCurrency = u"USD"_s;
        if (withKey)
            order.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1500}};
        const QString id = t.storeOrder(order);
        ASSERT_TRUE(t.receive(id, {{u"P__"_s, 2}}));
        const QList<CostLayer> layers = t.layersOf(id);
        ASSERT_EQ(layers.size(), 1);
        EXPECT_DOUBLE_EQ(layers[0].costInPrimaryCurrency, 15000);
        EXPECT_DOUBLE_EQ(layers[0].costInSecondaryCurrency.value_or(0), 10);
        EXPECT_DOUBLE_EQ(layers[0].exchangeRate.value_or(0), 1500);
        EXPECT_EQ(layers[0].purchaseCurrency, u"USD"_s);
    }
}

TEST_F(PurchaseOrderRepositoryTest, AnOlderDollarLineWithoutDinarCostIsCostedAtTheOrdersRate)
{
    till->saveProduct(u"P"_s, 0);
    // The dinar cost of 0 stands for a missing one, so the receipt has to work it out from the 10
    // dollars and the order's rate.
    PurchaseOrderItem line = receiptLine(u"P"_s, 5, 0);
    line.costPriceInTransactionCurrency = 10;
    PurchaseOrder order = receiptOrder({line});
    order.transactionCurrency = u"USD"_s;
    // The two keys hold different rates so that the result shows which one was used: 10 * 1400 =
    // 14000, where the other key would give 15000.
    order.exchangeRateUsed = QVariantMap{{u"usdToIqd"_s, 1400}, {u"usdToIqdRate"_s, 1500}};
    const QString id = till->storeOrder(order);
    ASSERT_TRUE(till->receive(id, {{u"P__"_s, 1}}));
    EXPECT_DOUBLE_EQ(till->layersOf(id)[0].costInPrimaryCurrency, 14000) << "the first key that holds a value";
}

TEST_F(PurchaseOrderRepositoryTest, ALineReceivedInTwoPartsMakesTheOrderPartialThenReceived)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    const Timestamp before = stored().updatedAt;
    // The fake clock has to be moved by hand. Without this step the receipt could carry the same
    // time as the stored order, and the later comparison of updatedAt would fail.
    clock.advance(std::chrono::minutes(5));
    ASSERT_TRUE(till->receive(id, {{u"P__"_s, 4}}));
    EXPECT_EQ(stored().status, PurchaseOrderStatus::partial);
    EXPECT_EQ(stored().items[0].receivedQuantity, 4);
    EXPECT_GT(stored().updatedAt, before) << "the detail screen sees the receipt";
    // The bare product id is accepted as a key for the same line as the form with underscores. The
    // 6 units are added to the 4 already received and complete the 10 ordered.
    ASSERT_TRUE(till->receive(id, {{u"P"_s, 6}}));
    EXPECT_EQ(stored().status, PurchaseOrderStatus::received);
    EXPECT_EQ(stored().items[0].receivedQuantity, 10);
    EXPECT_EQ(till->product(u"P"_s)->stock, 10);
    // Each receipt opens a layer of its own, even when line and cost are the same.
    EXPECT_EQ(till->layersOf(id).size(), 2);
}

TEST_F(PurchaseOrderRepositoryTest, AVariantLineRaisesTheVariantAndTheProductHoldsTheSum)
{
    till->sellByVariant(true);
    // The variants are numbered from zero in list order: v0 starts with 2 and v1 with 3.
    till->saveProductWithVariants(u"V"_s, {2, 3});
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"V"_s, 10, 800, std::nullopt, 0, u"v1"_s)}));
    ASSERT_TRUE(till->receive(id, {{u"V__v1"_s, 4}}));
    // v1 goes from 3 to 3 + 4 = 7 and v0 keeps its 2, so the product's own stock has to read 9.
    EXPECT_EQ(till->variantStock(u"V"_s, u"v1"_s), 7);
    EXPECT_EQ(till->variantStock(u"V"_s, u"v0"_s), 2);
    EXPECT_EQ(till->product(u"V"_s)->stock, 9);
    ASSERT_EQ(till->layersOf(id).size(), 1);
    EXPECT_EQ(till->layersOf(id)[0].variantId, u"v1"_s);
}

TEST_F(PurchaseOrderRepositoryTest, AnOrderWithoutLinesBecomesReceived)
{
    // With no lines nothing is left to receive, so an empty receipt is enough to close the order.
    const QString id = till->storeOrder(receiptOrder({}));
    ASSERT_TRUE(till->receive(id, {}));
    EXPECT_EQ(stored().status, PurchaseOrderStatus::received);
}

TEST_F(PurchaseOrderRepositoryTest, TheMovementNoteNamesTheReferenceElseTheOrderId)
{
    till->saveProduct(u"P"_s, 0);
    PurchaseOrder withReference = receiptOrder({receiptLine(u"P"_s, 10, 500)});
    withReference.internalReferenceNumber = u"REF-7"_s;
    // Both orders are for the same product, so they need separate ids for their movements to be
    // told apart.
    const QString a = till->storeOrder(withReference, u"poA"_s);
    const QString b = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}), u"poB"_s);
    ASSERT_TRUE(till->receive(a, {{u"P__"_s, 1}}));
    ASSERT_TRUE(till->receive(b, {{u"P__"_s, 1}}));
    EXPECT_EQ(till->movementsOf(a)[0].notes, u"استلام من أمر شراء REF-7"_s);
    EXPECT_EQ(till->movementsOf(b)[0].notes, u"استلام من أمر شراء poB"_s);
    EXPECT_EQ(till->movementsOf(a)[0].relatedPurchaseOrderId, a);
}

TEST_F(PurchaseOrderRepositoryTest, TwoLinesOfOneKeyFillInTheOrdersOrder)
{
    till->saveProduct(u"P"_s, 0);
    // Both lines have the key P__ but different costs, which makes it visible how the quantity was
    // split between them.
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 3, 500), receiptLine(u"P"_s, 5, 700)}));
    // The 4 units fill the first line's 3, and the remaining 1 goes to the second line.
    ASSERT_TRUE(till->receive(id, {{u"P__"_s, 4}}));
    EXPECT_EQ(stored().items[0].receivedQuantity, 3);
    EXPECT_EQ(stored().items[1].receivedQuantity, 1);
    EXPECT_EQ(till->product(u"P"_s)->stock, 4);
    // Summing the value checks that each part kept its own line's cost, 3 * 500 + 1 * 700 = 2200,
    // without fixing the number or order of the layers.
    double value = 0;
    for (const CostLayer &l : till->layersOf(id))
        value += l.costInPrimaryCurrency * l.initialQuantity;
    EXPECT_DOUBLE_EQ(value, 3 * 500 + 700);
}

// One refused receipt: arrange prepares the products and stores the order on the case's own till,
// quantities is the request, and message must match the error's text exactly.
struct Refusal {
    const char *name;
    std::function<QString(ReceiptTill &)> arrange;  // answers the order id
    QMap<QString, int> quantities;
    QString message;
};

TEST_F(PurchaseOrderRepositoryTest, ARefusedReceiptSaysWhyAndWritesNothing)
{
    const QList<Refusal> cases{
        {"a product missing here and in the cloud",
         [](ReceiptTill &t) { return t.storeOrder(receiptOrder({receiptLine(u"gone"_s, 5, 500)})); },
         {{u"gone__"_s, 1}}, PurchaseOrderRepository::kProductMissing + u"منتج gone"_s},
        {"a variant product without a variant in a variant shop",
         [](ReceiptTill &t) {
             // The shop has to sell by variant here, and the line names no variant, so the receipt
             // cannot tell which variant's stock to raise.
             t.sellByVariant(true);
             t.saveProductWithVariants(u"V"_s, {1});
             return t.storeOrder(receiptOrder({receiptLine(u"V"_s, 5, 500)}));
         },
         {{u"V__"_s, 1}}, PurchaseOrderRepository::kVariantRequired + u"منتج V"_s},
        {"a variant not stored here",
         [](ReceiptTill &t) {
             t.sellByVariant(true);
             t.saveProductWithVariants(u"V"_s, {1});
             // The product has the single variant v0, so v9 on the line points at nothing stored
             // on this till.
             return t.storeOrder(receiptOrder({receiptLine(u"V"_s, 5, 500, std::nullopt, 0, u"v9"_s)}));
         },
         {{u"V__v9"_s, 1}}, PurchaseOrderRepository::kVariantMissing + u"منتج V"_s},
        {"a cancelled order",
         [](ReceiptTill &t) {
             t.saveProduct(u"P"_s, 0);
             return t.storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500)}, PurchaseOrderStatus::cancelled));
         },
         {{u"P__"_s, 1}}, PurchaseOrderRepository::kClosedOrder},
        {"a received order",
         [](ReceiptTill &t) {
             t.saveProduct(u"P"_s, 0);
             // Only 2 of 5 units have arrived, yet the order is closed: the status decides, not
             // the quantity still open.
             return t.storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500, std::nullopt, 2)}, PurchaseOrderStatus::received));
         },
         {{u"P__"_s, 1}}, PurchaseOrderRepository::kClosedOrder},
        {"a dollar line without dinar cost or rate",
         [](ReceiptTill &t) {
             t.saveProduct(u"P"_s, 0);
             // No dinar cost and no exchange rate on the order, so the 10 dollars cannot be turned
             // into a dinar cost.
             PurchaseOrderItem line = receiptLine(u"P"_s, 5, 0);
             line.costPriceInTransactionCurrency = 10;
             PurchaseOrder order = receiptOrder({line});
             order.transactionCurrency = u"USD"_s;
             return t.storeOrder(order);
         },
         {{u"P__"_s, 1}}, PurchaseOrderRepository::kNoLineCost + u"منتج P"_s},
        {"a key not in the order",
         [](ReceiptTill &t) {
             t.saveProduct(u"P"_s, 0);
             // Q exists as a product, so the refusal comes from its key matching no line of the
             // order. The message names the product id, since there is no line to take a name
             // from.
             t.saveProduct(u"Q"_s, 0);
             return t.storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500)}));
         },
         {{u"P__"_s, 1}, {u"Q__"_s, 1}}, PurchaseOrderRepository::kLineNotInOrder + u"Q"_s},
        {"more than remains",
         [](ReceiptTill &t) {
             t.saveProduct(u"P"_s, 0);
             // Of 10 ordered 6 have arrived, which leaves 4. The request for 5 is one too many,
             // and the message states the 4.
             return t.storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500, std::nullopt, 6)}));
         },
         {{u"P__"_s, 5}}, PurchaseOrderRepository::aboveRemainingMessage(u"منتج P"_s, 4)},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        SharedCloud own{clock};
        ReceiptTill t(own, kShop);
        t.machine.setOnline(false);
        t.saveProduct(u"A"_s, 3);
        PurchaseOrder first = receiptOrder({receiptLine(u"A"_s, 5, 500)});
        // The case stores its order first; the lines below then read it back and store it again
        // under the same id with a line for A in front.
        const QString id = c.arrange(t);
        // A line handled before the refused one is not kept either.
        PurchaseOrder order = *t.orders->storedOrder(kShop, id);
        order.items.prepend(receiptLine(u"A"_s, 5, 500));
        t.storeOrder(order, id);
        QMap<QString, int> quantities = c.quantities;
        // Two units of A are a valid request for an open order. Where the refusal concerns a later
        // line, this shows that valid work on an earlier one is dropped with it.
        quantities.insert(u"A__"_s, 2);
        // Taken after all the arranging and right before the receipt, so that a difference
        // afterwards can come from the receipt alone.
        const QString before = t.footprint();
        // Caught by hand instead of with EXPECT_THROW, because the message has to be compared as
        // well.
        try {
            t.receive(id, quantities);
            ADD_FAILURE() << "the receipt went through";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(t.footprint(), before);
    }
}

TEST_F(PurchaseOrderRepositoryTest, AFailureAtAnyStepLeavesNothingAndTheSameReceiptThenBooksOnce)
{
    // The names are those the receipt passes to its step callback: one movement for each of the
    // two lines, then the order, then the commit. Failing at each in turn covers every stage
    // between the first write and the end.
    for (const QString &failing : {u"movement 0"_s, u"movement 1"_s, u"order"_s, u"commit"_s}) {
        SCOPED_TRACE(failing.toStdString());
        SharedCloud own{clock};
        ReceiptTill t(own, kShop);
        t.machine.setOnline(false);
        t.saveProduct(u"P"_s, 1);
        t.saveProduct(u"Q"_s, 1);
        const QString id = t.storeOrder(receiptOrder({receiptLine(u"P"_s, 5, 500), receiptLine(u"Q"_s, 5, 300)}));
        const QString before = t.footprint();
        QStringList seen;
        // Records each step before throwing, so that the failing step itself is in the list.
        const auto step = [&](const QString &name) {
            seen.append(name);
            if (name == failing)
                throw AppError(u"تعطّل مقصود"_s);
        };
        EXPECT_THROW(t.receive(id, {{u"P__"_s, 2}, {u"Q__"_s, 3}}, {}, {}, step), AppError);
        // Another AppError would satisfy the check above too. Finding the name here proves that
        // the receipt got as far as the intended step.
        EXPECT_TRUE(seen.contains(failing)) << seen.join(u", "_s).toStdString();
        EXPECT_EQ(t.footprint(), before);

        // The same request without the callback. Had the failed attempt left something behind, P
        // would exceed 1 + 2 = 3 or Q would exceed 1 + 3 = 4, or there would be more than two
        // movements and layers.
        ASSERT_TRUE(t.receive(id, {{u"P__"_s, 2}, {u"Q__"_s, 3}}));
        EXPECT_EQ(t.product(u"P"_s)->stock, 3);
        EXPECT_EQ(t.product(u"Q"_s)->stock, 4);
        EXPECT_EQ(t.movementsOf(id).size(), 2);
        EXPECT_EQ(t.layersOf(id).size(), 2);
        // A record without a batch id is counted as an empty string, so a single stray one would
        // make the set larger than one.
        QSet<QString> batches;
        for (const SyncTransaction &tx : t.queued())
            batches.insert(tx.batchId.value_or(QString()));
        EXPECT_EQ(batches.size(), 1);
        EXPECT_TRUE(batches.begin()->startsWith(u"po_receipt_"_s + id + u'_')) << batches.begin()->toStdString();
    }
}

TEST_F(PurchaseOrderRepositoryTest, EachReceiptRaisesTheCloudStockByItsOwnUnitsAndQueuesOnlyItsOwnRecords)
{
    Product p = till->saveProduct(u"P"_s, 5, 100, 12.0);
    // The cloud gets the same starting stock of 5 as the till, the base on which the synced rises
    // are counted.
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, u"P"_s}), p.toFirestore()));
    PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 10, 6000, u"كرتون"_s)});
    const QString id = till->storeOrder(order);
    norvale::waitFor(cloud.trusted().set(PurchaseOrderRepository::orderPath(kShop, id), stored().toFirestore()));
    till->machine.setOnline(true);

    ASSERT_TRUE(till->receive(id, {{u"P__"_s, 2}}));
    // Syncing between the two receipts matters: what is queued after the second one can then be
    // checked for leftovers of the first.
    ASSERT_TRUE(till->synced());
    EXPECT_EQ(cloudDoc({u"products"_s, u"P"_s})->value(u"stock"_s).toInt(), 5 + 24);
    EXPECT_DOUBLE_EQ(cloudDoc({u"products"_s, u"P"_s})->value(u"costPriceInPrimaryCurrency"_s).toDouble(), 500)
        << "the new cost reaches the cloud";

    ASSERT_TRUE(till->receive(id, {{u"P__"_s, 1}}));
    const QList<InventoryMovement> movements = till->movementsOf(id);
    ASSERT_EQ(movements.size(), 2);
    QSet<QString> first;
    for (const InventoryMovement &m : movements) {
        // The quantities tell the receipts apart: two cartons gave 24 pieces, the later single
        // carton gave 12.
        if (m.quantityChange == 24)
            first.insert(*m.id);
    }
    for (const SyncTransaction &tx : till->queued()) {
        // Checks both the target document and the transaction's own id, as either may be built
        // from a movement's id.
        for (const QString &old : first)
            EXPECT_FALSE(tx.targetDocumentId().startsWith(old) || tx.id.startsWith(old)) << tx.id.toStdString();
    }
    ASSERT_TRUE(till->synced());
    // Each receipt adds its own units once: 5 + 24 + 12 = 41. Sending the first rise again would
    // give 65.
    EXPECT_EQ(cloudDoc({u"products"_s, u"P"_s})->value(u"stock"_s).toInt(), 5 + 24 + 12);
    EXPECT_EQ(cloudDoc({u"purchase_orders"_s, id})->value(u"status"_s).toString(), u"partial"_s);
}

TEST_F(PurchaseOrderRepositoryTest, AnOrderCancelledOnAnotherTillIsRefusedHere)
{
    Product p = till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    // The till's own copy stays open and only the cloud's copy is cancelled, so the refusal can
    // come only from reading the cloud while online.
    PurchaseOrder cancelled = stored();
    cancelled.status = PurchaseOrderStatus::cancelled;
    norvale::waitFor(cloud.trusted().set(PurchaseOrderRepository::orderPath(kShop, id), cancelled.toFirestore()));
    till->machine.setOnline(true);
    const QString before = till->footprint();
    try {
        till->receive(id, {{u"P__"_s, 1}});
        ADD_FAILURE() << "the receipt went through";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), PurchaseOrderRepository::kClosedOrder);
    }
    EXPECT_EQ(till->footprint(), before);
}

TEST_F(PurchaseOrderRepositoryTest, AReceiptHereAndASaleOnAnotherTillBothReachTheCloudStock)
{
    Product p = till->saveProduct(u"P"_s, 20);
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, u"P"_s}), p.toFirestore()));
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    // A second till on the same cloud. It stays offline and is given the product directly, so both
    // tills start from a stock of 20 without knowing of each other's change.
    ReceiptTill other(cloud, kShop);
    other.machine.setOnline(false);
    ProductLocalRecords(*other.machine.local).saveProduct(kShop, p);

    ASSERT_TRUE(till->receive(id, {{u"P__"_s, 6}}));
    InventoryMovementRequest sale;
    sale.shopId = kShop;
    sale.productId = u"P"_s;
    sale.type = InventoryMovementType::sale;
    sale.quantityChange = -4;
    other.run(other.inventory->addInventoryMovement(sale));

    till->machine.setOnline(true);
    other.machine.setOnline(true);
    ASSERT_TRUE(till->synced());
    ASSERT_TRUE(other.synced());
    // Both changes have to arrive as differences, giving 22. If each till sent its own total, the
    // cloud would end at 26 or 16, whichever was written last.
    EXPECT_EQ(cloudDoc({u"products"_s, u"P"_s})->value(u"stock"_s).toInt(), 20 + 6 - 4);
}

TEST_F(PurchaseOrderRepositoryTest, TwoReceiptsThatTogetherExceedALineCannotBothPass)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    // Both wait for the stock lock another writer holds, having read nothing yet.
    SagaScope other = till->orders->beginReceipt(u"other"_s);
    till->run(till->orders->holdReceiptKeys(other, kShop, u"other"_s, {u"P"_s}));
    // A QCoro task starts running when it is called, so both receipts are under way before either
    // is awaited. Each fits the 10 ordered by itself, but together they ask for 12.
    QCoro::Task<bool> first = till->orders->receivePartialPurchaseOrder({}, {}, {{u"P__"_s, 7}}, id, kShop, kShop);
    QCoro::Task<bool> second = till->orders->receivePartialPurchaseOrder({}, {}, {{u"P__"_s, 5}}, id, kShop, kShop);
    drainEvents();
    // Gives up the lock so that the waiting receipts can go on. The first takes 7; the second must
    // read the order after that and find 3 left, not the 10 that were open when it was called.
    other.discard();
    EXPECT_TRUE(till->run(std::move(first)));
    try {
        till->run(std::move(second));
        ADD_FAILURE() << "the second receipt went through";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), PurchaseOrderRepository::aboveRemainingMessage(u"منتج P"_s, 3));
    }
    EXPECT_EQ(till->product(u"P"_s)->stock, 7);
    EXPECT_EQ(stored().items[0].receivedQuantity, 7);
}

} // namespace
} // namespace norvale::test
