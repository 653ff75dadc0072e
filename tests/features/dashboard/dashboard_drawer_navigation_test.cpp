#include "features/dashboard/presentation/dashboard_drawer_navigation.h"

#include "core/presentation/main_drawer.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

const QString kShop = u"owner1"_s;

QWidget *namedPage(QWidget *parent, const QString &name)
{
    auto *page = new QLabel(name, parent);
    page->setObjectName(name);
    return page;
}

class DashboardDrawerNavigationTest : public ::testing::Test {
protected:
    DashboardDrawerNavigationTest()
    {
        screens.goldPrices = [](QWidget *parent) { return namedPage(parent, u"goldPage"_s); };
        screens.shopSettings = [](QWidget *parent) { return namedPage(parent, u"settingsPage"_s); };
        screens.employees = [](QWidget *parent) { return namedPage(parent, u"employeesPage"_s); };
    }

    std::unique_ptr<DashboardDrawerNavigation> drawer(NavigateCallback onNavigate = {})
    {
        return std::make_unique<DashboardDrawerNavigation>(DashboardDrawerAccess{&shop, &employee, &account}, screens,
                                                           std::move(onNavigate));
    }

    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee;
    ManualAccountSource account{kShop};
    DashboardDrawerScreens screens;
};

TEST_F(DashboardDrawerNavigationTest, EachRoleSeesItsEntries)
{
    const QStringList everyone{u"home"_s};
    const QStringList managers{u"home"_s, u"gold_prices"_s};
    const QStringList owners{u"home"_s, u"gold_prices"_s, u"shop_settings"_s, u"employees"_s};
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QStringList shown;
    };
    const Row rows[] = {
        {"the shop's owner without a record", kShop, EmployeeState::noRecord(), owners},
        {"the shop's owner with an Owner record", kShop, EmployeeState::withRole(u"Owner"_s), owners},
        {"a manager", u"emp1"_s, EmployeeState::withRole(u"Manager"_s), managers},
        {"a manager in lower case", u"emp1"_s, EmployeeState::withRole(u"manager"_s), managers},
        {"a manager with blanks", u"emp1"_s, EmployeeState::withRole(u" MANAGER "_s), managers},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), everyone},
        {"an Owner record of another account", u"emp1"_s, EmployeeState::withRole(u"Owner"_s), everyone},
        {"another account without a record", u"emp1"_s, EmployeeState::noRecord(), everyone},
        {"the record still loading", kShop, EmployeeState::loading(), everyone},
        {"the record failed to load", kShop, EmployeeState::failed(), everyone},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys(), row.shown);
        // A hidden entry can't be pressed either.
        EXPECT_EQ(d->entry(u"gold_prices"_s)->isEnabled(), row.shown.contains(u"gold_prices"_s));
    }
}

TEST_F(DashboardDrawerNavigationTest, TheEntriesFollowTheRecordAsItLoads)
{
    account.setAccountId(u"emp1"_s);
    const auto d = drawer();
    d->show();
    ASSERT_EQ(d->visibleKeys(), QStringList{u"home"_s});
    employee.setEmployeeState(EmployeeState::withRole(u"manager"_s));
    EXPECT_EQ(d->visibleKeys(), (QStringList{u"home"_s, u"gold_prices"_s}));
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    EXPECT_EQ(d->visibleKeys(), QStringList{u"home"_s});
}

TEST_F(DashboardDrawerNavigationTest, AnEntryWithoutItsScreenIsLeftOut)
{
    employee.setEmployeeState(EmployeeState::noRecord());
    screens.shopSettings = {};
    const auto d = drawer();
    d->show();
    EXPECT_EQ(d->entry(u"shop_settings"_s), nullptr);
    EXPECT_EQ(d->visibleKeys(), (QStringList{u"home"_s, u"gold_prices"_s, u"employees"_s}));
}

TEST_F(DashboardDrawerNavigationTest, TheCashDrawerEntryShowsForEveryRoleAndOpensUnderItsLabel)
{
    screens.cashManagement = [](QWidget *parent) { return namedPage(parent, u"cashPage"_s); };
    std::optional<ScreenEntry> opened;
    QString title;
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
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, row.features}));
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys().contains(u"returns"_s), row.shown);
        EXPECT_EQ(d->entry(u"returns"_s)->text(), u"المرتجعات"_s);
    }
    // Among the records entries, after the sales history.
    QStringList keys;
    for (const auto &item : DashboardDrawerNavigation::items(screens))
        keys.append(item.key);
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
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys().contains(u"loyalty"_s), row.shown);
        EXPECT_EQ(d->entry(u"loyalty"_s)->isEnabled(), row.shown);
        EXPECT_EQ(d->entry(u"loyalty"_s)->text(), u"برنامج الولاء"_s);
    }
    // The entry follows the shop's switch while the drawer is open.
    account.setAccountId(kShop);
    employee.setEmployeeState(EmployeeState::noRecord());
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, on}));
    const auto d = drawer();
    d->show();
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
        QStringList opened;
        const auto d = drawer([&](ScreenEntry entry, const QString &title) { opened << entry.kind << title; });
        d->show();
        EXPECT_TRUE(d->visibleKeys().contains(u"pos"_s));
        QTest::mouseClick(d->entry(u"pos"_s), Qt::LeftButton);
        EXPECT_EQ(opened, (QStringList{u"PosScreen"_s, u"نقطة البيع"_s}));
    }
}

TEST_F(DashboardDrawerNavigationTest, AnEntryOpensItsScreenInTheMainScreen)
{
    AppFonts::install();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    employee.setEmployeeState(EmployeeState::noRecord());
    NavigationNotifier navigation;
    MainScreenDeps deps;
    deps.navigation = &navigation;
    deps.shop = &shop;
    deps.drawerContent = [this](QWidget *parent, NavigateCallback onNavigate) -> QWidget * {
        auto *d = new DashboardDrawerNavigation(DashboardDrawerAccess{&shop, &employee, &account}, screens,
                                                std::move(onNavigate), parent);
        return d;
    };
    MainScreen main(deps);
    main.resize(900, 640);
    main.show();
    main.openDrawer();
    test::drainEvents();

    auto *d = qobject_cast<DashboardDrawerNavigation *>(main.drawer()->content());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->entry(u"gold_prices"_s)->text(), u"أسعار الذهب"_s);
    const QImage shot = main.grab().toImage();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(u"dashboard_drawer.png"_s)));

    QTest::mouseClick(d->entry(u"gold_prices"_s), Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(main.isDrawerOpen());
    EXPECT_EQ(navigation.state().screen.kind, u"GoldPriceScreen"_s);
    EXPECT_EQ(navigation.state().title, u"أسعار الذهب"_s);
    QWidget *body = main.currentScreen();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->objectName() == u"goldPage"_s || body->findChild<QWidget *>(u"goldPage"_s))
        << "the body shows " << body->metaObject()->className();

    main.openDrawer();
    QTest::mouseClick(d->entry(u"home"_s), Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(navigation.isAtHome());

    // The owner's employee list, under its own title.
    main.openDrawer();
    QTest::mouseClick(d->entry(u"employees"_s), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(navigation.state().screen.kind, u"EmployeeManagementScreen"_s);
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
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    account.setAccountId(u"emp1"_s);
    QString kind;
    QString title;
    QWidget *built = nullptr;
    const auto d = drawer([&](ScreenEntry screen, const QString &t) {
        kind = screen.kind;
        title = t;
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

class DashboardDrawerCashEntriesTest : public DashboardDrawerNavigationTest {
protected:
    DashboardDrawerCashEntriesTest()
    {
        screens.expenses = [](QWidget *parent) { return namedPage(parent, u"expensesPage"_s); };
        screens.ownerTransactions = [](QWidget *parent) { return namedPage(parent, u"ownerPage"_s); };
    }

    bool shows(const QString &key)
    {
        const auto d = drawer();
        d->show();
        return d->visibleKeys().contains(key);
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
        EXPECT_TRUE(shows(u"expenses"_s));
    }
    // The entry follows the switch while the drawer is open.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    const auto d = drawer();
    d->show();
    ASSERT_TRUE(d->visibleKeys().contains(u"owner_transactions"_s));
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"depositsAndWithdrawals"_s, false}}}));
    EXPECT_FALSE(d->visibleKeys().contains(u"owner_transactions"_s));
    EXPECT_FALSE(d->entry(u"owner_transactions"_s)->isEnabled());
}

TEST_F(DashboardDrawerCashEntriesTest, AnEntryOpenedByKeyShowsItsScreenUnderItsLabel)
{
    NavigationNotifier navigation;
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"expenses"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"ExpensesScreen"_s);
    EXPECT_EQ(navigation.state().title, u"المصاريف"_s);
    QWidget parent;
    QWidget *page = navigation.state().screen.build(&parent);
    EXPECT_EQ(page->objectName(), u"expensesPage"_s);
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
    const Row rows[] = {
        {"the owner, no key", kShop, EmployeeState::noRecord(), {}, true},
        {"a manager, no key", u"emp1"_s, EmployeeState::withRole(u"manager"_s), {}, true},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"cashier"_s), {}, false},
        {"Inventory Manager", u"emp1"_s, EmployeeState::withRole(u"Inventory Manager"_s), {}, false},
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
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"purchase_orders"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"PurchaseOrderListScreen"_s);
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
        const auto d = drawer();
        d->show();
        EXPECT_EQ(d->visibleKeys().contains(u"installments"_s), row.shown);
        EXPECT_EQ(d->entry(u"installments"_s)->isEnabled(), row.shown);
        EXPECT_EQ(d->entry(u"installments"_s)->text(), u"الأقساط"_s);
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
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(screens, u"clients"_s, navigation));
    EXPECT_EQ(navigation.state().screen.kind, u"ProfessionalClientManagementScreen"_s);
    EXPECT_EQ(navigation.state().title, u"الزبائن والديون"_s);
    QWidget parent;
    EXPECT_EQ(navigation.state().screen.build(&parent)->objectName(), u"clientsPage"_s);
}

} // namespace

} // namespace norvale
