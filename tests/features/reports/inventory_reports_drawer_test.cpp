// The valuation, the shrinkage and the stock movements as the application wires them over an owner's shop on the
// embedded backend: reached from the drawer through the reports hub, reading the local store, and
// blind to a search typed at the till.

#include "features/dashboard/drawer_screens_machine.h"

#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/application/catalogue_providers.h"
#include "features/reports/application/inventory_valuation_controller.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "features/reports/presentation/inventory_shrinkage/inventory_shrinkage_screen.h"
#include "features/reports/presentation/inventory_valuation/inventory_valuation_screen.h"
#include "features/reports/presentation/stock_movement_screen.h"

#include "features/reports/presentation/_shared/report_quick_range_chips.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Tests that need stock call stock() before openHub(), so the records are in the local store when
// a report reads them. The helpers return a value, where ASSERT cannot be used, so they record
// failures with EXPECT and answer null, and the caller asserts on the pointer.
class InventoryReportsDrawerTest : public DrawerScreensMachine {
protected:
    // The hub from the drawer's "التقارير" entry, in a window.
    ComprehensiveReportsScreen *openHub()
    {
        const QList<NavigationItem> items = DashboardDrawerNavigation::items(*table);
        const auto reports = std::find_if(items.begin(), items.end(), [](const NavigationItem &i) { return i.id == u"reports"_s; });
        EXPECT_NE(reports, items.end());
        // EXPECT does not stop the function, so a missing entry has to leave here before it is
        // dereferenced.
        if (reports == items.end())
            return nullptr;
        EXPECT_EQ(reports->title, u"التقارير"_s);
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1000, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(reports->screen.build(window.get()));
        window->show();
        // The hub is searched for on each poll because it and its reports view may appear some
        // time after show().
        EXPECT_TRUE(waitFor([this] {
            auto *hub = window->findChild<ComprehensiveReportsScreen *>();
            return hub && hub->view() == ComprehensiveReportsScreen::View::reports;
        }));
        return window->findChild<ComprehensiveReportsScreen *>();
    }
    // Presses the row titled `title` and answers the screen it opened.
    template<typename Screen>
    Screen *press(ComprehensiveReportsScreen *hub, const QString &key, const QString &title)
    {
        // Rows are found by object name, reportRow_ plus the key, and the title is checked
        // separately, so a wrong label fails the test without being mistaken for a missing row.
        auto *row = hub->findChild<ReportRow *>(u"reportRow_"_s + key);
        EXPECT_NE(row, nullptr);
        if (!row)
            return nullptr;
        bool titled = false;
        for (QLabel *l : row->findChildren<QLabel *>())
            titled = titled || l->text() == title;
        EXPECT_TRUE(titled);
        row->click();
        Screen *screen = nullptr;
        // The opened screen need not sit in the hub's window, so the top-level widgets are
        // searched and a match counts once its window is visible. On a timeout the result is null.
        EXPECT_TRUE(waitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *s = top->findChild<Screen *>(); s && top->isVisible())
                    screen = s;
            }
            return screen != nullptr;
        }));
        return screen;
    }
    // Stores a layer of 24 units at 9,000, worth 216,000, and a damage movement of 2 units, worth
    // 18,000. They are separate records: remainingQuantity is written as 24 despite the damage,
    // and the valuation expects the full 24.
    void stock()
    {
        InventoryLocalRecords records(*machine.local);
        CostLayer layer;
        layer.id = u"l1"_s;
        layer.productId = u"p1"_s;
        layer.shopId = ownerUid;
        layer.costInPrimaryCurrency = 9000;
        layer.initialQuantity = 24;
        layer.remainingQuantity = 24;
        layer.createdAt = clock.now();
        records.saveCostLayer(ownerUid, layer);
        InventoryMovement damage;
        damage.id = u"m1"_s;
        damage.productId = u"p1"_s;
        damage.shopId = ownerUid;
        damage.type = InventoryMovementType::adjustmentOut;
        damage.quantityChange = -2;
        damage.reasonCode = u"damage"_s;
        // Stamped with the current time, so it falls in the stock movement report's starting
        // range, this month.
        damage.timestamp = clock.now();
        records.saveInventoryMovement(ownerUid, damage);
        // Reads the product, changes its cost and saves it back, so its other fields are kept. The
        // dereference needs p1 to be in the local store already.
        Product tea = *ProductLocalRecords(*machine.local).getProduct(ownerUid, u"p1"_s);
        tea.costPriceInPrimaryCurrency = 9000;
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, tea);
    }
};

TEST_F(InventoryReportsDrawerTest, TheDrawersReportsOpenTheValuationFromTheQuickReports)
{
    stock();
    ComprehensiveReportsScreen *hub = openHub();
    ASSERT_NE(hub, nullptr);
    auto *screen = press<InventoryValuationScreen>(hub, u"inventory_valuation"_s, u"قيمة البضاعة"_s);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->body() == InventoryValuationScreen::Body::tabs; }));
    ASSERT_EQ(screen->metricCards().size(), 3);
    EXPECT_EQ(screen->metricCards().at(0)->value(), u"216,000 د.ع"_s);
}

TEST_F(InventoryReportsDrawerTest, TheShrinkageOpensFromTheStockGroupAndIgnoresTheTillsSearch)
{
    stock();
    // A word at the till that no product holds.
    container().read(posSearchQueryProvider)->setText(u"لا يطابق شيئاً"_s);
    ComprehensiveReportsScreen *hub = openHub();
    ASSERT_NE(hub, nullptr);
    // Clicked only while the section is collapsed, so the test holds for either starting state.
    if (!hub->additionalSection()->isExpanded())
        QTest::mouseClick(hub->additionalSection()->header(), Qt::LeftButton);
    auto *screen = press<InventoryShrinkageScreen>(hub, u"inventory_shrinkage"_s, u"تقرير العجز والفروق"_s);
    ASSERT_NE(screen, nullptr);
    // Waiting for one finished load keeps the rows from being read halfway.
    ASSERT_TRUE(waitFor([&] { return screen->loads() == 1 && !screen->isLoading(); }));
    ASSERT_EQ(screen->rows().size(), 1);
    EXPECT_EQ(screen->rows().at(0).productName, u"شاي محمود"_s);
    // Two damaged units at 9,000 each.
    EXPECT_DOUBLE_EQ(screen->rows().at(0).value, 18000);
}

TEST_F(InventoryReportsDrawerTest, TheStockMovementReportOpensFromTheHubOnThisMonth)
{
    stock();
    ComprehensiveReportsScreen *hub = openHub();
    ASSERT_NE(hub, nullptr);
    if (!hub->additionalSection()->isExpanded())
        QTest::mouseClick(hub->additionalSection()->header(), Qt::LeftButton);
    auto *screen = press<StockMovementScreen>(hub, u"stock_movement"_s, u"حركة المخزون"_s);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->content() == StockMovementScreen::Content::lists; }));
    EXPECT_EQ(screen->shopId(), ownerUid);
    EXPECT_EQ(screen->chips()->selected(), ReportQuickRange::thisMonth);
    // The movement is stored as -2, and the total gives its size.
    EXPECT_EQ(screen->totalOut(), 2);
    ASSERT_EQ(screen->byType()->topLevelItemCount(), 1);
    // Only the beginning of the text under Qt::UserRole is compared, so what follows the label is
    // left open.
    EXPECT_TRUE(screen->byType()->topLevelItem(0)->data(0, Qt::UserRole).toString().startsWith(u"إتلاف (تالف)"_s));
}

TEST_F(InventoryReportsDrawerTest, OneControllerPerShopWhileHeldAFreshOneAfterTheLastViewerOrANewRepository)
{
    const std::shared_ptr<InventoryValuationControllerFamily> family =
        container().read(inventoryValuationControllerProvider);
    // Holding first is what makes the next call return the same controller; the one for the other
    // shop is dropped at the end of its statement.
    std::shared_ptr<InventoryValuationController> first = (*family)(ownerUid);
    EXPECT_EQ((*family)(ownerUid), first);
    EXPECT_NE((*family)(u"another-shop"_s), first);
    // The family keeps no controller alive: the last viewer's release ends it.
    std::weak_ptr<InventoryValuationController> watch = first;
    // The weak pointer does not count as a viewer, so this reset releases the last one, and expiry
    // is checked at once with no events pumped in between.
    first.reset();
    EXPECT_TRUE(watch.expired());
    std::shared_ptr<InventoryValuationController> again = (*family)(ownerUid);
    // The report arrives without the test asking for a load. stock() was not called either, so the
    // one product counted was in the shop already.
    ASSERT_TRUE(waitFor([&] { return again->state().report.has_value(); }));
    EXPECT_EQ(again->state().report->productCount, 1);

    // A replaced repository: the next read builds a controller over the new one.
    container().invalidate(costLayerRepositoryProvider);
    // The older controller is still held in again, so its address cannot be reused and the
    // inequality shows a new object.
    std::shared_ptr<InventoryValuationController> rebuilt = (*family)(ownerUid);
    EXPECT_NE(rebuilt, again);
    // The load may be running or already done by now, so either state is accepted.
    EXPECT_TRUE(rebuilt->state().isLoading || rebuilt->state().report.has_value());
}

} // namespace
} // namespace norvale::test
