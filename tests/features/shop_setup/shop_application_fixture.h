#pragma once

// One machine of a shared embedded cloud with the shop and employee repositories, a database in
// front of the machine's that can be made slow, and the machine's preferences.

#include "core/config/preferences_store.h"
#include "core/data/repo_test_fixture.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/data/shop_repository.h"
#include "support/forwarding_database.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSet>

#include <chrono>
#include <memory>

namespace norvale::test {

// A cloud whose reads can be made to wait on the clock, as a poor network makes them wait;
// listeners pass through at once.
class SlowDatabase final : public ForwardingDatabase {
public:
    SlowDatabase(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using CloudDatabase::get;
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        ++reads;
        if (delay.count() > 0 && (slowPaths.isEmpty() || slowPaths.contains(path.toString())))
            co_await m_clock.sleep(delay);
        co_return co_await m_inner.get(path);
    }
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        ++reads;
        if (query.isCollectionGroup())
            ++groupQueries;
        if (delay.count() > 0 && slowPaths.isEmpty())
            co_await m_clock.sleep(delay);
        co_return co_await m_inner.get(std::move(query));
    }

    std::chrono::milliseconds delay{0};
    // Only these documents wait; empty: every read waits.
    QSet<QString> slowPaths;
    int reads = 0;
    int groupQueries = 0;

private:
    Clock &m_clock;
};

struct ShopPcFixture {
    ShopPcFixture(SharedCloud &cloud, const QString &uid)
        : machine(cloud, uid), slow(machine.database, machine.clock),
          shops(std::make_shared<ShopRepository>(slow, *machine.local, *machine.sync, &machine.auth,
                                                 RepositoryEnvironment{&machine.clock, &machine.connectivity})),
          employees(std::make_shared<EmployeeRepository>(slow, *machine.local, *machine.sync, &machine.auth,
                                                         RepositoryEnvironment{&machine.clock, &machine.connectivity}))
    {
    }

    // The sign-in client and the cloud's access rules see the same account and claims.
    void signIn(const QString &uid, const QVariantMap &claims = {})
    {
        machine.context.setAccount(EmbeddedBackendContext::SignedInAccount{uid, uid + u"@example.com"_s, false, claims});
        machine.auth.signIn(uid, claims);
    }
    void signOut()
    {
        machine.auth.signOutNow();
        machine.context.setAccount(std::nullopt);
    }
    // Queued deliveries, detached tasks and due fake-clock calls.
    void settle()
    {
        for (int i = 0; i < 8; ++i) {
            machine.clock.advance(std::chrono::milliseconds(0));
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The clock moves in steps with the event loop running between them.
    void advance(std::chrono::milliseconds total, std::chrono::milliseconds step = std::chrono::milliseconds(250))
    {
        for (std::chrono::milliseconds done{0}; done < total; done += step) {
            machine.clock.advance(step);
            settle();
        }
    }
    QList<SyncTransaction> queued() const { return machine.queue->list().records; }

    Machine machine;
    SlowDatabase slow;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<EmployeeRepository> employees;
    PreferencesStore preferences{machine.storeDir.filePath(u"preferences.ini"_s)};
};

inline QVariantMap shopDoc(const QString &owner, const QString &name = u"متجر النور"_s)
{
    return {{u"name"_s, name}, {u"ownerId"_s, owner}};
}

// An employee record as stored; `active` absent leaves "isActive" out.
inline QVariantMap employeeDoc(const QString &uid, const QString &shopId, const QString &role,
                               std::optional<bool> active = std::nullopt)
{
    QVariantMap data{{u"id"_s, uid}, {u"shopId"_s, shopId}, {u"name"_s, u"سارة"_s}, {u"role"_s, role}};
    if (active)
        data.insert(u"isActive"_s, *active);
    return data;
}

using Docs = QList<std::pair<QString, QVariantMap>>;

} // namespace norvale::test
