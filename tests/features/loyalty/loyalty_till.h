/*
 * Joins one simulated shop machine to the loyalty controller under test, and gives tests a second
 * way in to the same shop's cloud documents. The till's controller works on the machine's
 * database, sync, queue and clock, so what a test runs through it goes the way the application's
 * own calls go. The cloud helper bypasses the till and writes or reads the shared cloud directly,
 * to seed a program or an account beforehand and to check the result afterwards. A test usually
 * seeds, runs a task on the till, waits for the queue to empty, then reads the cloud.
 */
#pragma once

// One till of a shop with the loyalty controller as the application assembles it, on the embedded
// backend, and the shop's loyalty documents as the cloud holds them.

#include "core/data/repo_test_fixture.h"

#include "core/cloud/cloud_path.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "shared/features/access_sources.h"
#include "support/drive.h"

#include <memory>

namespace norvale::test {

inline CloudPath loyaltyPath(const QString &shop, const QString &collection, const QString &id)
{
    return CloudPath::fromSegments({u"shops"_s, shop, collection, id});
}

struct LoyaltyTill {
    // The uid serves as the shop id too, so the signed-in user is the shop's owner unless another
    // role is passed.
    LoyaltyTill(SharedCloud &cloud, const QString &uid, QString role = u"owner"_s)
        : shop(uid), machine(cloud, uid),
          shopSource(ShopState::of(ShopAccess{uid, uid, {{u"loyalty"_s, true}}})),
          employee(EmployeeState::withRole(std::move(role))),
          controller(LoyaltyController::Services{&machine.database, machine.sync.get(), machine.queue.get(),
                                                 machine.local.get(), &machine.clock, &shopSource, &employee,
                                                 [uid] { return std::optional<QString>(uid); }})
    {
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), machine.clock); }
    void run(QCoro::Task<void> task) { drive(std::move(task), machine.clock); }

    // An empty queue is not enough: the last transaction may still be on its way, so the sync must
    // be idle too. Gives false when that state isn't reached.
    bool synced() { return machine.runUntil([this] { return machine.queue->size() == 0 && !machine.sync->isSyncing(); }); }
    // Takes the signed-in shop away from the sync; releaseQueue gives the same shop back.
    void holdQueue() { machine.sync->setSignedInShop(std::nullopt); }
    void releaseQueue() { machine.sync->setSignedInShop(shop); }
    QList<SyncTransaction> queued() { return machine.queue->list().records; }

    QString shop;
    Machine machine;
    ManualShopSource shopSource;
    ManualEmployeeSource employee;
    // Declared last because it is built from the addresses of the members above, and members are
    // built in the order of declaration.
    LoyaltyController controller;
};

// The shop's documents as the cloud holds them, written with the cloud's own rights.
struct LoyaltyCloud {
    explicit LoyaltyCloud(SharedCloud &cloud, QString shop) : cloud(cloud), shop(std::move(shop)) {}

    void ownShop() { norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, shop}), {{u"ownerId"_s, shop}})); }
    void program(QVariantMap fields)
    {
        // Replaces any shopId the caller passed.
        fields.insert(u"shopId"_s, shop);
        norvale::waitFor(cloud.trusted().set(loyaltyPath(shop, u"settings"_s, u"loyalty_program"_s), fields));
    }
    // Points go in as a QVariant, so a test chooses the stored type itself. They fill both the
    // current and the lifetime balance.
    void account(const QString &accountId, const QString &clientId, const QVariant &points,
                 const QString &name = u"زبون"_s)
    {
        norvale::waitFor(cloud.trusted().set(loyaltyPath(shop, u"loyalty_accounts"_s, accountId),
                                             {{u"shopId"_s, shop},
                                              {u"clientId"_s, clientId},
                                              {u"clientName"_s, name},
                                              {u"currentPoints"_s, points},
                                              {u"lifetimePoints"_s, points},
                                              {u"redeemedPoints"_s, 0},
                                              {u"currentTier"_s, u"base"_s}}));
    }
    // A document that isn't there reads as an empty map, so points() gives 0 for it.
    QVariantMap read(const QString &collection, const QString &id)
    {
        return norvale::waitFor(cloud.trusted().get(loyaltyPath(shop, collection, id))).data().value_or(QVariantMap());
    }
    qint64 points(const QString &accountId, const QString &field = u"currentPoints"_s)
    {
        return read(u"loyalty_accounts"_s, accountId).value(field).toLongLong();
    }
    QList<DocumentSnapshot> transactions()
    {
        return norvale::waitFor(cloud.trusted().get(CloudQuery::collection(
                                    CloudPath::fromSegments({u"shops"_s, shop, u"loyalty_transactions"_s}))))
            .docs();
    }

    SharedCloud &cloud;
    QString shop;
};

} // namespace norvale::test
