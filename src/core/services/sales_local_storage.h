#pragma once

#include "core/services/typed_box_storage.h"

namespace norvale {

// Sales of the box "sales". A sale holds nested lines and payments, so its stored map is deep
// cast before it is read.
class SalesLocalStorage : public TypedBoxStorage<SaleForm::Record> {
public:
    explicit SalesLocalStorage(BoxSource box)
        : TypedBoxStorage(std::move(box), SaleForm::codec, records::CopyForm::deepCast)
    {
    }
};

} // namespace norvale
