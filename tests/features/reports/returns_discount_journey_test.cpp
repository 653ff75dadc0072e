// The returns and discount analyses end to end on the embedded backend: sales with line and cart
// discounts recorded through the completion, two returns through the return controller (one of a
// sale made before the period) and a delivered order with a discount; both reports read them.

#include "features/returns/return_fixture.h"

#include "features/online_store/data/online_orders_repository.h"
#include "features/discounts/domain/discount.h"
#include "features/reports/application/discount_analysis_controller.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/returns_analysis_controller.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

constexpr auto kDay = std::chrono::hours(24);

// Ties the reports to a working till: the facts service reads the same sales, returns and local
// records that the till writes. Both controllers and the direct facts query share that one
// service, so their figures can be compared.
class ReturnsDiscountJourneyTest : public ReturnFixture {
protected:
    void SetUp() override
    {
        ReturnFixture::SetUp();
        owned = std::make_unique<ReturnTill>(cloud, kShop);
        orders = std::make_shared<OnlineOrdersRepository>(till().machine.database, *till().machine.local,
                                                          *till().machine.sync, &till().machine.auth, till().env);
        FinancialFactsService::Sources s;
        s.sales = till().sales;
        s.orders = orders;
        s.returns = till().returns;
        s.local = till().machine.local.get();
        // A fixed rate of 1,500 dinars to the dollar, the same rate at which the test's dollar
        // line is sold.
        s.currentRate = [] { return 1500.0; };
        facts = std::make_shared<FinancialFactsService>(std::move(s));
    }

    ReturnTill &till() { return *owned; }
    std::function<QCoro::Task<QList<Product>>(QString)> products()
    {
        // The shop id is taken by value so that the coroutine keeps its own copy. The captured
        // this is read through the lambda object, which has to outlive the task.
        return [this](QString shop) -> QCoro::Task<QList<Product>> {
            co_return ProductLocalRecords(*till().machine.local).getAllProducts(shop);
        };
    }
    std::shared_ptr<const Clock> fixtureClock() { return std::shared_ptr<const Clock>(&clock, [](const Clock *) {}); }

    // Stores the product through the fixture, then reads it back and replaces its dinar prices
    // with a single retail price. Calling it before add matters, since add reads the stored
    // record.
    void priced(const QString &id, double price)
    {
        product(till(), id, 40);
        Product p = *ProductLocalRecords(*till().machine.local).getProduct(kShop, id);
        p.pricesIqd = {{u"retail"_s, price}};
        ProductLocalRecords(*till().machine.local).saveProduct(kShop, p);
    }
    // The cart's lines sold at the cart's total, in cash.
    Sale sellCart()
    {
        const CartState cart = till().cart->state();
        const double total = cart.grandTotalIqd();
        const std::optional<Sale> sale = till().complete(request(cart.items, total, total, {payment(u"cash"_s, total)}));
        EXPECT_TRUE(sale);
        // Returns the sale as stored, so the checks see the recorded discounts. This function
        // returns a value, which rules out ASSERT, so a failed completion is reported above and
        // yields an empty Sale.
        return sale ? storedSale(till(), *sale->id) : Sale{};
    }
    void add(const QString &id, int quantity)
    {
        const Product p = *ProductLocalRecords(*till().machine.local).getProduct(kShop, id);
        // One call a unit, so a quantity of 2 is reached the way two taps on the product would
        // reach it.
        for (int i = 0; i < quantity; ++i)
            till().cart->addProduct(p, u"IQD"_s, u"retail"_s);
    }
    void giveBack(const Sale &sale, double quantity)
    {
        // The original sale is read again and set before the quantity, which refers to one of its
        // lines. Only the first line is returned, so the tests put the product to give back first
        // in the cart.
        till().returnController->setOriginalSale(storedSale(till(), *sale.id));
        till().returnController->updateReturnQuantity(sale.items[0], quantity);
        ASSERT_TRUE(till().process()) << till().returnController->state().error.value_or(QString()).toStdString();
    }

    // Members are destroyed in reverse order: the facts go first, then the orders, and last the
    // till whose database and records both of them use.
    std::unique_ptr<ReturnTill> owned;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<FinancialFactsService> facts;
};

TEST_F(ReturnsDiscountJourneyTest, BothReportsReadTheSalesReturnsAndOrderAsTheSalesFactsDo)
{
    till().machine.setOnline(false);
    priced(u"P"_s, 10'000);
    priced(u"Q"_s, 4'000);
    openSession(till());

    // A sale before the period, returned inside it.
    add(u"P"_s, 2);
    const Sale older = sellCart();
    // Three days separate the older sale from the period's first day, which is taken from the
    // clock after the jump.
    clock.advance(3 * kDay);
    const QDate first = ShopDateUtils::iraqDate(clock.now().toDateTime());

    // A line discount of 1,000 a unit on two P and a cart discount of 2,000.
    add(u"P"_s, 2);
    add(u"Q"_s, 1);
    till().cart->applyDiscount(u"P"_s, u"retail"_s, u"IQD"_s,
                               Discount::fixedAmount(false, u"خصم"_s, std::nullopt, kShop, 1'000, clock));
    till().cart->applyCartDiscount(Discount::fixedAmount(true, u"خصم"_s, std::nullopt, kShop, 2'000, clock));
    // Two P at 10,000 and one Q at 4,000 make 24,000; less 2 × 1,000 on the line and 2,000 on the
    // cart, 20,000 is paid.
    const Sale discounted = sellCart();
    ASSERT_DOUBLE_EQ(discounted.itemLevelDiscountInPrimaryCurrency.value_or(0), 2'000);
    ASSERT_DOUBLE_EQ(discounted.cartLevelDiscountInPrimaryCurrency.value_or(0), 2'000);
    clock.advance(std::chrono::hours(1));
    add(u"Q"_s, 1);
    sellCart();

    // A dollar line, sold at the till's rate of 1,500.
    priced(u"D"_s, 15'000);
    CartItem dollars = line(u"D"_s, 1);
    dollars.selectedCurrency = u"USD"_s;
    dollars.pricesUsd = {{u"retail"_s, 10}};
    // Ten dollars at 1,500 is 15,000 dinars, the amount requested and paid.
    const std::optional<Sale> dollarSale = till().complete(request({dollars}, 15'000, 15'000, {payment(u"cash"_s, 15'000)}));
    ASSERT_TRUE(dollarSale);
    ASSERT_TRUE(dollarSale->exchangeRateUsed);

    clock.advance(std::chrono::hours(1));
    giveBack(older, 1);
    clock.advance(std::chrono::hours(1));
    giveBack(discounted, 1);

    OnlineOrder o;
    o.id = u"O1"_s;
    o.shopId = kShop;
    o.orderNumber = 1;
    o.status = OrderStatus::delivered;
    // 20,000 less a discount of 3,000 leaves the total of 17,000. The order is stored as
    // delivered, with its delivery time inside the period.
    o.subtotal = 20'000;
    o.discount = 3'000;
    o.total = 17'000;
    o.currency = u"IQD"_s;
    o.createdAt = o.updatedAt = clock.now();
    o.deliveredAt = clock.now();
    orders->storeLocally(o);
    // Taken from the clock after the last event, so the period still covers everything if the
    // hours added above have passed midnight.
    const QDate last = ShopDateUtils::iraqDate(clock.now().toDateTime());

    ReturnsAnalysisController returns(kShop, {facts, products(), fixtureClock()});
    DiscountAnalysisController discounts(kShop, {facts, products(), fixtureClock()});
    drive(returns.loadDays(first, last), clock);
    drive(discounts.loadDays(first, last), clock);
    ASSERT_TRUE(returns.state().report);
    ASSERT_TRUE(discounts.state().report);
    // Asked for the exact bounds the returns controller settled on, so both sides count the same
    // records.
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kShop, returns.state().startDate, returns.state().endDate), clock);

    const ReturnsSummary &r = returns.state().report->summary;
    // The discounted sale, the single Q and the dollar sale; the older one lies before the period.
    EXPECT_EQ(r.salesCount, 3);
    EXPECT_EQ(r.returnsCount, 2) << "the older sale's return counts in the period";
    // One of two P went back from the older sale, and one P out of two P and a Q from the
    // discounted one.
    EXPECT_EQ(r.partialReturnsCount, 2);
    EXPECT_DOUBLE_EQ(r.totalRefundAmountInPrimaryCurrency, f.refundsUsed);
    EXPECT_GT(f.refundsUsed, 0);
    double returned = 0;
    for (const ProductReturnData &p : returns.state().report->topReturnedProducts)
        returned += p.amount;
    EXPECT_NEAR(returned, r.totalRefundAmountInPrimaryCurrency, 0.01) << "the products add up to the refunds";

    const DiscountSummary &d = discounts.state().report->summary;
    // The three till sales and the delivered order. Discounts were given on one of those sales and
    // on the order: 2,000 + 2,000 + 3,000 = 7,000.
    EXPECT_EQ(d.totalSalesCount, 4);
    EXPECT_EQ(d.discountedSalesCount, 2);
    EXPECT_DOUBLE_EQ(d.totalDiscount, 7'000);
    // The refunds are not taken off here: the figure is compared with gross till revenue plus
    // online revenue.
    EXPECT_DOUBLE_EQ(d.netSales, f.grossPosRevenue + f.onlineRevenue);
}

} // namespace
} // namespace norvale::test
