#pragma once

// One till of a shop on the shared embedded cloud with the sale's services over it.

#include "core/data/repo_test_fixture.h"

#include "core/config/preferences_store.h"
#include "features/sales/sale_stack.h"

#include <memory>

namespace norvale::test {

// The test machine with its id generator, built before the sale's services that use them.
struct TillMachine {
    TillMachine(SharedCloud &cloud, const QString &uid, WritePath writes = WritePath::direct)
        : machine(cloud, uid, writes),
          preferences(std::make_shared<PreferencesStore>(machine.storeDir.filePath(u"preferences.ini"_s))),
          ids(preferences, machine.clock)
    {
    }

    Machine machine;
    std::shared_ptr<PreferencesStore> preferences;
    UnifiedArabicIdGenerator ids;
};

struct SaleTill : TillMachine, SaleStack {
    SaleTill(SharedCloud &cloud, const QString &uid, WritePath writes = WritePath::direct)
        : TillMachine(cloud, uid, writes),
          SaleStack(Parts{machine.database, *machine.local, *machine.sync, *machine.queue, *machine.deadLetters,
                          machine.auth, machine.clock, machine.connectivity, ids, uid})
    {
    }

    bool synced() { return machine.runUntil([this] { return machine.queue->size() == 0 && !machine.sync->isSyncing(); }); }
};

} // namespace norvale::test
