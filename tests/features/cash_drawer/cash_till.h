/*
 * Builds a working cash drawer on top of a simulated machine, so that tests can use the repository
 * against a local store and a shared cloud. The id generator, the movement repository and the
 * drawer repository share that machine's store, sync and clock. Tests call the repository
 * directly, pass its tasks to run(), and look at the queue or the local boxes for the effect.
 */
#pragma once

// One till of a shop with the cash drawer repository as the application assembles it, on the
// embedded backend.

#include "core/data/repo_test_fixture.h"

#include "core/config/preferences_store.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "support/drive.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <memory>

namespace norvale::test {

struct CashTill {
    CashTill(SharedCloud &cloud, const QString &uid)
        : shop(uid), machine(cloud, uid),
          preferences(std::make_shared<PreferencesStore>(machine.storeDir.filePath(u"preferences.ini"_s))),
          ids(preferences, machine.clock),
          movements(std::make_shared<CashMovementRepository>(machine.database, *machine.local, *machine.sync,
                                                             *machine.queue, ids, &machine.auth,
                                                             RepositoryEnvironment{&machine.clock, &machine.connectivity})),
          cash(machine.database, *machine.local, *machine.sync, &machine.auth, ids, movements,
               RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    // Drives the task to its end on the machine's clock and returns its result; an exception from
    // the task reaches the caller.
    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), machine.clock); }

    QList<SyncTransaction> queued() { return machine.queue->list().records; }
    std::optional<SyncTransaction> queuedById(const QString &id) { return machine.queue->find(id); }
    // The device's copy of a session of the till's shop (the owner's uid is the shop id).
    CashDrawerSession session(const QString &id) { return *CashDrawerLocalRecords(*machine.local).getCashDrawerSession(shop, id); }
    bool holdsMovement(const QString &id) { return machine.local->box(u"cash_movements"_s)->containsKey(id); }

    // Members are initialised in this order whatever the constructor lists, and each one uses
    // those above it: machine needs shop, ids needs preferences, and cash needs ids and movements.
    QString shop;
    Machine machine;
    std::shared_ptr<PreferencesStore> preferences;
    UnifiedArabicIdGenerator ids;
    std::shared_ptr<CashMovementRepository> movements;
    CashDrawerRepository cash;
};

} // namespace norvale::test
