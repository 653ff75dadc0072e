/*
 * Pins down who may process returns, first as a pure decision over a table of employee record,
 * signed-in account and shop, then as a live object that reads the same three from sources. The
 * table sets its grants beside near misses, and a loading, failed or absent input counts as a
 * refusal. The second test keeps one object and changes what its sources report, so its steps
 * build on each other and can't be reordered freely.
 */
#include "features/returns/application/can_process_returns.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

struct RightCase {
    const char *name;
    EmployeeState employee;
    std::optional<QString> account;
    ShopState shop;
    bool allowed;
};

// The default id matches no account in the table, so a row links account and shop through the
// owner unless it passes an id of its own.
ShopState shopOwnedBy(const QString &owner, const QString &id = u"shop1"_s)
{
    return ShopState::of(ShopAccess{id, owner, {}});
}

TEST(CanProcessReturnsTest, OnlyTheShopsOwnerAccountAndManagersMayProcessReturns)
{
    const RightCase cases[] = {
        {"owner account without a record", EmployeeState::noRecord(), u"u-owner"_s, shopOwnedBy(u"u-owner"_s), true},
        {"manager", EmployeeState::withRole(u"manager"_s), u"u-2"_s, shopOwnedBy(u"u-owner"_s), true},
        {"manager in capitals", EmployeeState::withRole(u"Manager"_s), u"u-2"_s, shopOwnedBy(u"u-owner"_s), true},
        {"cashier", EmployeeState::withRole(u"cashier"_s), u"u-2"_s, shopOwnedBy(u"u-owner"_s), false},
        {"another account without a record", EmployeeState::noRecord(), u"u-2"_s, shopOwnedBy(u"u-owner"_s), false},
        // An employee who wrote "Owner" into their own record is no owner.
        {"record saying owner, not the owner", EmployeeState::withRole(u"Owner"_s), u"u-2"_s,
         shopOwnedBy(u"u-owner"_s), false},
        // A shop whose id is the account's but that names another owner grants nothing by its id.
        {"shop id equal to the account", EmployeeState::noRecord(), u"u-2"_s, shopOwnedBy(u"u-owner"_s, u"u-2"_s), false},
        {"record still loading", EmployeeState::loading(), u"u-2"_s, shopOwnedBy(u"u-owner"_s), false},
        {"record failed to load", EmployeeState::failed(), u"u-2"_s, shopOwnedBy(u"u-owner"_s), false},
        {"nobody signed in", EmployeeState::noRecord(), std::nullopt, shopOwnedBy(u"u-owner"_s), false},
        {"shop still loading", EmployeeState::withRole(u"manager"_s), u"u-2"_s, ShopState::loading(), false},
    };
    for (const RightCase &c : cases) {
        // Names the failing row in the output; with EXPECT below, the remaining rows still run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanProcessReturns::decide(c.employee, c.account, c.shop), c.allowed);
    }
}

TEST(CanProcessReturnsTest, TheAnswerFollowsTheRecordAndTheSignIn)
{
    ManualShopSource shop(shopOwnedBy(u"u-owner"_s));
    ManualEmployeeSource employee(EmployeeState::loading());
    std::optional<QString> account = u"u-2"_s;
    // The lambda captures account by reference, so changing the variable later acts as a sign-in
    // or sign-out that the next value() has to notice.
    CanProcessReturns right({&shop, &employee, [&account] { return account; }});
    EXPECT_FALSE(right.value());
    employee.setEmployeeState(EmployeeState::withRole(u"manager"_s));
    EXPECT_TRUE(right.value());
    // The employee record still says manager here, so the refusal comes from the missing account
    // alone.
    account.reset();
    EXPECT_FALSE(right.value());
    // The account returns before the role changes, so the last refusal is down to the cashier role
    // and not to the sign-in.
    account = u"u-2"_s;
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    EXPECT_FALSE(right.value());
}

} // namespace
