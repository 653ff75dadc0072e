#pragma once

#include "core/base/keyed_lock.h"
#include "core/providers/provider_container.h"

#include <QString>

namespace norvale {

// The one lock of a product's stock: every operation that reads and then writes a product's cost
// layers or stock holds the product's key while it works, so two of them never interleave on the
// same layer. One key per product, whatever the variant: a saga holds its keys until it ends, and
// keys of two different forms could be taken in a circle.
QString stockLockKey(const QString &shopId, const QString &productId);

extern const Provider<KeyedLock> stockLockProvider;

} // namespace norvale
