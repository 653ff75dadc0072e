#pragma once

#include "features/online_store/domain/online_order.h"

#include <QColor>
#include <QString>

namespace norvale {

// The texts and colours the inbox's card and dialog share.
namespace OnlineOrderTexts {
// An amount of the order in its own currency: a dinar amount with no decimals and " دينار", a
// dollar amount as the money helper writes dollars.
QString amount(const OnlineOrder &order, double value);
QColor statusColor(OrderStatus status);
QString statusDescription(OrderStatus status);
// "💵 الدفع عند الاستلام" and the other methods, as the buyer chose.
QString paymentText(PaymentMethod method);
// "2× قميص، 1× حزام": the lines as the card sums them up.
QString itemsSummary(const OnlineOrder &order);
} // namespace OnlineOrderTexts

} // namespace norvale
