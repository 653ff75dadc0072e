#pragma once

#include <QString>

namespace norvale {

// The short English form of a number that chart axes use, as "950", "1.2K", "12.3K", "3.4M":
// at most three significant digits, trailing zeros dropped, and the suffix K, M, B or T for
// thousands, millions, billions and trillions. Western digits whatever the machine's locale.
QString formatCompactNumber(double value);

} // namespace norvale
