#pragma once

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/data/repo_test_fixture.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"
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

// One machine of an embedded cloud on a fake clock, as the application assembles it: seen under
// the access rules (signed in through `auth`) and past them (`trusted`, for seeding), with its
// local store, sync engine and the shop and employee repositories the current shop is found
// through. It starts signed out.
struct GateFixture {
    TempDir dir;
    FakeClock clock;
    SharedCloud cloud{clock};
    Machine machine{cloud, QStringLiteral("nobody")};
    EmbeddedCloudDatabase &trusted = cloud.trusted();
    EmbeddedCloudDatabase &database = machine.database;
    ClaimsAuth &auth = machine.auth;
    LocalStorageService &storage = *machine.local;
    std::shared_ptr<ShopRepository> shops = std::make_shared<ShopRepository>(
        machine.database, *machine.local, *machine.sync, &machine.auth,
        RepositoryEnvironment{&machine.clock, &machine.connectivity});
    std::shared_ptr<EmployeeRepository> employees = std::make_shared<EmployeeRepository>(
        machine.database, *machine.local, *machine.sync, &machine.auth,
        RepositoryEnvironment{&machine.clock, &machine.connectivity});

    GateFixture() { auth.signOutNow(); }

    // The machine's current shop and employee record, as the application builds them.
    std::unique_ptr<ShopController> makeShopController()
    {
        return std::make_unique<ShopController>(ShopController::Services{shops, employees, &auth, &clock, nullptr});
    }
    std::unique_ptr<CurrentEmployee> makeCurrentEmployee() { return std::make_unique<CurrentEmployee>(employees, auth); }
    // The has-shop answer the gate asks, with no flags kept.
    std::unique_ptr<HasShop> makeHasShop()
    {
        return std::make_unique<HasShop>(
            HasShop::Services{shops, employees, &auth, &machine.connectivity, {}, nullptr, &clock});
    }

    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(trusted.set(CloudPath::parse(path), data)); }
    void remove(const QString &path) { norvale::waitFor(trusted.deleteDocument(CloudPath::parse(path))); }
    std::optional<QVariantMap> stored(const QString &path)
    {
        return norvale::waitFor(trusted.get(CloudPath::parse(path))).data();
    }
    void setOffline(bool offline) { machine.setOnline(!offline); }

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
