// Saving a reviewed invoice through the assistant's executor on the embedded backend: the new
// products, variants, stock, supplier, order and payment as one commit, the checks that refuse a
// save or leave a row out, a second save of the same review, and a failure at every write.

#include "features/ai_assistant/invoice_till.h"

#include "features/purchase_orders/domain/purchase_order.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One id serves as both the shop's id and its owner's: the fixture stores it as the shop
// document's ownerId.
const QString kShop = u"owner1"_s;

// Builds a row with no matched product, which the save treats as a new product. Variants,
// wholesale price and photo are left for the caller to fill in where a test needs them.
InvoiceSaveRow newRow(const QString &name, int quantity, double cost, double retail)
{
    InvoiceSaveRow row;
    row.name = name;
    row.quantity = quantity;
    row.unitCost = cost;
    row.retailPrice = retail;
    row.unit = u"قطعة"_s;
    return row;
}

// Retail is passed as 0 on purpose: a new row without a retail price is refused, while a matched
// row with none is accepted, as the four-row invoice shows with no failed rows.
InvoiceSaveRow matchedRow(const Product &product, int quantity, double cost)
{
    InvoiceSaveRow row = newRow(product.name, quantity, cost, 0);
    row.matchedProduct = product;
    return row;
}

// For the save to go through, lines plus tax must equal the total, and paid may not exceed it. The
// order's id is derived from the key, so two different invoices saved in one test need different
// keys; with the same key the second is answered as already saved. The total is optional so that a
// test can leave it out.
InvoicePurchaseContext credit(double lines, double tax, std::optional<double> total, double paid,
                              const QString &key = u"review-1"_s)
{
    InvoicePurchaseContext c;
    c.supplierName = u"شركة النور"_s;
    c.invoiceNumber = u"INV-7"_s;
    c.isCredit = true;
    c.paidNow = paid;
    c.allReceived = true;
    c.linesValue = lines;
    c.invoiceTax = tax;
    c.invoiceTotal = total;
    c.saveKey = key;
    return c;
}

// Filters the layers of the whole shop by product, so a count of one also shows that no second
// layer was made for the same goods.
QList<CostLayer> layersOf(InvoiceTill &till, const QString &productId)
{
    QList<CostLayer> out;
    for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)) {
        if (l.productId == productId)
            out.append(l);
    }
    return out;
}

// Holds one cloud and one till per test. The till begins offline with a single stored product, so
// whatever a save adds can be told from what was there. Tests that go through several cases
// replace the till and must then repeat the offline switch and the seeding of the oil themselves.
class AgentActionExecutorInvoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop and its owner are stored in the cloud before a till is built on it.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<InvoiceTill>(cloud, kShop);
        // Offline, the writes of a save stay in the queue, where a test can look at their batch
        // ids before anything goes up.
        till->machine.setOnline(false);
        // 5 in stock at a cost of 400, stored without a cost layer. A layer found for the oil
        // later therefore comes from the invoice.
        oil = till->saveProduct(u"oil"_s, 5, 400);
        // The cloud gets the same product, so both sides start from equal stock when the first
        // test goes online.
        norvale::waitFor(
            cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, u"oil"_s}), oil.toFirestore()));
    }
    // The four rows of the owner's usual invoice: lines of 90,000 in all.
    QList<InvoiceSaveRow> fourRows()
    {
        // The lines add up as 10 x 3,000 + 20 x 1,000 + 7 x 2,000 + 13 x 2,000 = 90,000. Changing
        // a quantity or a cost here means changing the lines value given to credit() as well, or
        // the save is refused.
        InvoiceSaveRow shirts = newRow(u"قميص قطن"_s, 7, 2000, 3000);
        // The variant quantities, 3 and 4, make up the row's quantity of 7.
        shirts.variants = {InvoiceVariant{u"S"_s, 3, std::nullopt}, InvoiceVariant{u"M"_s, 4, std::nullopt}};
        InvoiceSaveRow soap = newRow(u"صابون"_s, 20, 1000, 1500);
        // Zero stands for a wholesale price that was not given; the first test expects the retail
        // price of 1,500 to be stored in its place.
        soap.wholesalePrice = 0;
        return {newRow(u"شامبو"_s, 10, 3000, 4000), soap, shirts, matchedRow(oil, 13, 2000)};
    }
    // Takes the path segments below the shop, such as a collection and an id. The result is empty
    // where the cloud holds no such document, so a caller that dereferences it at once relies on
    // the document being there.
    std::optional<QVariantMap> cloudDoc(const QStringList &below)
    {
        QStringList segments{u"shops"_s, kShop};
        segments += below;
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments(segments))).data();
    }

    // Declared before the cloud, which is built from it, so it also outlives the cloud.
    FakeClock clock;
    SharedCloud cloud{clock};
    // A pointer, so that a test can start again with a new till on the same cloud. It is declared
    // after the cloud and is therefore destroyed before it.
    std::unique_ptr<InvoiceTill> till;
    // A copy from before the invoice, used to build the matched row. Its stock does not follow a
    // save, so tests read the current count through the till.
    Product oil;
};

TEST_F(AgentActionExecutorInvoiceTest, ACreditInvoiceIsOneCommitOfProductsStockSupplierOrderAndPayment)
{
    // 30,000 is paid at once, and a payment needs an open drawer session; without it the save is
    // refused.
    till->openDrawer();
    // Counted after the drawer is opened, so the batch check further down looks at the writes of
    // the save alone.
    const qsizetype queuedBefore = till->queued().size();
    const InvoiceSaveOutcome outcome = till->save(fourRows(), credit(90000, 10000, 100000, 30000));

    EXPECT_EQ(outcome.created, 3);
    EXPECT_EQ(outcome.updated, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_TRUE(outcome.purchaseRecorded);
    EXPECT_DOUBLE_EQ(outcome.orderTotal, 100000);
    EXPECT_EQ(outcome.remainingDebt, 70000);
    ASSERT_TRUE(outcome.orderNumber);

    // The tax is in every cost: 3000 x 100,000 / 90,000.
    const Product shampoo = *till->productNamed(u"شامبو"_s);
    // The row brings no barcode, so the save has to make one. The soap's is compared with it
    // below, because two codes made within one save must still differ.
    EXPECT_EQ(shampoo.stock, 10);
    EXPECT_NEAR(*shampoo.costPriceInPrimaryCurrency, 3333.33, 0.01);
    ASSERT_TRUE(shampoo.barcode);
    EXPECT_EQ(shampoo.barcode->size(), 13);
    EXPECT_TRUE(shampoo.barcode->startsWith(u'2'));
    const QList<CostLayer> shampooLayers = layersOf(*till, *shampoo.id);
    ASSERT_EQ(shampooLayers.size(), 1);
    EXPECT_EQ(shampooLayers[0].remainingQuantity, 10);
    EXPECT_NEAR(shampooLayers[0].costInPrimaryCurrency, 3333.33, 0.01);
    const Product soap = *till->productNamed(u"صابون"_s);
    EXPECT_DOUBLE_EQ(soap.pricesIqd.value(u"wholesale"_s), 1500) << "no wholesale price stores the retail price";
    EXPECT_NE(soap.barcode, shampoo.barcode);

    const Product shirts = *till->productNamed(u"قميص قطن"_s);
    EXPECT_TRUE(shirts.hasVariants);
    // The product's own stock is the sum of its variants, 3 + 4.
    EXPECT_EQ(shirts.stock, 7);
    const QList<QVariantMap> variants = till->machine.local->getProductVariants(kShop, *shirts.id);
    ASSERT_EQ(variants.size(), 2);
    QSet<QString> skus;
    QSet<QString> codes;
    // Sets make the check independent of the order in which the variants are stored, and a
    // repeated code would leave the set one short.
    for (const QVariantMap &v : variants) {
        const ProductVariant variant = ProductVariant::fromMap(v);
        skus.insert(variant.sku);
        codes.insert(variant.barcode.value_or(QString()));
        ASSERT_EQ(variant.attributes.size(), 1);
        EXPECT_EQ(variant.attributes[0].first, u"النوع"_s);
    }
    // SKUs are numbered from the product's id and barcodes from the product's barcode, so both
    // stay distinct within the product without a code of their own on the invoice.
    EXPECT_EQ(skus, (QSet<QString>{*shirts.id + u"-v1"_s, *shirts.id + u"-v2"_s}));
    EXPECT_EQ(codes, (QSet<QString>{*shirts.barcode + u"-v1"_s, *shirts.barcode + u"-v2"_s}));

    // 5 on hand and 13 bought make 18.
    EXPECT_EQ(till->product(u"oil"_s)->stock, 18);
    const QList<CostLayer> oilLayers = layersOf(*till, u"oil"_s);
    ASSERT_EQ(oilLayers.size(), 1);
    // The layer covers the 13 bought, not the 5 that were there before. Its cost is 2,000 x
    // 100,000 / 90,000 = 2,222.22.
    EXPECT_EQ(oilLayers[0].remainingQuantity, 13);
    EXPECT_NEAR(oilLayers[0].costInPrimaryCurrency, 2222.22, 0.01);

    // No supplier was stored, so the typed name makes one. Its debt is the total less the payment:
    // 100,000 - 30,000.
    const QList<Supplier> suppliers = till->storedSuppliers();
    ASSERT_EQ(suppliers.size(), 1);
    EXPECT_EQ(suppliers[0].name, u"شركة النور"_s);
    EXPECT_NEAR(suppliers[0].debtInPrimaryCurrency, 70000, 0.001);

    const QList<PurchaseOrder> orders = till->orders->storedOrders(kShop);
    ASSERT_EQ(orders.size(), 1);
    const PurchaseOrder &order = orders[0];
    // The id follows from the review's key rather than from chance, which is how the second save
    // at the end of this test finds the order.
    EXPECT_EQ(order.id, AgentActionExecutor::invoiceOrderId(u"review-1"_s));
    EXPECT_EQ(order.status, PurchaseOrderStatus::received);
    EXPECT_NEAR(order.totalInPrimaryCurrency, 100000, 0.001);
    EXPECT_NEAR(order.paidInPrimaryCurrency, 30000, 0.001);
    EXPECT_EQ(order.paymentTerms, u"آجل"_s);
    EXPECT_EQ(order.supplierInvoiceNumber, u"INV-7"_s);
    // Adds up quantity times taxed cost. Costs rounded to two places would give 33,333.30 +
    // 22,222.20 + 15,555.54 + 28,888.86 = 99,999.90, outside the tolerance of 0.01, so the stored
    // costs must keep their full precision.
    double lines = 0;
    QList<int> received;
    for (const PurchaseOrderItem &line : order.items) {
        lines += line.quantity * line.costPriceInPrimaryCurrency;
        EXPECT_EQ(line.receivedQuantity, line.quantity);
        received.append(line.receivedQuantity);
    }
    EXPECT_NEAR(lines, order.totalInPrimaryCurrency, 0.01) << "the order's lines make its total";
    EXPECT_EQ(received, (QList<int>{10, 20, 7, 13})) << "new products first, then the matched ones; variants by their sum";

    // The drawer pays out the 30,000 paid now, not the invoice's total.
    const QList<CashMovement> payments = till->purchasePayments();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(payments[0].amountIqd, 30000);
    EXPECT_EQ(payments[0].reason, u"دفعة للمورد: شركة النور - فاتورة مورّد رقم INV-7"_s);

    // Collects the batch id of each write the save queued. A write queued outside the batch would
    // add an empty string next to the batch's id and make the set larger than one.
    QSet<QString> batches;
    const QList<SyncTransaction> queued = till->queued();
    for (qsizetype i = queuedBefore; i < queued.size(); ++i)
        batches.insert(queued[i].batchId.value_or(QString()));
    EXPECT_EQ(batches.size(), 1) << "one committed batch in the queue";

    // Online, the batch goes up as one transaction.
    QList<QSet<QString>> commits;
    // The connection ends with this object. It is declared after the list the lambda writes to, so
    // it goes first and no later commit can reach a destroyed list.
    QObject context;
    // Connected before the till goes online, so that the commit carrying the order cannot be
    // missed.
    QObject::connect(&cloud.server, &EmbeddedDatabaseServer::committed, &context, [&commits](const QList<CloudPath> &paths) {
        QSet<QString> written;
        for (const CloudPath &path : paths)
            written.insert(path.toString());
        commits.append(written);
    });
    till->machine.setOnline(true);
    ASSERT_TRUE(till->synced());
    const QString orderPath = PurchaseOrderRepository::orderPath(kShop, *order.id).toString();
    const QString shampooPath = CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, *shampoo.id}).toString();
    const QString supplierPath = CloudPath::fromSegments({u"shops"_s, kShop, u"suppliers"_s, *suppliers[0].id}).toString();
    // Commits without the order are passed over, as the queue also holds writes from before the
    // save. The order itself must turn up in exactly one commit; a second would mean it was sent
    // in parts.
    int withOrder = 0;
    // The const view keeps the loop from detaching, and so copying, the shared Qt list.
    for (const QSet<QString> &written : std::as_const(commits)) {
        if (!written.contains(orderPath))
            continue;
        ++withOrder;
        EXPECT_TRUE(written.contains(shampooPath) && written.contains(supplierPath))
            << "the products, the supplier and the order go up in one transaction";
    }
    EXPECT_EQ(withOrder, 1);
    const std::optional<QVariantMap> cloudOrder = cloudDoc({u"purchase_orders"_s, *order.id});
    ASSERT_TRUE(cloudOrder);
    EXPECT_NEAR(cloudOrder->value(u"totalInPrimaryCurrency"_s).toDouble(), 100000, 0.001);
    EXPECT_NEAR(cloudDoc({u"suppliers"_s, *suppliers[0].id})->value(u"debtInPrimaryCurrency"_s).toDouble(), 70000, 0.001);
    EXPECT_EQ(cloudDoc({u"products"_s, *shirts.id})->value(u"stock"_s).toInt(), 7);

    // The same review saved again finds its order and writes nothing.
    const QString before = till->everything();
    // The default key is used again, so this is the same review to the executor although the rows
    // are built anew.
    const InvoiceSaveOutcome again = till->save(fourRows(), credit(90000, 10000, 100000, 30000));
    EXPECT_TRUE(again.alreadySaved);
    EXPECT_EQ(again.orderNumber, outcome.orderNumber);
    EXPECT_EQ(again.remainingDebt, 70000);
    EXPECT_EQ(till->everything(), before);
    // The queue was emptied by the sync above, so an empty queue here shows that the repeat queued
    // nothing.
    EXPECT_TRUE(till->queued().isEmpty());
}

// One refused save: arrange prepares a new till, context supplies the purchase details, and
// message is the exact text the caller must receive.
struct RefusalCase {
    const char *what;
    std::function<void(InvoiceTill &)> arrange;
    std::function<std::optional<InvoicePurchaseContext>()> context;
    QString message;
};

TEST_F(AgentActionExecutorInvoiceTest, ARefusedSaveSaysWhyAndWritesNothing)
{
    // Used by the cases that fail on the figures, so that a closed drawer cannot be the cause of
    // their refusal.
    const auto open = [](InvoiceTill &t) { t.openDrawer(); };
    // Each case breaks one condition. The mismatch has 90,000 + 10,000 = 100,000 against a stated
    // 99,000; the overpayment is 100,001 against 100,000, one above the limit. The cashier and the
    // missing shop pay nothing on credit, so they need no drawer.
    const std::vector<RefusalCase> cases{
        {"lines and tax are not the total", open, [] { return credit(90000, 10000, 99000, 0); },
         AgentActionExecutor::linesMismatchMessage(u"90,000"_s, u"10,000"_s, u"99,000"_s)},
        {"no total", open, [] { return credit(90000, 10000, std::nullopt, 0); }, AgentActionExecutor::kNoTotal},
        {"more paid than the total", open, [] { return credit(90000, 10000, 100000, 100001); },
         AgentActionExecutor::kPaidAboveTotal},
        {"a cash invoice with the drawer closed", [](InvoiceTill &) {},
         [] {
             // Nothing is entered as paid, yet the drawer is still needed: a cash invoice is paid
             // in full whatever paidNow says.
             InvoicePurchaseContext c = credit(90000, 10000, 100000, 0);
             c.isCredit = false;
             return std::optional<InvoicePurchaseContext>(c);
         },
         SupplierRepository::kNoSessionForPayment},
        {"a payment now with the drawer closed", [](InvoiceTill &) {}, [] { return credit(90000, 10000, 100000, 5000); },
         SupplierRepository::kNoSessionForPayment},
        {"a cashier", [](InvoiceTill &t) { t.cashier(); }, [] { return credit(90000, 10000, 100000, 0); },
         AgentActionExecutor::kNotAllowed},
        {"no shop", [](InvoiceTill &t) { t.shopSource.setShopState(ShopState::none()); },
         [] { return credit(90000, 10000, 100000, 0); }, AgentActionExecutor::kNoShop},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new till for each case, since the arrangements change the drawer, the role or the shop
        // and would otherwise carry over.
        till = std::make_unique<InvoiceTill>(cloud, kShop);
        till->machine.setOnline(false);
        oil = till->saveProduct(u"oil"_s, 5, 400);
        c.arrange(*till);
        // Taken after the arrangement, so the writes of opening the drawer are not mistaken for
        // writes of the refused save.
        const QString before = till->everything();
        const qsizetype queued = till->queued().size();
        EXPECT_EQ(till->refusalOf(fourRows(), c.context()), c.message);
        EXPECT_EQ(till->everything(), before);
        EXPECT_EQ(till->queued().size(), queued);
        till->machine.local->box(u"purchase_orders"_s)->clear();
    }
}

TEST_F(AgentActionExecutorInvoiceTest, AnInvoiceNumberIsSavedOncePerSupplier)
{
    // 10 x 1,000 with no tax makes the total of 10,000. Nothing is paid, so the drawer can stay
    // closed.
    InvoicePurchaseContext first = credit(10000, 0, 10000, 0, u"a"_s);
    ASSERT_TRUE(till->save({newRow(u"دفتر"_s, 10, 1000, 1500)}, first).purchaseRecorded);
    // The refusal quotes the number of the order that already holds this invoice.
    const QString number = till->orders->storedOrders(kShop).first().orderNumber;

    // The same number as another clerk types it: blanks, Arabic-Indic digits, lower case.
    InvoicePurchaseContext again = credit(10000, 0, 10000, 0, u"b"_s);
    again.invoiceNumber = u" inv-٧ "_s;
    const QString before = till->everything();
    // The key "b" differs from the first one, so the invoice number alone gives the repeat away.
    // Both numbers are folded for the comparison, but the message shows the number as typed, with
    // only the outer blanks removed.
    EXPECT_EQ(till->refusalOf({newRow(u"قلم"_s, 10, 1000, 1500)}, again),
              AgentActionExecutor::duplicateInvoiceMessage(u"inv-٧"_s, number));
    EXPECT_EQ(till->everything(), before);

    // Only the supplier changes. The key can be used again because the refused save stored no
    // order under it.
    again.supplierName = u"مكتبة الرافدين"_s;
    EXPECT_TRUE(till->save({newRow(u"قلم"_s, 10, 1000, 1500)}, again).purchaseRecorded)
        << "another supplier may carry the same number";
}

TEST_F(AgentActionExecutorInvoiceTest, RowsTheChecksRefuseAreLeftOutAndNamed)
{
    // Carries the oil's name without its matched product, so it counts as a new product whose name
    // is already taken.
    InvoiceSaveRow taken = newRow(oil.name, 2, 1000, 1500);
    InvoiceSaveRow fraction = newRow(u"قماش"_s, 0, 1000, 1500);  // read as 2.6
    InvoiceSaveRow unpriced = newRow(u"خيط"_s, 3, 1000, 0);
    InvoiceSaveRow huge = newRow(u"برغي"_s, 1500000, 10, 20);
    InvoiceSaveRow good = newRow(u"إبرة"_s, 4, 250, 500);
    // With no purchase context the rows are saved as products alone, without an order. One row's
    // refusal does not stop the others: four are left out and the fifth is still created.
    const InvoiceSaveOutcome outcome = till->save({taken, fraction, unpriced, huge, good}, std::nullopt);
    EXPECT_EQ(outcome.created, 1);
    EXPECT_EQ(outcome.failed, 4);
    // Names and messages are expected in the order of the rows, so an entry in one list belongs to
    // the entry at the same place in the other.
    EXPECT_EQ(outcome.refusedNames, (QStringList{oil.name, u"قماش"_s, u"خيط"_s, u"برغي"_s}));
    EXPECT_EQ(outcome.refusals, (QStringList{AgentActionExecutor::kNameTaken + oil.name,
                                             AgentActionExecutor::kQuantityNotWhole + u"قماش"_s,
                                             AgentActionExecutor::kNoRetail + u"خيط"_s,
                                             AgentActionExecutor::kQuantityTooLarge + u"برغي"_s}));
    EXPECT_TRUE(till->productNamed(u"إبرة"_s));
    EXPECT_FALSE(till->productNamed(u"قماش"_s));
    EXPECT_FALSE(till->productNamed(u"برغي"_s));
    // The oil from the set-up and the one good row.
    EXPECT_EQ(ProductLocalRecords(*till->machine.local).getAllProducts(kShop).size(), 2);
}

TEST_F(AgentActionExecutorInvoiceTest, NoRowsAndNoContextSaveNothing)
{
    // An empty save is not an error: it returns an outcome with zero counts and leaves the boxes
    // as they were.
    const QString before = till->everything();
    const InvoiceSaveOutcome outcome = till->save({}, std::nullopt);
    EXPECT_EQ(outcome.created + outcome.updated + outcome.failed, 0);
    EXPECT_FALSE(outcome.purchaseRecorded);
    EXPECT_EQ(till->everything(), before);
}

TEST_F(AgentActionExecutorInvoiceTest, GoodsOnlyOrderedAddNoStockAndLeaveTheOrderPending)
{
    InvoicePurchaseContext c = credit(90000, 10000, 100000, 0);
    // The figures stay valid, so the save goes through; what changes is that the goods have not
    // arrived.
    c.allReceived = false;
    const InvoiceSaveOutcome outcome = till->save(fourRows(), c);
    EXPECT_EQ(outcome.created, 3);
    // The oil row is on the order, but its stock and cost do not change yet, so it is not counted
    // as updated.
    EXPECT_EQ(outcome.updated, 0);
    EXPECT_EQ(till->productNamed(u"شامبو"_s)->stock, 0);
    EXPECT_FALSE(till->productNamed(u"قميص قطن"_s)->hasVariants) << "variants wait for the goods";
    EXPECT_EQ(till->product(u"oil"_s)->stock, 5);
    // Layers stand for goods on hand, so none is made before the goods are received.
    EXPECT_TRUE(InventoryLocalRecords(*till->machine.local).getAllCostLayers(kShop).isEmpty());
    const PurchaseOrder order = till->orders->storedOrders(kShop).first();
    EXPECT_EQ(order.status, PurchaseOrderStatus::pending);
    for (const PurchaseOrderItem &line : order.items)
        EXPECT_EQ(line.receivedQuantity, 0);
    EXPECT_TRUE(till->purchasePayments().isEmpty()) << "credit with nothing paid records no payment";
    // The debt is charged with the order and does not wait for the goods.
    EXPECT_NEAR(till->storedSuppliers().first().debtInPrimaryCurrency, 100000, 0.001);
}

TEST_F(AgentActionExecutorInvoiceTest, ACashInvoicePaysTheWholeTotal)
{
    till->openDrawer();
    // paidNow is left at 0 to show that it does not decide the payment: for a cash invoice the
    // whole 10,000 leaves the drawer and no debt remains.
    InvoicePurchaseContext c = credit(10000, 0, 10000, 0);
    c.isCredit = false;
    const InvoiceSaveOutcome outcome = till->save({newRow(u"دفتر"_s, 10, 1000, 1500)}, c);
    EXPECT_EQ(outcome.remainingDebt, 0);
    ASSERT_EQ(till->purchasePayments().size(), 1);
    EXPECT_DOUBLE_EQ(till->purchasePayments()[0].amountIqd, 10000);
    EXPECT_NEAR(till->storedSuppliers().first().debtInPrimaryCurrency, 0, 0.001);
    EXPECT_EQ(till->orders->storedOrders(kShop).first().paymentTerms, u"نقد"_s);
}

TEST_F(AgentActionExecutorInvoiceTest, ATypedSupplierIsFoundByItsNameKeyElseMade)
{
    // Stored straight in the local box with a fixed id, so the order can be checked against that
    // id.
    Supplier known;
    known.id = u"s1"_s;
    known.name = u"شركة الأمل"_s;
    till->machine.local->saveSupplier(kShop, known.toMap());
    InvoicePurchaseContext c = credit(10000, 0, 10000, 0, u"x"_s);
    // Differs from the stored name by outer blanks, a vowel mark and an alif without its hamza.
    // The lookup has to see through all three, or a second supplier would appear.
    c.supplierName = u"  شَركة الامل "_s;
    ASSERT_TRUE(till->save({newRow(u"دفتر"_s, 10, 1000, 1500)}, c).purchaseRecorded);
    EXPECT_EQ(till->storedSuppliers().size(), 1);
    EXPECT_EQ(till->orders->storedOrders(kShop).first().supplierId, u"s1"_s);
    // The order takes the stored spelling, not the typed one.
    EXPECT_EQ(till->orders->storedOrders(kShop).first().supplierName, u"شركة الأمل"_s);

    // A new key makes this a separate review. It repeats the invoice number INV-7, which passes
    // because the supplier is another one.
    InvoicePurchaseContext other = credit(10000, 0, 10000, 0, u"y"_s);
    other.supplierName = u"مخازن بغداد"_s;
    ASSERT_TRUE(till->save({newRow(u"قلم"_s, 10, 1000, 1500)}, other).purchaseRecorded);
    EXPECT_EQ(till->storedSuppliers().size(), 2);
}

TEST_F(AgentActionExecutorInvoiceTest, APhotoIsStoredWithItsProductAndAFailedUploadLeavesTheProductWithout)
{
    InvoiceSaveRow withPhoto = newRow(u"كوب"_s, 2, 1000, 1500);
    withPhoto.imageBytes = QByteArray("jpeg-bytes");
    till->save({withPhoto}, std::nullopt);
    ASSERT_EQ(till->productNamed(u"كوب"_s)->imageUrls.size(), 1);
    // Exactly one stored file, so the upload was neither skipped nor repeated.
    EXPECT_EQ(till->files.objects.size(), 1);

    // From here uploads fail. A photo is not worth losing the product for: the row still counts as
    // created and merely has no image address.
    till->files.failing = true;
    InvoiceSaveRow lost = newRow(u"صحن"_s, 2, 1000, 1500);
    lost.imageBytes = QByteArray("jpeg-bytes");
    EXPECT_EQ(till->save({lost}, std::nullopt).created, 1);
    EXPECT_TRUE(till->productNamed(u"صحن"_s)->imageUrls.isEmpty());
}

TEST_F(AgentActionExecutorInvoiceTest, ASecondSaveWhileTheFirstRunsDoesNothing)
{
    // Makes the upload wait on the till's clock, which leaves the first save suspended halfway.
    // The row needs a photo for this, as without one there is no upload to wait for.
    till->files.slowOn = &till->machine.clock;
    InvoiceSaveRow row = newRow(u"كوب"_s, 2, 1000, 1500);
    row.imageBytes = QByteArray("jpeg");
    // The task is not awaited here. A QCoro task starts at once and runs to its first suspension,
    // so the busy flag is already set when the call returns.
    QCoro::Task<InvoiceSaveOutcome> first = till->executor->saveInvoice({row}, std::nullopt);
    ASSERT_TRUE(till->executor->isSavingInvoice());
    // Answered while the first save is still open. It is dropped, not put off: its product is
    // missing even after the first save has finished.
    const InvoiceSaveOutcome second = till->save({newRow(u"صحن"_s, 2, 1000, 1500)}, std::nullopt);
    EXPECT_TRUE(second.ignoredWhileBusy);
    EXPECT_EQ(second.created, 0);
    // Tasks can only be moved, and run() drives this one to its end.
    EXPECT_EQ(till->run(std::move(first)).created, 1);
    EXPECT_TRUE(till->productNamed(u"كوب"_s));
    EXPECT_FALSE(till->productNamed(u"صحن"_s));
}

TEST_F(AgentActionExecutorInvoiceTest, AFailureAtAnyWriteLeavesNothingAndReachesTheCaller)
{
    // The names are the points at which the till can be made to fail, except "debt", which is
    // brought about through the supplier id instead.
    for (const QString &step : {u"product"_s, u"variant"_s, u"stock"_s, u"supplier"_s, u"order"_s, u"debt"_s,
                               u"payment"_s, u"commit"_s}) {
        SCOPED_TRACE(step.toStdString());
        till = std::make_unique<InvoiceTill>(cloud, kShop);
        till->machine.setOnline(false);
        oil = till->saveProduct(u"oil"_s, 5, 400);
        // The context pays 30,000, so without an open drawer the save would be refused before it
        // reached the writes under test.
        till->openDrawer();
        QList<InvoiceSaveRow> rows = fourRows();
        // Gives the save a file to upload, so that the failure also has something outside the
        // boxes to undo.
        rows[0].imageBytes = QByteArray("jpeg");
        // The step is part of the key, which keeps the orders of the eight rounds apart.
        InvoicePurchaseContext c = credit(90000, 10000, 100000, 30000, u"fault-"_s + step);
        // The debt is charged with the order: a supplier that is not stored here fails it.
        if (step == u"debt"_s)
            c.supplierId = u"ghost"_s;
        else
            till->failAt = step;
        const QString before = till->everything();
        const qsizetype queued = till->queued().size();
        // The text depends on the step that failed, so it is enough that the caller gets a message
        // at all.
        EXPECT_FALSE(till->refusalOf(rows, c).isEmpty());
        EXPECT_EQ(till->everything(), before);
        EXPECT_EQ(till->queued().size(), queued);
        EXPECT_TRUE(till->files.objects.isEmpty()) << "the photo of a product not saved is taken back";
        // The busy flag has to fall on failure too; left set, it would make every later save be
        // ignored.
        EXPECT_FALSE(till->executor->isSavingInvoice());

        // Mended, the same review saves.
        till->failAt.clear();
        // Removes the unknown supplier id, so the supplier is found by its typed name again.
        c.supplierId.reset();
        // The key is unchanged. Three products created, rather than an answer of already saved,
        // shows that the failed attempt left no order behind.
        EXPECT_EQ(till->save(rows, c).created, 3);
        till->machine.local->box(u"purchase_orders"_s)->clear();
    }
}

} // namespace
} // namespace norvale::test
