#pragma once

#include "core/services/typed_box_storage.h"

namespace norvale {

// Products of the box "products", stored in their cloud form. Listings leave out deleted
// products and ghosts (records under a UUID-shaped id); a get by id still returns both.
class ProductLocalStorage : public TypedBoxStorage<ProductForm::Record> {
public:
    explicit ProductLocalStorage(BoxSource box);

private:
    static bool _listed(const ProductForm::Record &product, const QString &, const QString &);
};

} // namespace norvale
