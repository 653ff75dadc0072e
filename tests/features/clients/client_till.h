#pragma once

// One till of a shop with the client repository as the application assembles it (over the till's
// cash drawer), on the embedded backend.

#include "features/cash_drawer/cash_till.h"

#include "core/cloud/cloud_database.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/data/client_local_records.h"

#include <memory>

namespace norvale::test {

struct ClientTill : CashTill {
    ClientTill(SharedCloud &cloud, const QString &uid)
        : CashTill(cloud, uid),
          // The till owns its drawer repository; the client repository only uses it.
          drawer(std::shared_ptr<void>(), &cash),
          clients(machine.database, *machine.local, *machine.sync, &machine.auth, ids, drawer,
                  RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    std::optional<Client> local(const QString &clientId) { return ClientLocalRecords(*machine.local).getClient(shop, clientId); }
    double debt(const QString &clientId) { return local(clientId).value().debtInPrimaryCurrency; }
    // Runs the event loop (and the fake clock) until the queue is empty.
    bool synced() { return machine.runUntil([this] { return machine.queue->size() == 0 && !machine.sync->isSyncing(); }); }
    // Lets background work (refreshes, debounces) run for a while of fake time.
    void idle(std::chrono::milliseconds span = std::chrono::seconds(2))
    {
        const Timestamp until = machine.clock.now().addMillis(span.count());
        machine.runUntil([this, until] { return machine.clock.now() >= until; });
    }
    // Holds every queued record on the device: the engine sends nothing while no shop is signed in.
    void holdQueue() { machine.sync->setSignedInShop(std::nullopt); }
    void releaseQueue() { machine.sync->setSignedInShop(shop); }

    std::shared_ptr<CashDrawerRepository> drawer;
    ClientRepository clients;
};

inline Client clientOf(const QString &shop, const QString &id, const QString &name, double debt,
                       std::optional<QString> phone = std::nullopt)
{
    Client c(shop, name);
    c.id = id;
    c.debtInPrimaryCurrency = debt;
    c.phoneNumber = std::move(phone);
    return c;
}

} // namespace norvale::test
