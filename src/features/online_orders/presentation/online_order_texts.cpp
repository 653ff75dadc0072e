/*
 * Turns an order's amounts, statuses, payment method and lines into the Arabic text and the
 * colours that are shown to the shop's owner. The functions keep no state and depend only on their
 * arguments, so they can be called in any order.
 */
#include "features/online_orders/presentation/online_order_texts.h"

#include "shared/utils/currency_formatter.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::OnlineOrderTexts {

QString amount(const OnlineOrder &order, double value)
{
    if (order.isUsd())
        return formatAmount(value, u"USD");
    // Rounds to a whole dinar, halves away from zero, and writes the digits without group
    // separators: 1250.5 becomes "1251 دينار".
    return QString::number(std::llround(value)) + u" دينار"_s;
}

QColor statusColor(OrderStatus status)
{
    switch (status) {
    case OrderStatus::pending:
        return QColor(0xFF2196F3u);
    case OrderStatus::accepted:
    case OrderStatus::delivered:
        return QColor(0xFF4CAF50u);
    case OrderStatus::preparing:
        return QColor(0xFFFF9800u);
    case OrderStatus::ready:
        return QColor(0xFF9C27B0u);
    case OrderStatus::outForDelivery:
        return QColor(0xFF00BCD4u);
    case OrderStatus::cancelled:
        return QColor(0xFFF44336u);
    }
    // Reached only by a value that no case names; it gets the same blue as a pending order.
    return QColor(0xFF2196F3u);
}

QString statusDescription(OrderStatus status)
{
    switch (status) {
    case OrderStatus::pending:
        return u"في انتظار موافقتك على الطلب"_s;
    case OrderStatus::accepted:
        return u"✅ قُبل الطلب — تقدر تبدأ التحضير"_s;
    case OrderStatus::preparing:
        return u"جاري تحضير الطلب"_s;
    case OrderStatus::ready:
        return u"الطلب جاهز للتوصيل"_s;
    case OrderStatus::outForDelivery:
        return u"الطلب في الطريق للزبون"_s;
    case OrderStatus::delivered:
        return u"✅ انتسلّم الطلب"_s;
    case OrderStatus::cancelled:
        return u"❌ انلغى الطلب"_s;
    }
    // A status that no case names yields an empty text, unlike the colour, which falls back to
    // pending.
    return {};
}

QString paymentText(PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cashOnDelivery:
        return u"💵 الدفع عند الاستلام"_s;
    case PaymentMethod::online:
        return u"💳 الدفع الإلكتروني"_s;
    case PaymentMethod::bankTransfer:
        return u"🏦 تحويل بنكي"_s;
    }
    // A method that no case names reads as cash on delivery.
    return u"💵 الدفع عند الاستلام"_s;
}

QString itemsSummary(const OnlineOrder &order)
{
    QStringList parts;
    for (const OrderItem &item : order.items)
        parts.append(QString::number(item.quantity) + u"× "_s + item.productName);
    // The separator goes only between lines, so an order without items gives an empty string.
    return parts.join(u"، "_s);
}

} // namespace norvale::OnlineOrderTexts
