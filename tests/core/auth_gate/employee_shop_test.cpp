// The way of a signed-in account through the gate: the shop controller's shop, the current
// employee record's role, and the page the gate shows, owners and employees alike.

#include "auth_gate_fixture.h"

#include "features/authentication/presentation/auth_gate.h"
#include "shared/features/access_rules.h"
#include "features/employees/data/employee_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

using View = AuthGate::View;
using Standing = ShopController::Standing;
using Docs = QList<std::pair<QString, QVariantMap>>;

// An empty role gets a word of its own, so a row can tell an account without any role (an inactive
// record) from one that resolves to cashier (a claim with no record). A value outside the enum
// gives an empty string, which matches no expected role.
QString describe(const std::optional<EmployeeRole> &role)
{
    if (!role)
        return u"none"_s;
    switch (*role) {
    case EmployeeRole::owner:
        return u"owner"_s;
    case EmployeeRole::manager:
        return u"manager"_s;
    case EmployeeRole::cashier:
        return u"cashier"_s;
    }
    return {};
}

// The shop, the record and the gate of one machine.
struct EmployeeShopFixture : test::GateFixture {
    std::unique_ptr<ShopController> shop = makeShopController();
    std::unique_ptr<CurrentEmployee> employee = makeCurrentEmployee();
    std::unique_ptr<HasShop> hasShop = makeHasShop();
    // Declared after hasShop, whose raw pointer the gate is given, and so destroyed before it. It
    // stays null until makeGate(), so a test that reads gate->view() has to call that first.
    std::unique_ptr<AuthGate> gate;
    QStringList roles;

    EmployeeShopFixture()
    {
        QObject::connect(employee.get(), &CurrentEmployeeSource::employeeStateChanged, employee.get(),
                         [this] { roles.append(role()); });
    }
    void makeGate() { gate = std::make_unique<AuthGate>(AuthGate::Services{&auth, hasShop.get(), {}, {}, {}}, AuthGatePages{}); }
    // Resolved at the time of the call from the record's state, the signed-in uid and the shop's
    // state, so a test must let pending work finish first. Signed out, the uid goes in as nullopt.
    QString role() const
    {
        const std::optional<CloudUser> user = auth.currentUser();
        return describe(resolveEmployeeRole(employee->employeeState(), user ? std::optional<QString>(user->uid) : std::nullopt,
                                            shop->shopState()));
    }
    QString shopText() const { return test::describe(shop->shopState()); }
};

} // namespace

// Runs one sign-in per row and compares the shop, the standing, the role and the gate's view. They
// are checked apart because they can differ: the claim naming the shop "ghost" ends with standing
// employee and role manager, yet with no shop and the registration page.
TEST(AuthGateTest, TheWayOfAnAccountByItsShopAndRecord)
{
    struct Case {
        const char *name;
        // s1 is the owner of shops/s1, as a shop's key is its owner's uid. e1 has its record below
        // that shop and, in two rows, a shop shops/e1 of its own.
        QString uid;
        QVariantMap claims;
        Docs cloud;
        Docs localShops;      // key -> local shop entry
        Docs localEmployees;  // shop id -> local employee record of the account
        bool tokenFails;
        bool offline;
        // "none" is a definite answer that there is no shop, "failed" means that no answer could
        // be had. The view follows from it: in the table none leads to shopRegistration, failed to
        // shopError and a shop to mainScreen.
        QString shop;  // test::describe(ShopState)
        Standing standing;
        QString role;
        View view;
    };
    const QVariantMap claimS1{{u"shopId"_s, u"s1"_s}};
    const std::pair<QString, QVariantMap> shopS1{u"shops/s1"_s, test::shopData(u"s1"_s)};
    // Builds e1's record under shops/s1. The rows show that a flag left out counts as active:
    // "Manager" without it gives manager, with false it gives none.
    const auto record = [](const QString &role, std::optional<bool> active = std::nullopt) {
        QVariantMap data = test::employeeRecord(u"s1"_s, role, active);
        return std::pair<QString, QVariantMap>{u"shops/s1/employees/e1"_s, data};
    };
    // Some rows are best read together. A stored "Owner" gives e1 just cashier, as the owner's
    // role goes with a shop under the account's own uid and not with a record. A claim with no
    // record leaves the role cashier but no shop, while an inactive record takes the role too.
    // Offline, an inactive local record also gives the role none, but the shop is "failed", as
    // there is no definite answer without the cloud.
    const QList<Case> cases{
        {"the owner", u"s1"_s, {}, {shopS1}, {}, {}, false, false, u"shop s1"_s, Standing::owner, u"owner"_s,
         View::mainScreen},
        {"the owner whose token can't be read", u"s1"_s, {}, {shopS1}, {}, {}, true, false, u"shop s1"_s, Standing::owner,
         u"owner"_s, View::mainScreen},
        {"an active employee", u"e1"_s, claimS1, {shopS1, record(u"Cashier"_s, true)}, {}, {}, false, false, u"shop s1"_s,
         Standing::employee, u"cashier"_s, View::mainScreen},
        {"an employee record without the flag", u"e1"_s, claimS1, {shopS1, record(u"Manager"_s)}, {}, {}, false, false,
         u"shop s1"_s, Standing::employee, u"manager"_s, View::mainScreen},
        {"a stored Owner on an employee's account", u"e1"_s, claimS1, {shopS1, record(u"Owner"_s, true)}, {}, {}, false, false,
         u"shop s1"_s, Standing::employee, u"cashier"_s, View::mainScreen},
        {"a claim but no record", u"e1"_s, claimS1, {shopS1}, {}, {}, false, false, u"none"_s, Standing::none, u"cashier"_s,
         View::shopRegistration},
        {"an inactive record", u"e1"_s, claimS1, {shopS1, record(u"Manager"_s, false)}, {}, {}, false, false, u"none"_s,
         Standing::none, u"none"_s, View::shopRegistration},
        {"a claim naming a shop that does not exist", u"e1"_s, {{u"shopId"_s, u"ghost"_s}},
         {{u"shops/ghost/employees/e1"_s, test::employeeRecord(u"ghost"_s, u"Manager"_s, true)}}, {}, {}, false, false,
         u"none"_s, Standing::employee, u"manager"_s, View::shopRegistration},
        // Without a usable claim the record is found through the collection-group query.
        {"a record but no claim", u"e1"_s, {}, {shopS1, record(u"Manager"_s)}, {}, {}, false, false, u"shop s1"_s,
         Standing::employee, u"manager"_s, View::mainScreen},
        {"a claim that is not text", u"e1"_s, {{u"shopId"_s, 7}}, {shopS1, record(u"Manager"_s)}, {}, {}, false, false,
         u"shop s1"_s, Standing::employee, u"manager"_s, View::mainScreen},
        {"an employee whose token can't be read", u"e1"_s, claimS1, {shopS1, record(u"Manager"_s)}, {}, {}, true, false,
         u"shop s1"_s, Standing::employee, u"manager"_s, View::mainScreen},
        {"a record of the wrong shape", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, QVariantMap{{u"id"_s, u"e1"_s}, {u"shopId"_s, u"s1"_s}, {u"role"_s, u"Manager"_s}}}},
         {}, {}, false, false, u"failed"_s, Standing::none, u"cashier"_s, View::shopError},
        // The record of another shop says nothing of the account's own: there it is the owner.
        {"an account with a shop of its own and a claim", u"e1"_s, claimS1,
         {shopS1, {u"shops/e1"_s, test::shopData(u"e1"_s)}, record(u"Manager"_s)}, {}, {}, false, false, u"shop e1"_s,
         Standing::owner, u"owner"_s, View::mainScreen},
        {"the owner of a shop who is a cashier in another", u"e1"_s, claimS1,
         {shopS1, {u"shops/e1"_s, test::shopData(u"e1"_s)}, record(u"Cashier"_s, true)}, {}, {}, false, false,
         u"shop e1"_s, Standing::owner, u"owner"_s, View::mainScreen},
        {"an employee out of reach of the cloud", u"e1"_s, claimS1, {shopS1, record(u"Manager"_s)}, {}, {}, false, true,
         u"failed"_s, Standing::none, u"cashier"_s, View::shopError},
        {"an employee out of reach with the local copies", u"e1"_s, claimS1, {shopS1, record(u"Manager"_s)},
         {{u"s1"_s, test::shopData(u"s1"_s)}}, {{u"s1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, true)}}, false, true,
         u"shop s1"_s, Standing::employee, u"manager"_s, View::mainScreen},
        {"an employee out of reach whose local record is inactive", u"e1"_s, claimS1, {shopS1, record(u"Manager"_s)},
         {{u"s1"_s, test::shopData(u"s1"_s)}}, {{u"s1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, false)}}, false, true,
         u"failed"_s, Standing::none, u"none"_s, View::shopError},
        {"an employee out of reach without a token", u"e1"_s, claimS1, {shopS1, record(u"Manager"_s)},
         {{u"s1"_s, test::shopData(u"s1"_s)}}, {{u"s1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, true)}}, true, true,
         u"shop s1"_s, Standing::employee, u"manager"_s, View::mainScreen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each row: in a shared one, the shop and record left by one row would
        // answer in the next, as the ids s1 and e1 keep coming back.
        EmployeeShopFixture f;
        for (const auto &[path, data] : c.cloud)
            f.seed(path, data);
        for (const auto &[key, data] : c.localShops)
            f.storage.saveShop(key, data);
        for (const auto &[shopId, data] : c.localEmployees)
            EmployeeLocalRecords(f.storage).saveEmployee(shopId, Employee::fromMap(data, data.value(u"id"_s).toString()));
        f.makeGate();
        // Both conditions are set before the sign-in, so that the first lookup already meets them.
        // Set later, the cloud could have answered by then, and the "failed" rows would see a
        // shop.
        f.setOffline(c.offline);
        f.auth.setTokenFails(c.tokenFails);
        f.auth.signIn(c.uid, c.claims);
        // Thirty seconds go well past the 10 s that a lookup waits for its token, and the steps of
        // one second let a timer started in one step fire in a later one.
        f.advance(std::chrono::seconds(30), std::chrono::seconds(1));
        EXPECT_EQ(f.shopText(), c.shop);
        EXPECT_EQ(f.shop->standing(), c.standing);
        EXPECT_EQ(f.role(), c.role);
        EXPECT_EQ(f.gate->view(), c.view);
        if (c.standing == Standing::employee) {
            // A failure here ends the whole test, the rows to come included, but the next line
            // reads the employee and needs one to be there. The ghost row passes too: it has an
            // employee without a shop.
            ASSERT_TRUE(f.shop->employee());
            EXPECT_EQ(f.shop->employee()->id, u"e1");
        } else {
            EXPECT_FALSE(f.shop->employee());
        }

        f.auth.signOutNow();
        f.settle();
        EXPECT_EQ(f.shopText(), u"none") << "after the sign-out";
        EXPECT_FALSE(f.shop->employee()) << "after the sign-out";
        EXPECT_EQ(test::describe(f.employee->employeeState()), u"none") << "after the sign-out";
        EXPECT_EQ(f.gate->view(), View::signIn) << "after the sign-out";
    }
}

TEST(AuthGateTest, TheOwnersShopNeedsNoToken)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    // Far longer than settle() lets pass, so a shop that shows up can't have come by way of the
    // token. The uid alone is enough to find it: s1 signs in without claims.
    f.auth.setTokenDelay(std::chrono::minutes(5));
    f.auth.signIn(u"s1"_s);
    f.settle();
    EXPECT_EQ(f.shopText(), u"shop s1") << "the shop does not wait for the token";
}

TEST(AuthGateTest, APromotionAndADismissalReachTheRoleAndTheShopLive)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Cashier"_s, true));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    ASSERT_EQ(f.shopText(), u"shop s1");
    ASSERT_EQ(f.role(), u"cashier");

    // From here on just the record changes. No sign-in and no reload() follows, so each new value
    // has to arrive live.
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, true));
    f.settle();
    EXPECT_EQ(f.role(), u"manager");

    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, false));
    f.settle();
    EXPECT_EQ(f.shopText(), u"none");
    EXPECT_EQ(f.role(), u"none") << "a dismissed employee keeps no rights";

    // Taken on again while signed in all along: the record must still be followed after the shop
    // has gone, or the shop would stay at none.
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Cashier"_s, true));
    f.settle();
    EXPECT_EQ(f.shopText(), u"shop s1");
    EXPECT_EQ(f.role(), u"cashier");

    f.remove(u"shops/s1/employees/e1"_s);
    f.settle();
    EXPECT_EQ(f.shopText(), u"none");
    // The state is compared here and not role(): without a record the role can still resolve to
    // cashier, as the table shows, which would look the same as the step before.
    EXPECT_EQ(test::describe(f.employee->employeeState()), u"none");
}

TEST(AuthGateTest, AnEmployeeOutOfReachFindsTheShopOnTheRetry)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.makeGate();
    f.setOffline(true);
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.advance(std::chrono::seconds(30), std::chrono::seconds(1));
    ASSERT_EQ(f.shopText(), u"failed") << "no definite answer: never none";
    EXPECT_EQ(f.gate->view(), View::shopError) << "the gate's retry screen, not the registration";

    f.setOffline(false);
    // The controller and HasShop each keep an answer of their own. This reload renews the
    // controller's; the gate is given HasShop, which is asked again below.
    f.shop->reload();
    f.settle();
    EXPECT_EQ(f.shopText(), u"shop s1");
    EXPECT_EQ(f.shop->standing(), Standing::employee);
    // The gate's own answer, asked again, finds the shop too.
    f.hasShop->reload();
    f.advance(std::chrono::seconds(30), std::chrono::seconds(1));
    EXPECT_EQ(f.hasShop->status(), HasShop::Status::hasShop);
    EXPECT_EQ(f.gate->view(), View::mainScreen);
}

TEST(AuthGateTest, AnOutageKeepsTheShopAndTheRole)
{
    for (const QString &uid : {u"s1"_s, u"e1"_s}) {
        SCOPED_TRACE(uid.toStdString());
        EmployeeShopFixture f;
        f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
        f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
        f.auth.signIn(uid, {{u"shopId"_s, u"s1"_s}});
        f.settle();
        ASSERT_EQ(f.shopText(), u"shop s1");
        const QString role = f.role();
        f.setOffline(true);
        f.advance(std::chrono::seconds(20), std::chrono::seconds(1));
        EXPECT_EQ(f.shopText(), u"shop s1");
        EXPECT_EQ(f.role(), role);
        // Read again offline, the local copies answer.
        f.shop->reload();
        // Unlike the table's offline rows, this test saves no local copy itself, so what answers
        // here was stored while the account was online.
        f.advance(std::chrono::seconds(30), std::chrono::seconds(1));
        EXPECT_EQ(f.shopText(), u"shop s1");
    }
}

TEST(AuthGateTest, AnAnswerForThePreviousAccountIsDropped)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.auth.setTokenDelay(std::chrono::seconds(3));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    EXPECT_EQ(f.shopText(), u"loading");
    EXPECT_EQ(test::describe(f.employee->employeeState()), u"loading") << "least rights while the record is read";
    f.auth.setTokenDelay(std::chrono::milliseconds(0));
    f.auth.signIn(u"e2"_s);
    f.settle();
    EXPECT_EQ(f.shopText(), u"none");
    // Five seconds go past the three of e1's token, so a late answer would have arrived by now.
    // The check before this could pass merely because that answer was still on its way.
    f.advance(std::chrono::seconds(5));
    EXPECT_EQ(f.shopText(), u"none") << "e1's shop must never reach e2";
    EXPECT_EQ(test::describe(f.employee->employeeState()), u"none") << "nor e1's role";
    EXPECT_EQ(f.shop->accountId(), u"e2"_s);
}

TEST(AuthGateTest, ATokenThatNeverAnswersCostsTheLookupItsBoundOnly)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.auth.setTokenDelay(std::chrono::minutes(5));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    // 9.5 s is short of the 10 s bound, and the further second makes 10.5 s, just past it. The
    // token itself would take five minutes, so the shop comes from giving up the wait.
    f.advance(std::chrono::milliseconds(9500));
    EXPECT_EQ(f.shopText(), u"loading") << "still within the token's 10 s";
    EXPECT_EQ(test::describe(f.employee->employeeState()), u"loading");
    f.advance(std::chrono::milliseconds(1000));
    // Past it, the collection-group query finds the record.
    EXPECT_EQ(f.shopText(), u"shop s1");
    EXPECT_EQ(f.role(), u"manager");
}
