#pragma once

#include <QVariant>

#include <optional>

namespace norvale {

// A number from a stored or received value: floating point as it is, integers converted, text
// parsed as a decimal number ("12.5", "-3", "1e3", ".5"; surrounding spaces ignored; also
// "NaN" and "Infinity"). Anything else gives nothing.
std::optional<double> jsonToNullableDouble(const QVariant &value);
// The same with 0.0 in place of nothing.
double jsonToDouble(const QVariant &value);

} // namespace norvale
