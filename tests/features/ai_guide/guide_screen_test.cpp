/*
 * Checks the guide from its fixed content up to the page a card opens. The first two tests need no
 * window: they hold the content against the drawer's table and run the filter by features and
 * query. The others share a fixture that puts a real main screen on a navigator and opens the
 * guide with the help button. A card's target id becomes a page key, and the drawer's table then
 * supplies both the page and the answer to whether this user may open it. The shop, employee and
 * account sources are set by hand, and a fake clock drives the pause before a search, so a test
 * advances it to see results.
 */
#include "features/ai_guide/presentation/guide_screen.h"

#include "core/base/clock.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/routing/navigator.h"
#include "features/ai_guide/data/guide_data.h"
#include "features/ai_guide/presentation/guide_card_widget.h"
#include "features/ai_guide/presentation/guide_tab.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// One id serves as the shop and as the signed-in account, which makes the default user the owner.
// A test that needs an employee changes the account to another id.
const QString kShop = u"owner1"_s;

// The object name is what a test later reads to tell which page the main screen is showing.
QWidget *namedPage(QWidget *parent, const QString &name)
{
    auto *page = new QLabel(name, parent);
    page->setObjectName(name);
    return page;
}

// Features that are off are left out of the map instead of being stored as false, so the filter
// has to take a missing key as off.
QMap<QString, bool> flags(const QStringList &on)
{
    QMap<QString, bool> map;
    for (const QString &key : on)
        map.insert(key, true);
    return map;
}

// The same switches in the form a shop's record carries them, as variants that hold real booleans.
QVariantMap stored(const QStringList &on)
{
    QVariantMap map;
    for (const QString &key : on)
        map.insert(key, true);
    return map;
}

// With these four on the whole guide shows; with none of them on, seven of its twenty cards are
// hidden.
const QStringList kAllFour{u"returnsManagement"_s, u"debtsAndCredit"_s, u"supplierDebts"_s, u"onlineStore"_s};

TEST(GuideDataTest, TheContentHoldsEightSectionsTwentyCardsAndSixtyTwoStepsWhoseTargetsAllResolve)
{
    const QList<GuideSection> sections = GuideData::sections();
    int cards = 0;
    int steps = 0;
    // These two page keys are accepted beside the ids of the drawer's items.
    QStringList drawerKeys{u"home"_s, u"shop_settings"_s};
    // An empty set of screens is enough here, because only the ids of the items are read and no
    // page is built.
    for (const NavigationItem &item : DashboardDrawerNavigation::items({}))
        drawerKeys.append(item.id);
    for (const GuideSection &section : sections) {
        for (const GuideCard &card : section.cards) {
            ++cards;
            steps += int(card.steps.size());
            const std::optional<GuideScreen::Target> target = GuideScreen::targetOf(card.targetId);
            // The target is read on the next line, so a card whose id does not resolve must end
            // the test here.
            ASSERT_TRUE(target.has_value()) << card.targetId.toStdString();
            EXPECT_TRUE(drawerKeys.contains(target->pageKey)) << "a page the drawer's table opens: "
                                                              << target->pageKey.toStdString();
        }
    }
    EXPECT_EQ(sections.size(), 8);
    EXPECT_EQ(cards, 20);
    EXPECT_EQ(steps, 62);
    EXPECT_EQ(sections.at(0).cards.at(0).answer,
              u"افتح الكاشير واختار المنتجات من القائمة أو بالباركود. بعد إضافة كل الأصناف اضغط \"إتمام البيع\" واختار طريقة الدفع."_s);
    EXPECT_EQ(sections.at(7).cards.at(1).steps.at(2), u"صاحب محل: كل الصلاحيات + الإعدادات والتقارير"_s);
    // Every target id the table names, the cards' and the rest.
    for (const char *id : {"dashboard", "products", "pos", "cashier", "cash", "cash_drawer", "clients", "suppliers",
                           "employees", "inventory", "reports", "settings", "shop_setup", "online_store_setup",
                           "online_orders", "sales_management", "expenses", "purchase_orders", "returns",
                           "composite_products", "discounts"}) {
        const auto target = GuideScreen::targetOf(QString::fromUtf8(id));
        ASSERT_TRUE(target.has_value()) << id;
        EXPECT_TRUE(drawerKeys.contains(target->pageKey)) << id;
    }
    EXPECT_FALSE(GuideScreen::targetOf(u"nowhere"_s).has_value());
    const QColor badge = GuideTab::_hexToColor(u"#E6F1FB"_s);
    // The colour text has six digits and no alpha, and the result must be fully opaque.
    EXPECT_EQ(badge.alpha(), 255);
    EXPECT_EQ(badge.red(), 0xE6);
    EXPECT_EQ(badge.green(), 0xF1);
    EXPECT_EQ(badge.blue(), 0xFB);
}

TEST(GuideDataTest, TheSectionsFollowTheFeaturesThenTheQuery)
{
    struct Row {
        const char *name;
        QStringList features;
        QString query;
        QStringList sections;
        QList<int> cards;
    };
    // With no features the counts add up to 13 cards, with all four to 20: one more under pos, two
    // more under clients, and two each in the suppliers and online sections, which appear only
    // then. In the query rows a title that matches alone keeps all its section's cards, while a
    // title that matches along with a card keeps just that card.
    const Row rows[] = {
        {"no features", {}, {}, {u"pos"_s, u"products"_s, u"clients"_s, u"expenses"_s, u"reports"_s, u"employees"_s},
         {2, 4, 1, 2, 2, 2}},
        {"all four on", kAllFour, {},
         {u"pos"_s, u"products"_s, u"clients"_s, u"expenses"_s, u"suppliers"_s, u"online"_s, u"reports"_s, u"employees"_s},
         {3, 4, 3, 2, 2, 2, 2, 2}},
        {"returns with returns on", {u"returnsManagement"_s}, u"مرتجع"_s, {u"pos"_s}, {1}},
        {"returns with returns off", {}, u"مرتجع"_s, {}, {}},
        {"the store by its title and one card", {u"onlineStore"_s}, u"المتجر"_s, {u"online"_s}, {1}},
        {"a query is not trimmed", {}, u" مرتجع"_s, {}, {}},
        {"a title alone keeps every card", {}, u"والصندوق"_s, {u"expenses"_s}, {2}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A query cannot bring back what a feature hides: the returns card is found with
        // returnsManagement on, and the same word finds nothing with it off.
        const QList<GuideSection> found = GuideTab::filterSections(flags(row.features), row.query);
        QStringList ids;
        QList<int> cards;
        for (const GuideSection &section : found) {
            ids.append(section.id);
            cards.append(int(section.cards.size()));
        }
        // Lists are compared, so the order of the sections counts as well as which ones are there.
        EXPECT_EQ(ids, row.sections);
        EXPECT_EQ(cards, row.cards);
    }
    const QList<GuideSection> store = GuideTab::filterSections(flags({u"onlineStore"_s}), u"المتجر"_s);
    ASSERT_EQ(store.size(), 1);
    EXPECT_EQ(store.at(0).cards.at(0).question, u"كيف أشارك رابط متجري؟"_s);
}

// The guide over a main screen on a navigator, with the drawer's table behind its cards.
class GuideScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // The direction belongs to the whole application and not to this window, which is why
        // TearDown() puts it back.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        for (DrawerScreenFactory *f : {&screens.cashManagement, &screens.employees, &screens.pos, &screens.products,
                                       &screens.clients, &screens.expenses, &screens.reports, &screens.inventory,
                                       &screens.returns, &screens.suppliers, &screens.purchaseOrders,
                                       &screens.onlineOrders, &screens.shopSettings, &screens.settings}) {
            *f = [](QWidget *parent) { return namedPage(parent, u"page"_s); };
        }
        // This comes after the loop, which would otherwise overwrite it. Its own name sets the
        // cash page apart from the others.
        screens.cashManagement = [](QWidget *parent) { return namedPage(parent, u"cashPage"_s); };
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        MainScreenDeps deps;
        deps.navigation = &navigation;
        deps.shop = &shop;
        deps.navigator = navigator;
        // The guide is built when the main screen asks for its page, so each opening gives a new
        // one that reads the sources as they are by then.
        deps.guidePage = [this](QWidget *parent) -> QWidget * { return guide(parent); };
        main = new MainScreen(deps, navigator);
        // The main screen is the bottom page, so a depth of 1 means that the guide is closed and 2
        // that it is open.
        navigator->setRoot(main);
        window.resize(1100, 760);
        window.show();
        test::drainEvents();
    }
    // Later tests in the same process would otherwise inherit the right-to-left layout.
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

    QWidget *guide(QWidget *parent)
    {
        GuideScreen::Services services;
        services.shop = &shop;
        services.clock = &clock;
        services.navigation = &navigation;
        // The key is looked up in the same drawer table that the main program's menu uses, and a
        // key that is not in it gives no page.
        services.screenOf = [this](const QString &key) -> std::optional<ScreenEntry> {
            for (const NavigationItem &item : DashboardDrawerNavigation::items(screens)) {
                if (item.id == key)
                    return item.screen;
            }
            return std::nullopt;
        };
        // The question is put to the sources at the moment of the call, so changing the account or
        // role before the guide opens changes which cards get a button.
        services.mayOpen = [this](const QString &key) {
            return DashboardDrawerNavigation::allowsNow(screens, key, {&shop, &employee, &account});
        };
        return new GuideScreen(std::move(services), parent);
    }

    // The result is null when the page on top is not a guide, so callers check it before use or
    // rely on the push having worked.
    GuideScreen *openGuide()
    {
        QTest::mouseClick(main->helpButton(), Qt::LeftButton);
        test::drainEvents();
        return qobject_cast<GuideScreen *>(navigator->topPage());
    }

    // One key at a time, as the keyboard types Arabic into the field.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        // Each insert changes the field's text once, so a word of five letters reaches the search
        // as five changes and not as one.
        for (const QChar ch : text)
            field->insert(QString(ch));
    }

    FakeClock clock;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account{kShop};
    NavigationNotifier navigation;
    DashboardDrawerScreens screens;
    // Members are destroyed in reverse order, so the window and the pages inside it go before the
    // sources, clock and navigation they point to. A source declared below the window would break
    // that.
    QWidget window;
    // The window owns the navigator, which in turn owns the main screen, so neither pointer is
    // deleted here.
    Navigator *navigator = nullptr;
    MainScreen *main = nullptr;
};

TEST_F(GuideScreenTest, TheHelpButtonPushesTheGuideWithItsSectionsCollapsed)
{
    GuideScreen *screen = openGuide();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(main->helpButton()->toolTip(), u"دليل التطبيق"_s);
    EXPECT_EQ(navigator->depth(), 2);
    GuideTab *tab = screen->tab();
    EXPECT_EQ(tab->shownSectionIds(),
              (QStringList{u"pos"_s, u"products"_s, u"clients"_s, u"expenses"_s, u"reports"_s, u"employees"_s}));
    EXPECT_FALSE(tab->isSectionExpanded(u"pos"_s));
    EXPECT_EQ(tab->searchField()->placeholderText(), u"ابحث عن أي موضوع..."_s);
    // Features switched on while the guide is open take effect at once.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, stored(kAllFour)}));
    // The guide is neither reopened nor given time to process events, so the list must follow the
    // shop's change directly.
    EXPECT_EQ(tab->shownSectionIds().size(), 8);
    int cards = 0;
    for (const QString &id : tab->shownSectionIds())
        cards += int(tab->cardsOf(id).size());
    EXPECT_EQ(cards, 20);
    // A value that only looks true switches nothing on.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"onlineStore"_s, u"true"_s}}}));
    // QVariant would convert the text "true" to a true boolean, so this holds only if the stored
    // value's type is looked at too.
    EXPECT_FALSE(tab->shownSectionIds().contains(u"online"_s));
}

TEST_F(GuideScreenTest, TypedKeysChangeTheListOnce300MsAfterTheLastAndTheSubtitleCountsWhatShows)
{
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, stored({u"returnsManagement"_s})}));
    GuideTab *tab = openGuide()->tab();
    QSignalSpy changes(tab, &GuideTab::listChanged);
    typeInto(tab->searchField(), u"م"_s);
    // Each pause is shorter than 300 ms and each new key starts the wait again. By the last check
    // before the change 699 ms have passed since the first key, but only 299 since the last.
    clock.advance(std::chrono::milliseconds(200));
    typeInto(tab->searchField(), u"ر"_s);
    clock.advance(std::chrono::milliseconds(200));
    typeInto(tab->searchField(), u"تجع"_s);
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(changes.count(), 0) << "no change before the pause";
    // Returns add a card to the pos section and no section of their own, so the full list still
    // has six.
    EXPECT_EQ(tab->shownSectionIds().size(), 6);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(tab->query(), u"مرتجع"_s);
    EXPECT_EQ(tab->shownSectionIds(), QStringList{u"pos"_s});
    ASSERT_EQ(tab->cardsOf(u"pos"_s).size(), 1);
    EXPECT_EQ(tab->cardsOf(u"pos"_s).at(0)->card().question, u"كيف أسجل مرتجع؟"_s);
    EXPECT_EQ(tab->sectionSubtitle(u"pos"_s)->text(), u"1 مواضيع"_s);
    EXPECT_TRUE(tab->clearAction()->isVisible());

    // The clear button empties the field and the list at once.
    tab->clearAction()->trigger();
    EXPECT_TRUE(tab->searchField()->text().isEmpty());
    EXPECT_TRUE(tab->query().isEmpty());
    EXPECT_EQ(tab->shownSectionIds().size(), 6);
    // With returns on the pos section has three cards, and the subtitle goes back from the one
    // that matched to all of them.
    EXPECT_EQ(tab->sectionSubtitle(u"pos"_s)->text(), u"3 مواضيع"_s);
    EXPECT_FALSE(tab->clearAction()->isVisible());
    clock.advance(std::chrono::milliseconds(1000));
    // The two changes are the search and the clear. Emptying the field also changes its text, and
    // that must not leave a search waiting to run.
    EXPECT_EQ(changes.count(), 2) << "no late search after the clear";

    // With returns off the same query finds nothing.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    typeInto(tab->searchField(), u"مرتجع"_s);
    // Exactly the length of the pause, after which the search has run and the message can be read.
    clock.advance(std::chrono::milliseconds(300));
    ASSERT_NE(tab->noResultsText(), nullptr);
    EXPECT_EQ(tab->noResultsText()->text(), u"ما لقينا نتائج لـ \"مرتجع\""_s);
    EXPECT_TRUE(tab->shownSectionIds().isEmpty());
}

TEST_F(GuideScreenTest, TheCashButtonClosesTheGuideAndShowsTheCashDashboardUnderItsGuideTitle)
{
    GuideTab *tab = openGuide()->tab();
    QTest::mouseClick(tab->sectionHeader(u"pos"_s), Qt::LeftButton);
    EXPECT_TRUE(tab->isSectionExpanded(u"pos"_s));
    // The second card of the section; the assertion below stops the test if the content is
    // reordered and another card stands here.
    GuideCardWidget *card = tab->cardsOf(u"pos"_s).at(1);
    ASSERT_EQ(card->card().targetId, u"cash"_s);
    QTest::mouseClick(card->header(), Qt::LeftButton);
    EXPECT_TRUE(card->isExpanded());
    ASSERT_NE(card->navButton(), nullptr);
    EXPECT_EQ(card->navButton()->text(), u"خذني لهذه الصفحة"_s);
    QTest::mouseClick(card->navButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(navigator->depth(), 1) << "the guide closed";
    // The screen's kind and title come from the navigation state, while the checks on the main
    // screen show that it followed that state and built the page.
    EXPECT_EQ(navigation.state().screen.kind, u"CashManagementDashboardScreen"_s);
    EXPECT_EQ(navigation.state().title, u"إدارة الصندوق"_s);
    EXPECT_EQ(main->appBarTitle(), u"إدارة الصندوق"_s);
    ASSERT_NE(main->currentScreen(), nullptr);
    EXPECT_EQ(main->currentScreen()->objectName(), u"cashPage"_s);
}

TEST_F(GuideScreenTest, AnUnknownTargetOnlyClosesTheGuide)
{
    // Another page is opened first, so that an unchanged title afterwards shows that the unknown
    // target led nowhere.
    navigation.navigate(ScreenEntry{u"ExpensesScreen"_s, screens.expenses}, u"المصاريف"_s);
    GuideScreen *screen = openGuide();
    // The method is called directly, since the guide's own cards all have targets that resolve and
    // none could be clicked for this.
    screen->_navigate(u"nowhere"_s);
    test::drainEvents();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigation.state().title, u"المصاريف"_s);
}

// A card's button shows only where the drawer would show its target to this user.
TEST_F(GuideScreenTest, ACardsButtonShowsOnlyWhereTheDrawerWouldShowItsTarget)
{
    struct Row {
        const char *name;
        QString account;
        EmployeeState employee;
        QStringList withButton;
        QStringList withoutButton;
    };
    // In the last row the account is the shop's own, yet the employees and expenses buttons stay
    // away while the employee record is loading; only afterwards, with no record found, do they
    // show as in the first row.
    const Row rows[] = {
        {"the owner", kShop, EmployeeState::noRecord(), {u"employees"_s, u"cash"_s, u"reports"_s, u"expenses"_s}, {}},
        {"a manager", u"emp1"_s, EmployeeState::withRole(u"manager"_s), {u"cash"_s, u"reports"_s, u"expenses"_s},
         {u"employees"_s}},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"Cashier"_s), {u"cash"_s, u"pos"_s, u"products"_s},
         {u"employees"_s, u"reports"_s, u"expenses"_s, u"clients"_s}},
        {"a record still loading", kShop, EmployeeState::loading(), {u"cash"_s}, {u"employees"_s, u"expenses"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The user is set before the guide opens, because the buttons are read from the cards it
        // then builds.
        account.setAccountId(row.account);
        employee.setEmployeeState(row.employee);
        GuideScreen *screen = openGuide();
        ASSERT_NE(screen, nullptr);
        QMap<QString, bool> button;
        for (const QString &id : screen->tab()->shownSectionIds()) {
            for (GuideCardWidget *card : screen->tab()->cardsOf(id)) {
                button.insert(card->card().targetId, card->navButton() != nullptr);
                // The text and steps stay either way.
                EXPECT_FALSE(card->card().steps.isEmpty());
            }
        }
        // A target without a card gives false here and true in the loop below, so in both a
        // missing card fails the test instead of passing unseen.
        for (const QString &target : row.withButton)
            EXPECT_TRUE(button.value(target)) << target.toStdString();
        for (const QString &target : row.withoutButton)
            EXPECT_FALSE(button.value(target, true)) << target.toStdString();
        // The guide must be off the navigator before the next row, so that the main screen's help
        // button is on top again.
        navigator->pop();
        test::drainEvents();
    }
    // The store link's editor is the owner's and the manager's.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, stored({u"onlineStore"_s})}));
    account.setAccountId(u"emp1"_s);
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    GuideScreen *screen = openGuide();
    const auto online = screen->tab()->cardsOf(u"online"_s);
    ASSERT_EQ(online.size(), 2);
    EXPECT_EQ(online.at(1)->card().targetId, u"shop_setup"_s);
    EXPECT_EQ(online.at(1)->navButton(), nullptr);
    EXPECT_EQ(online.at(0)->navButton(), nullptr) << "the online orders are the owner's and the manager's";
}

// Four pictures are taken for each pairing of theme and width, 16 in all. Apart from a few guards
// the test checks only that each picture could be saved.
TEST_F(GuideScreenTest, ScreenshotsOfTheGuideWideAndNarrowLightAndDark)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/guide"_s;
    // Saving a picture does not create its folder.
    QDir().mkpath(dir);
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, stored(kAllFour)}));
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        ThemeController theme(mode);
        theme.follow(&window);
        for (const auto &[name, size] : {std::pair{"wide", QSize(1280, 800)}, std::pair{"narrow", QSize(420, 820)}}) {
            const QString suffix = QString::fromUtf8(name) + (mode == ThemeMode::dark ? u"_dark"_s : u"_light"_s);
            window.resize(size);
            GuideScreen *screen = openGuide();
            ASSERT_NE(screen, nullptr);
            test::drainEvents();
            EXPECT_TRUE(window.grab().save(QDir(dir).filePath(u"guide_"_s + suffix + u".png"_s)));
            GuideTab *tab = screen->tab();
            QTest::mouseClick(tab->sectionHeader(u"pos"_s), Qt::LeftButton);
            test::drainEvents();
            EXPECT_TRUE(window.grab().save(QDir(dir).filePath(u"guide_section_"_s + suffix + u".png"_s)));
            QTest::mouseClick(tab->cardsOf(u"pos"_s).at(0)->header(), Qt::LeftButton);
            // The fake clock and real time are both moved, as Qt's own animations run on real
            // time, so the card has finished opening when the picture is taken.
            clock.advance(std::chrono::milliseconds(250));
            QTest::qWait(260);
            EXPECT_TRUE(window.grab().save(QDir(dir).filePath(u"guide_card_"_s + suffix + u".png"_s)));
            // The word matches nothing in the guide even with all features on, which brings up the
            // empty state.
            typeInto(tab->searchField(), u"طائرة"_s);
            clock.advance(std::chrono::milliseconds(300));
            test::drainEvents();
            ASSERT_NE(tab->noResultsText(), nullptr);
            EXPECT_TRUE(window.grab().save(QDir(dir).filePath(u"guide_no_results_"_s + suffix + u".png"_s)));
            navigator->pop();
            test::drainEvents();
        }
        // The controller ends with this pass of the loop, so it lets go of the window first.
        theme.follow(nullptr);
    }
    // The style sheet belongs to the application, and clearing it keeps the last theme out of the
    // tests that follow.
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace norvale
