#pragma once

#include "core/services/typed_box_storage.h"
#include "features/clients/domain/client.h"

namespace norvale {

struct ClientForm {
    using Record = Client;  // stored as Client.toMap, read with the key's id
    static const RecordCodec<Record> codec;
    // The zero timestamp means the creation time is unknown.
    static bool hasUnknownCreatedAt(const Record &r) { return r.createdAt == Timestamp(); }
    // `fresh` with the stored opening-balance details when it has none, and the stored creation
    // time when its own is unknown.
    static Record withMergedFields(Record fresh, const Record &stored);
};

// Clients of the box "clients".
class ClientLocalStorage : public TypedBoxStorage<ClientForm::Record> {
public:
    explicit ClientLocalStorage(BoxSource box)
        : TypedBoxStorage(std::move(box), ClientForm::codec, records::CopyForm::shallow)
    {
    }
};

} // namespace norvale
