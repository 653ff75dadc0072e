/*
 * Pins down how an employee's record, the signed-in account and the shop resolve to one role, and
 * which catalogue rights that role carries. One table of cases feeds two parameterised tests: the
 * first compares the rights themselves, the second follows them into the product list's columns
 * and its settings dialog. A new case therefore has to hold in both. The last test reads the same
 * inputs from their sources instead of taking them as values.
 */
#include "features/products/application/catalogue_access.h"
#include "features/products/application/product_list_columns.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

const QString kShop = u"shop1"_s;

ShopState shop()
{
    // The shop's id and its owner's account are different strings, so a case cannot pass by
    // comparing the account with the shop id.
    return ShopState::of({kShop, u"owner-account"_s, {}});
}

struct AccessCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores only.
    const char *name;
    EmployeeState employee;
    std::optional<QString> account;
    CatalogueAccess::Role role;
    bool costFigures;
    bool profit;
    // Kept apart from costFigures because the two differ: an inventory manager sees the cost
    // figures but may not type them.
    bool typesCost;
    bool changes;
    // Not a bool, since a record still loading must answer wait, while one that failed to load
    // answers refuse.
    AccessDecision bulk;
};

class CatalogueAccessTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(CatalogueAccessTest, GrantsTheRightsOfTheRole)
{
    const AccessCase &c = GetParam();
    const CatalogueAccess access = CatalogueAccess::resolve(c.employee, c.account, shop());
    EXPECT_EQ(access.role(), c.role);
    EXPECT_EQ(access.seesCostFigures(), c.costFigures);
    EXPECT_EQ(access.seesProfit(), c.profit);
    EXPECT_EQ(access.typesCost(), c.typesCost);
    EXPECT_EQ(access.changesCatalogue(), c.changes);
    EXPECT_EQ(access.bulkEntry(), c.bulk);
    // Holds for every row of the table, even cashiers and the unknown role, so it has no column of
    // its own.
    EXPECT_TRUE(access.addsProduct());
}

// What the list shows of the cost columns, and what its settings dialog lists, follows the same
// rule: a role without the cost figures never gets them back through the settings.
TEST_P(CatalogueAccessTest, TheListsColumnsFollowTheRole)
{
    const AccessCase &c = GetParam();
    const CatalogueAccess access = CatalogueAccess::resolve(c.employee, c.account, shop());
    // The role is applied in place on top of the initial columns, and the same object is carried
    // through the steps below, so each one starts from what the previous left.
    ColumnVisibility columns = ProductListColumns::initial();
    ProductListColumns::applyRoleColumnVisibility(columns, access);
    EXPECT_EQ(columns.isShown(u"costPrice"_s), c.costFigures);
    EXPECT_EQ(columns.isShown(u"lastPurchaseUnitCost"_s), c.costFigures);
    EXPECT_EQ(ProductListColumns::visibleColumns(columns).contains(u"costPrice"_s), c.costFigures);

    const ColumnVisibility listed = ProductListColumns::forSettings(columns, access);
    // A role without the cost figures is offered two entries fewer, 14 instead of 16, so its
    // dialog has no box for a cost column.
    EXPECT_EQ(listed.size(), c.costFigures ? 16 : 14);
    // Reset, then apply: the role still decides the two cost columns.
    ProductListColumns::applySettings(columns, ProductListColumns::forSettings(ProductListColumns::afterReset(), access),
                                      access);
    EXPECT_EQ(columns.isShown(u"costPrice"_s), c.costFigures);
    EXPECT_EQ(columns.isShown(u"lastPurchaseUnitCost"_s), c.costFigures);
    EXPECT_FALSE(columns.isShown(u"unit"_s));
    // Clearing the boxes changes nothing for those who see the costs either.
    ColumnVisibility cleared = listed;
    // Only the longer list holds the cost entries. For a manager both are set to false here, and
    // costPrice must still be shown after applying, because the access outranks the submitted
    // settings.
    if (cleared.contains(u"costPrice"_s)) {
        cleared.set(u"costPrice"_s, false);
        cleared.set(u"lastPurchaseUnitCost"_s, false);
    }
    ProductListColumns::applySettings(columns, cleared, access);
    EXPECT_EQ(columns.isShown(u"costPrice"_s), c.costFigures);
}

using R = CatalogueAccess::Role;
using D = AccessDecision;

// Ownership hangs on the account, not on the text of the record: the shop's own account is owner
// even without a record, while "Owner" on another account drops to cashier. Other role texts are
// matched without regard to case or surrounding spaces, and count only in the employee's own shop,
// so an inventory manager of shop2 is a cashier here. Unrecognised text also gives cashier.
// Loading and failed stay unknown even for the owner's account, so no right is granted early.
INSTANTIATE_TEST_SUITE_P(
    Rows, CatalogueAccessTest,
    ::testing::Values(
        AccessCase{"ownerRecord", EmployeeState::withRole(u"Owner"_s, kShop), u"owner-account"_s, R::owner, true, true,
                   true, true, D::allow},
        AccessCase{"shopsOwnAccountWithoutRecord", EmployeeState::noRecord(), u"owner-account"_s, R::owner, true, true,
                   true, true, D::allow},
        AccessCase{"otherAccountWithoutRecord", EmployeeState::noRecord(), u"someone"_s, R::cashier, false, false,
                   false, false, D::refuse},
        AccessCase{"ownerTextOnAnotherAccount", EmployeeState::withRole(u"Owner"_s, kShop), u"someone"_s, R::cashier,
                   false, false, false, false, D::refuse},
        AccessCase{"manager", EmployeeState::withRole(u"Manager"_s, kShop), u"m1"_s, R::manager, true, false, true,
                   true, D::allow},
        AccessCase{"inventoryManager", EmployeeState::withRole(u"Inventory Manager"_s, kShop), u"i1"_s,
                   R::inventoryManager, true, false, false, true, D::allow},
        AccessCase{"inventoryManagerAnyCase", EmployeeState::withRole(u"  inventory MANAGER "_s, kShop), u"i1"_s,
                   R::inventoryManager, true, false, false, true, D::allow},
        AccessCase{"inventoryManagerOfAnotherShop", EmployeeState::withRole(u"Inventory Manager"_s, u"shop2"_s),
                   u"i1"_s, R::cashier, false, false, false, false, D::refuse},
        AccessCase{"cashier", EmployeeState::withRole(u"Cashier"_s, kShop), u"c1"_s, R::cashier, false, false, false,
                   false, D::refuse},
        AccessCase{"cashierLowerCase", EmployeeState::withRole(u"cashier"_s, kShop), u"c1"_s, R::cashier, false, false,
                   false, false, D::refuse},
        AccessCase{"otherText", EmployeeState::withRole(u"Stock Boy"_s, kShop), u"c1"_s, R::cashier, false, false,
                   false, false, D::refuse},
        AccessCase{"loading", EmployeeState::loading(), u"owner-account"_s, R::unknown, false, false, false, false,
                   D::wait},
        AccessCase{"failed", EmployeeState::failed(), u"owner-account"_s, R::unknown, false, false, false, false,
                   D::refuse}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CatalogueAccessSourcesTest, ReadsTheSourcesAndCountsMissingOnesAsLoading)
{
    ManualShopSource shops(shop());
    ManualEmployeeSource employee(EmployeeState::noRecord());
    ManualAccountSource account(u"owner-account"_s);
    EXPECT_EQ(CatalogueAccess::current(&employee, &account, &shops).role(), CatalogueAccess::Role::owner);
    // The account is still the owner's, and with an empty record it resolved to owner just above.
    // A null employee source must not be read as "no record", or the owner's rights would be
    // granted before the record is known.
    const CatalogueAccess none = CatalogueAccess::current(nullptr, &account, &shops);
    EXPECT_EQ(none.role(), CatalogueAccess::Role::unknown);
    EXPECT_TRUE(none.isLoading());
}

} // namespace
} // namespace norvale
