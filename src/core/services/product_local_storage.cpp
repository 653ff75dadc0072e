#include "core/services/product_local_storage.h"

#include "core/validators/data_validator.h"

namespace norvale {

ProductLocalStorage::ProductLocalStorage(BoxSource box)
    : TypedBoxStorage(std::move(box), ProductForm::codec, records::CopyForm::shallow, &ProductLocalStorage::_listed)
{
}

bool ProductLocalStorage::_listed(const ProductForm::Record &product, const QString &, const QString &)
{
    return !DataValidator::isUuidFormat(ProductForm::id(product)) && !ProductForm::isDeleted(product);
}

} // namespace norvale
