#pragma once

#include "core/base/timestamp.h"

#include <optional>

class QWidget;

namespace norvale {

// The batch expiry date of a bulk row, picked from today to ten years on and starting at the
// row's date or a year from today; none when the picker is dismissed.
std::optional<Timestamp> pickBulkExpiryDate(QWidget *parent, const std::optional<Timestamp> &current);

// "2026/03/07".
QString bulkExpiryText(const Timestamp &date);

} // namespace norvale
