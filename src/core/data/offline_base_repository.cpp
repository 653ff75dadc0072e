/*
 * Wires a repository's bases to its services, taking the shared connectivity monitor and the
 * system clock where the environment names none.
 */
#include "core/data/offline_base_repository.h"

#include "core/network/connectivity_monitor.h"

namespace norvale {

// The services are kept by reference, so each must outlive the repository.
OfflineBaseRepository::OfflineBaseRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                             SyncService &sync, CloudAuth *auth, RepositoryEnvironment environment)
    : BaseRepository(database, auth),
      NonBlockingConnectivity(environment.connectivity ? *environment.connectivity : NonBlockingConnectivity::sharedMonitor(),
                              environment.clock ? *environment.clock : Clock::system()),
      m_localStorage(localStorage), m_sync(sync), m_clock(environment.clock ? *environment.clock : Clock::system())
{
}

} // namespace norvale
