#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QStringView>

#include <optional>

// The gold board's number and date texts, fixed whatever the machine's locale and zone.
namespace norvale::gold_text {

// The field's text as a number: plain digits with an optional sign, decimals or exponent, blanks
// around allowed; nothing for text that is not a finite number.
std::optional<double> parseNumber(QStringView text);
// Rounded to a whole number, halves upward, written without decimals: 91666.67 -> "91667".
QString wholeNumber(double value);
// "#,###": grouped by thousands, without decimals.
QString grouped(double value);
// "d/M HH:mm" and "d/M" of the instant on Iraq's clock.
QString dayMonthTime(const Timestamp &at);
QString dayMonth(const Timestamp &at);

} // namespace norvale::gold_text
