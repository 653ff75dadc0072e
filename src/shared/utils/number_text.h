#pragma once

#include <QString>
#include <QStringView>

// Plain-digit number text shared by the money formatters. Every format of the application is
// fixed here, never taken from the machine's locale: Western digits, "," between thousands and
// "." before decimals.
namespace norvale::number_text {

// "-1234567.50" -> "-1,234,567.50". A leading minus sign stays in front and is not counted as a
// digit; the decimals are not grouped.
QString groupThousands(QStringView digits);

// The value rounded half away from zero to `decimals` digits, written without exponent and
// without grouping. A value that rounds to zero never shows a minus sign; a value that is not a
// finite number is written as 0, so a bad amount never prints "nan" on a receipt.
QString fixed(double value, int decimals);

} // namespace norvale::number_text
