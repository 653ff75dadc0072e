// A read dollar invoice reviewed on its page and saved through the executor on the embedded
// backend, as the chat's invoice card opens it: the owner links a suggested match, mends a
// quantity read as 2.6, enters the tax and the rate, saves; the store holds the products, their
// layers and stock, the supplier's debt and the order, the chat tells the order's remaining
// debt, and the page is gone from the navigator.

#include "features/ai_assistant/invoice_till.h"

#include "core/routing/navigator.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/presentation/invoice_review_services.h"
#include "features/clients/typing.h"
#include "features/products/application/base_products.h"
#include "features/purchase_orders/domain/purchase_order.h"
#include "support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

ParsedInvoiceItem item(const QString &name, double quantity, double cost)
{
    ParsedInvoiceItem line;
    line.name = name;
    line.quantity = quantity;
    line.unitCost = cost;
    return line;
}

QList<CostLayer> layersOf(InvoiceTill &till, const QString &productId)
{
    QList<CostLayer> out;
    for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)) {
        if (l.productId == productId)
            out.append(l);
    }
    return out;
}

class InvoiceReviewEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<InvoiceTill>(cloud, kShop);
        till->machine.setOnline(false);
        tea = named(till->saveProduct(u"tea"_s, 10, 2500), u"شاي أحمد"_s);
        oil = named(till->saveProduct(u"oil"_s, 7, 5000), u"زيت محرك 5 لتر"_s);
        till->openDrawer();
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
        AgentChatController::Services services;
        services.shop = &shop;
        services.clock = &clock;
        chat = std::make_unique<AgentChatController>(std::move(services));
    }
    Product named(Product p, const QString &name)
    {
        p.name = name;
        ProductLocalRecords(*till->machine.local).saveProduct(kShop, p);
        return p;
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<InvoiceTill> till;
    ManualShopSource shop;
    std::unique_ptr<AgentChatController> chat;
    Product tea;
    Product oil;
};

TEST_F(InvoiceReviewEndToEndTest, AReviewedDollarInvoiceBecomesProductsStockDebtAndAnOrder)
{
    ParsedInvoice invoice;
    invoice.currency = u"USD"_s;
    invoice.supplierName = u"شركة الرافدين"_s;
    invoice.invoiceNumber = u"R-55"_s;
    invoice.isCredit = true;
    ParsedInvoiceItem juice = item(u"عصير برتقال"_s, 48, 0.25);
    juice.unitsPerPack = 24;
    juice.packCount = 2;
    invoice.items = {item(u"شاي احمد"_s, 10, 2), item(u"زيت محرك 4 لتر"_s, 5, 4), juice, item(u"قماش"_s, 2.6, 3),
                     item(u"شاحن سريع"_s, 6, 5)};
    // Lines of 20 + 20 + 12 + 9 (once 2.6 reads 3) + 30 = 91 dollars, and 9 of tax.
    invoice.total = 100;

    InvoiceReviewScreen::Services services;
    services.products = [this]() -> std::optional<QList<Product>> {
        return ProductLocalRecords(*till->machine.local).getAllProducts(kShop);
    };
    services.save = [this](QList<InvoiceSaveRow> rows,
                           std::optional<InvoicePurchaseContext> context) -> QCoro::Task<InvoiceSaveOutcome> {
        co_return co_await till->executor->saveInvoice(std::move(rows), std::move(context));
    };
    services.report = [this](int created, int updated, int failed, bool purchase, std::optional<double> debt,
                             bool linked, std::optional<QString> name) {
        chat->appendInvoiceResult(created, updated, failed, purchase, debt, linked, std::move(name));
    };
    services.chat = chat.get();
    services.clock = &clock;

    Navigator navigator;
    navigator.setRoot(new QWidget);
    InvoiceReviewScreen *page = invoiceReviewPage(std::move(services), nullptr, invoice, std::nullopt);
    QPointer<InvoiceReviewScreen> alive(page);
    navigator.push(page);
    navigator.resize(1280, 900);
    navigator.show();
    drainEvents();

    invoice_review::InvoiceReview &review = page->review();
    ASSERT_EQ(review.rows.size(), 5);
    EXPECT_TRUE(review.rows[0].linked) << "the same name once folded";
    EXPECT_FALSE(review.rows[0].fuzzy);
    ASSERT_TRUE(review.rows[1].product);
    EXPECT_FALSE(review.rows[1].linked) << "a suggestion waits for the owner";
    EXPECT_TRUE(review.rows[2].convOn) << "the pack found on the invoice";
    EXPECT_EQ(review.rows[2].qtyCtrl, u"2"_s);
    EXPECT_EQ(review.rows[2].costCtrl, u"6"_s);
    EXPECT_FALSE(review.rows[4].product);

    const QList<RowCard *> cards = page->findChildren<RowCard *>();
    ASSERT_EQ(cards.size(), 5);
    QTest::mouseClick(cards[1]->findChild<QPushButton *>(u"rowLink"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(review.rows[1].linked);
    EXPECT_TRUE(cards[3]->findChild<QLabel *>(u"rowQtyHint"_s)->isVisible()) << "2.6 is no whole quantity";
    auto *cloth = cards[3]->findChild<QLineEdit *>(u"rowQty"_s);
    cloth->selectAll();
    typeText(cloth, u"3"_s);
    drainEvents();
    EXPECT_FALSE(cards[3]->findChild<QLabel *>(u"rowQtyHint"_s)->isVisible());

    const auto typeInto = [page](const char *name, const QString &text) {
        auto *edit = page->findChild<QLineEdit *>(QString::fromUtf8(name));
        edit->selectAll();
        typeText(edit, text);
        drainEvents();
    };
    EXPECT_EQ(page->findChild<QLineEdit *>(u"rateField"_s)->text(), u"1500"_s) << "no rate stored yet";
    typeInto("taxField", u"9"_s);
    typeInto("rateField", u"1480"_s);
    typeInto("paidField", u"40"_s);
    EXPECT_TRUE(page->checkLineAgrees()) << page->checkLine().toStdString();
    EXPECT_EQ(page->dueLine(), u"المتبقّي ديْناً على متجرك للمورّد: 60.00 $"_s);

    QTest::mouseClick(page->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !alive || navigator.depth() == 1; })) << page->errorText().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(navigator.depth(), 1) << "the page closed";
    EXPECT_FALSE(alive);

    // The tax is shared over the lines: every cost is its dollars x 1480 x 100 / 91.
    const double share = 1480.0 * 100 / 91;
    EXPECT_EQ(till->product(u"tea"_s)->stock, 20);
    EXPECT_EQ(till->product(u"oil"_s)->stock, 12) << "the linked suggestion got the stock";
    const QList<CostLayer> oilLayers = layersOf(*till, u"oil"_s);
    ASSERT_EQ(oilLayers.size(), 1);
    EXPECT_EQ(oilLayers[0].remainingQuantity, 5);
    EXPECT_NEAR(oilLayers[0].costInPrimaryCurrency, 4 * share, 0.01);

    const std::optional<Product> juiceProduct = till->productNamed(u"عصير برتقال"_s);
    ASSERT_TRUE(juiceProduct);
    EXPECT_EQ(juiceProduct->stock, 48) << "two packs of 24";
    EXPECT_TRUE(juiceProduct->hasUnitConversion);
    EXPECT_EQ(juiceProduct->conversionFactor, 24);
    const QList<CostLayer> juiceLayers = layersOf(*till, *juiceProduct->id);
    ASSERT_EQ(juiceLayers.size(), 1);
    EXPECT_EQ(juiceLayers[0].remainingQuantity, 48);
    EXPECT_NEAR(juiceLayers[0].costInPrimaryCurrency, 0.25 * share, 0.01);
    EXPECT_NEAR(juiceProduct->pricesIqd.value(u"retail"_s), 488, 1) << "0.25 dollars x 1500 x 1.3, in dinars";

    const std::optional<Product> clothProduct = till->productNamed(u"قماش"_s);
    ASSERT_TRUE(clothProduct);
    EXPECT_EQ(clothProduct->stock, 3);
    const std::optional<Product> charger = till->productNamed(u"شاحن سريع"_s);
    ASSERT_TRUE(charger);
    EXPECT_EQ(charger->stock, 6);
    ASSERT_EQ(layersOf(*till, *charger->id).size(), 1);
    EXPECT_NEAR(layersOf(*till, *charger->id)[0].costInPrimaryCurrency, 5 * share, 0.01);

    const QList<Supplier> suppliers = till->storedSuppliers();
    ASSERT_EQ(suppliers.size(), 1);
    EXPECT_EQ(suppliers[0].name, u"شركة الرافدين"_s);
    EXPECT_NEAR(suppliers[0].debtInPrimaryCurrency, 60 * 1480, 0.01);
    const QList<PurchaseOrder> orders = till->orders->storedOrders(kShop);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_NEAR(orders[0].totalInPrimaryCurrency, 100 * 1480, 0.01);
    EXPECT_NEAR(orders[0].paidInPrimaryCurrency, 40 * 1480, 0.01);
    EXPECT_EQ(orders[0].supplierInvoiceNumber, u"R-55"_s);
    EXPECT_EQ(orders[0].items.size(), 5);

    ASSERT_FALSE(chat->state().messages.isEmpty());
    EXPECT_EQ(chat->state().messages.last().text,
              u"✅ أُضيف 3 منتجات جديدة وتحدّث مخزون 2 منتجات من الفاتورة.\n🧾 أمر شراء للمورّد «شركة الرافدين»\n"
              u"💰 دين متبقّي للمورّد: 88,800 د.ع"_s);
}

} // namespace
} // namespace norvale::test
