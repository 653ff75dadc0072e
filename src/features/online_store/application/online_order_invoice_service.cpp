/*
 * Turns an online order into the sale shape that the receipt reads, and words its status in
 * Arabic. Both methods work from the order alone, apart from the optional rate, and change nothing
 * outside the value they return.
 */
#include "features/online_store/application/online_order_invoice_service.h"

using namespace Qt::StringLiterals;

namespace norvale {

// Amounts are kept in two ways: the lines, the payment and the final total stay in the order's own
// currency, while the primary-currency totals are in dinars when a rate is known.
Sale OnlineOrderInvoiceService::convertToSale(const OnlineOrder &order, std::optional<double> usdToIqdRate) const
{
    const bool usd = order.isUsd();
    Sale sale;
    sale.id = order.id;
    sale.shopId = order.shopId;
    sale.employeeId = kEmployeeId;
    for (const OrderItem &item : order.items) {
        CartItem line;
        line.productId = item.productId;
        line.name = item.productName;
        line.imageUrl = item.imageUrl;
        line.quantity = static_cast<double>(item.quantity);
        // The receipt prices a line in its selected currency: the price goes in that currency's map.
        if (usd)
            line.pricesUsd = {{u"retail"_s, item.price}};
        else
            line.pricesIqd = {{u"retail"_s, item.price}};
        line.selectedPriceTier = u"retail"_s;
        line.selectedCurrency = order.currency;
        line.costInPrimaryCurrency = 0;
        line.variantId = item.variantId;
        line.isComposite = false;
        line.modifiersPriceAdjustment = 0;
        line.unit = item.unit;
        line.requiresSerialTracking = false;
        sale.items.append(std::move(line));
    }
    sale.createdAt = order.createdAt;
    // The single payment equals the total, which agrees with the paid amount below and with a due
    // amount of zero.
    sale.paymentMethods = {QVariantMap{{u"method"_s, paymentMethodValue(order.paymentMethod)},
                                       {u"amount"_s, order.total},
                                       {u"currency"_s, order.currency}}};
    sale.transactionCurrency = order.currency;
    sale.finalTotalAmount = order.total;
    double inDinars = order.total;
    // A dollar order of 20 at a rate of 1500 gives 30000 in primary currency and carries 1500 as
    // its rate. With no rate, or one of zero or less, the figure stays 20 and no rate is carried.
    // A dinar order ignores the rate.
    if (usd && usdToIqdRate && *usdToIqdRate > 0) {
        inDinars = order.total * *usdToIqdRate;
        sale.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *usdToIqdRate}};
    }
    sale.totalInPrimaryCurrency = inDinars;
    sale.paidInPrimaryCurrency = inDinars;
    sale.dueInPrimaryCurrency = 0;
    sale.costInPrimaryCurrency = 0;
    sale.refundedInPrimaryCurrency = 0;
    sale.hasReturns = false;
    // A discount of zero or less is not written, so the sale's field keeps its default instead of
    // holding a zero.
    if (order.discount > 0)
        sale.cartLevelDiscountInPrimaryCurrency = order.discount;
    if (order.itemDiscountTotal > 0)
        sale.itemLevelDiscountInPrimaryCurrency = order.itemDiscountTotal;
    sale.saleType = kSaleType;
    QVariantMap customer{{u"name"_s, order.customer.name},
                         {u"phone"_s, order.customer.phone},
                         {u"address"_s, order.customer.address}};
    // The "notes" key exists only when the order has notes, so readers of the map must allow for
    // its absence.
    if (order.customer.notes)
        customer.insert(u"notes"_s, *order.customer.notes);
    sale.customerInfo = customer;
    return sale;
}

QString OnlineOrderInvoiceService::getStatusArabic(const OnlineOrder &order) const
{
    switch (order.status) {
    case OrderStatus::pending:
        return u"قيد الانتظار"_s;
    case OrderStatus::accepted:
        return u"مؤكد"_s;
    case OrderStatus::preparing:
        return u"قيد التحضير"_s;
    case OrderStatus::ready:
        return u"جاهز للتوصيل"_s;
    case OrderStatus::outForDelivery:
        return u"في الطريق"_s;
    case OrderStatus::delivered:
        return u"تم التوصيل"_s;
    case OrderStatus::cancelled:
        return u"ملغي"_s;
    }
    // Reached only by a value outside the listed statuses. Leaving out a default case lets the
    // compiler warn when a new status has no wording.
    return u"قيد الانتظار"_s;
}

const Provider<OnlineOrderInvoiceService> onlineOrderInvoiceServiceProvider{
    "onlineOrderInvoiceServiceProvider",
    [](ProviderContainer &) { return std::make_shared<OnlineOrderInvoiceService>(); }};

} // namespace norvale
