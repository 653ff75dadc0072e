// Employee accounts end to end on one embedded cloud: machines built as the application builds
// them (their containers wired by the composition root's own function), the real backend
// function, and the gates' view of the signed-in employee.

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/data/base_repository.h"
#include "core/data/non_blocking_connectivity.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/secure_key_store.h"
#include "features/employees/application/employee_auth_service.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"
#include "shared/features/role_guard.h"
#include "support/test_support.h"
#include "shop_machine.h"

#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kEmployeeEmail = u"ali@shop.iq"_s;
const QString kEmployeePassword = u"secret-1"_s;

// What a machine's gates read: the signed-in account, its current shop and its employee record.
struct GateSources {
    std::shared_ptr<SignedInAccountSource> account;
    std::shared_ptr<CurrentShopSource> shop;
    std::shared_ptr<CurrentEmployeeSource> employee;

    ShopState shopState() const { return shop->shopState(); }
    EmployeeState employeeState() const { return employee->employeeState(); }
    // Worked out anew at each call from the three sources, so it follows them as they load; ask
    // once the shop and employee states have left loading.
    std::optional<EmployeeRole> role() const { return resolveEmployeeRole(employeeState(), account->accountId(), shopState()); }
};

// The one place that says where the application keeps the current shop and employee, so the
// test follows when that moves.
GateSources openGateSources(ShopMachine &machine)
{
    // Call this again after a restart: the cashier's test reads a second set then and has dropped
    // the first before it.
    GateSources sources;
    sources.account = machine.container->read(authStateChangesProvider);
    sources.shop = machine.container->read(shopControllerProvider);
    sources.employee = machine.container->read(currentEmployeeProvider);
    return sources;
}

class EmployeeAuthServiceEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ownerUid = norvale::waitFor(owner.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // The shop's id is its owner's account id, so the account has to exist before the shop's
        // document can be written.
        shopId = ownerUid;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                     {{u"id"_s, shopId}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
    }

    EmployeeAccountCreationResult create(ShopMachine &machine, const QString &email, const QString &password, const QString &role)
    {
        // The shop asked for is the fixture's whatever the machine, which is how a stranger comes
        // to ask for an employee in a shop that isn't theirs.
        return norvale::waitFor(machine.accounts().createEmployeeAccount(email, u"علي"_s, password, role, shopId));
    }

    static std::unique_ptr<RoleGuard> guard(GateSources &sources, QList<EmployeeRole> allowed)
    {
        // The guard gets raw pointers, so `sources` has to outlive it. The label stands for the
        // protected screen.
        return std::make_unique<RoleGuard>(sources.employee.get(), sources.account.get(), sources.shop.get(), std::move(allowed),
                                           [](QWidget *parent) { return new QLabel(u"screen"_s, parent); });
    }

    // Built from the top down and destroyed in reverse: the cloud is given the folder and the
    // clock, and the owner's machine works on the cloud.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine owner{cloud, clock};
    QString ownerUid;
    QString shopId;
};

TEST_F(EmployeeAuthServiceEndToEndTest, AnOwnersNewCashierSignsInElsewhereAndStaysACashierOffline)
{
    const EmployeeAccountCreationResult created = create(owner, kEmployeeEmail, kEmployeePassword, u"Cashier"_s);
    ASSERT_TRUE(created.success) << created.error.value_or(QString()).toStdString();
    // Asserted because the id is dereferenced below, where it has to equal the id of the employee
    // who signs in.
    ASSERT_TRUE(created.employeeId);
    // The owner is still the one signed in on the owner's machine.
    EXPECT_EQ(owner.client->auth().currentUser()->uid, ownerUid);

    // Apart from the cloud and the clock this machine is given nothing of the owner's, so the
    // login has to work from what the cloud holds.
    ShopMachine till(cloud, clock);
    const EmployeeLoginResult login = norvale::waitFor(till.accounts().employeeLogin(kEmployeeEmail, kEmployeePassword));
    ASSERT_TRUE(login.success) << login.error.value_or(QString()).toStdString();
    EXPECT_EQ(login.employee->id, *created.employeeId);
    EXPECT_EQ(login.employee->shopId, shopId);

    {
        // The inner block drops these sources before the till restarts below, where a second set
        // is read.
        GateSources gates = openGateSources(till);
        // Shop and employee load separately, and a role judged too early would rest on half the
        // facts. Having left loading doesn't mean success, so the shop is asserted next.
        ASSERT_TRUE(processEventsUntil([&] {
            return gates.shopState().status != LoadStatus::loading && gates.employeeState().status != LoadStatus::loading;
        }));
        ASSERT_TRUE(gates.shopState().shop);
        EXPECT_EQ(gates.shopState().shop->id, shopId);
        EXPECT_EQ(gates.role(), EmployeeRole::cashier);
        // The same gates give both answers: the list of allowed roles alone makes the difference.
        EXPECT_EQ(guard(gates, {EmployeeRole::owner})->decision(), AccessDecision::refuse);
        EXPECT_EQ(guard(gates, {EmployeeRole::owner, EmployeeRole::manager, EmployeeRole::cashier})->decision(),
                  AccessDecision::allow);
    }

    // The till starts again without a network: the record it knew keeps the cashier a cashier.
    till.setOnline(false);
    // The network goes before the restart, so the new start can't fetch the employee's record and
    // has to use what the till kept.
    till.restart();
    GateSources offline = openGateSources(till);
    ASSERT_TRUE(processEventsUntil([&] {
        return offline.employeeState().status != LoadStatus::loading && offline.shopState().status != LoadStatus::loading;
    }));
    EXPECT_EQ(offline.employeeState().roleText, u"Cashier"_s);
    // The shop comes from the local copies, through the record the till knew.
    ASSERT_TRUE(offline.shopState().shop);
    EXPECT_EQ(offline.shopState().shop->id, shopId);
    EXPECT_EQ(offline.role(), EmployeeRole::cashier);
    const auto ownerScreen = guard(offline, {EmployeeRole::owner});
    EXPECT_EQ(ownerScreen->decision(), AccessDecision::refuse);
    // A refused guard has no screen at all, not a hidden one.
    EXPECT_EQ(ownerScreen->screen(), nullptr);
}

TEST_F(EmployeeAuthServiceEndToEndTest, TheFunctionRefusesOutsidersOwnerAccountsAndShortPasswords)
{
    ShopMachine stranger(cloud, clock);
    // The stranger has an account too, so the refusal is about the shop and not about a missing
    // sign-in.
    norvale::waitFor(stranger.client->auth().createUserWithEmailAndPassword(u"stranger@shop.iq"_s, u"stranger-secret"_s));
    struct Row {
        const char *why;
        ShopMachine *machine;
        QString password;
        QString role;
        QString error;
    };
    // Each row breaks a single rule and is valid otherwise, so the message shows which check
    // refused it. "12345" is one character short of the six that the message asks for.
    const QList<Row> rows{
        {"a caller who does not own the shop", &stranger, kEmployeePassword, u"Cashier"_s,
         u"ليس لديك صلاحية لإضافة موظفين إلى هذا المتجر"_s},
        {"the role Owner", &owner, kEmployeePassword, u"Owner"_s, u"الدور يجب أن يكون مدير أو كاشير"_s},
        {"a short password", &owner, u"12345"_s, u"Cashier"_s, u"كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const EmployeeAccountCreationResult result = create(*row.machine, kEmployeeEmail, row.password, row.role);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error, row.error);
        // A refusal must not leave a sign-in account behind. The rows share one address, so a
        // leftover would also disturb the ones after it.
        EXPECT_TRUE(cloud.authServer().signInMethods(kEmployeeEmail).isEmpty());
    }
    // The refused address signs in nowhere.
    ShopMachine till(cloud, clock);
    // The password is the one the first two rows asked for, yet the answer has to be that the
    // address isn't registered, not that the password is wrong.
    EXPECT_EQ(norvale::waitFor(till.accounts().employeeLogin(kEmployeeEmail, kEmployeePassword)).error,
              u"البريد الإلكتروني غير مسجل"_s);
}

} // namespace
} // namespace norvale::test
