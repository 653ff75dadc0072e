#pragma once

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "shared/features/access_sources.h"
#include "support/fake_cloud_auth.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QEvent>

#include <exception>
#include <optional>
#include <stdexcept>

#include <chrono>
#include <memory>

namespace norvale::test {

// The shared fake sign-in client carries token claims and slow or failing token reads.
using ClaimsAuth = FakeAuth;

// Runs `task` to its end while moving the fake clock in steps of 100 ms (at most 10 minutes of
// fake time), for paths that wait on the clock; gives its value or rethrows its failure.
template<typename T>
T drive(QCoro::Task<T> task, FakeClock &clock)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &d) -> QCoro::Task<void> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    startDetached(wrapper(std::move(task), value, error, done), QStringLiteral("test task"));
    for (int round = 0; round < 6000 && !done; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    if (!done)
        throw std::runtime_error("the task never ended");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void driveVoid(QCoro::Task<void> task, FakeClock &clock)
{
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    drive(wrap(std::move(task)), clock);
}

// One embedded database on a fake clock, seen by one machine (under the access rules, signed in
// through `auth`) and past the rules (`trusted`, for seeding), plus the machine's local store.
struct GateFixture {
    TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext trustedContext{dir.path()};
    EmbeddedCloudDatabase trusted{server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted};
    EmbeddedBackendContext clientContext{dir.path()};
    EmbeddedCloudDatabase database{server, clientContext, clock};
    ClaimsAuth auth{clientContext, clock};
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    LocalStorageService storage{LocalStorageService::Options{dir.filePath(QStringLiteral("hive")), keys, &clock}};

    GateFixture() { driveVoid(storage.initialize(), clock); }

    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(trusted.set(CloudPath::parse(path), data)); }
    void remove(const QString &path) { norvale::waitFor(trusted.deleteDocument(CloudPath::parse(path))); }
    std::optional<QVariantMap> stored(const QString &path)
    {
        return norvale::waitFor(trusted.get(CloudPath::parse(path))).data();
    }
    void setOffline(bool offline) { clientContext.setOffline(offline); }

    // Lets queued deliveries, detached tasks and due fake-clock calls run.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            clock.advance(std::chrono::milliseconds(0));
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Moves the fake clock in steps, letting the event loop run between them.
    void advance(std::chrono::milliseconds total, std::chrono::milliseconds step = std::chrono::milliseconds(500))
    {
        for (std::chrono::milliseconds done{0}; done < total; done += step) {
            clock.advance(step);
            drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
    }
};

inline QVariantMap shopData(const QString &owner, const QString &name = QStringLiteral("متجر"))
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("ownerId"), owner}};
}

// An employee record of the shop, as stored; `active` absent leaves isActive out.
inline QVariantMap employeeRecord(const QString &shopId, const QString &role, std::optional<bool> active = std::nullopt)
{
    QVariantMap data{{QStringLiteral("id"), QStringLiteral("e1")}, {QStringLiteral("shopId"), shopId},
                     {QStringLiteral("name"), QStringLiteral("سارة")}, {QStringLiteral("role"), role}};
    if (active)
        data.insert(QStringLiteral("isActive"), *active);
    return data;
}

// Readable states for the tables of cases.
inline QString describe(const EmployeeState &state)
{
    switch (state.status) {
    case LoadStatus::loading:
        return QStringLiteral("loading");
    case LoadStatus::failed:
        return QStringLiteral("failed");
    case LoadStatus::loaded:
        return state.roleText ? *state.roleText : QStringLiteral("none");
    }
    return {};
}

inline QString describe(const ShopState &state)
{
    switch (state.status) {
    case LoadStatus::loading:
        return QStringLiteral("loading");
    case LoadStatus::failed:
        return QStringLiteral("failed");
    case LoadStatus::loaded:
        return state.shop ? QStringLiteral("shop ") + state.shop->id : QStringLiteral("none");
    }
    return {};
}

} // namespace norvale::test
