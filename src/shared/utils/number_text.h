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

// The shortest decimal text that reads back as the same double, always with a decimal point and
// at least one decimal: 2500 -> "2500.0", 12.5 -> "12.5", 0.1 -> "0.1", 1e21 -> "1000000000000000000000.0".
// Never an exponent, never grouped. Zero is "0.0" (also for -0); a value that is not a finite
// number is written as "0.0", like `fixed` writes it.
QString shortest(double value);

// The whole amount grouped by thousands, the app's form of the number patterns "#,##0" and
// "#,###": 1234567.6 -> "1,234,568". Western digits whatever the locale.
QString wholeGrouped(double value);

} // namespace norvale::number_text
