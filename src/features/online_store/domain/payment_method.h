#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// How the buyer of an online order pays.
enum class PaymentMethod { cashOnDelivery, online, bankTransfer };

// The stored text: "cash_on_delivery", "online", "bank_transfer".
QString paymentMethodValue(PaymentMethod method);
QString paymentMethodLabel(PaymentMethod method);
QString paymentMethodEmoji(PaymentMethod method);
// The member whose stored text equals `text` exactly (letter case counts); cashOnDelivery for any
// other text.
PaymentMethod paymentMethodFromValue(QStringView text);

} // namespace norvale
