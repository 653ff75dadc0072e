/*
 * Drives the filter panel against a live report controller, checking both directions: what the
 * panel lists and shows, and what a choice in it writes to the controller. A test stores its
 * records, opens the report or puts its own controller in place, and only then calls panel(),
 * which builds the widget over the controller of that moment. Choices go in through choose() or a
 * mouse click and are read back from controller->state(). Lists are compared whole, so an extra,
 * missing or misplaced entry fails the test.
 */
#include "advanced_sales_views_fixture.h"

#include "features/reports/presentation/advanced_sales_report/sales_filter_panel.h"

#include <QAbstractButton>
#include <QToolButton>

namespace norvale::test {
namespace {

class SalesFilterPanelTest : public AdvancedSalesViewsFixture {
protected:
    // Builds the panel on the first call and returns the same one afterwards. The controller is
    // dereferenced here, so it must exist, and be the final one, before the first call. The window
    // is shown at once because isVisible() is false for any child of a hidden window.
    SalesFilterPanel &panel()
    {
        if (!m_panel) {
            m_panel = new SalesFilterPanel(*controller, window.get());
            layout->addWidget(m_panel);
            layout->addStretch(1);
            show();
        }
        return *m_panel;
    }

    // Not owned here: the window is the panel's parent and deletes it.
    SalesFilterPanel *m_panel = nullptr;
};

TEST_F(SalesFilterPanelTest, NoProductsLeaveTheProductCategoryAndBrandListsWithTheirFirstEntriesAlone)
{
    open();
    SalesFilterPanel &p = panel();
    EXPECT_EQ(entriesOf(p.productList()), QStringList{u"كل المنتجات"_s});
    EXPECT_EQ(entriesOf(p.categoryList()), QStringList{u"كل الفئات"_s});
    EXPECT_EQ(entriesOf(p.brandList()), QStringList{u"كل العلامات"_s});
    EXPECT_EQ(entriesOf(p.clientList()), QStringList{u"كل العملاء"_s});
    EXPECT_EQ(p.periodLabel()->text(), u"Apr 20, 2026 - May 20, 2026"_s);
}

TEST_F(SalesFilterPanelTest, ProductsOfOneCategoryAndOneBrandGiveOneEntryEachAndAnEmptyCategoryIsKept)
{
    storeProduct(u"P1"_s, u"شاي"_s, u"مشروبات"_s, u"Nova"_s);
    // A second between saves gives the products distinct times, which the newest-first order
    // checked below depends on.
    clock.advance(std::chrono::seconds(1));
    storeProduct(u"P2"_s, u"قهوة"_s, u"مشروبات"_s, u"Nova"_s);
    clock.advance(std::chrono::seconds(1));
    storeProduct(u"P3"_s, u"سكر"_s);
    clock.advance(std::chrono::seconds(1));
    storeProduct(u"P4"_s, u"ملح"_s);
    storeClient(u"C1"_s, u"علي"_s);
    // The store drops empty texts, a cloud copy keeps them: an empty brand is no brand, a category
    // set to an empty text is a category of its own.
    QList<Product> catalogue = ProductLocalRecords(*machine->local).getAllProducts(kReportShop);
    // P3 gets empty texts while P4 is stored with no category or brand named. Only P3 may
    // therefore add the empty category entry, and neither may add a brand.
    for (Product &product : catalogue) {
        if (product.id == u"P3"_s) {
            product.category = u""_s;
            product.brand = u""_s;
        }
    }
    AdvancedSalesReportController::Sources s = sources();
    // The catalogue is captured by value because the controller is a fixture member and outlives
    // this test's local variables.
    s.products = [this, catalogue](QString) { return productsAfter(&clock, std::chrono::milliseconds(0), catalogue, false); };
    // Replaces the controller before panel() is called, so that the panel is built over the
    // altered catalogue.
    controller = std::make_shared<AdvancedSalesReportController>(kReportShop, s);
    settle();
    SalesFilterPanel &p = panel();
    // Newest first, as the catalogue reads them.
    EXPECT_EQ(entriesOf(p.productList()), (QStringList{u"كل المنتجات"_s, u"ملح"_s, u"سكر"_s, u"قهوة"_s, u"شاي"_s}));
    EXPECT_EQ(entriesOf(p.categoryList()), (QStringList{u"كل الفئات"_s, u""_s, u"مشروبات"_s}));
    EXPECT_EQ(entriesOf(p.brandList()), (QStringList{u"كل العلامات"_s, u"Nova"_s}));
    EXPECT_EQ(entriesOf(p.clientList()), (QStringList{u"كل العملاء"_s, u"علي"_s}));

    // The empty category is a filter of its own; the first entry clears it.
    choose(p.categoryList(), 1);
    EXPECT_EQ(controller->state().selectedCategoryId, std::optional<QString>(u""_s));
    choose(p.categoryList(), 0);
    EXPECT_EQ(controller->state().selectedCategoryId, std::nullopt);
    // Entry 3 counts from the list's first entry: all, P4, P3, P2. Products and clients are listed
    // by name but set as a filter by id, while a brand is its own key.
    choose(p.productList(), 3);
    EXPECT_EQ(controller->state().selectedProductId, std::optional<QString>(u"P2"_s));
    choose(p.brandList(), 1);
    EXPECT_EQ(controller->state().selectedBrandId, std::optional<QString>(u"Nova"_s));
    choose(p.clientList(), 1);
    EXPECT_EQ(controller->state().selectedClientId, std::optional<QString>(u"C1"_s));
}

TEST_F(SalesFilterPanelTest, ClearFiltersShowsWhileAFilterIsSetAndGoesWithTheFilters)
{
    storeProduct(u"P1"_s, u"شاي"_s, u"مشروبات"_s, u"Nova"_s);
    store(saleOn(u"S1"_s, 3, 1000, 400));
    open();
    SalesFilterPanel &p = panel();
    EXPECT_FALSE(p.clearFiltersButton()->isVisible());
    choose(p.brandList(), 1);
    // Without an active filter the visibility checks below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(controller->hasActiveFilters());
    EXPECT_TRUE(p.clearFiltersButton()->isVisible());
    EXPECT_EQ(p.brandList()->currentText(), u"Nova"_s);
    shoot(u"sales_filter_panel_with_filter"_s);

    QTest::mouseClick(p.clearFiltersButton(), Qt::LeftButton);
    EXPECT_FALSE(controller->hasActiveFilters());
    EXPECT_FALSE(p.clearFiltersButton()->isVisible());
    // The list has to return to its first entry as well: clearing reaches the widgets and not just
    // the controller's state.
    EXPECT_EQ(p.brandList()->currentIndex(), 0);

    // The payment list alone is a filter too.
    choose(p.paymentList(), 2);
    EXPECT_EQ(controller->state().paymentMethodFilter, PaymentMethodFilter::credit);
    EXPECT_TRUE(p.clearFiltersButton()->isVisible());
}

TEST_F(SalesFilterPanelTest, TheComparisonChipSwitchesTheComparisonOff)
{
    open();
    SalesFilterPanel &p = panel();
    // The chip is shown only while the comparison is on, so the click needs this starting state.
    ASSERT_TRUE(controller->state().showComparison);
    EXPECT_TRUE(p.comparisonChip()->isVisible());
    EXPECT_EQ(p.comparisonChip()->text(), u"مقارنة مفعلة"_s);
    QTest::mouseClick(p.comparisonChip(), Qt::LeftButton);
    EXPECT_FALSE(controller->state().showComparison);
    EXPECT_FALSE(p.comparisonChip()->isVisible());
}

TEST_F(SalesFilterPanelTest, ThePaymentListHoldsAllCashAndCreditAlone)
{
    open();
    SalesFilterPanel &p = panel();
    EXPECT_EQ(entriesOf(p.paymentList()), (QStringList{u"كل الطرق"_s, u"نقداً"_s, u"آجل"_s}));
    const QList<PaymentMethodFilter> expected{PaymentMethodFilter::cash, PaymentMethodFilter::credit,
                                              PaymentMethodFilter::all};
    // Runs parallel to `expected`: 1 is cash, 2 is credit, 0 is all. All comes last, so that
    // choosing it has to undo the credit filter set just before.
    const QList<int> indexes{1, 2, 0};
    for (int i = 0; i < indexes.size(); ++i) {
        choose(p.paymentList(), indexes[i]);
        EXPECT_EQ(controller->state().paymentMethodFilter, expected[i]) << indexes[i];
    }
}

TEST_F(SalesFilterPanelTest, EachGroupingButtonSetsItsGroupingAndShowsAloneAsChosen)
{
    open();
    SalesFilterPanel &p = panel();
    // Day stands last because it is the grouping chosen at the start. Clicked first it would
    // change nothing; clicked after client it has to take the choice back.
    const QList<std::pair<GroupByOption, QString>> buttons{
        {GroupByOption::week, u"أسبوع"_s},    {GroupByOption::month, u"شهر"_s}, {GroupByOption::quarter, u"ربع سنة"_s},
        {GroupByOption::product, u"المنتج"_s}, {GroupByOption::category, u"الفئة"_s},
        {GroupByOption::client, u"العميل"_s}, {GroupByOption::day, u"يوم"_s},
    };
    EXPECT_TRUE(p.groupButton(GroupByOption::day)->isChecked());
    for (const auto &[option, label] : buttons) {
        QAbstractButton *b = p.groupButton(option);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), label);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(controller->state().groupBy, option) << label.toStdString();
        // Counts the checked buttons over all groupings. Two would mean the previous choice was
        // not released, as when day stays checked after week is clicked.
        int checked = 0;
        for (GroupByOption o : groupByOptions())
            checked += p.groupButton(o)->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(b->isChecked());
    }
}

} // namespace
} // namespace norvale::test
