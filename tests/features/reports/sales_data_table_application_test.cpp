/*
 * Stores one sale, waits until the report controller lists it, then shows a SalesDataTable with
 * the application's own services inside a Navigator. A mouse click on the first row's open button
 * must push a real SalesManagementScreen. The sale has to be saved before the wait, and the window
 * shown and settled before the button's rectangle is worked out.
 */
#include "../dashboard/drawer_screens_machine.h"

#include "core/routing/navigator.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/presentation/advanced_sales_report/sales_data_table.h"
#include "features/reports/presentation/advanced_sales_report/sales_table_model.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/presentation/sales_management_screen.h"

#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// The sales table over the application's own services: the shop's brand, client and receipt
// services and the sales management screen.
class SalesDataTableApplicationTest : public DrawerScreensMachine {};

TEST_F(SalesDataTableApplicationTest, TheOpenButtonPushesTheSalesManagementScreen)
{
    Sale sale;
    sale.id = u"sale-open-1"_s;
    sale.shopId = ownerUid;
    sale.employeeId = ownerUid;
    CartItem tea;
    tea.productId = u"p1"_s;
    tea.name = u"شاي محمود"_s;
    sale.items = {tea};
    sale.totalInPrimaryCurrency = sale.paidInPrimaryCurrency = 11'500;
    sale.createdAt = clock.now();
    // Saved before the hold is created, so the report's load can find it; the wait below needs
    // exactly one listed sale.
    SaleLocalRecords(*machine.local).saveSale(ownerUid, sale);

    AdvancedSalesReportHold hold(container(), ownerUid);
    ASSERT_TRUE(waitFor([&] {
        return !hold.controller().state().isLoading && hold.controller().paginatedSales().size() == 1;
    }));
    window = std::make_unique<QWidget>();
    window->setLayoutDirection(Qt::RightToLeft);
    window->resize(1280, 800);
    auto *layout = new QVBoxLayout(window.get());
    auto *navigator = new Navigator(window.get());
    layout->addWidget(navigator);
    // The table takes the hold's controller, so hold must stay in scope for as long as the table
    // is used.
    auto *table = new SalesDataTable(hold.controller(), *shop->state().shop,
                                     SalesDataTable::applicationServices(container(), ownerAccess()));
    navigator->setRoot(table);
    window->show();
    settle();

    QTableView *view = table->table();
    const QModelIndex cell = table->model()->index(0, SalesTableModel::actions);
    // The delegate works out the button's place inside the cell, so the click goes to the viewport
    // at those coordinates.
    const QRect button =
        table->actionsDelegate()->buttonRect(view->visualRect(cell), SalesActionsDelegate::Action::open, view->layoutDirection());
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    // The table is the root page at depth 1, so one push gives 2.
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_NE(qobject_cast<SalesManagementScreen *>(navigator->topPage()), nullptr);
    settle();
}

} // namespace
} // namespace norvale::test
