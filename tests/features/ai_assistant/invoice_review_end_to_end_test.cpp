// A read dollar invoice reviewed on its page and saved through the executor on the embedded
// backend, as the chat's invoice card opens it: the owner links a suggested match, mends a
// quantity read as 2.6, enters the tax and the rate, saves; the store holds the products, their
// layers and stock, the supplier's debt and the order, the chat tells the order's remaining
// debt, and the page is gone from the navigator.

#include "features/ai_assistant/invoice_till.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/presentation/ai_quota_bar.h"
#include "features/ai_assistant/presentation/invoice_review_services.h"
#include "features/clients/typing.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/image_picker.h"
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

// Reads the layers afresh from the local store on each call, so a call made after the save sees
// what the save wrote.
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
    // The order matters. The shop's cloud document exists before the till is built on that cloud,
    // the till goes offline before its first save, and both products get their final names before
    // the catalogue is read. The container is filled last, since it hands out the services built
    // above.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<InvoiceTill>(cloud, kShop);
        till->machine.setOnline(false);
        // The ids stay tea and oil while the names become Arabic, so the tests look products up by
        // id and the matching works on names like those of the invoice.
        tea = named(till->saveProduct(u"tea"_s, 10, 2500), u"شاي أحمد"_s);
        oil = named(till->saveProduct(u"oil"_s, 7, 5000), u"زيت محرك 5 لتر"_s);
        till->openDrawer();
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
        AgentChatController::Services services;
        services.shop = &shop;
        services.clock = &clock;
        chat = std::make_shared<AgentChatController>(std::move(services));
        rates = std::make_shared<ExchangeRateController>(
            std::make_shared<ExchangeRateRepository>(till->machine.database, *till->machine.local, *till->machine.sync,
                                                     &till->machine.auth, till->environment()),
            &shop);
        // The product list is read once, here. Read before the renaming it would hold names that
        // the invoice's lines cannot match.
        catalogue = BaseProducts::fixed(ProductLocalRecords(*till->machine.local).getAllProducts(kShop));
        // The application's providers, each answered by this till's own services.
        const auto borrowed = [](auto *object) {
            using T = std::remove_pointer_t<decltype(object)>;
            // The deleter does nothing because the fixture keeps ownership; an ordinary shared_ptr
            // would delete shop or clock, which are members, or the executor a second time.
            return std::shared_ptr<T>(object, [](T *) {});
        };
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, borrowed(&shop));
        container.overrideWithValue(exchangeRateControllerProvider, rates);
        container.overrideWithValue(baseProductsProvider, catalogue);
        container.overrideWithValue(supplierRepositoryProvider, till->suppliers);
        container.overrideWithValue(agentActionExecutorProvider, borrowed(till->executor.get()));
        container.overrideWithValue(agentChatControllerProvider, chat);
        container.overrideWithValue<Clock>(clockProvider, borrowed(static_cast<Clock *>(&clock)));
        container.overrideWithValue<ImagePicker>(imagePickerProvider, std::make_shared<QtImagePicker>());
    }
    // Replaces the whole state for the same shop and owner. SetUp gives an empty feature map, so a
    // switch not passed here is simply absent.
    void shopWith(QVariantMap features)
    {
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, std::move(features)}));
    }
    Product named(Product p, const QString &name)
    {
        p.name = name;
        ProductLocalRecords(*till->machine.local).saveProduct(kShop, p);
        return p;
    }

    // Declaration order is a rule here: cloud is initialised from clock, and members die in
    // reverse, so the container drops its borrowed pointers before shop, till and clock go.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<InvoiceTill> till;
    ManualShopSource shop;
    std::shared_ptr<AgentChatController> chat;
    std::shared_ptr<ExchangeRateController> rates;
    std::shared_ptr<BaseProducts> catalogue;
    ProviderContainer container;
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
    // Each line takes a different road: tea differs from the stored name by one hamza, oil shares
    // three of its four words with the stored 5 litre product, juice has a pack, cloth a broken
    // quantity, and the charger has no counterpart.
    invoice.items = {item(u"شاي احمد"_s, 10, 2), item(u"زيت محرك 4 لتر"_s, 5, 4), juice, item(u"قماش"_s, 2.6, 3),
                     item(u"شاحن سريع"_s, 6, 5)};
    // Lines of 20 + 20 + 12 + 9 (once 2.6 reads 3) + 30 = 91 dollars, and 9 of tax.
    invoice.total = 100;

    Navigator navigator;
    navigator.setRoot(new QWidget);
    InvoiceReviewScreen *page = invoiceReviewPage(container, invoice, std::nullopt);
    // Turns null when the page is destroyed, so its end can be tested without touching the raw
    // pointer.
    QPointer<InvoiceReviewScreen> alive(page);
    navigator.push(page);
    navigator.resize(1280, 900);
    navigator.show();
    drainEvents();

    // A reference into the page's own state: it shows what the widgets changed, and must not be
    // used once the save has closed the page.
    invoice_review::InvoiceReview &review = page->review();
    ASSERT_EQ(review.rows.size(), 5);
    EXPECT_TRUE(review.rows[0].linked) << "the same name once folded";
    EXPECT_FALSE(review.rows[0].fuzzy);
    ASSERT_TRUE(review.rows[1].product);
    EXPECT_FALSE(review.rows[1].linked) << "a suggestion waits for the owner";
    EXPECT_TRUE(review.rows[2].convOn) << "the pack found on the invoice";
    // 48 pieces / 24 gives 2 packs, and 0.25 x 24 gives 6 dollars a pack, so the line is still
    // worth 12.
    EXPECT_EQ(review.rows[2].qtyCtrl, u"2"_s);
    EXPECT_EQ(review.rows[2].costCtrl, u"6"_s);
    EXPECT_FALSE(review.rows[4].product);

    // The checks below take cards[i] as the card of review.rows[i], so they rely on the cards
    // being children in row order. The size is asserted first because they index up to 3.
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
    // The check line agrees because the cloth was mended to 3 first: 91 of lines + 9 of tax = the
    // printed 100. Paying 40 of it leaves the 60 in the due line.
    typeInto("taxField", u"9"_s);
    typeInto("rateField", u"1480"_s);
    typeInto("paidField", u"40"_s);
    EXPECT_TRUE(page->checkLineAgrees()) << page->checkLine().toStdString();
    EXPECT_EQ(page->dueLine(), u"المتبقّي ديْناً على متجرك للمورّد: 60.00 $"_s);

    QTest::mouseClick(page->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
    // The save finishes through the event loop, so the test waits for either sign of the end. The
    // failure text may read page because a failed wait means that alive still holds it.
    ASSERT_TRUE(processEventsUntil([&] { return !alive || navigator.depth() == 1; })) << page->errorText().toStdString();
    // Processing events by hand can leave a deleteLater pending; sending the deferred deletes now
    // makes the check on alive dependable.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(navigator.depth(), 1) << "the page closed";
    EXPECT_FALSE(alive);

    // The tax is shared over the lines: every cost is its dollars x 1480 x 100 / 91.
    const double share = 1480.0 * 100 / 91;
    EXPECT_EQ(till->product(u"tea"_s)->stock, 20);
    EXPECT_EQ(till->product(u"oil"_s)->stock, 12) << "the linked suggestion got the stock";
    // One layer of 5 is expected against a stock of 12: the 7 saved in SetUp bring no layer, the
    // invoice brings its own.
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
    // The selling price keeps to the 1500 the page opened with: 487.5, within 1 of 488. At the
    // typed 1480 it would be 481, and the tax plays no part in it.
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
    // 60 x 1480 = 88,800 dinars, the figure the chat message repeats. The order below uses the
    // typed rate too: 148,000 in total and 59,200 paid.
    EXPECT_NEAR(suppliers[0].debtInPrimaryCurrency, 60 * 1480, 0.01);
    const QList<PurchaseOrder> orders = till->orders->storedOrders(kShop);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_NEAR(orders[0].totalInPrimaryCurrency, 100 * 1480, 0.01);
    EXPECT_NEAR(orders[0].paidInPrimaryCurrency, 40 * 1480, 0.01);
    EXPECT_EQ(orders[0].supplierInvoiceNumber, u"R-55"_s);
    EXPECT_EQ(orders[0].items.size(), 5);

    ASSERT_FALSE(chat->state().messages.isEmpty());
    // Juice, cloth and charger are the three new products; tea and oil, the latter linked by hand,
    // are the two restocked.
    EXPECT_EQ(chat->state().messages.last().text,
              u"✅ أُضيف 3 منتجات جديدة وتحدّث مخزون 2 منتجات من الفاتورة.\n🧾 أمر شراء للمورّد «شركة الرافدين»\n"
              u"💰 دين متبقّي للمورّد: 88,800 د.ع"_s);
}

TEST_F(InvoiceReviewEndToEndTest, ThePageReadsTheSettingsRateAndTheShopsPanelSwitches)
{
    ASSERT_NO_THROW(norvale::waitFor(rates->updateExchangeRate(1450)));
    // Waits until the controller holds the new rate before the page is built. 1450 differs from
    // the 1500 shown when none is stored, so the check cannot pass on the fallback.
    ASSERT_TRUE(processEventsUntil([&] { return rates->currentRate() && rates->currentRate()->usdToIqdRate == 1450; }));
    shopWith({{u"expiryTracking"_s, true}, {u"autoPartsCatalog"_s, false}, {u"batchAndSerialTracking"_s, true}});
    ParsedInvoice invoice;
    invoice.currency = u"USD"_s;
    invoice.items = {item(u"حليب"_s, 6, 1)};
    std::unique_ptr<InvoiceReviewScreen> page(invoiceReviewPage(container, invoice, std::nullopt));
    page->resize(1280, 900);
    page->show();
    drainEvents();
    EXPECT_EQ(page->findChild<QLineEdit *>(u"rateField"_s)->text(), u"1450"_s) << "the one rate every dollar screen reads";
    EXPECT_EQ(page->review().rows[0].retailCtrl, u"1885"_s) << "1 dollar x 1450 x 1.3";
    auto *card = page->findChild<RowCard *>();
    // A widget that was not created counts as hidden, so the rowAutoParts check passes whether the
    // card omits the panel or merely hides it.
    const auto shown = [card](const char *name) {
        QWidget *w = card->findChild<QWidget *>(QString::fromUtf8(name));
        return w && w->isVisible();
    };
    EXPECT_TRUE(shown("rowExpiryPanel"));
    EXPECT_TRUE(shown("rowSerialPanel"));
    EXPECT_FALSE(shown("rowAutoParts"));
    EXPECT_FALSE(page->quotaBar()->isVisible()) << "the chat holds no allowance yet";
}

} // namespace
} // namespace norvale::test
