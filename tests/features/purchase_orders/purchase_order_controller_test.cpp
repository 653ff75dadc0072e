// The purchase order controller on the embedded backend: dollar orders priced at the shop's own
// rate, adds and edits, the receipt's check against the stored order, and prices that change only
// with the receipt.

#include "features/purchase_orders/receipt_till.h"

#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// The shop's rate as the settings hold it; none: the stand-in of 1500.
class FixedRate : public ExchangeRateRepository {
public:
    using ExchangeRateRepository::ExchangeRateRepository;
    QCoro::Task<ExchangeRate> getExchangeRate(QString) const override
    {
        if (!rate)
            co_return ExchangeRate::fallback(Timestamp::fromMillis(1'800'000'000'000));
        co_return ExchangeRate{*rate, Timestamp::fromMillis(1'790'000'000'000), false};
    }
    std::optional<double> rate;
};

class PurchaseOrderControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ReceiptTill>(cloud, kShop);
        till->machine.setOnline(false);
        rates = std::make_shared<FixedRate>(till->machine.database, *till->machine.local, *till->machine.sync, nullptr,
                                            till->environment());
        PurchaseOrderController::Services services;
        services.orders = till->orders;
        services.products = till->products;
        services.rates = rates;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        services.currentUserId = [] { return std::optional<QString>(kShop); };
        services.beforeStep = [this](const QString &name) {
            if (name == failAt)
                throw AppError(u"تعطّل مقصود"_s);
        };
        controller = std::make_unique<PurchaseOrderController>(services);
        till->saveSupplier(u"S"_s, 0);
    }
    bool save(const PurchaseOrder &order) { return till->run(controller->upsertPurchaseOrder(order)); }
    bool receive(const PurchaseOrder &order, QMap<QString, int> quantities,
                 std::optional<QMap<QString, QVariantMap>> prices = std::nullopt)
    {
        return till->run(controller->receiveItems(order, quantities, {}, {}, prices));
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReceiptTill> till;
    std::shared_ptr<FixedRate> rates;
    std::unique_ptr<PurchaseOrderController> controller;
    QString failAt;
};

PurchaseOrder dollarOrder()
{
    PurchaseOrderItem a = receiptLine(u"P"_s, 6, 0);
    a.costPriceInTransactionCurrency = 10;
    PurchaseOrderItem b = receiptLine(u"Q"_s, 4, 0);
    b.costPriceInTransactionCurrency = 10;
    PurchaseOrder o = receiptOrder({a, b});
    o.transactionCurrency = u"USD"_s;
    o.totalAmount = 100;
    return o;
}

TEST_F(PurchaseOrderControllerTest, ADollarOrderIsPricedAtTheShopsOwnRate)
{
    rates->rate = 1500;
    ASSERT_TRUE(save(dollarOrder())) << controller->state().error.value_or(QString()).toStdString();
    const QList<PurchaseOrder> orders = till->orders->storedOrders(kShop);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_DOUBLE_EQ(orders[0].totalInPrimaryCurrency, 150000);
    for (const PurchaseOrderItem &line : orders[0].items)
        EXPECT_DOUBLE_EQ(line.costPriceInPrimaryCurrency, 15000);
    EXPECT_EQ(orders[0].exchangeRateUsed->value(u"usdToIqdRate"_s).toDouble(), 1500);
    EXPECT_EQ(orders[0].exchangeRateUsed->value(u"timestamp"_s).toString(),
              Timestamp::fromMillis(1'790'000'000'000).toDateTime().toUTC().toString(Qt::ISODateWithMs));
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 150000);
    EXPECT_FALSE(controller->state().error);
}

TEST_F(PurchaseOrderControllerTest, ADollarOrderWithoutTheShopsOwnRateIsRefusedAndNothingStored)
{
    for (const std::optional<double> rate : {std::optional<double>(), std::optional<double>(0.0)}) {
        SCOPED_TRACE(rate ? "a stored 0" : "the stand-in rate");
        rates->rate = rate;
        EXPECT_FALSE(save(dollarOrder()));
        EXPECT_EQ(controller->state().error, PurchaseOrderController::kNoRate);
        EXPECT_TRUE(till->orders->storedOrders(kShop).isEmpty());
        EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 0);
    }
}

TEST_F(PurchaseOrderControllerTest, ADinarOrderIsAddedOnceAndItsEditsChargeNothingNew)
{
    PurchaseOrder order = receiptOrder({receiptLine(u"P"_s, 10, 500)});
    ASSERT_TRUE(save(order));
    QList<PurchaseOrder> orders = till->orders->storedOrders(kShop);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_DOUBLE_EQ(orders[0].totalInPrimaryCurrency, 5000);
    EXPECT_DOUBLE_EQ(orders[0].items[0].costPriceInPrimaryCurrency, 500);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 5000);
    PurchaseOrder edit = orders[0];
    edit.notes = u"وصل جزء"_s;
    ASSERT_TRUE(save(edit));
    EXPECT_EQ(till->orders->storedOrders(kShop).size(), 1);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 5000);
}

TEST_F(PurchaseOrderControllerTest, AnEditOfADollarOrderKeepsItsStoredRate)
{
    rates->rate = 1500;
    ASSERT_TRUE(save(dollarOrder()));
    PurchaseOrder edit = till->orders->storedOrders(kShop)[0];
    edit.items[1].quantity = 5;
    edit.totalAmount = 110;
    rates->rate = 1600;
    ASSERT_TRUE(save(edit));
    const PurchaseOrder stored = till->orders->storedOrders(kShop)[0];
    EXPECT_DOUBLE_EQ(stored.items[0].costPriceInPrimaryCurrency, 15000);
    EXPECT_DOUBLE_EQ(stored.totalInPrimaryCurrency, 165000);
    EXPECT_DOUBLE_EQ(till->debtOf(u"S"_s), 165000) << "the debt moved by what the edit changed";
}

TEST_F(PurchaseOrderControllerTest, AQuantityAboveWhatRemainsIsRefusedWithTheScreensMessage)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500, std::nullopt, 6)}));
    const PurchaseOrder order = *till->orders->storedOrder(kShop, id);
    const QString before = till->footprint();
    EXPECT_FALSE(receive(order, {{u"P__"_s, 5}}));
    EXPECT_EQ(controller->state().error, u"الكمية المستلمة للمنتج منتج P أكبر من المتبقية (4)"_s);
    EXPECT_EQ(till->footprint(), before);
    EXPECT_TRUE(receive(order, {{u"P__"_s, 4}})) << controller->state().error.value_or(QString()).toStdString();
    EXPECT_FALSE(controller->state().error);
    EXPECT_EQ(till->orders->storedOrder(kShop, id)->status, PurchaseOrderStatus::received);
}

TEST_F(PurchaseOrderControllerTest, PricesChangeOnlyWithTheReceipt)
{
    till->saveProduct(u"P"_s, 2, 400, std::nullopt, 1000);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    const PurchaseOrder order = *till->orders->storedOrder(kShop, id);
    const QMap<QString, QVariantMap> prices{
        {u"P"_s, {{u"retailPrice"_s, 900.0}, {u"wholesalePrice"_s, 800.0}, {u"vipPrice"_s, 700.0}}}};
    for (const QString &failing : {u"prices"_s, u"movement 0"_s, u"order"_s, u"commit"_s}) {
        SCOPED_TRACE(failing.toStdString());
        failAt = failing;
        const QString before = till->footprint();
        EXPECT_FALSE(receive(order, {{u"P__"_s, 3}}, prices));
        EXPECT_EQ(controller->state().error, u"تعطّل مقصود"_s);
        EXPECT_EQ(till->footprint(), before);
    }
    failAt.clear();
    ASSERT_TRUE(receive(order, {{u"P__"_s, 3}}, prices)) << controller->state().error.value_or(QString()).toStdString();
    const Product p = *till->product(u"P"_s);
    EXPECT_EQ(p.stock, 5);
    EXPECT_DOUBLE_EQ(p.costPriceInPrimaryCurrency.value_or(0), 500);
    EXPECT_DOUBLE_EQ(p.pricesIqd.value(u"retail"_s), 900);
    EXPECT_DOUBLE_EQ(p.pricesIqd.value(u"wholesale"_s), 800);
    EXPECT_DOUBLE_EQ(p.pricesIqd.value(u"vip"_s), 700);
    // The prices travel as their own keys, never the stock.
    bool pricesQueued = false;
    for (const SyncTransaction &tx : till->queued()) {
        if (tx.collection == u"products"_s && tx.data.contains(u"pricesIqd"_s)) {
            pricesQueued = true;
            EXPECT_FALSE(tx.data.contains(u"stock"_s));
        }
    }
    EXPECT_TRUE(pricesQueued);
}

TEST_F(PurchaseOrderControllerTest, ASecondReceiptWhileTheFirstRunsBooksNothing)
{
    till->saveProduct(u"P"_s, 0);
    const QString id = till->storeOrder(receiptOrder({receiptLine(u"P"_s, 10, 500)}));
    const PurchaseOrder order = *till->orders->storedOrder(kShop, id);
    // The first waits for the stock lock another writer holds.
    SagaScope other = till->orders->beginReceipt(u"other"_s);
    till->run(till->orders->holdReceiptKeys(other, kShop, u"other"_s, {u"P"_s}));
    QCoro::Task<bool> first = controller->receiveItems(order, {{u"P__"_s, 3}}, {}, {}, std::nullopt);
    drainEvents();
    EXPECT_TRUE(controller->isBusy());
    EXPECT_FALSE(receive(order, {{u"P__"_s, 3}}));
    other.discard();
    EXPECT_TRUE(till->run(std::move(first)));
    EXPECT_EQ(till->product(u"P"_s)->stock, 3);
    EXPECT_EQ(till->movementsOf(id).size(), 1);
}

} // namespace
} // namespace norvale::test
