#pragma once

#include "core/providers/provider_container.h"
#include "core/sync/cloud_sync_writer.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"

#include <memory>

namespace norvale {

class CloudAuth;
class CloudDatabase;
class ConnectivityMonitor;
class LocalStorageService;

// The sync engine as the application assembles it: the queue and the dead letters in the local
// store's boxes, the cloud writer and reports on the document database, and the engine over them.
// Built once the local store is open.
class SyncComponents {
public:
    SyncComponents(LocalStorageService &localStore, CloudDatabase &database, CloudAuth &auth,
                   ConnectivityMonitor &connectivity, Clock &clock, SyncService::Options options = {});
    ~SyncComponents();
    SyncComponents(const SyncComponents &) = delete;
    SyncComponents &operator=(const SyncComponents &) = delete;

    SyncQueue &queue() { return m_queue; }
    DeadLetterStore &deadLetters() { return m_deadLetters; }
    CloudSyncWriter &writer() { return m_writer; }
    SyncService &service() { return *m_service; }

private:
    SyncQueue m_queue;
    DeadLetterStore m_deadLetters;
    CloudSyncWriter m_writer;
    CloudSyncReports m_reports;
    std::unique_ptr<SyncService> m_service;
};

extern const Provider<SyncComponents> syncComponentsProvider;
// The engine itself, for repositories and screens.
extern const Provider<SyncService> syncServiceProvider;
extern const Provider<SyncQueue> syncQueueProvider;
extern const Provider<DeadLetterStore> deadLetterStoreProvider;

} // namespace norvale
