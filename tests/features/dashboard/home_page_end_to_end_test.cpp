// The main screen on the embedded backend opens on the home page, and a sale made while the
// selling screen is open shows on the home page when the owner comes back, with no loading flash.

#include "drawer_screens_machine.h"

#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/routing/navigator.h"
#include "features/dashboard/application/dashboard_controller.h"
#include "features/dashboard/presentation/daily_snapshot_dashboard.h"
#include "features/dashboard/wiring/app_home_page.h"
#include "features/pos/presentation/pos_screen.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/domain/payment_entry.h"
#include "shared/utils/iraqi_formatter.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

class HomePageEndToEndTest : public DrawerScreensMachine {};

TEST_F(HomePageEndToEndTest, TheMainScreenOpensOnTheHomePageAndASaleShowsWhenTheOwnerComesBack)
{
    // The tea on the shelf, with the cost a sale is recorded at.
    Product tea;
    // Saved under the same id as the fixture's product, this time with a cost price, which the
    // fixture's lacks.
    tea.id = u"p1"_s;
    tea.name = u"شاي محمود"_s;
    tea.barcode = u"2000000000015"_s;
    tea.pricesIqd = {{u"retail"_s, 11500}, {u"wholesale"_s, 10000}};
    tea.costPriceInPrimaryCurrency = 8000;
    tea.stock = 24;
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, tea);

    auto navigation = container().read(navigationProvider);
    // Set before the main screen is built, because the test reads the body's current screen right
    // after showing the window, without waiting.
    navigation->setHome(appHomePage(container(), table));
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1280, 900);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Navigator and main screen are owned through their Qt parents, so resetting `window` in
    // TearDown deletes them as well.
    auto *navigator = new Navigator(window.get());
    layout->addWidget(navigator);
    MainScreenDeps deps;
    deps.navigation = navigation.get();
    deps.shop = shop.get();
    deps.navigator = navigator;
    auto *main = new MainScreen(deps, navigator);
    navigator->setRoot(main);
    window->show();

    // A QPointer turns null if the page is destroyed, which the timer and the waits below check
    // before using it.
    QPointer<DailySnapshotDashboard> home = qobject_cast<DailySnapshotDashboard *>(main->currentScreen());
    ASSERT_TRUE(home) << "the body opens on the home page";
    EXPECT_FALSE(main->appBarTitleVisible());
    EXPECT_EQ(navigation->state().title, u"📋 صفحة اليوم"_s);
    auto dashboard = container().read(dashboardControllerProvider);
    // The first load has to finish before recording starts; its own loading state would otherwise
    // count as a flash.
    ASSERT_TRUE(waitFor([&] { return dashboard->state().status == LoadStatus::loaded; }));
    const QString salesBefore = home->findChild<QWidget *>(u"statSales"_s)->findChild<QLabel *>(u"statValue"_s)->text();
    EXPECT_EQ(salesBefore, IraqiFormatter::formatIqdCompact(0));

    // Collects every status the controller passes through from here on, so a brief return to
    // loading is caught even if it is over by the time of the checks.
    QList<LoadStatus> seen;
    QObject::connect(dashboard.get(), &DashboardController::stateChanged, window.get(),
                     [&] { seen.append(dashboard->state().status); });
    bool skeleton = false;
    QTimer watch;
    // Looks for a visible placeholder about every millisecond while events run, and once one is
    // seen `skeleton` stays true.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget *s = home ? home->findChild<QWidget *>(u"summarySkeleton"_s) : nullptr)
            skeleton = skeleton || s->isVisible();
    });
    watch.start(1);

    QTest::mouseClick(home->findChild<QPushButton *>(u"quickAction_pos"_s), Qt::LeftButton);
    // Depth 2 is the home page with the selling screen above it.
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
    // The selling screen may be the pushed page itself or sit inside it, and either is accepted.
    ASSERT_NE(navigator->topPage()->findChild<PosScreen *>() ? navigator->topPage()->findChild<PosScreen *>()
                                                             : qobject_cast<PosScreen *>(navigator->topPage()),
              nullptr);
    EXPECT_TRUE(navigation->isAtHome()) << "the selling screen opens as a page of its own";

    // Two teas rung up at the counter.
    CartItem line;
    // Two at 11,500 make the 23,000 that is both total and payment, so nothing is left owing. The
    // sale goes through the sales controller, not the open screen's buttons, so the home page has
    // to learn of it from the data.
    line.productId = u"p1"_s;
    line.name = u"شاي محمود"_s;
    line.pricesIqd = {{u"retail"_s, 11500}};
    line.quantity = 2;
    line.costInPrimaryCurrency = 8000;
    SaleCompletionRequest request;
    request.items = {line};
    request.total = 23000;
    request.paid = 23000;
    request.paymentMethods = {PaymentEntry::cash(23000).toMap()};
    const std::optional<Sale> sale = machine.run(container().read(salesControllerProvider)->completeSale(request));
    ASSERT_TRUE(sale.has_value());

    navigator->goBack();
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
    // Waits for the figure itself, since it may arrive after the page is back on top. The card is
    // looked up anew each round, so one rebuilt in the meantime is found too.
    ASSERT_TRUE(waitFor([&] {
        QWidget *card = home ? home->findChild<QWidget *>(u"statSales"_s) : nullptr;
        return card && card->findChild<QLabel *>(u"statValue"_s)->text() == IraqiFormatter::formatIqdCompact(23000);
    }));
    EXPECT_EQ(home->findChild<QWidget *>(u"statTransactions"_s)->findChild<QLabel *>(u"statValue"_s)->text(), u"1"_s);
    EXPECT_FALSE(skeleton) << "the figures flashed their placeholders";
    // The controller's side of the same promise: the check above covers what was on screen, this
    // one the states behind it.
    EXPECT_FALSE(seen.contains(LoadStatus::loading));
    watch.stop();
}

} // namespace
} // namespace norvale::test
