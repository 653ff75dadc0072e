#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// Money as the screens print it. "USD" (any letter case) gives "$1,234.50"; every other code,
// unknown ones included, gives whole dinars: "1,234 د.ع". A missing amount counts as 0.
QString formatAmount(std::optional<double> amount, QStringView currencyCode);

// The amount in the shop's primary currency; pass the shop's `primaryCurrency`, or nothing when
// there is no shop or it names none: dinars are then assumed.
QString formatPrimaryCurrency(std::optional<double> amount,
                              const std::optional<QString> &shopPrimaryCurrency);

} // namespace norvale
