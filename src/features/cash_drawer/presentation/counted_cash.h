#pragma once

#include <QString>

#include <optional>

namespace norvale {

// Cash typed at the drawer: Arabic-Indic and Persian digits and the Arabic decimal separator are
// read as Western ones; anything that is not a plain amount (a thousands comma included) is
// refused, so no count is taken as 0 by accident.
std::optional<QString> countedCashError(const QString &text);
// The amount, or none when the text is refused.
std::optional<double> readCountedCash(const QString &text);

} // namespace norvale
