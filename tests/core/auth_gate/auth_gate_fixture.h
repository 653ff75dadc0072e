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
#include "support/drive.h"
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

    GateFixture() { drive(storage.initialize(), clock); }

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
