#pragma once

#include "core/data/saga_scope.h"

#include <QString>

#include <functional>

namespace norvale {

class Clock;
class LocalStorageService;
struct Product;

// A saga's change of a product, made on the product as stored when the saga commits: `edit` sets
// the fields the step changes (its stock moved by a quantity, its cost or expiry set) and every
// other field is what the product holds then, so an edit of its name or price made while the saga
// waited stays. A product removed meanwhile is not written back.
SagaScope::RecordChange productChange(LocalStorageService &local, const Clock &clock, const QString &shopId,
                                      const QString &productId, std::function<void(Product &)> edit);

} // namespace norvale
