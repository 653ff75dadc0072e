/*
 * Builds the parts of the sync engine around one local store and one cloud database, and offers
 * them to the application as providers. The queue is handed to the dead-letter store, and both go
 * to the service together with the writer and the reports. The providers for single parts all go
 * through syncComponentsProvider, so the local store must be open before any of them is first
 * read.
 */
#include "core/sync/sync_components.h"

#include "core/base/app_error.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_settings.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
BoxStore &openStore(LocalStorageService &localStore)
{
    if (!localStore.store())
        throw AppError(u"the sync engine needs the local store open first"_s);
    return *localStore.store();
}
} // namespace

// The queue and the dead-letter store get lambdas that look their box up at each use, so
// localStore must outlive the components. DeadLetterStore's constructor already calls into
// m_queue, so the class has to declare m_queue before m_deadLetters: members are built in
// declaration order, whatever the order written here.
SyncComponents::SyncComponents(LocalStorageService &localStore, CloudDatabase &database, CloudAuth &auth,
                               ConnectivityMonitor &connectivity, Clock &clock, SyncService::Options options)
    : m_queue([&localStore] { return localStore.box(u"sync_queue"_s); }, clock),
      m_deadLetters(openStore(localStore), [&localStore] { return localStore.box(u"dead_letter"_s); },
                    [&localStore] { return localStore.box(u"saga_dead_letters"_s); }, m_queue, clock),
      m_writer(database, clock, nullptr,
               [&localStore](const QString &collection, const QString &shopId) { localStore.notifyChange(collection, shopId); }),
      m_reports(database),
      m_service(std::make_unique<SyncService>(m_queue, m_deadLetters, m_writer, m_reports, auth, connectivity, clock,
                                              std::move(options)))
{
    // Nothing goes out before the application names the signed-in shop (followSignedInShop).
    m_service->setSignedInShop(std::nullopt);
}

SyncComponents::~SyncComponents() = default;

const Provider<SyncComponents> syncComponentsProvider{"syncComponentsProvider", [](ProviderContainer &c) {
    return std::make_shared<SyncComponents>(*c.read(localStorageServiceProvider), *c.read(firestoreProvider),
                                            *c.read(firebaseAuthProvider), *c.read(connectivityMonitorProvider),
                                            *c.read(clockProvider), *c.read(syncOptionsProvider));
}};

namespace {
// Members of the components, shared with the components' own lifetime.
template<typename T>
std::shared_ptr<T> member(ProviderContainer &c, T &(SyncComponents::*get)())
{
    auto components = c.read(syncComponentsProvider);
    T &part = ((*components).*get)();
    // The aliasing constructor points at the part but shares ownership of the whole
    // SyncComponents. A caller that keeps only the queue still keeps the other parts alive, and
    // the part is never deleted on its own.
    return std::shared_ptr<T>(components, &part);
}
} // namespace

const Provider<SyncService> syncServiceProvider{
    "syncServiceProvider", [](ProviderContainer &c) { return member(c, &SyncComponents::service); }};
const Provider<SyncQueue> syncQueueProvider{
    "syncQueueProvider", [](ProviderContainer &c) { return member(c, &SyncComponents::queue); }};
const Provider<DeadLetterStore> deadLetterStoreProvider{
    "deadLetterStoreProvider", [](ProviderContainer &c) { return member(c, &SyncComponents::deadLetters); }};

} // namespace norvale
