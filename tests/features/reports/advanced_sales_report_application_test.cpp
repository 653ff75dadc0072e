/*
 * Opens the advanced sales report through the application's own screen factory and follows one
 * stored sale to a row of its table. The sale goes into the local store first, then the factory's
 * screen is shown in a window and the test waits for its tabs. The controller's period and sales
 * are compared with the fake clock's month, and a second hold checks that the controller is
 * shared.
 */
#include "../dashboard/drawer_screens_machine.h"

#include "features/dashboard/wiring/app_report_screens.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/presentation/advanced_sales_report/advanced_sales_report_screen.h"
#include "features/reports/presentation/advanced_sales_report/sales_data_table.h"
#include "features/reports/presentation/advanced_sales_report/sales_table_model.h"
#include "features/sales/data/sale_local_records.h"
#include "shared/utils/shop_date_utils.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// The hub's "المبيعات المتقدم" as the application builds it: the container's controller, clock,
// file saver and the sales table's services, in a shop with the advanced reports switched on.
class AdvancedSalesReportApplicationTest : public DrawerScreensMachine {
protected:
    // The feature switch the report needs, given to the shop that the base fixture sets up.
    QVariantMap shopFeatures() const override { return {{u"advancedReports"_s, true}}; }
};

TEST_F(AdvancedSalesReportApplicationTest, TheHubsFactoryOpensTheReportOnThisMonthWithItsTable)
{
    Sale sale;
    sale.id = u"sale-adv-1"_s;
    sale.shopId = ownerUid;
    sale.employeeId = ownerUid;
    CartItem tea;
    tea.productId = u"p1"_s;
    tea.name = u"شاي محمود"_s;
    tea.quantity = 1;
    sale.items = {tea};
    sale.totalInPrimaryCurrency = sale.paidInPrimaryCurrency = 11'500;
    // The time comes from the fake clock, so the sale falls inside the month the report opens on.
    sale.createdAt = clock.now();
    SaleLocalRecords(*machine.local).saveSale(ownerUid, sale);

    const ReportScreens screens = appReportScreens(container(), ownerAccess());
    ASSERT_TRUE(screens.byKey.contains(u"advanced_sales"_s));
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1280, 800);
    auto *layout = new QVBoxLayout(window.get());
    // The factory takes the parent and returns a general widget; the cast yields null for another
    // kind of screen, which the next line catches.
    auto *screen = qobject_cast<AdvancedSalesReportScreen *>(screens.byKey.value(u"advanced_sales"_s)(window.get()));
    ASSERT_NE(screen, nullptr);
    layout->addWidget(screen);
    window->show();
    ASSERT_TRUE(waitFor([&] { return screen->body() == AdvancedSalesReportScreen::Body::tabs; }));
    AdvancedSalesReportController *controller = screen->controller();
    ASSERT_NE(controller, nullptr);
    // The date is taken in Iraq, three hours ahead of UTC: at 22:00 UTC on the last of a month it
    // is already the first of the next there.
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    // The period runs from the first of the month to the end of today, not to the end of the
    // month.
    EXPECT_EQ(controller->state().startDate, ShopDateUtils::startOfDayIraq(QDate(today.year(), today.month(), 1)));
    EXPECT_EQ(controller->state().endDate, ShopDateUtils::endOfDayIraq(today));
    EXPECT_EQ(controller->state().sales.size(), 1);
    auto *table = qobject_cast<SalesDataTable *>(screen->detailsTab());
    ASSERT_NE(table, nullptr);
    // The tab is opened and pending events are run before the rows of its model are counted.
    screen->tabs()->setCurrentIndex(2);
    settle();
    EXPECT_EQ(table->model()->rowCount(), 1);
    // The same shop's controller is the one every holder shares while the screen lives.
    AdvancedSalesReportHold hold(container(), ownerUid);
    EXPECT_EQ(&hold.controller(), controller);
}

} // namespace
} // namespace norvale::test
