#pragma once

#include "core/base/timestamp.h"

#include <QHashFunctions>

#include <optional>

namespace norvale {

// Hash parts for records whose equality compares optional fields and instants: an absent value
// hashes apart from any present one, an instant by its seconds and nanoseconds.
template<typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : ::qHash(false, seed);
}

inline size_t hashInstant(const Timestamp &t, size_t seed)
{
    return qHashMulti(seed, t.seconds(), t.nanos());
}

} // namespace norvale
