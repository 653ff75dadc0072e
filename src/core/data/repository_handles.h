#pragma once

namespace norvale {

class Clock;
class CloudDatabase;
class LocalStorageService;
class SyncService;

// The handles the repository patterns work with. The repository only refers to them; the
// providers that built the repository own them. The sync service's queue must live in the local
// store's box store, so a local write and its queue record can be one commit.
struct RepositoryHandles {
    CloudDatabase &database;
    LocalStorageService &localStorage;
    SyncService &sync;
    Clock &clock;
};

} // namespace norvale
