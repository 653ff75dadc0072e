// The chart of accounts reached as the owner reaches it: the drawer's "دليل الحسابات" entry in the
// signed-in shell of a shop with the accounting module on, with its details sheet and help dialog.

#include "../dashboard/drawer_screens_machine.h"

#include "core/presentation/main_drawer.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "features/accounting/presentation/chart_of_accounts_screen.h"
#include "features/accounting/presentation/chart_of_accounts_view.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "support/screen_walker.h"
#include "shared/widgets/kit_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class ChartOfAccountsDrawerTest : public DrawerScreensMachine {
protected:
    // Switches the accounting module on for the shop that the base class sets up, as the drawer
    // entry belongs to that module.
    QVariantMap shopFeatures() const override { return {{u"accountingModule"_s, true}}; }

    static void shoot(QWidget &widget, const QString &name)
    {
        // The page the entry replaced goes with the deferred deletions, which only an event loop
        // of the application's own runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Lets events left over from the deletions, such as layout and repaint requests, run
        // before the picture is taken.
        QCoreApplication::processEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        // A picture that can't be saved is reported as a failure, but the rest of the test still
        // runs.
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    template<typename T>
    static T *shownTopLevel()
    {
        // Dismissed dialogs can remain in this list until they are deleted, so hidden ones are
        // passed over. Gives null when no visible window has the wanted type.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = qobject_cast<T *>(top); w && w->isVisible())
                return w;
        return nullptr;
    }
};

TEST_F(ChartOfAccountsDrawerTest, TheOwnersDrawerEntryOpensTheChartWithItsDetailsSheetAndHelp)
{
    ThemeController theme;
    const ScreenWalker walker;
    // Joins the faults into one text that is empty when there are none, so a failed comparison
    // prints the full list.
    const auto faultsOf = [&walker](QWidget *window, const QString &name) {
        QStringList faults;
        for (const ScreenFault &fault : walker.walk(window, name)) {
            // The shell's own bar is the shell's tests' to hold; this test holds the chart.
            if (!fault.widget.contains(u"#appBarTitle"_s))
                faults.append(fault.describe());
        }
        return faults.join(u'\n').toStdString();
    };
    // Worked out once for the owner, then copied into the drawer's builder below, which the shell
    // calls later.
    const DashboardDrawerAccess access = appDrawerAccess(container(), ownerAccess());
    MainScreenDeps deps;
    deps.navigation = container().read(navigationProvider).get();
    deps.shop = shop.get();
    deps.drawerContent = [this, access](QWidget *p, NavigateCallback onNavigate) -> QWidget * {
        return new DashboardDrawerNavigation(access, *table, std::move(onNavigate), p);
    };
    auto main = std::make_unique<MainScreen>(deps);
    // The screens are Arabic, so the shell is laid out from right to left before it is first
    // shown.
    main->setLayoutDirection(Qt::RightToLeft);
    main->resize(1366, 768);
    main->show();
    settle();

    QTest::mouseClick(main->menuButton(), Qt::LeftButton);
    settle();
    auto *drawer = qobject_cast<DashboardDrawerNavigation *>(main->drawer()->content());
    ASSERT_NE(drawer, nullptr);
    // The entry may be tucked under the advanced bar. The bar is clicked only when the entry isn't
    // visible yet, and the assertion below then requires it.
    if (!drawer->visibleKeys().contains(u"chart_of_accounts"_s) && drawer->advancedBar()) {
        QTest::mouseClick(drawer->advancedBar(), Qt::LeftButton);
        settle();
    }
    ASSERT_TRUE(drawer->visibleKeys().contains(u"chart_of_accounts"_s));
    QTest::mouseClick(drawer->entry(u"chart_of_accounts"_s), Qt::LeftButton);
    settle();
    auto *screen = qobject_cast<ChartOfAccountsScreen *>(main->currentScreen());
    // On a mismatch the message names the class of the screen that opened instead, or "none".
    ASSERT_NE(screen, nullptr) << (main->currentScreen() ? main->currentScreen()->metaObject()->className() : "none");
    ASSERT_NE(screen->view(), nullptr);
    ChartOfAccountsView *view = screen->view();
    // The chart loads asynchronously, so the cards can't be counted until the view reports that it
    // shows accounts.
    ASSERT_TRUE(waitFor([view] { return view->content() == ChartOfAccountsView::Content::accounts; }));
    ASSERT_EQ(view->groupCards().size(), 5);
    settle();
    shoot(*main, u"chart_of_accounts@1366x768"_s);
    EXPECT_EQ(faultsOf(main.get(), u"chart_of_accounts@1366x768"_s), std::string());

    // The assets come first and are sorted by code: 1000, 1100, 1110. Tile 2 is therefore account
    // 1110, a third-level one.
    QTest::mouseClick(view->groupCards().first()->tiles().at(2), Qt::LeftButton);
    settle();
    auto *sheet = shownTopLevel<FormBottomSheet>();
    ASSERT_NE(sheet, nullptr);
    shoot(*sheet, u"chart_of_accounts_details@1366x768"_s);
    EXPECT_EQ(faultsOf(sheet, u"chart_of_accounts_details@1366x768"_s), std::string());
    // The sheet has to be gone before the narrow pass, or shownTopLevel could return this one
    // again.
    sheet->reject();
    settle();

    view->openHelp();
    settle();
    auto *help = shownTopLevel<KitDialog>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), u"دليل الحسابات"_s);
    shoot(*help, u"chart_of_accounts_help@1366x768"_s);
    help->accept();
    settle();

    // Resizes the same window instead of opening a new one, so the view pointer stays usable and
    // the change from wide to narrow is tested too.
    main->resize(390, 760);
    settle();
    shoot(*main, u"chart_of_accounts@narrow"_s);
    EXPECT_EQ(faultsOf(main.get(), u"chart_of_accounts@narrow"_s), std::string());
    // The cards and tiles are asked for again after the resize, not kept from the wide pass.
    QTest::mouseClick(view->groupCards().first()->tiles().at(2), Qt::LeftButton);
    settle();
    // The earlier sheet was dismissed, so the pointer must be fetched anew.
    sheet = shownTopLevel<FormBottomSheet>();
    ASSERT_NE(sheet, nullptr);
    shoot(*sheet, u"chart_of_accounts_details@narrow"_s);
    EXPECT_EQ(faultsOf(sheet, u"chart_of_accounts_details@narrow"_s), std::string());
    sheet->reject();
    settle();
    view->openHelp();
    settle();
    help = shownTopLevel<KitDialog>();
    ASSERT_NE(help, nullptr);
    shoot(*help, u"chart_of_accounts_help@narrow"_s);
    help->accept();
    settle();
}

} // namespace
} // namespace norvale::test
