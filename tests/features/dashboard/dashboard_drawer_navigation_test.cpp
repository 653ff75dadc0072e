/*
 * Checks which rows the dashboard drawer offers for a given role, set of shop features, business
 * type and table of screens, and what pressing a row or opening it by key does. A fixture holds
 * hand-driven sources for the shop, the employee record, the account and the pending orders count;
 * a test sets these, builds a drawer over them and reads its keys, headings and labels or clicks
 * its buttons. Several tests change a source while a drawer is alive to see it follow. Two tests
 * put the drawer inside a real main screen and save pictures of it. Drawers point into the
 * fixture, so they must not outlive the test body.
 */
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"

#include "core/presentation/main_drawer.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/online_orders/application/pending_orders_count.h"
#include "shared/features/access_sources.h"
#include "shared/features/app_feature.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/kit_message_dialog.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Serves both as the shop's id and as the owner's account id. An account with this id and no
// employee record counts as the owner, while "emp1" in the tables below depends on what its record
// says.
const QString kShop = u"owner1"_s;

// Stands in for a real screen: the object name lets a test prove which factory built the page. The
// parent owns the label; with a null parent the caller has to delete it.
QWidget *namedPage(QWidget *parent, const QString &name)
{
    auto *page = new QLabel(name, parent);
    page->setObjectName(name);
    return page;
}

// Built from the app's own feature list, so a newly added feature is switched on here without
// touching the tests. The values are real booleans, which matters because text such as "true" does
// not count as on.
QVariantMap everyFeatureOn()
{
    QVariantMap features;
    for (AppFeature feature : allAppFeatures())
        features.insert(appFeatureKey(feature), true);
    return features;
}


// Lets the drawer's arrow turn and cross-fade end.
void settleAnimations()
{
    // The wait ends when no animation runs, or after two seconds without reporting anything, so a
    // stuck animation shows up in the expectations that follow rather than here.
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < 2000) {
        test::drainEvents();
        bool running = false;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // The search goes through all descendants of the top-level widgets, so it sees an
            // animation only if its parent chain leads to one of them.
            for (const QAbstractAnimation *a : top->findChildren<QAbstractAnimation *>())
                running = running || a->state() == QAbstractAnimation::Running;
        }
        // The 50 ms floor keeps an early pass from returning before an animation that starts a
        // moment after the click has begun to run.
        if (!running && spent.elapsed() > 50)
            return;
        QTest::qWait(10);
    }
}

// Starts each test with a loaded shop that has no features, the owner's account and no pending
// orders. Tests change these members directly, and the next drawer() call builds on what they hold
// by then.
class DashboardDrawerNavigationTest : public ::testing::Test {
protected:
    DashboardDrawerNavigationTest()
    {
        // Only these three screens exist by default. An entry whose factory is empty gets no row,
        // so a test that needs another row must give its screen first, and exact key lists stay
        // short.
        screens.goldPrices = [](QWidget *parent) { return namedPage(parent, u"goldPage"_s); };
        screens.shopSettings = [](QWidget *parent) { return namedPage(parent, u"shopSettingsPage"_s); };
        screens.employees = [](QWidget *parent) { return namedPage(parent, u"employeesPage"_s); };
    }

    // Every screen of the table given, each a page named after its entry.
    void giveEveryScreen()
    {
        // The loop runs over pointers so that the assignment reaches the fixture's own factories,
        // including the three set by the constructor. The pages built afterwards all share the
        // object name "page", so tests that must tell screens apart set a single factory
        // themselves.
        for (DrawerScreenFactory *factory :
             {&screens.goldPrices, &screens.shopSettings, &screens.products, &screens.inventory, &screens.employees,
              &screens.cashManagement, &screens.loyalty, &screens.pos, &screens.expenses, &screens.ownerTransactions,
              &screens.discounts, &screens.installments, &screens.clients, &screens.barcodePrinting,
              &screens.salesManagement, &screens.compositeProducts, &screens.returns, &screens.settings,
              &screens.purchaseOrders, &screens.onlineOrders, &screens.suppliers, &screens.inventoryCount,
              &screens.reports, &screens.chartOfAccounts, &screens.generalLedger, &screens.trialBalance,
              &screens.incomeStatement, &screens.cashFlow, &screens.balanceSheet}) {
            *factory = [](QWidget *parent) { return namedPage(parent, u"page"_s); };
        }
    }

    // The drawer shown with its advanced section open.
    static std::unique_ptr<DashboardDrawerNavigation> expanded(std::unique_ptr<DashboardDrawerNavigation> d)
    {
        // Takes the drawer over and hands the same one back, so a call can wrap drawer(). A new
        // drawer starts collapsed, which is why a single click opens the section; on an already
        // expanded one it would close it.
        d->show();
        // There may be no bar to press, for instance when no advanced entry is offered, so the
        // click depends on it.
        if (d->advancedBar())
            QTest::mouseClick(d->advancedBar(), Qt::LeftButton);
        return d;
    }

    // The loaded shop with these features; its name and business type go to the profile.
    ShopState shopOf(const QVariantMap &features, const QString &type = u"retail"_s)
    {
        // A side effect to keep in mind: the type is stored in the fixture, not in the returned
        // state. When several states are built in a table, the last call decides the type,
        // whichever state is used later.
        businessType = type;
        return ShopState::of(ShopAccess{kShop, kShop, features});
    }

    // Hands out the addresses of the fixture's sources, so a drawer built from it sees later
    // changes to them. Called anew for each drawer and for each allowsNow() question.
    DashboardDrawerAccess access()
    {
        DashboardDrawerAccess a{&shop, &employee, &account, &pending, signOut};
        // The profile is computed when it is asked for, so it reflects the business type and the
        // employee record of that moment, not those at the time of access().
        a.profile = [this] {
            // The staff's names as this shop's records hold them, by their stored role.
            static const QMap<QString, QString> names{{u"Owner"_s, u"سعد"_s},    {u"Manager"_s, u"علي"_s},
                                                      {u"manager"_s, u"علي"_s}, {u"Cashier"_s, u"زينب"_s},
                                                      {u"Inventory Manager"_s, u"حسن"_s}};
            const EmployeeState e = employee.employeeState();
            // The name lookup is exact, unlike the role rule. A record with " MANAGER " finds no
            // name and yields an empty one, although it still gets a manager's rows. Without a
            // role text the name is empty as well.
            return DashboardDrawerProfile{u"مجوهرات النور"_s, businessType, e.roleText ? names.value(*e.roleText) : QString()};
        };
        return a;
    }

    // Gives an unparented drawer that the caller owns. It is not shown yet; tests that read labels
    // or headings use it as it is, those that click or read visible keys show it first.
    std::unique_ptr<DashboardDrawerNavigation> drawer(NavigateCallback onNavigate = {})
    {
        return std::make_unique<DashboardDrawerNavigation>(access(), screens, std::move(onNavigate));
    }

    // The sources are fixture members because drawers keep pointers to them: members are destroyed
    // after the test body's locals, so a drawer held in a local goes first.
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee;
    ManualAccountSource account{kShop};
    ManualPendingOrdersCount pending{0};
    QString businessType = u"retail"_s;
    DashboardDrawerSignOut signOut;
    DashboardDrawerScreens screens;
};

// The drawer of each role in a jewelry shop with every feature on, every screen given: the
// sections shown with their rows, the gold heading, the settings row and the advanced section.
TEST_F(DashboardDrawerNavigationTest, EachRoleSeesItsSectionsAndEntriesInAJewelryShopWithEveryFeatureOn)
{
    giveEveryScreen();
    shop.setShopState(shopOf(everyFeatureOn(), u"jewelry"_s));
    // Lists are compared element by element, so these expectations fix the order of the rows as
    // well as their presence. The owner has 16 plain rows and 12 advanced ones.
    const QStringList ownerRows{u"pos"_s,       u"cash_management"_s,  u"online_orders"_s, u"products"_s,
                                u"inventory"_s, u"purchase_orders"_s,  u"clients"_s,       u"suppliers"_s,
                                u"employees"_s, u"sales_management"_s, u"returns"_s,       u"expenses"_s,
                                u"discounts"_s, u"reports"_s,          u"gold_prices"_s,   u"settings"_s};
    const QStringList ownerAdvanced{u"composite_products"_s, u"inventory_count"_s, u"barcode_printing"_s,
                                    u"owner_transactions"_s, u"installments"_s,    u"loyalty"_s,
                                    u"chart_of_accounts"_s,  u"general_ledger"_s,  u"trial_balance"_s,
                                    u"income_statement"_s,   u"cash_flow"_s,       u"balance_sheet"_s};
    const QStringList allHeadings{u"البيع"_s, u"المخزن"_s, u"الأشخاص"_s, u"السجلات"_s, u"التقارير والإحصاء"_s,
                                  u"الذهب"_s};
    // The manager differs from the owner by one plain row, the employees, giving 15. In the
    // advanced section 6 of 12 remain: the owner's transactions and the accounting statements
    // other than the cash flow are left out.
    QStringList managerRows = ownerRows;
    managerRows.removeAll(u"employees"_s);
    const QStringList managerAdvanced{u"composite_products"_s, u"inventory_count"_s, u"barcode_printing"_s,
                                      u"installments"_s, u"loyalty"_s, u"cash_flow"_s};
    const QStringList cashierRows{u"pos"_s, u"cash_management"_s, u"products"_s, u"settings"_s};
    const QStringList cashierAdvanced{u"barcode_printing"_s};
    // The gold heading is expected here although cashierRows has no gold_prices, because the
    // heading depends on the jewelry shop and not on the role.
    const QStringList cashierHeadings{u"البيع"_s, u"المخزن"_s, u"الذهب"_s};
    const QStringList stockRows{u"pos"_s,       u"cash_management"_s, u"products"_s, u"inventory"_s,
                                u"purchase_orders"_s, u"suppliers"_s, u"settings"_s};
    const QStringList stockAdvanced{u"composite_products"_s, u"inventory_count"_s, u"barcode_printing"_s};
    // The account and the employee record are separate columns because the rows depend on both:
    // the same Owner record gives everything on the shop's own account and the cashier's rows on
    // another one.
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QStringList rows;
        QStringList advanced;
        QStringList headings;
        QString chip;
    };
    // The chip follows a different rule from the rows. While the record loads the rows shrink to
    // the cashier's, yet the chip still reads as the owner; likewise an Owner record on another
    // account shows its name and the owner's label above a cashier's rows.
    const Row rows[] = {
        {"the owner without a record", kShop, EmployeeState::noRecord(), ownerRows, ownerAdvanced, allHeadings,
         u"المالك (صاحب العمل)"_s},
        {"the owner with an Owner record", kShop, EmployeeState::withRole(u"Owner"_s, kShop), ownerRows,
         ownerAdvanced, allHeadings, u"سعد (صاحب العمل)"_s},
        {"a Manager", u"emp1"_s, EmployeeState::withRole(u"Manager"_s, kShop), managerRows, managerAdvanced,
         allHeadings, u"علي (مدير)"_s},
        {"a manager in lower case", u"emp1"_s, EmployeeState::withRole(u"manager"_s, kShop), managerRows,
         managerAdvanced, allHeadings, u"علي (مدير)"_s},
        {"a manager with blanks", u"emp1"_s, EmployeeState::withRole(u" MANAGER "_s), managerRows, managerAdvanced,
         allHeadings, u" (مدير)"_s},
        {"a Cashier", u"emp1"_s, EmployeeState::withRole(u"Cashier"_s, kShop), cashierRows, cashierAdvanced,
         cashierHeadings, u"زينب (كاشير)"_s},
        {"an Inventory Manager", u"emp1"_s, EmployeeState::withRole(u"Inventory Manager"_s, kShop), stockRows,
         stockAdvanced, {u"البيع"_s, u"المخزن"_s, u"الأشخاص"_s, u"الذهب"_s}, u"حسن (كاشير)"_s},
        // The shared role rule: until the record is known, and without one on another account,
        // only what every role may open.
        {"the record still loading", kShop, EmployeeState::loading(), cashierRows, cashierAdvanced, cashierHeadings,
         u"المالك (صاحب العمل)"_s},
        {"the lookup failed", kShop, EmployeeState::failed(), cashierRows, cashierAdvanced, cashierHeadings,
         u"المالك (صاحب العمل)"_s},
        {"another account without a record", u"emp1"_s, EmployeeState::noRecord(), cashierRows, cashierAdvanced,
         cashierHeadings, u"المالك (صاحب العمل)"_s},
        {"an Owner record on another account", u"emp1"_s, EmployeeState::withRole(u"Owner"_s, kShop),
         cashierRows, cashierAdvanced, cashierHeadings, u"سعد (صاحب العمل)"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both sources are set before the drawer is built, and each case gets a new drawer, so no
        // case inherits an expanded section from the one before it.
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys(), row.rows) << "collapsed, the advanced entries are tucked away";
        EXPECT_EQ(d->advancedKeys(), row.advanced);
        EXPECT_EQ(d->sectionHeadings(), row.headings);
        // Stops the whole test, not just this case, because the lines below would otherwise
        // dereference a null bar.
        ASSERT_NE(d->advancedBar(), nullptr);
        // The number in the label is the count of advanced entries this role has, so it reads 12
        // for the owner, 6 for a manager and 1 for a cashier.
        EXPECT_EQ(d->advancedBar()->text(), u"المزيد من الميزات (%1)"_s.arg(row.advanced.size()));
        EXPECT_EQ(d->userChip()->text(), row.chip);
        EXPECT_EQ(d->shopNameLabel()->text(), u"مجوهرات النور"_s);
        // The gold heading stands even where the role test removes its row.
        EXPECT_EQ(d->entry(u"gold_prices"_s) != nullptr, row.rows.contains(u"gold_prices"_s));
        // A hidden entry has no button to press.
        EXPECT_EQ(d->entry(u"employees"_s) != nullptr, row.rows.contains(u"employees"_s));
        // Opening adds the advanced keys after the plain ones: for the owner 16 + 12 = 28 keys in
        // that order. The keys are read straight after the click, without waiting for the fade.
        QTest::mouseClick(d->advancedBar(), Qt::LeftButton);
        EXPECT_EQ(d->visibleKeys(), row.rows + row.advanced);
        EXPECT_EQ(d->advancedBar()->text(), DashboardDrawerNavigation::kHideAdvanced);
    }
}

TEST_F(DashboardDrawerNavigationTest, TheFeatureConditionsAndTheBusinessTypeDecideTheEntries)
{
    giveEveryScreen();
    // With the owner's account and no record, the role hides nothing, so what is missing below is
    // due to the feature or the business type alone.
    employee.setEmployeeState(EmployeeState::noRecord());
    struct Row {
        const char *name;
        ShopState shop;
        QString key;
        bool listed;
        // Defaults to retail so that only the jewelry cases need to name a type.
        QString type = u"retail"_s;
    };
    // Two kinds of condition are covered. The online orders, the bundles and the barcodes are
    // hidden only by an explicit false, so a missing key or a loading shop leaves them listed. The
    // returns, the ledger and the installments need an explicit true, so the same two situations
    // hide them.
    const Row rows[] = {
        {"onlineStore missing lists the online orders", shopOf({}), u"online_orders"_s, true},
        {"onlineStore false hides them", shopOf({{u"onlineStore"_s, false}}), u"online_orders"_s, false},
        {"returnsManagement missing hides the returns", shopOf({}), u"returns"_s, false},
        {"returnsManagement true lists them", shopOf({{u"returnsManagement"_s, true}}), u"returns"_s, true},
        {"accountingModule missing hides the ledger", shopOf({}), u"general_ledger"_s, false},
        {"compositeProducts missing lists the bundles", shopOf({}), u"composite_products"_s, true},
        {"inventoryCounts false hides the count", shopOf({{u"inventoryCounts"_s, false}}), u"inventory_count"_s, false},
        {"a retail shop has no gold board", shopOf(everyFeatureOn()), u"gold_prices"_s, false},
        {"a jewelry shop has it", shopOf({}), u"gold_prices"_s, true, u"jewelry"_s},
        {"no gold while the shop loads", ShopState::loading(), u"gold_prices"_s, false, u"jewelry"_s},
        {"not-false entries are offered while the shop loads", ShopState::loading(), u"barcode_printing"_s, true},
        {"true entries are not", ShopState::loading(), u"installments"_s, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Needed because building the table has already called shopOf() several times, each time
        // storing "retail" in the fixture. Without this line the jewelry case would be judged as a
        // retail shop.
        businessType = row.type;
        shop.setShopState(row.shop);
        const auto d = drawer();
        d->show();
        if (d->advancedBar())
            QTest::mouseClick(d->advancedBar(), Qt::LeftButton);
        EXPECT_EQ(d->visibleKeys().contains(row.key), row.listed);
    }
    // Gold section: heading and row only in a jewelry shop.
    shop.setShopState(shopOf({}));
    // shopOf({}) just above also puts the business type back to retail. The headings can be read
    // from a drawer that was never shown, and the temporary lives until the check has its answer.
    EXPECT_FALSE(drawer()->sectionHeadings().contains(u"الذهب"_s));
}

TEST_F(DashboardDrawerNavigationTest, ThePendingOnlineOrdersShowAsABadgeOnTheirEntry)
{
    giveEveryScreen();
    employee.setEmployeeState(EmployeeState::noRecord());
    // Returns a marker text when the entry itself is missing, so an expected empty badge cannot
    // pass merely because the whole row has vanished.
    const auto badgeOf = [](DashboardDrawerNavigation &d) -> QString {
        QPushButton *entry = d.entry(u"online_orders"_s);
        if (!entry)
            return u"no entry"_s;
        // Reads the label's text without asking whether it is visible, so a hidden badge that kept
        // its old number would still fail the checks for zero.
        const QLabel *badge = entry->findChild<QLabel *>(u"drawerBadge"_s);
        return badge ? badge->text() : QString();
    };
    // No feature has to be switched on for this row: the fixture's shop has no onlineStore key,
    // and a missing key counts as on for it.
    pending.setCount(3);
    const auto d = drawer();
    d->show();
    EXPECT_EQ(badgeOf(*d), u"3"_s);
    // The badge follows the count while the drawer is open.
    pending.setCount(0);
    EXPECT_EQ(badgeOf(*d), QString());
    // An unknown count is a state of its own, distinct from zero, but both leave the entry without
    // a badge. Going on to 12 shows that the badge comes back afterwards.
    pending.setCount(std::nullopt);
    EXPECT_EQ(badgeOf(*d), QString()) << "no badge while the count loads";
    pending.setCount(12);
    EXPECT_EQ(badgeOf(*d), u"12"_s);
}

TEST_F(DashboardDrawerNavigationTest, TheHeaderNamesTheShopInItsThreeStatesAndTheUser)
{
    employee.setEmployeeState(EmployeeState::noRecord());
    struct Row {
        const char *name;
        ShopState shop;
        EmployeeState employee;
        QString shopName;
        QString chip;
    };
    // The fixture's profile returns the shop name whatever state the shop is in, so the
    // placeholder texts show that the drawer looks at the shop state before it uses the profile.
    // Outside the loaded state the user's name falls back to a general word too, while the role in
    // brackets stays.
    const Row rows[] = {
        {"loaded", shopOf({}), EmployeeState::noRecord(), u"مجوهرات النور"_s, u"المالك (صاحب العمل)"_s},
        {"loading", ShopState::loading(), EmployeeState::noRecord(), u"جاري التحميل..."_s, u"المستخدم (صاحب العمل)"_s},
        {"failed", ShopState::failed(), EmployeeState::noRecord(), u"اسم المتجر"_s, u"المستخدم (صاحب العمل)"_s},
        {"no shop", ShopState::none(), EmployeeState::noRecord(), u"اسم المتجر"_s, u"المستخدم (صاحب العمل)"_s},
        {"with a record", shopOf({}), EmployeeState::withRole(u"manager"_s, kShop), u"مجوهرات النور"_s,
         u"علي (مدير)"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        shop.setShopState(row.shop);
        employee.setEmployeeState(row.employee);
        const auto d = drawer();
        EXPECT_EQ(d->shopNameLabel()->text(), row.shopName);
        EXPECT_EQ(d->userChip()->text(), row.chip);
    }
    // The header follows the shop as it loads.
    shop.setShopState(ShopState::loading());
    const auto d = drawer();
    shop.setShopState(shopOf({}));
    EXPECT_EQ(d->shopNameLabel()->text(), u"مجوهرات النور"_s);
}

TEST_F(DashboardDrawerNavigationTest, TheAdvancedSectionExpandsAndCollapsesWithItsArrowAndFade)
{
    giveEveryScreen();
    employee.setEmployeeState(EmployeeState::noRecord());
    shop.setShopState(shopOf(everyFeatureOn()));
    const auto d = drawer();
    // A fixed size gives the drawer a real layout before the section opens and animates.
    d->resize(304, 900);
    d->show();
    ASSERT_NE(d->advancedBar(), nullptr);
    EXPECT_FALSE(d->isAdvancedShown());
    EXPECT_FALSE(d->visibleKeys().contains(u"loyalty"_s));
    // The shown state flips at once with the click, whereas the rows need the animation to end,
    // which is why the two checks stand on either side of settleAnimations().
    QTest::mouseClick(d->advancedBar(), Qt::LeftButton);
    EXPECT_TRUE(d->isAdvancedShown());
    settleAnimations();
    ASSERT_NE(d->entry(u"loyalty"_s), nullptr);
    // isVisibleTo() asks whether the entry would be visible if the drawer is, so neither scrolling
    // nor other windows affect the answer.
    EXPECT_TRUE(d->entry(u"loyalty"_s)->isVisibleTo(d.get()));
    QTest::mouseClick(d->advancedBar(), Qt::LeftButton);
    // The label returns to its counting form right after the click, before the fade has finished.
    // All 12 advanced entries count, since this is the owner with every feature on.
    EXPECT_EQ(d->advancedBar()->text(), u"المزيد من الميزات (12)"_s);
    settleAnimations();
    EXPECT_FALSE(d->entry(u"loyalty"_s)->isVisibleTo(d.get())) << "faded out and hidden";
    // A drawer opened anew starts collapsed.
    EXPECT_FALSE(drawer()->isAdvancedShown());
}

TEST_F(DashboardDrawerNavigationTest, TheSignOutQuestionWarnsOfUnsentRecordsAndCancelChangesNothing)
{
    int signOuts = 0;
    int unsent = 0;
    // Reads the local through a reference, so each round of the loop below changes the answer
    // without setting the callback again. Both callbacks are in place before drawer() passes them
    // on.
    signOut.unsentRecords = [&unsent] { return unsent; };
    // Only counts its calls. The counter has to stay at zero, as both rounds end with Cancel.
    signOut.signOut = [&signOuts]() -> QCoro::Task<void> {
        ++signOuts;
        co_return;
    };
    employee.setEmployeeState(EmployeeState::noRecord());
    // The question is a top-level window with no accessor on the drawer, so it is looked for among
    // all windows. The visibility test skips a dialog that is closed but not yet deleted, such as
    // the one from the first round.
    const auto question = [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<KitMessageDialog *>(top); box && box->isVisible())
                return box;
        }
        // The cast gives both return statements the same type, which a lambda without a declared
        // return type requires; a bare nullptr would not compile.
        return static_cast<KitMessageDialog *>(nullptr);
    };
    // Two rounds: with nothing waiting the text says the data is in the cloud and there is no
    // extra line; with 2 waiting that sentence is dropped and the warning appears instead.
    for (int waiting : {0, 2}) {
        SCOPED_TRACE(waiting);
        unsent = waiting;
        const auto d = drawer();
        d->show();
        QTest::mouseClick(d->signOutButton(), Qt::LeftButton);
        // The click returns while the question is open, so pending events are run before looking
        // for it, and again after Cancel so that its closing has taken effect.
        test::drainEvents();
        KitMessageDialog *box = question();
        ASSERT_NE(box, nullptr);
        if (waiting == 0) {
            EXPECT_EQ(box->text(), u"هل تريد تسجيل الخروج من الحساب؟\nبياناتك محفوظة في السحابة."_s);
            EXPECT_TRUE(box->informativeText().isEmpty());
        } else {
            // Nothing claims the records are in the cloud while they wait here.
            EXPECT_EQ(box->text(), u"هل تريد تسجيل الخروج من الحساب؟"_s);
            // Compared with the shared function's own text for 2 records, so a change of wording
            // there needs no change here.
            EXPECT_EQ(box->informativeText(), SignOutCheck::unsentWarning(2));
        }
        // The button is found by its label since the dialog's buttons are plain push buttons;
        // renaming it makes the assertion below stop the test before a null click.
        QPushButton *cancel = nullptr;
        for (QPushButton *b : box->buttons()) {
            if (b->text() == u"إلغاء"_s)
                cancel = b;
        }
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        test::drainEvents();
        EXPECT_EQ(question(), nullptr);
        EXPECT_EQ(signOuts, 0);
    }
}

TEST_F(DashboardDrawerNavigationTest, OpenedByKeyAnEntryTakesTheTitleItIsGivenAndTheShopEditorHasNoRow)
{
    giveEveryScreen();
    NavigationNotifier navigation;
    // openEntry() is given only the screens and the navigation, so it knows neither the role nor
    // the shop's features. Callers that need the permission ask allowsNow() separately, as the
    // table further down does. The last argument replaces the entry's own label as the title.
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"cash_management"_s, navigation, u"إدارة الصندوق"_s));
    EXPECT_EQ(navigation.state().screen.kind, u"CashManagementDashboardScreen"_s);
    EXPECT_EQ(navigation.state().title, u"إدارة الصندوق"_s);
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"shop_settings"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"ModernShopSetupScreen"_s);
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"home"_s, navigation));
    EXPECT_TRUE(navigation.isAtHome());
    employee.setEmployeeState(EmployeeState::noRecord());
    const auto d = drawer();
    // Both keys open by name above, yet neither has a button in the owner's drawer, so a missing
    // row does not mean an unknown key.
    EXPECT_EQ(d->entry(u"shop_settings"_s), nullptr);
    EXPECT_EQ(d->entry(u"home"_s), nullptr);
    // Who may open a page without a row: the owner and the manager the shop editor, everyone home.
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        bool shopEditor;
    };
    // The last case uses the owner's own account: while the record is loading, even that account
    // is refused the shop editor, but home stays open.
    const Row rows[] = {{"the owner", kShop, EmployeeState::noRecord(), true},
                        {"a manager", u"emp1"_s, EmployeeState::withRole(u"manager"_s), true},
                        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), false},
                        {"loading", kShop, EmployeeState::loading(), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        EXPECT_EQ(DashboardDrawerNavigation::allowsNow(screens, u"shop_settings"_s, access()), row.shopEditor);
        EXPECT_TRUE(DashboardDrawerNavigation::allowsNow(screens, u"home"_s, access()));
        // One side is a std::string so that the names are compared by content; two char pointers
        // would be compared by address. Of these four cases only the owner may open the employees,
        // the manager included among those refused.
        EXPECT_EQ(DashboardDrawerNavigation::allowsNow(screens, u"employees"_s, access()), row.name == std::string("the owner"));
    }
}

TEST_F(DashboardDrawerNavigationTest, ScreenshotsOfEachRolesDrawerCollapsedAndExpandedWideAndNarrowLightAndDark)
{
    AppFonts::install();
    // The direction applies to the whole application, so it is set back at the end for the tests
    // that run later.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    giveEveryScreen();
    shop.setShopState(shopOf(everyFeatureOn(), u"jewelry"_s));
    pending.setCount(3);
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/drawer"_s;
    QDir().mkpath(dir);
    // Three roles are enough for the pictures. The account changes along with the record because
    // the owner is recognised by the account and the others by their record.
    const struct {
        const char *name;
        QString account;
        EmployeeState employee;
    } roles[] = {{"owner", kShop, EmployeeState::noRecord()},
                 {"manager", u"emp1"_s, EmployeeState::withRole(u"Manager"_s, kShop)},
                 {"cashier", u"emp1"_s, EmployeeState::withRole(u"Cashier"_s, kShop)}};
    int saved = 0;
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        for (const auto &role : roles) {
            account.setAccountId(role.account);
            employee.setEmployeeState(role.employee);
            // A wide desktop window and a narrow one of 400 pixels, so the drawer is pictured in
            // both layouts with otherwise equal content.
            for (const auto &[width, size] : {std::pair{"wide", QSize(1366, 768)}, std::pair{"narrow", QSize(400, 820)}}) {
                // Declared ahead of the main screen because deps holds a plain pointer to it:
                // locals are destroyed in reverse order, so the notifier is still there while the
                // screen goes away.
                NavigationNotifier navigation;
                MainScreenDeps deps;
                deps.navigation = &navigation;
                deps.shop = &shop;
                // The content is created with the parent it is handed, which then owns it; no
                // smart pointer may hold it as well.
                deps.drawerContent = [this](QWidget *parent, NavigateCallback onNavigate) -> QWidget * {
                    return new DashboardDrawerNavigation(access(), screens, std::move(onNavigate), parent);
                };
                MainScreen main(deps);
                ThemeController theme(mode);
                theme.follow(&main);
                main.resize(size);
                main.show();
                main.openDrawer();
                // Both pictures wait for the animations, or they would catch the drawer or its
                // rows halfway through a movement and differ from run to run.
                settleAnimations();
                auto *d = qobject_cast<DashboardDrawerNavigation *>(main.drawer()->content());
                ASSERT_NE(d, nullptr);
                // Gives names such as owner_wide_light, to which _collapsed.png or _expanded.png
                // is added, so no two combinations write to the same file.
                const QString base = QString::fromUtf8(role.name) + u'_' + QString::fromUtf8(width)
                                     + (mode == ThemeMode::dark ? u"_dark"_s : u"_light"_s);
                EXPECT_TRUE(main.grab().save(QDir(dir).filePath(base + u"_collapsed.png"_s)));
                QTest::mouseClick(d->advancedBar(), Qt::LeftButton);
                settleAnimations();
                // The advanced rows in view, as a person scrolls down to them.
                if (auto *scroll = d->findChild<QScrollArea *>(u"drawerScroll"_s))
                    scroll->ensureWidgetVisible(d->entry(d->advancedKeys().constLast()));
                test::drainEvents();
                EXPECT_TRUE(main.grab().save(QDir(dir).filePath(base + u"_expanded.png"_s)));
                saved += 2;
                // The theme lets go of the main screen before the two are destroyed at the end of
                // this round.
                theme.follow(nullptr);
            }
        }
    }
    // Clears the application's style sheet so that nothing of the last theme, the dark one,
    // reaches later tests.
    qApp->setStyleSheet(QString());
    // 2 themes x 3 roles x 2 sizes x 2 pictures each = 24. The count guards against a loop that is
    // quietly skipped.
    EXPECT_EQ(saved, 24);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(DashboardDrawerNavigationTest, TheEntriesFollowTheRecordAsItLoads)
{
    shop.setShopState(shopOf({}, u"jewelry"_s));
    account.setAccountId(u"emp1"_s);
    const auto d = drawer();
    d->show();
    // Of the three default screens, the employees are for the owner, the gold board needs at least
    // a manager, and the shop editor has no row, so an employee without a known role sees nothing.
    ASSERT_EQ(d->visibleKeys(), QStringList{});
    // The same drawer stays open while the record changes. The manager's role adds the gold board
    // and the cashier's takes it away again, so rows must be both added and removed live.
    employee.setEmployeeState(EmployeeState::withRole(u"manager"_s));
    EXPECT_EQ(d->visibleKeys(), QStringList{u"gold_prices"_s}) << "the jewelry shop's board, for managers";
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    EXPECT_EQ(d->visibleKeys(), QStringList{});
}

TEST_F(DashboardDrawerNavigationTest, AnEntryWithoutItsScreenIsLeftOut)
{
    employee.setEmployeeState(EmployeeState::noRecord());
    shop.setShopState(shopOf({}, u"jewelry"_s));
    // An empty factory is the only thing in the way: the shop sells jewelry and the account is the
    // owner's, so the row would be listed otherwise.
    screens.goldPrices = {};
    const auto d = drawer();
    d->show();
    EXPECT_EQ(d->entry(u"gold_prices"_s), nullptr);
    // The exact list also confirms that the shop editor, whose screen is given, does not appear as
    // a row.
    EXPECT_EQ(d->visibleKeys(), (QStringList{u"employees"_s}));
}

TEST_F(DashboardDrawerNavigationTest, TheCashDrawerEntryShowsForEveryRoleAndOpensUnderItsLabel)
{
    screens.cashManagement = [](QWidget *parent) { return namedPage(parent, u"cashPage"_s); };
    // These stand outside the loop since the callback writes to them by reference and each drawer
    // is gone at the end of its round.
    std::optional<ScreenEntry> opened;
    QString title;
    // A cashier and a record that is still loading are the two least privileged situations here,
    // so a row shown for both is open to any role.
    for (const EmployeeState &state : {EmployeeState::withRole(u"cashier"_s), EmployeeState::loading()}) {
        account.setAccountId(u"emp1"_s);
        employee.setEmployeeState(state);
        const auto d = drawer([&](ScreenEntry entry, const QString &t) {
            opened = std::move(entry);
            title = t;
        });
        d->show();
        // The screen itself decides who may open or close the drawer.
        ASSERT_TRUE(d->visibleKeys().contains(u"cash_management"_s));
        // A click does not change any navigation by itself here: the drawer hands the screen entry
        // and the title to the callback, and the title is the row's own label.
        QTest::mouseClick(d->entry(u"cash_management"_s), Qt::LeftButton);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->kind, u"CashManagementDashboardScreen"_s);
        EXPECT_EQ(title, u"الصندوق"_s);
    }
}

TEST_F(DashboardDrawerNavigationTest, TheReturnsEntryShowsForOwnersAndManagersWhileReturnsAreOn)
{
    screens.returns = [](QWidget *parent) { return namedPage(parent, u"returnsPage"_s); };
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QVariantMap features;
        bool shown;
    };
    const QVariantMap on{{u"returnsManagement"_s, true}};
    // The feature must be present and true. The last two cases show that false and absent are
    // treated alike for the returns, and the cashier that the feature alone is not enough.
    const Row rows[] = {
        {"the owner, feature on", kShop, EmployeeState::noRecord(), on, true},
        {"a manager, feature on", u"emp1"_s, EmployeeState::withRole(u"Manager"_s), on, true},
        {"a cashier, feature on", u"emp1"_s, EmployeeState::withRole(u"Cashier"_s), on, false},
        {"the owner, feature off", kShop, EmployeeState::noRecord(), {{u"returnsManagement"_s, false}}, false},
        {"the owner, feature absent", kShop, EmployeeState::noRecord(), {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        // Built directly instead of through shopOf(), so the fixture's business type stays as it
        // is.
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, row.features}));
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys().contains(u"returns"_s), row.shown);
        if (row.shown) {
            EXPECT_EQ(d->entry(u"returns"_s)->text(), u"المرتجعات"_s);
        }
    }
    // Among the records entries, after the sales history.
    QStringList keys;
    // items() lists the entries without a drawer and so without role or feature, which makes it
    // the place to check their order.
    for (const auto &item : DashboardDrawerNavigation::items(screens))
        keys.append(item.id);
    // indexOf() gives -1 for a key that is not in the list, and no index plus one equals -1, so
    // the check also fails if the returns are missing altogether.
    EXPECT_EQ(keys.indexOf(u"returns"_s), keys.indexOf(u"sales_management"_s) + 1);
}

TEST_F(DashboardDrawerNavigationTest, TheLoyaltyEntryShowsForOwnersAndManagersWhileTheFeatureIsOn)
{
    screens.loyalty = [](QWidget *parent) { return namedPage(parent, u"loyaltyPage"_s); };
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QVariantMap features;
        bool shown;
    };
    const QVariantMap on{{u"loyalty"_s, true}};
    // The last case holds the text "true" rather than a boolean and still hides the entry: only a
    // real true switches the feature on.
    const Row rows[] = {
        {"the owner, feature on", kShop, EmployeeState::noRecord(), on, true},
        {"a manager, feature on", u"emp1"_s, EmployeeState::withRole(u"manager"_s), on, true},
        {"a cashier, feature on", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), on, false},
        {"the owner, feature off", kShop, EmployeeState::noRecord(), {{u"loyalty"_s, false}}, false},
        {"the owner, feature absent", kShop, EmployeeState::noRecord(), {}, false},
        {"the owner, feature as text", kShop, EmployeeState::noRecord(), {{u"loyalty"_s, u"true"_s}}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, row.features}));
        // Loyalty belongs to the advanced section, so the drawer has to be expanded before its key
        // can be among the visible ones.
        const auto d = expanded(drawer());
        EXPECT_EQ(d->visibleKeys().contains(u"loyalty"_s), row.shown);
        // Where the role or the feature rules the entry out, its button does not exist at all; it
        // is not merely hidden. Code that uses entry() therefore has to expect null.
        EXPECT_EQ(d->entry(u"loyalty"_s) != nullptr, row.shown);
        if (row.shown) {
            EXPECT_EQ(d->entry(u"loyalty"_s)->text(), u"برنامج الولاء"_s);
        }
    }
    // The entry follows the shop's switch while the drawer is open.
    account.setAccountId(kShop);
    employee.setEmployeeState(EmployeeState::noRecord());
    // The drawer remains open and expanded while the feature map is replaced by an empty one. For
    // loyalty a missing key means off, so the row has to go without the drawer being rebuilt.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, on}));
    const auto d = expanded(drawer());
    ASSERT_TRUE(d->visibleKeys().contains(u"loyalty"_s));
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    EXPECT_FALSE(d->visibleKeys().contains(u"loyalty"_s));
}

TEST_F(DashboardDrawerNavigationTest, TheSellingScreenIsOpenToEveryRoleOnceGiven)
{
    screens.pos = [](QWidget *parent) { return namedPage(parent, u"posPage"_s); };
    const struct {
        const char *name;
        QString account;
        EmployeeState employee;
    } rows[] = {{"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s)},
                {"the owner", kShop, EmployeeState::noRecord()},
                {"the record still loading", u"emp1"_s, EmployeeState::loading()}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        // Starts empty for each case and takes the kind and then the title of every call, so the
        // comparison below also proves that a click reports exactly once; two calls would leave
        // four strings.
        QStringList opened;
        const auto d = drawer([&](ScreenEntry entry, const QString &title) { opened << entry.kind << title; });
        d->show();
        EXPECT_TRUE(d->visibleKeys().contains(u"pos"_s));
        QTest::mouseClick(d->entry(u"pos"_s), Qt::LeftButton);
        EXPECT_EQ(opened, (QStringList{u"PosScreen"_s, u"الكاشير"_s}));
    }
}

TEST_F(DashboardDrawerNavigationTest, AnEntryOpensItsScreenInTheMainScreen)
{
    AppFonts::install();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    employee.setEmployeeState(EmployeeState::noRecord());
    shop.setShopState(shopOf({}, u"jewelry"_s));
    NavigationNotifier navigation;
    MainScreenDeps deps;
    deps.navigation = &navigation;
    deps.shop = &shop;
    // Connects the drawer to the real navigation: the callback comes from the main screen, so a
    // click here changes the shown page, unlike in the tests that pass their own callback.
    deps.drawerContent = [this](QWidget *parent, NavigateCallback onNavigate) -> QWidget * {
        auto *d = new DashboardDrawerNavigation(access(), screens, std::move(onNavigate), parent);
        return d;
    };
    MainScreen main(deps);
    main.resize(900, 640);
    main.show();
    main.openDrawer();
    test::drainEvents();

    // The pointer is used again after the drawer has closed and reopened, so the test relies on
    // the main screen keeping the same content widget for its whole life.
    auto *d = qobject_cast<DashboardDrawerNavigation *>(main.drawer()->content());
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->entry(u"gold_prices"_s), nullptr);
    EXPECT_EQ(d->entry(u"gold_prices"_s)->text(), u"أسعار الذهب"_s);
    const QImage shot = main.grab().toImage();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(u"dashboard_drawer.png"_s)));

    // One click has to do three things: close the drawer, record the screen with its title, and
    // put the page into the body. The events are drained first so that all of it has happened.
    QTest::mouseClick(d->entry(u"gold_prices"_s), Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(main.isDrawerOpen());
    EXPECT_EQ(navigation.state().screen.kind, u"GoldPriceScreen"_s);
    EXPECT_EQ(navigation.state().title, u"أسعار الذهب"_s);
    QWidget *body = main.currentScreen();
    ASSERT_NE(body, nullptr);
    // The page may be the body itself or sit inside a wrapper, so both are accepted; the object
    // name proves that the gold factory built it.
    EXPECT_TRUE(body->objectName() == u"goldPage"_s || body->findChild<QWidget *>(u"goldPage"_s))
        << "the body shows " << body->metaObject()->className();

    // Home is the app bar's back arrow now, not a drawer entry.
    EXPECT_EQ(d->entry(u"home"_s), nullptr);
    ASSERT_TRUE(main.backButton()->isVisible());
    QTest::mouseClick(main.backButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(navigation.isAtHome());

    // The owner's employee list, under its own title.
    main.openDrawer();
    // The drawer is opened again first, because choosing the gold board closed it.
    QTest::mouseClick(d->entry(u"employees"_s), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(navigation.state().screen.kind, u"EmployeeManagementScreen"_s);
    // The title says "employee management", which shows that the title goes with the entry chosen
    // and does not linger from the gold board.
    EXPECT_EQ(navigation.state().title, u"إدارة الموظفين"_s);
    QWidget *employees = main.currentScreen();
    ASSERT_NE(employees, nullptr);
    EXPECT_TRUE(employees->objectName() == u"employeesPage"_s || employees->findChild<QWidget *>(u"employeesPage"_s));
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// The brands are reached from the product list's bar now; the drawer holds the list itself.
TEST_F(DashboardDrawerNavigationTest, TheProductsEntryIsForEveryRoleAndTheBrandsEntryIsGone)
{
    screens.products = [](QWidget *parent) { return namedPage(parent, u"productsPage"_s); };
    const struct {
        const char *name;
        QString account;
        EmployeeState employee;
    } rows[] = {
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s)},
        {"the record still loading", kShop, EmployeeState::loading()},
        {"the shop's owner", kShop, EmployeeState::noRecord()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        const auto d = drawer();
        d->show();
        EXPECT_TRUE(d->visibleKeys().contains(u"products"_s));
        EXPECT_FALSE(d->visibleKeys().contains(u"brands"_s));
        EXPECT_EQ(d->entry(u"brands"_s), nullptr);
    }
    // The loop ended with the owner, so the least privileged role is set again to show that a
    // cashier can also open the list and not just see it.
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    account.setAccountId(u"emp1"_s);
    QString kind;
    QString title;
    QWidget *built = nullptr;
    // The callback builds the page itself from the entry, which shows that the entry carries a
    // usable factory and not just a kind.
    const auto d = drawer([&](ScreenEntry screen, const QString &t) {
        kind = screen.kind;
        title = t;
        // Built without a parent, so nobody else owns the page and the test deletes it at the end.
        // An entry with an empty factory would leave null here and stop at the assertion.
        built = screen.build ? screen.build(nullptr) : nullptr;
    });
    d->show();
    QTest::mouseClick(d->entry(u"products"_s), Qt::LeftButton);
    EXPECT_EQ(kind, u"UnifiedProductsScreen"_s);
    EXPECT_EQ(title, u"المنتجات"_s);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->objectName(), u"productsPage"_s);
    delete built;
}

} // namespace
} // namespace norvale

namespace norvale {
namespace {

// Adds the two screens about cash to the three defaults, so everything the base fixture offers can
// be used unchanged.
class DashboardDrawerCashEntriesTest : public DashboardDrawerNavigationTest {
protected:
    DashboardDrawerCashEntriesTest()
    {
        screens.expenses = [](QWidget *parent) { return namedPage(parent, u"expensesPage"_s); };
        screens.ownerTransactions = [](QWidget *parent) { return namedPage(parent, u"ownerPage"_s); };
    }

    // Builds a new drawer for each question, so the answer reflects the sources as they are at the
    // call. It is expanded because owner_transactions is an advanced entry; expenses is a plain
    // one and is found either way.
    bool shows(const QString &key)
    {
        return expanded(drawer())->visibleKeys().contains(key);
    }
};

TEST_F(DashboardDrawerCashEntriesTest, ExpensesAreForOwnersAndManagersTheDrawerMoneyForTheOwner)
{
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        bool expenses;
        bool ownerTransactions;
    };
    // The shop has no features here, and a missing depositsAndWithdrawals counts as on, so the
    // differences come from the role alone. The manager gets the expenses without the owner's
    // transactions.
    const Row rows[] = {
        {"the owner", kShop, EmployeeState::noRecord(), true, true},
        {"a manager", u"emp1"_s, EmployeeState::withRole(u"manager"_s), true, false},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), false, false},
        {"the record loading", kShop, EmployeeState::loading(), false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        EXPECT_EQ(shows(u"expenses"_s), row.expenses);
        EXPECT_EQ(shows(u"owner_transactions"_s), row.ownerTransactions);
    }
}

TEST_F(DashboardDrawerCashEntriesTest, TheDrawerMoneyEntryHidesOnlyWhenItsFeatureIsSetFalse)
{
    employee.setEmployeeState(EmployeeState::noRecord());
    struct Row {
        const char *name;
        QVariantMap features;
        bool shown;
    };
    // The mirror image of the loyalty rule: only a real false switches this entry off. The text
    // "false" is not a boolean, so the entry stays, just as the text "true" does not switch
    // loyalty on.
    const Row rows[] = {
        {"no key", {}, true},
        {"true", {{u"depositsAndWithdrawals"_s, true}}, true},
        {"false", {{u"depositsAndWithdrawals"_s, false}}, false},
        {"the text false", {{u"depositsAndWithdrawals"_s, u"false"_s}}, true},
        {"another key false", {{u"onlineStore"_s, false}}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, row.features}));
        EXPECT_EQ(shows(u"owner_transactions"_s), row.shown);
        // The expenses stay in every case, so switching the other entry off does not take its
        // neighbour along.
        EXPECT_TRUE(shows(u"expenses"_s));
    }
    // The entry follows the switch while the drawer is open.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    const auto d = expanded(drawer());
    ASSERT_TRUE(d->visibleKeys().contains(u"owner_transactions"_s));
    // Starting from a map without the key, an explicit false has to remove the row and its button
    // from the drawer that is already open.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"depositsAndWithdrawals"_s, false}}}));
    EXPECT_FALSE(d->visibleKeys().contains(u"owner_transactions"_s));
    EXPECT_EQ(d->entry(u"owner_transactions"_s), nullptr);
}

TEST_F(DashboardDrawerCashEntriesTest, AnEntryOpenedByKeyShowsItsScreenUnderItsLabel)
{
    NavigationNotifier navigation;
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"expenses"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"ExpensesScreen"_s);
    EXPECT_EQ(navigation.state().title, u"المصاريف"_s);
    QWidget parent;
    // The page belongs to the parent on the stack and goes with it at the end of the test, so it
    // is not deleted here.
    QWidget *page = navigation.state().screen.build(&parent);
    EXPECT_EQ(page->objectName(), u"expensesPage"_s);
    // An unknown key is reported by the return value and leaves the navigation alone, so the title
    // checked next is still that of the expenses.
    EXPECT_FALSE(DashboardDrawerNavigation::openEntry(screens, u"no_such_entry"_s, navigation));
    EXPECT_EQ(navigation.state().title, u"المصاريف"_s);
}

TEST_F(DashboardDrawerNavigationTest, ThePurchaseOrdersEntryIsForOwnersAndManagersUnlessSwitchedOffAndTheGuideNamesIt)
{
    screens.purchaseOrders = [](QWidget *parent) { return namedPage(parent, u"purchaseOrdersPage"_s); };
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QVariantMap features;
        bool shown;
    };
    // An Inventory Manager is let in here, unlike a cashier, but only with a record that fits the
    // shop: the same role with the shop id "elsewhere" is refused. The feature hides the entry
    // only when it is explicitly false.
    const Row rows[] = {
        {"the owner, no key", kShop, EmployeeState::noRecord(), {}, true},
        {"a manager, no key", u"emp1"_s, EmployeeState::withRole(u"manager"_s), {}, true},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), {}, false},
        {"Inventory Manager", u"emp1"_s, EmployeeState::withRole(u"Inventory Manager"_s), {}, true},
        {"an Inventory Manager record of another shop", u"emp1"_s,
         EmployeeState::withRole(u"Inventory Manager"_s, u"elsewhere"_s), {}, false},
        {"the owner, switched on", kShop, EmployeeState::noRecord(), {{u"purchaseOrders"_s, true}}, true},
        {"the owner, switched off", kShop, EmployeeState::noRecord(), {{u"purchaseOrders"_s, false}}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, row.features}));
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys().contains(u"purchase_orders"_s), row.shown);
        if (row.shown) {
            EXPECT_EQ(d->entry(u"purchase_orders"_s)->text(), u"استلام بضاعة"_s);
        }
    }

    NavigationNotifier navigation;
    // The last case above left the feature switched off, and the entry still opens, since
    // openEntry() does not look at the shop at all.
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"purchase_orders"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"PurchaseOrderListScreen"_s);
    EXPECT_EQ(navigation.state().title, u"استلام بضاعة"_s);
    // The guide opens it under its own name.
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"purchase_orders"_s, navigation, u"دخول بضاعة"_s));
    EXPECT_EQ(navigation.state().title, u"دخول بضاعة"_s);
    QWidget parent;
    EXPECT_EQ(navigation.state().screen.build(&parent)->objectName(), u"purchaseOrdersPage"_s);
}

TEST_F(DashboardDrawerNavigationTest, TheDiscountsEntryIsForOwnersAndManagersOfShopsWithTheFeatureAndOpensByItsKey)
{
    screens.discounts = [](QWidget *parent) { return namedPage(parent, u"discountsPage"_s); };
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QVariantMap features;
        bool shown;
    };
    const QVariantMap on{{u"discountManagement"_s, true}};
    // The feature has to be true, and the cashier is refused even then. Discounts are a plain
    // entry, so the drawer needs no expanding here.
    const Row rows[] = {
        {"the owner, feature on", kShop, EmployeeState::noRecord(), on, true},
        {"a manager, feature on", u"emp1"_s, EmployeeState::withRole(u"manager"_s), on, true},
        {"a cashier, feature on", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), on, false},
        {"the owner, feature off", kShop, EmployeeState::noRecord(), {{u"discountManagement"_s, false}}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, row.features}));
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys().contains(u"discounts"_s), row.shown);
    }

    NavigationNotifier navigation;
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"discounts"_s, navigation));
    // The kind is the stable name of the screen and differs from the key used to open it, here
    // "discounts", so a rename of either has to be matched in this check.
    EXPECT_EQ(navigation.state().screen.kind, u"DiscountsManagementScreen"_s);
    EXPECT_EQ(navigation.state().title, u"الخصومات"_s);
    QWidget parent;
    EXPECT_EQ(navigation.state().screen.build(&parent)->objectName(), u"discountsPage"_s);
}

TEST_F(DashboardDrawerNavigationTest, TheInstallmentsEntryIsForOwnersAndManagersOfShopsWithTheFeatureAndOpensByItsKey)
{
    screens.installments = [](QWidget *parent) { return namedPage(parent, u"installmentsPage"_s); };
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QVariantMap features;
        bool shown;
    };
    const QVariantMap on{{u"installments"_s, true}};
    // With the feature on, an employee whose record is still loading is treated like the cashier,
    // so the entry cannot appear briefly and vanish once the role is known.
    const Row rows[] = {
        {"the owner, feature on", kShop, EmployeeState::noRecord(), on, true},
        {"a manager, feature on", u"emp1"_s, EmployeeState::withRole(u"manager"_s), on, true},
        {"a cashier, feature on", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), on, false},
        {"the record still loading", u"emp1"_s, EmployeeState::loading(), on, false},
        {"the owner, feature off", kShop, EmployeeState::noRecord(), {{u"installments"_s, false}}, false},
        {"the owner, feature missing", kShop, EmployeeState::noRecord(), {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, row.features}));
        // Installments are an advanced entry, so without expanding, the visible keys would lack it
        // even for the owner.
        const auto d = expanded(drawer());
        EXPECT_EQ(d->visibleKeys().contains(u"installments"_s), row.shown);
        EXPECT_EQ(d->entry(u"installments"_s) != nullptr, row.shown);
        if (row.shown) {
            EXPECT_EQ(d->entry(u"installments"_s)->text(), u"الأقساط"_s);
        }
    }

    NavigationNotifier navigation;
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"installments"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"InstallmentDashboardScreen"_s);
    EXPECT_EQ(navigation.state().title, u"الأقساط"_s);
    QWidget parent;
    EXPECT_EQ(navigation.state().screen.build(&parent)->objectName(), u"installmentsPage"_s);
}

TEST_F(DashboardDrawerNavigationTest, TheClientsEntryIsForOwnersAndManagersAndOpensByItsKey)
{
    screens.clients = [](QWidget *parent) { return namedPage(parent, u"clientsPage"_s); };
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        bool shown;
    };
    // There is no feature column because the shop has no features set in any case and the owner
    // still sees the clients; only the role decides in these four.
    const Row rows[] = {
        {"the owner", kShop, EmployeeState::noRecord(), true},
        {"a manager", u"emp1"_s, EmployeeState::withRole(u"manager"_s), true},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), false},
        {"a record still loading", u"emp1"_s, EmployeeState::loading(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys().contains(u"clients"_s), row.shown);
        if (row.shown) {
            EXPECT_EQ(d->entry(u"clients"_s)->text(), u"الزبائن والديون"_s);
        }
    }

    NavigationNotifier navigation;
    // The sources still hold the last case, an employee whose record is loading and who gets no
    // row, yet opening by key works because no role is passed in.
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"clients"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"ProfessionalClientManagementScreen"_s);
    EXPECT_EQ(navigation.state().title, u"الزبائن والديون"_s);
    QWidget parent;
    EXPECT_EQ(navigation.state().screen.build(&parent)->objectName(), u"clientsPage"_s);
}

} // namespace

} // namespace norvale
