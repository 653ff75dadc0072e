#pragma once

#include <QString>

namespace norvale {

// The amounts of the assistant's summaries and cards: a whole number (halves away from zero),
// "," between groups of three, the minus before the digits. Not finite: "0".
QString fmtPrice(double amount);

} // namespace norvale
