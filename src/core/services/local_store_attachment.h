#pragma once

namespace norvale {

// What a feature keeps beside its records for the life of one local store (see
// LocalStorageService::attachment): the store owns it and drops it before its boxes close.
class LocalStoreAttachment {
public:
    virtual ~LocalStoreAttachment() = default;
};

} // namespace norvale
