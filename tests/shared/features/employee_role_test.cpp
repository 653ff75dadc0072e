/*
 * Checks how stored role text becomes an EmployeeRole and which roles may open the reports.
 */
#include "shared/features/employee_role.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(EmployeeRoleTest, FromStringIsLenientAndDefaultsToTheLeastRights)
{
    // Outer spaces and case are ignored, but the whole text must match: "  Owner " gives owner,
    // while "Inventory Manager" contains a role word and still gives cashier, as do missing and
    // misspelt texts.
    const std::pair<std::optional<QString>, EmployeeRole> cases[] = {
        {std::nullopt, EmployeeRole::cashier},
        {u""_s, EmployeeRole::cashier},
        {u"OWNER"_s, EmployeeRole::owner},
        {u"  Owner "_s, EmployeeRole::owner},
        {u"manager"_s, EmployeeRole::manager},
        {u"Manager"_s, EmployeeRole::manager},
        {u"Inventory Manager"_s, EmployeeRole::cashier},
        {u"ownr"_s, EmployeeRole::cashier},
        {u"Cashier"_s, EmployeeRole::cashier},
    };
    for (const auto &[text, role] : cases)
        EXPECT_EQ(employeeRoleFromString(text), role) << text.value_or(u"<none>"_s).toStdString();
}

TEST(EmployeeRoleTest, OnlyCashiersAreKeptFromTheReports)
{
    EXPECT_TRUE(canAccessReports(EmployeeRole::owner));
    EXPECT_TRUE(canAccessReports(EmployeeRole::manager));
    EXPECT_FALSE(canAccessReports(EmployeeRole::cashier));
}
