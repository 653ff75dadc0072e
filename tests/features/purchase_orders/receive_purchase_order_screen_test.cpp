// The receive screen driven with QTest on the offscreen platform over a real controller and the
// embedded backend: what it accepts and refuses, the shared price switch and fields, the batch
// fields, lines of one key, a second press, and the controller's refusals shown.

#include "features/purchase_orders/receipt_till.h"

#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/presentation/receive_purchase_order_screen.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/theme/theme_controller.h"
#include "shared/utils/shop_date_utils.h"
#include "support/screen_walker.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Serves as both the shop id and the user id, so the tests act as the shop's owner.
const QString kShop = u"owner1"_s;

// Each test seeds the till, opens the screen on an order, drives it by key and mouse events, and
// then checks both what the screen shows and what the local store holds. The screen and the till
// share one product repository, and the controller works on the till's order repository, so the
// checks read the same data the screen wrote.
class ReceivePurchaseOrderScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop document with its owner is in the cloud before the till signs in for that shop.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ReceiptTill>(cloud, kShop);
        // From here on the tests work offline, so the results they read come from the local store.
        till->machine.setOnline(false);
        rates = std::make_shared<ExchangeRateRepository>(till->machine.database, *till->machine.local,
                                                         *till->machine.sync, nullptr, till->environment());
        PurchaseOrderController::Services services;
        services.orders = till->orders;
        services.products = till->products;
        services.rates = rates;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        services.currentUserId = [] { return std::optional<QString>(kShop); };
        controller = std::make_shared<PurchaseOrderController>(services);
    }
    // Returns once loading has finished, so the fields can be used at once. Opening again destroys
    // the previous screen, and any widget pointer taken from it must not be used afterwards.
    ReceivePurchaseOrderScreen *open(const PurchaseOrder &order)
    {
        ReceivePurchaseOrderScreen::Services services;
        services.controller = controller;
        services.products = till->products;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        // Reads the fixture's flag when the screen asks, so a test sets the flag before calling
        // open().
        services.expiryTracking = [this] { return expiryTracking; };
        services.clock = &till->machine.clock;
        screen = std::make_unique<ReceivePurchaseOrderScreen>(services, order);
        screen->resize(520, 900);
        screen->show();
        theme.follow(screen.get());
        EXPECT_TRUE(till->machine.runUntil([&] { return !screen->isLoading(); }));
        return screen.get();
    }
    // Detaches the theme from the screen while both still exist.
    void TearDown() override { theme.follow(nullptr); }
    // The drawer walk's rules: no stray Latin (the test's product letters and "VIP" aside), no cut
    // text, readable contrast.
    void walk(const QString &name)
    {
        ScreenWalker::Options options;
        options.allowedTokens += {u"VIP"_s, u"P"_s, u"Q"_s, u"B"_s};
        // Each fault becomes its own failure, so one run reports the whole list.
        for (const ScreenFault &fault : ScreenWalker(options).walk(screen.get(), name))
            ADD_FAILURE() << fault.describe().toStdString();
    }
    // The order must exist in the store, as the result is dereferenced unchecked.
    PurchaseOrder stored(const QString &id = u"po1"_s) { return *till->orders->storedOrder(kShop, id); }
    // Tests index this list by order line, so they rely on the fields being found in the order of
    // the cards.
    QList<QLineEdit *> fields(const QString &name) { return screen->findChildren<QLineEdit *>(name); }
    QLineEdit *price(int card, const QString &label)
    {
        for (QLineEdit *field : fields(u"receivePrice"_s)) {
            // The countdown runs just on fields whose label matches, because the second condition
            // is skipped otherwise. For card 1 the first match lowers the count to 0 and the
            // second match is returned.
            if (field->property("priceLabel").toString() == label && card-- == 0)
                return field;
        }
        ADD_FAILURE() << "no price field " << label.toStdString();
        return nullptr;
    }
    // Sends real key events instead of setting the text, so input filters and edit handlers take
    // part. An empty text leaves the field cleared.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Also works when the screen refuses the entries: with nothing being submitted, the wait ends
    // at once.
    void confirm()
    {
        QTest::mouseClick(screen->findChild<QPushButton *>(u"receiveConfirm"_s), Qt::LeftButton);
        EXPECT_TRUE(till->machine.runUntil([&] { return !screen->isSubmitting(); }));
    }
    void switchPrices(int card = 0)
    {
        QList<QCheckBox *> switches = screen->findChildren<QCheckBox *>(u"receivePriceSwitch"_s);
        // Stops this helper when the card doesn't exist, before the list is indexed.
        ASSERT_GT(switches.size(), card);
        switches[card]->click();
        EXPECT_TRUE(till->machine.runUntil([&] { return screen->priceUpdateOn(); }));
        // Lets pending events run after the switch is on, so the price fields can be looked up
        // next.
        drainEvents();
    }
    // Checks that the picture could be saved; it isn't compared with anything.
    void shoot(const QString &name)
    {
        QDir().mkpath(QString::fromUtf8(NORVALE_SCREENSHOT_DIR));
        EXPECT_TRUE(screen->grab().save(QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u'/' + name));
    }

    // Members are destroyed from the bottom up, so the screen goes before the controller, till and
    // theme it uses, and the cloud goes before its clock.
    ThemeController theme;
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReceiptTill> till;
    std::shared_ptr<ExchangeRateRepository> rates;
    std::shared_ptr<PurchaseOrderController> controller;
    std::unique_ptr<ReceivePurchaseOrderScreen> screen;
    bool expiryTracking = false;
};

TEST_F(ReceivePurchaseOrderScreenTest, WhatRemainsIsAcceptedAndMoreIsRefusedNamingTheProduct)
{
    Product p = till->saveProduct(u"P"_s, 0);
    p.brand = u"النخيل"_s;
    // Saved a second time because saveProduct has no parameter for the brand.
    ProductLocalRecords(*till->machine.local).saveProduct(kShop, p);
    // Ordered 10 with 3 already received, so 7 remain: 8 must be refused and 7 accepted.
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500, std::nullopt, 3)}));
    open(stored(id));
    ASSERT_TRUE(screen->findChild<QLabel *>(u"receiveCardBrand"_s));
    EXPECT_EQ(screen->findChild<QLabel *>(u"receiveCardBrand"_s)->text(), u"🏭 النخيل"_s);
    QSignalSpy finished(screen.get(), &ReceivePurchaseOrderScreen::finished);
    // Taken just before the refused press, so the comparison after it shows that the refusal wrote
    // none of the recorded values.
    const QString before = till->footprint();
    type(fields(u"receiveQuantity"_s)[0], u"8"_s);
    confirm();
    EXPECT_EQ(screen->lastMessage(), u"الكمية المستلمة للمنتج منتج P أكبر من المتبقية (7)"_s);
    EXPECT_TRUE(screen->lastMessageIsError());
    EXPECT_EQ(till->footprint(), before);
    EXPECT_EQ(fields(u"receiveQuantity"_s)[0]->text(), u"8"_s) << "the entries stay";
    EXPECT_TRUE(screen->findChild<QLabel *>(u"receiveError"_s)->isVisible());
    shoot(u"receive_purchase_order_refused.png"_s);
    walk(u"receive_refused"_s);

    // Leading zeros are read as a plain 7, which is exactly what remains, so the order becomes
    // fully received.
    type(fields(u"receiveQuantity"_s)[0], u"007"_s);
    confirm();
    EXPECT_EQ(screen->lastMessage(), ReceivePurchaseOrderScreen::kDone);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    // The stock started at 0 and the 3 received earlier were just written on the order line, so
    // this receipt alone accounts for the 7.
    EXPECT_EQ(till->product(u"P"_s)->stock, 7);
    EXPECT_EQ(stored(id).status, PurchaseOrderStatus::received);
}

TEST_F(ReceivePurchaseOrderScreenTest, TheCheckStopsAtTheFirstRefusedLineInLineOrder)
{
    till->saveProduct(u"P"_s, 0);
    till->saveProduct(u"Q"_s, 0);
    // Q has 1 left and P has none, and both entries below are too high. Q stands first on the
    // order, so a check sorted by product would name P instead.
    const QString id = till->storeOrder(
        receiptOrder({receiptLine(u"Q"_s, 5, 500, std::nullopt, 4), receiptLine(u"P"_s, 5, 500, std::nullopt, 5)}));
    open(stored(id));
    type(fields(u"receiveQuantity"_s)[0], u"3"_s);
    type(fields(u"receiveQuantity"_s)[1], u"1"_s);
    confirm();
    EXPECT_EQ(screen->lastMessage(), u"الكمية المستلمة للمنتج منتج Q أكبر من المتبقية (1)"_s);
    // With both fields empty there is nothing to check against the remainder, and the screen
    // reports the missing quantity instead.
    type(fields(u"receiveQuantity"_s)[0], QString());
    type(fields(u"receiveQuantity"_s)[1], QString());
    confirm();
    EXPECT_EQ(screen->lastMessage(), ReceivePurchaseOrderScreen::kNoQuantity);
    EXPECT_TRUE(till->movementsOf(id).isEmpty());
}

TEST_F(ReceivePurchaseOrderScreenTest, AQuantityTakesDigitsOnly)
{
    till->saveProduct(u"P"_s, 0);
    open(stored(till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}))));
    QLineEdit *quantity = fields(u"receiveQuantity"_s)[0];
    quantity->setFocus();
    // The letter, point, signs and comma are dropped, leaving 1 and 2.
    QTest::keyClicks(quantity, u"1a.-2,+"_s);
    EXPECT_EQ(quantity->text(), u"12"_s);
}

TEST_F(ReceivePurchaseOrderScreenTest, ThePriceSwitchIsOneForAllCardsAndARetailPriceAloneSetsAllThree)
{
    till->saveProduct(u"P"_s, 0, 400, std::nullopt, 1000);
    till->saveProduct(u"Q"_s, 0, 400, std::nullopt, 2000);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500), receiptLine(u"Q"_s, 10, 500)}));
    open(stored(id));
    // Clicks the second card's switch, so the first card's state shows that the setting is shared.
    switchPrices(1);
    for (QCheckBox *s : screen->findChildren<QCheckBox *>(u"receivePriceSwitch"_s))
        EXPECT_TRUE(s->isChecked());
    EXPECT_EQ(screen->findChildren<QWidget *>(u"receivePriceBox"_s).size(), 2);
    EXPECT_EQ(price(0, u"سعر التجزئة"_s)->text(), u"1000"_s) << "the product's own prices";
    EXPECT_EQ(price(1, u"سعر الجملة"_s)->text(), u"2000"_s);
    shoot(u"receive_purchase_order_prices.png"_s);
    walk(u"receive_prices"_s);

    // P gets a retail price while its other two are emptied. After the receipt the three stored
    // prices must be 900.
    type(price(0, u"سعر التجزئة"_s), u"900"_s);
    type(price(0, u"سعر الجملة"_s), QString());
    type(price(0, u"سعر VIP"_s), QString());
    // Typed without clearing, so the keys land after the 2000 already there: x is dropped, 1 and
    // .5 are added, the second point is dropped and the last 5 stays, giving 20001.55.
    QTest::keyClicks(price(1, u"سعر VIP"_s), u"x1.5.5"_s);
    EXPECT_EQ(price(1, u"سعر VIP"_s)->text(), u"20001.55"_s) << "digits with one decimal point";
    // Q is given no quantity, so its edited VIP price must not reach the product.
    type(fields(u"receiveQuantity"_s)[0], u"2"_s);
    confirm();
    ASSERT_EQ(screen->lastMessage(), ReceivePurchaseOrderScreen::kDone);
    const Product p = *till->product(u"P"_s);
    EXPECT_DOUBLE_EQ(p.pricesIqd.value(u"retail"_s), 900);
    EXPECT_DOUBLE_EQ(p.pricesIqd.value(u"wholesale"_s), 900);
    EXPECT_DOUBLE_EQ(p.pricesIqd.value(u"vip"_s), 900);
    EXPECT_DOUBLE_EQ(till->product(u"Q"_s)->pricesIqd.value(u"vip"_s), 2000) << "no quantity, no price change";
}

TEST_F(ReceivePurchaseOrderScreenTest, PricesWithoutRetailAreRefusedWithAWarningThatTypingClears)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    open(stored(id));
    switchPrices();
    type(price(0, u"سعر التجزئة"_s), QString());
    // A wholesale price without a retail one is the refused case; the quantity below is valid, so
    // the prices are the sole reason for the refusal.
    type(price(0, u"سعر الجملة"_s), u"800"_s);
    type(fields(u"receiveQuantity"_s)[0], u"2"_s);
    confirm();
    EXPECT_EQ(screen->lastMessage(), ReceivePurchaseOrderScreen::kNeedRetail);
    QLabel *warning = screen->findChild<QLabel *>(u"receivePriceWarning"_s);
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), ReceivePurchaseOrderScreen::kPriceWarning);
    EXPECT_TRUE(till->movementsOf(id).isEmpty());
    // The retail field is still empty here: typing in another price field is enough to hide the
    // warning.
    QTest::keyClicks(price(0, u"سعر VIP"_s), u"1"_s);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(ReceivePurchaseOrderScreenTest, AnUnreadableProductShowsItsLinesCostInTheThreeFields)
{
    // No product is saved under this id, so the prices can come just from the line's cost of 750.
    open(stored(till->storeOrder(receiptOrder({receiptLine(u"gone"_s, 10, 750)}))));
    switchPrices();
    // Waits for the text, since the fields may be filled after the switch is already on.
    EXPECT_TRUE(till->machine.runUntil([&] { return price(0, u"سعر التجزئة"_s)->text() == u"750"_s; }));
    EXPECT_EQ(price(0, u"سعر الجملة"_s)->text(), u"750"_s);
    EXPECT_EQ(price(0, u"سعر VIP"_s)->text(), u"750"_s);
}

TEST_F(ReceivePurchaseOrderScreenTest, BatchFieldsFollowTheShopsExpiryTracking)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    open(stored(id));
    EXPECT_TRUE(screen->findChildren<QWidget *>(u"receiveBatchExpiry"_s).isEmpty());
    // With tracking off, this receipt of 1 creates a layer that has neither batch nor expiry. It
    // also leaves 9 on the order for the second half.
    type(fields(u"receiveQuantity"_s)[0], u"1"_s);
    confirm();
    ASSERT_EQ(till->layersOf(id).size(), 1);
    EXPECT_FALSE(till->layersOf(id)[0].batchNumber);
    EXPECT_FALSE(till->layersOf(id)[0].expiryDate);

    expiryTracking = true;
    // The screen is opened anew from the stored order, so it sees both the flag and the first
    // receipt.
    open(stored(id));
    ASSERT_EQ(screen->findChildren<QWidget *>(u"receiveBatchExpiry"_s).size(), 1);
    QLabel *expiry = screen->findChild<QLabel *>(u"receiveExpiryValue"_s);
    EXPECT_EQ(expiry->text(), ReceivePurchaseOrderScreen::kNoExpiry);
    QTest::mouseClick(screen->findChild<QToolButton *>(u"receiveExpiryPick"_s), Qt::LeftButton);
    ASSERT_TRUE(screen->expiryPicker());
    auto *calendar = screen->expiryPicker()->findChild<QCalendarWidget *>();
    // Today is the date in Iraq by the machine's clock, not the date of the computer running the
    // test.
    const QDate today = ShopDateUtils::todayInIraq(till->machine.clock).date();
    EXPECT_EQ(calendar->minimumDate(), today);
    EXPECT_EQ(calendar->maximumDate(), today.addDays(3650));
    EXPECT_EQ(calendar->selectedDate(), today.addDays(365));
    // Differs from the preset 365 days, so the label below proves that the choice was taken over.
    calendar->setSelectedDate(today.addDays(400));
    screen->expiryPicker()->accept();
    EXPECT_EQ(expiry->text(), today.addDays(400).toString(u"yyyy/MM/dd"_s));
    // The surrounding spaces must be gone from the stored batch number.
    type(screen->findChild<QLineEdit *>(u"receiveBatchNumber"_s), u"  B-12 "_s);
    type(fields(u"receiveQuantity"_s)[0], u"2"_s);
    shoot(u"receive_purchase_order_batches.png"_s);
    walk(u"receive_batches"_s);
    confirm();
    ASSERT_EQ(screen->lastMessage(), ReceivePurchaseOrderScreen::kDone);
    const QList<CostLayer> layers = till->layersOf(id);
    ASSERT_EQ(layers.size(), 2);
    // Picks the layer by its quantity of 2, so the test doesn't depend on the order in which
    // layers are returned.
    const CostLayer &second = layers[0].initialQuantity == 2 ? layers[0] : layers[1];
    EXPECT_EQ(second.batchNumber, u"B-12"_s);
    ASSERT_TRUE(second.expiryDate);
    // Compared as a date in Iraq, because the same instant can fall on another day in another time
    // zone.
    EXPECT_EQ(ShopDateUtils::iraqDate(second.expiryDate->toDateTime()), today.addDays(400));
}

TEST_F(ReceivePurchaseOrderScreenTest, TwoLinesOfOneKeyShareOneFieldAndTheirRemainingQuantities)
{
    till->saveProduct(u"P"_s, 0);
    // Same product, no variant and no unit, so both lines have one key. Together they leave 3 + 5
    // = 8.
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 3, 500), receiptLine(u"P"_s, 5, 500)}));
    open(stored(id));
    const QList<QLineEdit *> quantity = fields(u"receiveQuantity"_s);
    ASSERT_EQ(quantity.size(), 2);
    type(quantity[0], u"9"_s);
    EXPECT_EQ(quantity[1]->text(), u"9"_s);
    confirm();
    EXPECT_EQ(screen->lastMessage(), u"الكمية المستلمة للمنتج منتج P أكبر من المتبقية (8)"_s);
    // Typed into the second field this time, so the shared entry is shown to work from either
    // card.
    type(quantity[1], u"8"_s);
    confirm();
    ASSERT_EQ(screen->lastMessage(), ReceivePurchaseOrderScreen::kDone);
    // Both fields show 8, but the quantity must be received once, giving 8 and not 16.
    EXPECT_EQ(till->product(u"P"_s)->stock, 8);
    EXPECT_EQ(stored(id).status, PurchaseOrderStatus::received);
}

TEST_F(ReceivePurchaseOrderScreenTest, ASecondPressWhileSubmittingDoesNothing)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    open(stored(id));
    SagaScope other = till->orders->beginReceipt(u"other"_s);
    // Another receipt holds the key P, so the one submitted below has to wait. That keeps the
    // screen submitting for as long as the test needs.
    till->run(till->orders->holdReceiptKeys(other, kShop, u"other"_s, {u"P"_s}));
    type(fields(u"receiveQuantity"_s)[0], u"3"_s);
    QTest::mouseClick(screen->findChild<QPushButton *>(u"receiveConfirm"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"receiveConfirm"_s)->isEnabled());
    // Called directly because the disabled button would swallow a click. The header button is then
    // tried as a third way in.
    screen->_receiveItems();
    QTest::mouseClick(screen->findChild<QToolButton *>(u"receiveHeaderConfirm"_s), Qt::LeftButton);
    // Releases the key so the waiting receipt can finish. A stock of 3 and a single movement show
    // that the extra presses added nothing.
    other.discard();
    EXPECT_TRUE(till->machine.runUntil([&] { return !screen->isSubmitting(); }));
    EXPECT_EQ(till->product(u"P"_s)->stock, 3);
    EXPECT_EQ(till->movementsOf(id).size(), 1);
}

TEST_F(ReceivePurchaseOrderScreenTest, AControllerRefusalIsShownAndTheEntriesStay)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    // Copied while the order is still pending. The screen is opened on this copy after the stored
    // order was cancelled, so its own checks pass and the refusal comes from below.
    const PurchaseOrder shown = stored(id);
    // Cancelled since the screen was opened.
    PurchaseOrder cancelled = shown;
    cancelled.status = PurchaseOrderStatus::cancelled;
    till->storeOrder(cancelled, id);
    open(shown);
    type(fields(u"receiveQuantity"_s)[0], u"2"_s);
    confirm();
    EXPECT_EQ(screen->lastMessage(), PurchaseOrderRepository::kClosedOrder);
    EXPECT_TRUE(screen->lastMessageIsError());
    EXPECT_EQ(AppToast::of(screen.get())->kind(), ToastKind::error);
    EXPECT_EQ(fields(u"receiveQuantity"_s)[0]->text(), u"2"_s);
    // The button works again after the refusal, so the user can retry with the entries still in
    // place.
    EXPECT_TRUE(screen->findChild<QPushButton *>(u"receiveConfirm"_s)->isEnabled());
    EXPECT_TRUE(till->movementsOf(id).isEmpty());
}

} // namespace
} // namespace norvale::test
