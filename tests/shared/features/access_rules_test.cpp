/*
 * Runs the access and feature decisions as plain function calls on values, with no widget on
 * screen. The role tests feed in an employee record, the signed-in account and the shop, and
 * expect wait, allow or refuse, or the role those three resolve to. The feature tests feed in a
 * shop with its feature map and expect a yes or no. Table rows carry their own reason, printed
 * when the row fails, and no row depends on another.
 */
#include "shared/features/access_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

const QString kOwner = u"uid-owner"_s;
const QString kOther = u"uid-other"_s;

// The shop id is fixed at shop-1, so a record tagged shop-1 belongs to the loaded shop and one
// tagged shop-2 to a different shop; change it and the cross-shop rows lose their meaning. Without
// a features argument the map is empty, so no feature has an entry.
ShopState shopOwnedBy(const QString &ownerId, QVariantMap features = {})
{
    return ShopState::of({u"shop-1"_s, ownerId, std::move(features)});
}

const char *name(AccessDecision d)
{
    switch (d) {
    case AccessDecision::wait:
        return "wait";
    case AccessDecision::allow:
        return "allow";
    case AccessDecision::refuse:
        return "refuse";
    }
    return "?";
}

} // namespace

TEST(AccessRules, RoleGuardTable)
{
    const QList<EmployeeRole> ownerOnly{EmployeeRole::owner};
    const QList<EmployeeRole> settings{EmployeeRole::owner, EmployeeRole::manager};
    struct Row {
        const char *why;
        QList<EmployeeRole> allowed;
        EmployeeState employee;
        // std::nullopt means nobody is signed in, which differs from an empty id: one row pairs an
        // empty account with an empty owner id, and those two equal strings must still not count
        // as ownership.
        std::optional<QString> account;
        ShopState shop;
        AccessDecision expected;
    };
    // The rows fix a precedence. A loading record gives wait even for the owner, and a failure
    // without a shop id gives refuse even for the owner. Otherwise ownership of the loaded shop
    // beats a record from elsewhere: kOwner with a cashier record of shop-2 still opens an
    // owner-only screen of shop-1. A manager record naming shop-2 falls to cashier in shop-1, so
    // it is refused where owner or manager is asked for and allowed where cashier is. A stored
    // owner role counts only if the account matches the shop's owner id.
    const Row rows[] = {
        {"record still loading: spinner, never the owner's rights", ownerOnly, EmployeeState::loading(), kOwner,
         shopOwnedBy(kOwner), AccessDecision::wait},
        {"record failed to load", ownerOnly, EmployeeState::failed(), kOwner, shopOwnedBy(kOwner), AccessDecision::refuse},
        {"the loaded shop's owner dismissed in another shop", ownerOnly, EmployeeState::failed(u"shop-2"_s), kOwner,
         shopOwnedBy(kOwner), AccessDecision::allow},
        {"a record of the loaded shop not active", {EmployeeRole::cashier}, EmployeeState::failed(u"shop-1"_s), kOther,
         shopOwnedBy(kOwner), AccessDecision::refuse},
        {"a record not active while no shop is loaded", {EmployeeRole::cashier}, EmployeeState::failed(u"shop-2"_s),
         kOther, ShopState::none(), AccessDecision::refuse},
        {"the loaded shop's owner with a cashier record in another shop", ownerOnly,
         EmployeeState::withRole(u"cashier"_s, u"shop-2"_s), kOwner, shopOwnedBy(kOwner), AccessDecision::allow},
        {"the loaded shop's owner with its Owner record", ownerOnly, EmployeeState::withRole(u"Owner"_s, u"shop-1"_s),
         kOwner, shopOwnedBy(kOwner), AccessDecision::allow},
        {"a manager of the loaded shop", settings, EmployeeState::withRole(u"manager"_s, u"shop-1"_s), kOther,
         shopOwnedBy(kOwner), AccessDecision::allow},
        {"a manager of another shop has the least rights here", settings,
         EmployeeState::withRole(u"manager"_s, u"shop-2"_s), kOther, shopOwnedBy(kOwner), AccessDecision::refuse},
        {"a manager of another shop keeps the cashier's screens", {EmployeeRole::cashier},
         EmployeeState::withRole(u"manager"_s, u"shop-2"_s), kOther, shopOwnedBy(kOwner), AccessDecision::allow},
        {"a cashier of the loaded shop", settings, EmployeeState::withRole(u"cashier"_s, u"shop-1"_s), kOther,
         shopOwnedBy(kOwner), AccessDecision::refuse},
        {"failed lookup grants no cashier rights either", {EmployeeRole::cashier}, EmployeeState::failed(), kOther,
         shopOwnedBy(kOwner), AccessDecision::refuse},
        {"owner record of the shop's owner account", ownerOnly, EmployeeState::withRole(u"Owner"_s), kOwner,
         shopOwnedBy(kOwner), AccessDecision::allow},
        {"a stored Owner on another account is a cashier", ownerOnly, EmployeeState::withRole(u"Owner"_s), kOther,
         shopOwnedBy(kOwner), AccessDecision::refuse},
        {"a stored Owner on another account keeps cashier screens", {EmployeeRole::cashier},
         EmployeeState::withRole(u"owner"_s), kOther, shopOwnedBy(kOwner), AccessDecision::allow},
        {"a stored Owner while the shop is loading", ownerOnly, EmployeeState::withRole(u"Owner"_s), kOwner,
         ShopState::loading(), AccessDecision::refuse},
        {"manager with capital letter and spaces", settings, EmployeeState::withRole(u"  Manager "_s), kOther,
         shopOwnedBy(kOwner), AccessDecision::allow},
        {"manager on an owner-only screen", ownerOnly, EmployeeState::withRole(u"manager"_s), kOther,
         shopOwnedBy(kOwner), AccessDecision::refuse},
        {"cashier opens settings", settings, EmployeeState::withRole(u"cashier"_s), kOther, shopOwnedBy(kOwner),
         AccessDecision::refuse},
        {"unknown role word is a cashier", settings, EmployeeState::withRole(u"Inventory Manager"_s), kOther,
         shopOwnedBy(kOwner), AccessDecision::refuse},
        {"empty role text is a cashier", {EmployeeRole::cashier}, EmployeeState::withRole(QString()), kOther,
         shopOwnedBy(kOwner), AccessDecision::allow},
        {"no record, account owns the shop", ownerOnly, EmployeeState::noRecord(), kOwner, shopOwnedBy(kOwner),
         AccessDecision::allow},
        {"no record, account does not own the shop", ownerOnly, EmployeeState::noRecord(), kOther, shopOwnedBy(kOwner),
         AccessDecision::refuse},
        {"no record, shop still loading", ownerOnly, EmployeeState::noRecord(), kOwner, ShopState::loading(),
         AccessDecision::refuse},
        {"no record, shop failed", ownerOnly, EmployeeState::noRecord(), kOwner, ShopState::failed(),
         AccessDecision::refuse},
        {"no record, nobody signed in", ownerOnly, EmployeeState::noRecord(), std::nullopt, shopOwnedBy(kOwner),
         AccessDecision::refuse},
        {"no record, empty account and a shop without owner id", ownerOnly, EmployeeState::noRecord(), QString(),
         shopOwnedBy(QString()), AccessDecision::refuse},
        {"no record, non-owner still gets cashier screens", {EmployeeRole::cashier}, EmployeeState::noRecord(), kOther,
         shopOwnedBy(kOwner), AccessDecision::allow},
    };
    for (const Row &row : rows) {
        const AccessDecision got = decideAccess(row.allowed, row.employee, row.account, row.shop);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run lists
        // each broken rule.
        EXPECT_EQ(got, row.expected) << row.why << ": got " << name(got);
    }
}

TEST(AccessRules, UnknownRolesResolveToNothingOrTheLeastRights)
{
    // The optional keeps "not known" apart from the least role: a loading or failed record yields
    // no role, so even a cashier screen stays shut, while a missing record on a non-owner account
    // yields cashier.
    EXPECT_EQ(resolveEmployeeRole(EmployeeState::loading(), kOwner, shopOwnedBy(kOwner)), std::nullopt);
    EXPECT_EQ(resolveEmployeeRole(EmployeeState::failed(), kOwner, shopOwnedBy(kOwner)), std::nullopt);
    EXPECT_EQ(resolveEmployeeRole(EmployeeState::withRole(u"cashier"_s, u"shop-2"_s), kOwner, shopOwnedBy(kOwner)),
              EmployeeRole::owner);
    EXPECT_EQ(resolveEmployeeRole(EmployeeState::withRole(u"manager"_s, u"shop-1"_s), kOther, shopOwnedBy(kOwner)),
              EmployeeRole::manager);
    EXPECT_EQ(resolveEmployeeRole(EmployeeState::noRecord(), kOther, shopOwnedBy(kOwner)), EmployeeRole::cashier);
    EXPECT_EQ(employeeRoleFromString(u"OWNER"_s), EmployeeRole::owner);
    EXPECT_EQ(employeeRoleFromString(u"admin"_s), EmployeeRole::cashier);
}

TEST(AccessRules, FeatureIsOnOnlyForAnExactTrue)
{
    struct Row {
        const char *why;
        ShopState shop;
        bool on;
    };
    // The map holds QVariant values, and both the text "true" and the number 1 become true through
    // QVariant::toBool(). Those two rows fail if the check ever turns into a plain conversion.
    const Row rows[] = {
        {"shop loading", ShopState::loading(), false},
        {"shop failed", ShopState::failed(), false},
        {"nobody signed in", ShopState::none(), false},
        {"key missing", shopOwnedBy(kOwner, {{u"gold"_s, true}}), false},
        {"false", shopOwnedBy(kOwner, {{u"loyalty"_s, false}}), false},
        {"text that reads true", shopOwnedBy(kOwner, {{u"loyalty"_s, u"true"_s}}), false},
        {"number one", shopOwnedBy(kOwner, {{u"loyalty"_s, 1}}), false},
        {"null", shopOwnedBy(kOwner, {{u"loyalty"_s, QVariant()}}), false},
        {"exactly true", shopOwnedBy(kOwner, {{u"loyalty"_s, true}}), true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(isFeatureEnabled(row.shop, AppFeature::loyalty), row.on) << row.why;
}

TEST(AccessRules, AFeatureAShopHasFromTheStartIsOfferedUnlessExactlyFalse)
{
    struct Row {
        const char *why;
        ShopState shop;
        bool offered;
    };
    // The default runs the other way from the loyalty table: a shop that is loading, has failed or
    // lacks the entry still offers the feature. The text "false" and the number 0 would convert to
    // false, yet they leave it offered, since it takes a real bool false to withdraw it.
    const Row rows[] = {
        {"shop loading", ShopState::loading(), true},
        {"shop failed", ShopState::failed(), true},
        {"key missing", shopOwnedBy(kOwner, {{u"gold"_s, true}}), true},
        {"exactly true", shopOwnedBy(kOwner, {{u"barcodePrinting"_s, true}}), true},
        {"text that reads false", shopOwnedBy(kOwner, {{u"barcodePrinting"_s, u"false"_s}}), true},
        {"number zero", shopOwnedBy(kOwner, {{u"barcodePrinting"_s, 0}}), true},
        {"exactly false", shopOwnedBy(kOwner, {{u"barcodePrinting"_s, false}}), false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(isFeatureOffered(row.shop, AppFeature::barcodePrinting), row.offered) << row.why;
}

TEST(AppFeature, KeysAreTheMemberNamesInDeclarationOrder)
{
    // Stops the test on a wrong size, because first() and last() are invalid on an empty list.
    // Adding a feature means raising this count, and a new last member also changes the key
    // expected below.
    ASSERT_EQ(allAppFeatures().size(), 23);
    EXPECT_EQ(appFeatureKey(allAppFeatures().first()), u"wholesalePricing"_s);
    EXPECT_EQ(appFeatureKey(allAppFeatures().last()), u"autoPartsCatalog"_s);
    EXPECT_EQ(appFeatureKey(AppFeature::depositsAndWithdrawals), u"depositsAndWithdrawals"_s);
    // Going to the key and back for each member proves that no two members share a key. The lookup
    // is case-sensitive: WholesalePricing with a capital W finds nothing.
    for (AppFeature f : allAppFeatures())
        EXPECT_EQ(appFeatureFromKey(appFeatureKey(f)), f);
    EXPECT_EQ(appFeatureFromKey(u"WholesalePricing"_s), std::nullopt);
}
