#pragma once

#include "core/services/typed_box_storage.h"
#include "features/sales/domain/sale.h"

namespace norvale {

struct SaleForm {
    using Record = Sale;  // stored as Sale.toMap, read with the key's id
    static const RecordCodec<Record> codec;
};

// Sales of the box "sales". The sale and cart line readers turn each nested map they read (lines,
// prices, discounts, payment entries, audit entries) into a text-keyed copy themselves, so the
// stored map is copied at its top level only: a deep copy first would build every nested map twice
// on each listing. A listing of a busy shop's year reads its sales on several threads: reading a
// sale touches nothing but its stored map.
class SalesLocalStorage : public TypedBoxStorage<SaleForm::Record> {
public:
    explicit SalesLocalStorage(BoxSource box)
        : TypedBoxStorage(std::move(box), SaleForm::codec, records::CopyForm::shallow, nullptr, true)
    {
    }
};

} // namespace norvale
