#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/write_batch.h"

#include <QVariantMap>

#include <optional>

namespace norvale::embedded_write {

// The document after `write` applied to `current` (nullopt: absent), sentinels resolved as the
// platform resolves them: serverTimestamp is the commit's time; increment adds to a number
// (integers saturate, an integer with a double gives a double) and sets the operand on a field
// that is absent or not a number; arrayUnion appends missing elements, arrayRemove removes every
// equal element, and either replaces a field that is not a list. Preconditions are the caller's.
std::optional<QVariantMap> apply(const CloudWrite &write, const std::optional<QVariantMap> &current,
                                 const Timestamp &commitTime);

} // namespace norvale::embedded_write
