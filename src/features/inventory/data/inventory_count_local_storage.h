#pragma once

#include "core/services/typed_box_storage.h"
#include "features/inventory/domain/inventory_count_session.h"

namespace norvale {

struct InventoryCountSessionForm {
    using Record = InventoryCountSession;  // InventoryCountSession.toLocalMap, "id" included
    static const RecordCodec<Record> codec;
};

// Stock counts of the box "inventory_counts", lines included: the entries counted on this machine
// live here from the moment they are typed until they reach the cloud, and after.
class InventoryCountLocalStorage : public TypedBoxStorage<InventoryCountSessionForm::Record> {
public:
    explicit InventoryCountLocalStorage(BoxSource box)
        : TypedBoxStorage(std::move(box), InventoryCountSessionForm::codec, records::CopyForm::shallow)
    {
    }
};

} // namespace norvale
