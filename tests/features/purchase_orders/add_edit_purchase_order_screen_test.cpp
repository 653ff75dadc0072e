// The purchase order form driven with QTest on the offscreen platform over a real controller and
// the embedded backend: its refusals, one order and one charge per save however often "حفظ" is
// pressed, a refusal of the controller shown on the open form, and an edit that keeps what the
// form does not own.

#include "features/purchase_orders/receipt_till.h"

#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/features/access_sources.h"
#include "shared/theme/theme_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

class AddEditPurchaseOrderScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ReceiptTill>(cloud, kShop);
        till->machine.setOnline(false);
        till->saveSupplier(u"S"_s, 0);
        rates = std::make_shared<ExchangeRateRepository>(till->machine.database, *till->machine.local,
                                                         *till->machine.sync, nullptr, till->environment());
        PurchaseOrderController::Services services;
        services.orders = till->orders;
        services.products = till->products;
        services.rates = rates;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        services.currentUserId = [] { return std::optional<QString>(kShop); };
        controller = std::make_shared<PurchaseOrderController>(services);
        shop.setShopState(ShopState::of({kShop, kShop, {}}));
    }
    void TearDown() override { screen.reset(); }
    AddEditPurchaseOrderScreen *open(std::optional<PurchaseOrder> order, QList<PurchaseOrderItem> items = {})
    {
        AddEditPurchaseOrderScreen::Services services;
        services.controller = [controller = this->controller] { return controller; };
        services.clock = &till->machine.clock;
        services.supplierPicker = [this](std::function<void(QString, QString)> picked, QWidget *parent) -> QWidget * {
            picked(u"S"_s, u"مورد S"_s);
            ++pickers;
            return new QLabel(u"اختيار مورد"_s, parent);
        };
        screen = std::make_unique<AddEditPurchaseOrderScreen>(AddEditPurchaseOrderScreen::Access{&shop, &employee, &account},
                                                              services, std::move(order), std::move(items));
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(1280, 800);
        screen->show();
        saved = std::make_unique<QSignalSpy>(screen.get(), &AddEditPurchaseOrderScreen::saved);
        return screen.get();
    }
    void settle() { till->machine.runUntil([&] { return !screen->isSaving(); }); }

    ThemeController theme;
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReceiptTill> till;
    std::shared_ptr<ExchangeRateRepository> rates;
    std::shared_ptr<PurchaseOrderController> controller;
    ManualShopSource shop;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    std::unique_ptr<AddEditPurchaseOrderScreen> screen;
    std::unique_ptr<QSignalSpy> saved;
    int pickers = 0;
};

TEST_F(AddEditPurchaseOrderScreenTest, ASupplierAndALineAreRequired)
{
    open(std::nullopt);
    EXPECT_EQ(screen->supplierButton()->text(), AddEditPurchaseOrderScreen::kNoSupplier);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(screen->errorText(), u"اختار مورد"_s);
    QTest::mouseClick(screen->supplierButton(), Qt::LeftButton);
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(screen->supplierButton()->text(), u"مورد S"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(screen->errorText(), u"ضيف عنصر واحد على الأقل"_s);
    EXPECT_TRUE(till->orders->storedOrders(kShop).isEmpty());
    EXPECT_EQ(saved->size(), 0);
}

TEST_F(AddEditPurchaseOrderScreenTest, ADoublePressRecordsOneOrderAndOneCharge)
{
    open(std::nullopt, {receiptLine(u"P"_s, 4, 2500)});
    screen->setSupplier(u"S"_s, u"مورد S"_s);
    // Offline the save ends within the press; the presses that follow before the page closes
    // must not add a second order.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    screen->_save();
    settle();
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    screen->_save();
    settle();
    EXPECT_EQ(saved->size(), 1);
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    const QList<PurchaseOrder> orders = till->orders->storedOrders(kShop);
    EXPECT_EQ(orders.size(), 1);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 10000);
    EXPECT_EQ(orders.value(0).status, PurchaseOrderStatus::pending);
    EXPECT_DOUBLE_EQ(orders.value(0).totalInPrimaryCurrency, 10000);
}

TEST_F(AddEditPurchaseOrderScreenTest, ARefusedSaveIsShownAndTheFormKeepsItsInput)
{
    // A supplier not stored here can't be charged: the controller refuses the add.
    open(std::nullopt, {receiptLine(u"P"_s, 4, 2500)});
    screen->setSupplier(u"missing"_s, u"مورد مجهول"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(saved->size(), 0);
    EXPECT_FALSE(screen->errorText().isEmpty());
    EXPECT_TRUE(screen->findChild<QLabel *>(u"purchaseOrderError"_s)->isVisible());
    EXPECT_EQ(screen->items().size(), 1);
    EXPECT_EQ(screen->supplierId(), u"missing"_s);
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(till->orders->storedOrders(kShop).isEmpty());
}

TEST_F(AddEditPurchaseOrderScreenTest, AnEditKeepsWhatTheFormDoesNotOwn)
{
    PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 10, 500, u"قطعة"_s, 4)}, PurchaseOrderStatus::partial);
    order.orderNumber = u"طلب-9"_s;
    order.paidInPrimaryCurrency = 1000;
    order.attachmentImageUrl = u"https://files.example/i.jpg"_s;
    order.orderDate = Timestamp::fromMillis(1'765'000'000'000);
    order.createdAt = order.orderDate;
    const QString id = till->storeOrder(order);
    const PurchaseOrder before = *till->orders->storedOrder(kShop, id);
    open(before);
    screen->setSupplier(u"S"_s, u"مورد S"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(saved->size(), 1) << screen->errorText().toStdString();
    const PurchaseOrder after = *till->orders->storedOrder(kShop, id);
    EXPECT_EQ(after.orderNumber, u"طلب-9"_s);
    EXPECT_EQ(after.status, PurchaseOrderStatus::partial);
    EXPECT_EQ(after.orderDate, before.orderDate);
    EXPECT_DOUBLE_EQ(after.paidInPrimaryCurrency, 1000);
    EXPECT_EQ(after.attachmentImageUrl, before.attachmentImageUrl);
    ASSERT_EQ(after.items.size(), 1);
    EXPECT_EQ(after.items[0].receivedQuantity, 4);
    EXPECT_EQ(till->orders->storedOrders(kShop).size(), 1);
}

} // namespace
} // namespace norvale::test
