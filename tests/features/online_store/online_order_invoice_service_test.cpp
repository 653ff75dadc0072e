// An online order as the sale its receipt prints, and the status words of its message.

#include "features/online_store/application/online_order_invoice_service.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// One line of 3 x 5000 gives the subtotal of 15000. The order discount is taken off the total,
// while the item discount is recorded without lowering it: 1000 and 500 give 14000. The currency
// is a label and converts nothing, so a dollar test sets its own price and total.
OnlineOrder orderOf(const QString &currency, double discount = 0, double itemDiscount = 0)
{
    OnlineOrder o;
    o.id = u"o-1"_s;
    o.shopId = u"owner1"_s;
    o.orderNumber = 4;
    o.currency = currency;
    o.paymentMethod = PaymentMethod::cashOnDelivery;
    OrderItem line;
    line.productId = u"p1"_s;
    line.productName = u"شاي"_s;
    line.quantity = 3;
    line.price = 5000;
    line.variantId = u"v1"_s;
    line.unit = u"piece"_s;
    o.items = {line};
    o.subtotal = 15000;
    o.discount = discount;
    o.itemDiscountTotal = itemDiscount;
    o.total = 15000 - discount;
    // A fixed instant keeps the order independent of the machine's clock.
    o.createdAt = o.updatedAt = Timestamp::fromMillis(1'773'000'000'000);
    o.customer.name = u"زينب"_s;
    o.customer.phone = u"07701234567"_s;
    o.customer.address = u"الكرادة"_s;
    // Set so that the sale's missing client shows the link being left out, not an order that never
    // had one.
    o.clientId = u"client-9"_s;
    return o;
}

TEST(OnlineOrderInvoiceServiceTest, TheSaleOfADinarOrderPricesItsLinesInDinarsAndOwesNothing)
{
    // No rate is passed, as a dinar order needs none; the sale must then record no exchange rate.
    const Sale sale = OnlineOrderInvoiceService().convertToSale(orderOf(u"IQD"_s));
    EXPECT_EQ(sale.id, std::optional<QString>(u"o-1"_s));
    EXPECT_EQ(sale.employeeId, u"online"_s);
    EXPECT_EQ(sale.saleType, u"online"_s);
    EXPECT_FALSE(sale.clientId.has_value()) << "a linked order's sale has no client";
    ASSERT_EQ(sale.items.size(), 1);
    const CartItem &line = sale.items.first();
    EXPECT_EQ(line.quantity, 3.0);
    // The line's price appears under the retail key of the map for the order's currency, and the
    // other currency's map stays empty.
    EXPECT_EQ(line.pricesIqd, (PriceMap{{u"retail"_s, 5000}}));
    EXPECT_TRUE(line.pricesUsd.isEmpty());
    EXPECT_EQ(line.selectedCurrency, u"IQD"_s);
    EXPECT_EQ(line.variantId, std::optional<QString>(u"v1"_s));
    ASSERT_EQ(sale.paymentMethods.size(), 1);
    EXPECT_EQ(sale.paymentMethods.first(), (QVariantMap{{u"method"_s, u"cash_on_delivery"_s},
                                                        {u"amount"_s, 15000.0},
                                                        {u"currency"_s, u"IQD"_s}}));
    EXPECT_EQ(sale.totalInPrimaryCurrency, 15000);
    // The sale counts as paid in full although the method is cash on delivery, so the receipt
    // shows nothing due.
    EXPECT_EQ(sale.paidInPrimaryCurrency, 15000);
    EXPECT_EQ(sale.dueInPrimaryCurrency, 0);
    EXPECT_FALSE(sale.exchangeRateUsed.has_value());
    EXPECT_FALSE(sale.cartLevelDiscountInPrimaryCurrency.has_value()) << "discounts of 0 are absent";
    EXPECT_FALSE(sale.itemLevelDiscountInPrimaryCurrency.has_value());
    EXPECT_EQ(sale.customerInfo, std::optional<QVariantMap>(QVariantMap{
                                     {u"name"_s, u"زينب"_s}, {u"phone"_s, u"07701234567"_s}, {u"address"_s, u"الكرادة"_s}}));
}

TEST(OnlineOrderInvoiceServiceTest, TheSaleOfADollarOrderPricesItsLinesInDollarsAndCountsItsTotalAtTheCashRate)
{
    OnlineOrder order = orderOf(u"USD"_s, 0, 0);
    // Lines and total disagree here: 3 x 5 is 15 but the total is 25. The expected 37500 is 25 x
    // 1500, so it must come from the order's total; the lines would give 22500.
    order.items.first().price = 5;
    order.total = 25;
    const Sale sale = OnlineOrderInvoiceService().convertToSale(order, 1500);
    const CartItem &line = sale.items.first();
    EXPECT_EQ(line.pricesUsd, (PriceMap{{u"retail"_s, 5}}));
    EXPECT_TRUE(line.pricesIqd.isEmpty());
    EXPECT_EQ(line.selectedCurrency, u"USD"_s);
    EXPECT_EQ(sale.transactionCurrency, u"USD"_s);
    EXPECT_EQ(sale.finalTotalAmount, 25);
    EXPECT_EQ(sale.totalInPrimaryCurrency, 37500);
    EXPECT_EQ(sale.paidInPrimaryCurrency, 37500);
    ASSERT_TRUE(sale.exchangeRateUsed.has_value());
    EXPECT_EQ(sale.exchangeRateUsed->value(u"usdToIqdRate"_s).toDouble(), 1500);
}

TEST(OnlineOrderInvoiceServiceTest, DiscountsAboveZeroAreCarried)
{
    // The two amounts differ, so an exchange of cart-level and item-level discount would fail the
    // checks.
    const Sale sale = OnlineOrderInvoiceService().convertToSale(orderOf(u"IQD"_s, 1000, 500));
    EXPECT_EQ(sale.cartLevelDiscountInPrimaryCurrency, std::optional<double>(1000));
    EXPECT_EQ(sale.itemLevelDiscountInPrimaryCurrency, std::optional<double>(500));
}

TEST(OnlineOrderInvoiceServiceTest, TheStatusWordsAreTheMessagesOwnWhereTheLabelsDiffer)
{
    const QList<std::pair<OrderStatus, QString>> cases{
        {OrderStatus::pending, u"قيد الانتظار"_s},  {OrderStatus::accepted, u"مؤكد"_s},
        {OrderStatus::preparing, u"قيد التحضير"_s}, {OrderStatus::ready, u"جاهز للتوصيل"_s},
        {OrderStatus::outForDelivery, u"في الطريق"_s}, {OrderStatus::delivered, u"تم التوصيل"_s},
        {OrderStatus::cancelled, u"ملغي"_s}};
    for (const auto &[status, text] : cases) {
        // Nothing but the status is set, so the words can depend on it alone; a failure prints the
        // status concerned.
        OnlineOrder order;
        order.status = status;
        EXPECT_EQ(OnlineOrderInvoiceService().getStatusArabic(order), text) << orderStatusValue(status).toStdString();
    }
}

} // namespace
} // namespace norvale::test
