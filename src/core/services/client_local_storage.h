#pragma once

#include "core/services/typed_box_storage.h"

namespace norvale {

// Clients of the box "clients".
class ClientLocalStorage : public TypedBoxStorage<ClientForm::Record> {
public:
    explicit ClientLocalStorage(BoxSource box)
        : TypedBoxStorage(std::move(box), ClientForm::codec, records::CopyForm::shallow)
    {
    }
};

} // namespace norvale
