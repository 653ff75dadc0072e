/*
 * Checks which role the employee source gives the signed-in account, and when it says loading, a
 * role or none. Each test seeds documents past the access rules, signs in through the fake client
 * and lets queued work run, then compares the state as a short text. The shop source feeds the
 * employee source, so an owner is found through the shop document and an employee through the
 * token's shopId claim plus a record in that shop. Time moves only through the fake clock, which
 * makes slow token reads and the time limit repeatable.
 */
#include "auth_gate_fixture.h"

#include "core/auth_gate/cloud_employee_source.h"
#include "core/auth_gate/cloud_shop_source.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// The order of the members matters: the employee source is built on the shop source, and both on
// the base fixture's members, which exist first.
struct EmployeeFixture : test::GateFixture {
    CloudShopSource shop{auth, database, &storage, clock};
    CloudEmployeeSource employee{auth, database, shop, clock};
    QList<EmployeeState> seen;

    EmployeeFixture()
    {
        // Reads the state at the moment of each signal, so a brief loading state between two equal
        // answers is recorded too.
        QObject::connect(&employee, &CurrentEmployeeSource::employeeStateChanged, &employee,
                         [this] { seen.append(employee.employeeState()); });
    }
};

} // namespace

TEST(CloudEmployeeSourceTest, RoleOfTheSignedInAccount)
{
    struct Case {
        const char *name;
        QString uid;
        QVariantMap claims;
        QList<std::pair<QString, QVariantMap>> documents;
        bool tokenFails;
        QString expected;
    };
    const QVariantMap claimS1{{u"shopId"_s, u"s1"_s}};
    // The owner needs neither claim nor employee record: account s1 matches ownerId s1 of
    // shops/s1. Account e1 needs a readable text claim and a well-formed record together; taking
    // away either one gives "none". In the last case the id matches the shop's path but ownerId is
    // x9, so the path alone makes nobody an owner.
    const QList<Case> cases{
        {"the owner of the loaded shop", u"s1"_s, {}, {{u"shops/s1"_s, test::shopData(u"s1"_s)}}, false, u"Owner"_s},
        {"an employee named by the claim", u"e1"_s, claimS1,
         {{u"shops/s1"_s, test::shopData(u"s1"_s)}, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, false,
         u"Manager"_s},
        {"a claim but no record", u"e1"_s, claimS1, {{u"shops/s1"_s, test::shopData(u"s1"_s)}}, false, u"none"_s},
        {"a record but no claim", u"e1"_s, {},
         {{u"shops/s1"_s, test::shopData(u"s1"_s)}, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, false,
         u"none"_s},
        {"a claim that is not text", u"e1"_s, {{u"shopId"_s, 7}},
         {{u"shops/s1"_s, test::shopData(u"s1"_s)}, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, false,
         u"none"_s},
        {"a record without a name", u"e1"_s, claimS1,
         {{u"shops/s1"_s, test::shopData(u"s1"_s)},
          {u"shops/s1/employees/e1"_s, QVariantMap{{u"shopId"_s, u"s1"_s}, {u"role"_s, u"Manager"_s}}}},
         false, u"none"_s},
        {"the token can't be read", u"e1"_s, claimS1,
         {{u"shops/s1"_s, test::shopData(u"s1"_s)}, {u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s)}}, true,
         u"none"_s},
        {"an account whose own shop document names another owner", u"s1"_s, {},
         {{u"shops/s1"_s, test::shopData(u"x9"_s)}}, false, u"none"_s},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, so no document, claim or token setting carries over to the
        // next one.
        EmployeeFixture f;
        EXPECT_EQ(test::describe(f.employee.employeeState()), u"none") << c.name << ": signed out";
        for (const auto &[path, data] : c.documents)
            f.seed(path, data);
        // Set before the sign-in, so the token read that follows already meets the failure.
        f.auth.setTokenFails(c.tokenFails);
        f.auth.signIn(c.uid, c.claims);
        f.settle();
        EXPECT_EQ(test::describe(f.employee.employeeState()), c.expected) << c.name;
        f.auth.signOutNow();
        f.settle();
        EXPECT_EQ(test::describe(f.employee.employeeState()), u"none") << c.name << ": after the sign-out";
    }
}

TEST(CloudEmployeeSourceTest, LoadingUntilTheShopIsKnownAndNoFlickerOnShopUpdates)
{
    EmployeeFixture f;
    f.seed(u"shops/s1"_s, test::shopData(u"s1"_s));
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Cashier"_s));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    // Checked before settle(), while the queued reads have had no chance to run.
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"loading") << "least rights while the shop is read";
    f.settle();
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"Cashier");

    // Switches accounts without signing out first; s1 carries no claim and gets its role from
    // owning the shop.
    f.auth.signIn(u"s1"_s);
    f.settle();
    ASSERT_EQ(test::describe(f.employee.employeeState()), u"Owner");
    // The shop document changing (as the presence writes do every few minutes) changes nothing
    // the answer depends on: no new answer, no passing loading state.
    f.seen.clear();
    QVariantMap touched = test::shopData(u"s1"_s);
    touched.insert(u"lastSeen"_s, QVariant::fromValue(f.clock.now()));
    f.seed(u"shops/s1"_s, touched);
    f.settle();
    // Comparing only the final role would miss a change to loading and back; the recorded list
    // shows it.
    EXPECT_TRUE(f.seen.isEmpty());
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"Owner");
}

TEST(CloudEmployeeSourceTest, ALookupThatTakesTooLongGivesNoRecord)
{
    EmployeeFixture f;
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    // Far beyond the 10 second limit, so the timeout comes first and the token's answer arrives
    // long after it.
    f.auth.setTokenDelay(std::chrono::seconds(30));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    f.advance(std::chrono::milliseconds(9500));
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"loading") << "still within the 10 seconds";
    // The clock now stands at 9.5 + 1 = 10.5 seconds, just past the limit.
    f.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"none");
    // The late answer of the timed-out lookup changes nothing.
    f.advance(std::chrono::seconds(25), std::chrono::seconds(1));
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"none");
}

TEST(CloudEmployeeSourceTest, AnAnswerForThePreviousAccountIsDropped)
{
    EmployeeFixture f;
    f.seed(u"shops/s1/employees/e1"_s, test::employeeRecord(u"s1"_s, u"Manager"_s));
    // e2 works in the same shop too, so the rules would let it read e1's record.
    f.seed(u"shops/s1/employees/e2"_s, test::employeeRecord(u"s1"_s, u"Cashier"_s, true));
    f.auth.setTokenDelay(std::chrono::seconds(3));
    f.auth.signIn(u"e1"_s, {{u"shopId"_s, u"s1"_s}});
    f.settle();
    // The settle() above let e1's lookup start with the 3 second delay; e2's lookup gets no delay,
    // so it finishes first and e1's answer comes late.
    f.auth.setTokenDelay(std::chrono::milliseconds(0));
    f.auth.signIn(u"e2"_s);  // no claim: no record
    f.settle();
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"none");
    // Takes the clock past e1's 3 seconds, so the outdated answer has its chance to arrive.
    f.advance(std::chrono::seconds(5));
    EXPECT_EQ(test::describe(f.employee.employeeState()), u"none") << "e1's role must never reach e2";
}
