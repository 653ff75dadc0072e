#include "auth_gate_fixture.h"

#include "core/auth_gate/cloud_employee_source.h"
#include "core/auth_gate/cloud_shop_source.h"
#include "core/auth_gate/shop_auth_gate.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

using View = ShopAuthGate::View;
using Standing = CloudShopSource::Standing;

// The shop and employee sources of one machine, and the gate over them.
struct EmployeeShopFixture : test::GateFixture {
    CloudShopSource shop{auth, database, &storage, clock};
    CloudEmployeeSource employee{auth, database, shop, clock};
    std::unique_ptr<ShopAuthGate> gate;

    void makeGate() { gate = std::make_unique<ShopAuthGate>(auth, shop, OwnershipCheck{}, ShopAuthGatePages{}); }
};

} // namespace

TEST(EmployeeShopTest, TheCurrentShopOfAnAccount)
{
    using Docs = QList<std::pair<QString, QVariantMap>>;
    struct Case {
        const char *name;
        QString uid;
        QVariantMap claims;
        Docs cloud;
        Docs localShops;      // key -> local shop entry
        Docs localEmployees;  // shop id -> local employee record of the account
        bool tokenFails;
        bool offline;
        QString shop;  // test::describe(ShopState)
        Standing standing;
        QString role;  // test::describe(EmployeeState)
        View view;
    };
    const QVariantMap claimS1{{u"shopId"_s, u"s1"_s}};
    const std::pair<QString, QVariantMap> shopS1{u"shops/s1"_s, test::shopData(u"s1"_s)};
    const QList<Case> cases{
        {"the owner", u"s1"_s, {}, {shopS1}, {}, {}, false, false, u"shop s1"_s, Standing::owner, u"Owner"_s,
         View::mainScreen},
        {"the owner whose token can't be read", u"s1"_s, {}, {shopS1}, {}, {}, true, false, u"shop s1"_s,
         Standing::owner, u"Owner"_s, View::mainScreen},
        {"an active employee", u"e1"_s, claimS1, {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Cashier"_s, true)}},
         {}, {}, false, false, u"shop s1"_s, Standing::employee, u"Cashier"_s, View::mainScreen},
        {"an employee record without the flag", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, {}, {}, false, false, u"shop s1"_s,
         Standing::employee, u"Manager"_s, View::mainScreen},
        {"a claim but no record", u"e1"_s, claimS1, {shopS1}, {}, {}, false, false, u"none"_s, Standing::outsider,
         u"none"_s, View::shopRegistration},
        {"an inactive record", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, false)}}, {}, {}, false, false, u"none"_s,
         Standing::outsider, u"none"_s, View::shopRegistration},
        {"a claim naming a shop that does not exist", u"e1"_s, {{u"shopId"_s, u"ghost"_s}},
         {shopS1, {u"shops/ghost/employees/e1"_s, test::employeeRecord(u"ghost"_s, u"Manager"_s, true)}}, {}, {}, false, false,
         u"none"_s, Standing::outsider, u"none"_s, View::shopRegistration},
        {"a record but no claim", u"e1"_s, {}, {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}},
         {}, {}, false, false, u"none"_s, Standing::outsider, u"none"_s, View::shopRegistration},
        {"a claim that is not text", u"e1"_s, {{u"shopId"_s, 7}},
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, {}, {}, false, false, u"none"_s,
         Standing::outsider, u"none"_s, View::shopRegistration},
        {"an employee whose token can't be read", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, {}, {}, true, false, u"none"_s,
         Standing::outsider, u"none"_s, View::shopRegistration},
        {"a record of the wrong shape", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, QVariantMap{{u"shopId"_s, u"s1"_s}, {u"role"_s, u"Manager"_s}}}}, {}, {},
         false, false, u"failed"_s, Standing::unknown, u"none"_s, View::mainScreen},
        {"an account with a shop of its own and a claim", u"e1"_s, claimS1,
         {shopS1, {u"shops/e1"_s, test::shopData(u"e1"_s)}, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}},
         {}, {}, false, false, u"shop e1"_s, Standing::owner, u"Owner"_s, View::mainScreen},
        {"an employee out of reach of the cloud", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, {}, {}, false, true, u"failed"_s,
         Standing::unknown, u"none"_s, View::mainScreen},
        {"an employee out of reach with the local copies", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, {{u"s1"_s, test::shopData(u"s1"_s)}},
         {{u"s1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, true)}}, false, true, u"shop s1"_s, Standing::unknown, u"none"_s,
         View::mainScreen},
        {"an employee out of reach whose local record is inactive", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, {{u"s1"_s, test::shopData(u"s1"_s)}},
         {{u"s1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, false)}}, false, true, u"failed"_s, Standing::unknown, u"none"_s,
         View::mainScreen},
        {"an employee out of reach without a token", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, {{u"s1"_s, test::shopData(u"s1"_s)}},
         {{u"s1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, true)}}, true, true, u"failed"_s, Standing::unknown, u"none"_s,
         View::mainScreen},
    };
    for (const Case &c : cases) {
        EmployeeShopFixture f;
        for (const auto &[path, data] : c.cloud)
            f.seed(path, data);
        for (const auto &[key, data] : c.localShops)
            f.storage.saveShop(key, data);
        for (const auto &[shopId, data] : c.localEmployees)
            f.storage.saveEmployee(shopId, Employee::fromMap(data, data.value(u"id"_s).toString()));
        f.makeGate();
        f.setOffline(c.offline);
        f.auth.setTokenFails(c.tokenFails);
        f.auth.signIn(c.uid, c.claims);
        f.settle();
        EXPECT_EQ(test::describe(f.shop.shopState()), c.shop) << c.name;
        EXPECT_EQ(f.shop.standing(), c.standing) << c.name;
        EXPECT_EQ(test::describe(f.employee.employeeState()), c.role) << c.name;
        EXPECT_EQ(f.gate->view(), c.view) << c.name;
        if (c.standing == Standing::employee) {
            ASSERT_TRUE(f.shop.shop()) << c.name;
            EXPECT_EQ(f.shop.shop()->ownerId, u"s1") << c.name;
            ASSERT_TRUE(f.shop.employee()) << c.name;
            EXPECT_EQ(f.shop.employee()->id, u"e1") << c.name;
        } else {
            EXPECT_FALSE(f.shop.employee()) << c.name;
        }

        f.auth.signOutNow();
        f.settle();
        EXPECT_EQ(test::describe(f.shop.shopState()), u"none") << c.name << ": after the sign-out";
        EXPECT_FALSE(f.shop.shop()) << c.name << ": after the sign-out";
        EXPECT_FALSE(f.shop.employee()) << c.name << ": after the sign-out";
        EXPECT_EQ(test::describe(f.employee.employeeState()), u"none") << c.name << ": after the sign-out";
        EXPECT_EQ(f.gate->view(), View::signIn) << c.name << ": after the sign-out";
    }
}

TEST(EmployeeShopTest, TheTokenIsReadOnceForTheShopAndTheRole)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    ASSERT_EQ(test::describe(f.employee.employeeState()), u"Manager");
    EXPECT_EQ(f.auth.tokenReads(), 1);

    // The owner's shop needs no token at all.
    f.auth.signIn(u"s1"_s);
    f.settle();
    ASSERT_EQ(test::describe(f.employee.employeeState()), u"Owner");
    EXPECT_EQ(f.auth.tokenReads(), 1);
}

TEST(EmployeeShopTest, TheEmployeeRecordIsFollowedLive)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Cashier"_s, true));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    ASSERT_EQ(test::describe(f.shop.shopState()), u"shop s1");
    ASSERT_EQ(test::describe(f.employee.employeeState()), u"Cashier");

    // A promotion reaches the role; a change of the shop reaches the shop.
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, true));
    f.settle();
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"Manager");
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s, u"اسم جديد"_s));
    f.settle();
    ASSERT_TRUE(f.shop.shop());
    EXPECT_EQ(f.shop.shop()->name, u"اسم جديد");

    // A dismissed employee loses the shop and the role at once.
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s, false));
    f.settle();
    EXPECT_EQ(test::describe(f.shop.shopState()), u"none");
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"none");
    // ... and a shop change after that no longer reaches the account.
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s, u"بعد الفصل"_s));
    f.settle();
    EXPECT_EQ(test::describe(f.shop.shopState()), u"none");

    // Taken back on: the shop and the role return.
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Cashier"_s, true));
    f.settle();
    ASSERT_EQ(test::describe(f.shop.shopState()), u"shop s1");
    EXPECT_EQ(f.shop.shop()->name, u"بعد الفصل");
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"Cashier");

    // The record removed altogether: no shop either.
    f.remove(u"shops/s1/employees/e1"_s);
    f.settle();
    EXPECT_EQ(test::describe(f.shop.shopState()), u"none");
}

TEST(EmployeeShopTest, AnEmployeeOutOfReachFindsTheShopOnceTheCloudAnswers)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.makeGate();
    f.setOffline(true);
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    ASSERT_EQ(test::describe(f.shop.shopState()), u"failed") << "no definite answer: never none";
    EXPECT_EQ(f.gate->view(), View::mainScreen) << "the main screen's retry card, not the registration";

    f.setOffline(false);
    f.settle();
    EXPECT_EQ(test::describe(f.shop.shopState()), u"shop s1");
    EXPECT_EQ(f.shop.standing(), Standing::employee);
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"Manager");
}

TEST(EmployeeShopTest, AnOutageKeepsTheEmployeesShop)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    ASSERT_EQ(test::describe(f.shop.shopState()), u"shop s1");
    f.setOffline(true);
    f.settle();
    EXPECT_EQ(test::describe(f.shop.shopState()), u"shop s1");
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"Manager");
}

TEST(EmployeeShopTest, ASlowClaimOfThePreviousAccountIsDropped)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.auth.setTokenDelay(std::chrono::seconds(3));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    EXPECT_EQ(test::describe(f.shop.shopState()), u"loading");
    f.auth.setTokenDelay(std::chrono::milliseconds(0));
    f.auth.signIn(u"e2"_s);
    f.settle();
    EXPECT_EQ(test::describe(f.shop.shopState()), u"none");
    f.advance(std::chrono::seconds(5));
    EXPECT_EQ(test::describe(f.shop.shopState()), u"none") << "e1's shop must never reach e2";
    EXPECT_EQ(f.shop.accountId(), u"e2"_s);
}

TEST(EmployeeShopTest, ATokenThatNeverAnswersCountsAsNoClaim)
{
    EmployeeShopFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    f.auth.setTokenDelay(std::chrono::minutes(5));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.advance(std::chrono::milliseconds(9500));
    EXPECT_EQ(test::describe(f.shop.shopState()), u"loading") << "still within the limit";
    f.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(test::describe(f.shop.shopState()), u"none");
    EXPECT_EQ(f.shop.standing(), Standing::outsider);
}
