/*
 * Checks what the product list's price and stock cells show and how the column settings dialog
 * edits column visibility. The static display functions are tested with hand-made aggregate
 * entries, while the widget tests share one ProductAggregates, whose read ends only once the
 * events are drained. The dialog tests press its buttons and look at what the apply callback
 * received. Expected texts are Arabic, held as UTF-8 in the case tables and converted before
 * comparison.
 */
#include "features/products/presentation/widgets/column_settings_dialog.h"
#include "features/products/presentation/widgets/price_with_fallback.h"
#include "features/products/presentation/widgets/product_aggregates.h"
#include "features/products/presentation/widgets/variant_price_cell.h"
#include "features/products/presentation/widgets/variant_stock_cell.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Without a wholesale argument the price entry is absent, whereas variant(5000, 0) stores a zero.
// The price rules are tested against both forms.
ProductVariant variant(double retail, std::optional<double> wholesale = std::nullopt, bool active = true, int stock = 5)
{
    ProductVariant v;
    v.pricesIqd.insert(u"retail"_s, retail);
    if (wholesale)
        v.pricesIqd.insert(u"wholesale"_s, *wholesale);
    v.isActive = active;
    v.stock = stock;
    return v;
}

Product withVariants(const QString &id = u"p1"_s)
{
    Product p;
    p.id = id;
    p.name = u"قميص"_s;
    p.hasVariants = true;
    p.stock = 7;
    return p;
}

// Stands for a read that has finished. The count is taken from the list, inactive variants
// included, but the total stock is what the caller passes and is not summed here.
ProductAggregates::Entry entryOf(QList<ProductVariant> variants, int totalStock = 0)
{
    ProductAggregates::Entry e;
    e.status = ProductAggregates::Entry::Status::data;
    e.data.variants = variants;
    e.data.variantCount = int(variants.size());
    e.data.totalStock = totalStock;
    return e;
}

// One row of the price table: the name becomes the test's suffix, so it must be unique and made of
// letters, digits or underscores, and purple says whether the cell takes the variant colour.
struct PriceCase {
    const char *name;
    QList<ProductVariant> variants;
    const char *type;
    const char *text;
    bool purple;
};

class VariantPriceCellTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(VariantPriceCellTest, ShowsTheRangeOverTheActiveVariants)
{
    const PriceCase &c = GetParam();
    const ProductAggregates::Entry e = entryOf(c.variants);
    // The empty argument leaves the cell style at its defaults, so a purple result comes from the
    // display rule itself.
    const CellDisplay d = VariantPriceCell::display(withVariants(), &e, QString::fromUtf8(c.type), {}, u"د.ع"_s);
    EXPECT_EQ(d.text, QString::fromUtf8(c.text));
    EXPECT_EQ(d.color == cell_colors::kPurple, c.purple);
}

// Two different prices give a range without the currency, and equal ones collapse to one price
// with it. In the wholesaleZero row the first variant counts its retail 5000 and the second its
// wholesale 6000, hence "5000 - 6000". Variants that leave no usable price give the grey "not set"
// text, while an empty list gives "several" in purple.
INSTANTIATE_TEST_SUITE_P(
    Rows, VariantPriceCellTest,
    ::testing::Values(PriceCase{"range", {variant(5000), variant(7000)}, "retail", "5000 - 7000", true},
                      PriceCase{"single", {variant(5000), variant(5000)}, "retail", "5000 د.ع", true},
                      // A wholesale entry of 0 or none counts the retail price in the range.
                      PriceCase{"wholesaleZero", {variant(5000, 0), variant(7000, 6000)}, "wholesale", "5000 - 6000", true},
                      PriceCase{"onlyInactive", {variant(5000, std::nullopt, false)}, "retail", "غير محدد", false},
                      PriceCase{"allZero", {variant(0), variant(0)}, "retail", "غير محدد", false},
                      PriceCase{"noVariants", {}, "retail", "متعدد", true},
                      PriceCase{"otherTypeIsRetail", {variant(5000, 4000)}, "whatever", "5000 د.ع", true}),
    [](const auto &row) { return std::string(row.param.name); });

// For a product without variants a stored wholesale price of 0 is shown as 0, and only a missing
// entry such as vip falls back to retail. For a variant both a zero and a missing price fall back.
// Fractions are cut, not rounded: 1500.9 shows as 1500.
TEST(VariantPriceCellRulesTest, TheProductRuleKeepsAStoredZeroTheVariantRuleDoesNot)
{
    Product simple;
    simple.pricesIqd = {{u"retail"_s, 5000}, {u"wholesale"_s, 0}};
    EXPECT_EQ(VariantPriceCell::display(simple, nullptr, u"wholesale"_s, {}, u"د.ع"_s).text, u"0 د.ع"_s);
    EXPECT_DOUBLE_EQ(VariantPriceCell::_getProductPrice(simple, u"vip"_s), 5000);
    simple.costPriceInPrimaryCurrency = 1500.9;
    EXPECT_EQ(VariantPriceCell::display(simple, nullptr, u"cost"_s, {}, u"د.ع"_s).text, u"1500 د.ع"_s);
    EXPECT_DOUBLE_EQ(VariantPriceCell::_getVariantPrice(variant(5000, 0), u"wholesale"_s), 5000);
    EXPECT_DOUBLE_EQ(VariantPriceCell::_getVariantPrice(variant(5000, 4500), u"wholesale"_s), 4500);
    EXPECT_DOUBLE_EQ(PriceWithFallback::display(0, 5000, u"د.ع"_s, {}).text == PriceWithFallback::kFallback, true);
}

// Cells of the same product and shop share one read through the aggregates, whatever price type
// they show. The vip cell finds no vip price and so shows the retail range.
TEST(VariantPriceCellRulesTest, LoadsOnceForEveryCellOfAProduct)
{
    int reads = 0;
    ProductAggregates aggregates([&reads](Product, QString) -> QCoro::Task<ProductAggregatedData> {
        ++reads;
        ProductAggregatedData data;
        data.variants = {variant(5000), variant(7000)};
        data.variantCount = 2;
        data.totalStock = 10;
        co_return data;
    });
    VariantPriceCell retail(withVariants(), u"shop"_s, u"retail"_s, &aggregates);
    VariantPriceCell vip(withVariants(), u"shop"_s, u"vip"_s, &aggregates);
    VariantStockCell stock(withVariants(), u"shop"_s, &aggregates);
    // The cells are built before the read's result has been handed round, so their texts are
    // checked only after the events have run.
    test::drainEvents();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(aggregates.readsStarted(), 1);
    EXPECT_EQ(retail.text(), u"5000 - 7000"_s);
    EXPECT_EQ(vip.text(), u"5000 - 7000"_s);
    EXPECT_EQ(stock.stockLabel()->text(), u"10"_s);
}

TEST(VariantPriceCellRulesTest, AFailedReadShowsSeveral)
{
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of arriving through the awaited task.
    ProductAggregates aggregates([](Product, QString) -> QCoro::Task<ProductAggregatedData> {
        throw std::runtime_error("store closed");
        co_return ProductAggregatedData{};
    });
    VariantPriceCell cell(withVariants(), u"shop"_s, u"retail"_s, &aggregates);
    VariantStockCell stock(withVariants(), u"shop"_s, &aggregates);
    test::drainEvents();
    EXPECT_EQ(cell.text(), u"متعدد"_s);
    EXPECT_EQ(stock.stockLabel()->text(), u"متعدد"_s);
}

// One row of the stock table. An empty threshold leaves the limit to the cell's default, and chip
// is the expected text for the number of kinds, empty for a product without variants.
struct StockCase {
    const char *name;
    bool variants;
    int stock;
    std::optional<int> threshold;
    const char *text;
    const char *chip;
    bool low;
};

class VariantStockCellTest : public ::testing::TestWithParam<StockCase> {};

TEST_P(VariantStockCellTest, SumsTheActiveVariantsAndMarksLowStock)
{
    // The active stock is split in two halves that add up again for odd figures: 5 becomes 2 and
    // 3. The inactive variant's 100 would stand out in the text if it were counted.
    const StockCase &c = GetParam();
    Product p = withVariants();
    p.hasVariants = c.variants;
    p.stock = c.stock;
    p.lowStockThreshold = c.threshold;
    // Three variants, one inactive: the chip counts three, the total the two active ones.
    const ProductAggregates::Entry e =
        entryOf({variant(1, std::nullopt, true, c.stock / 2), variant(1, std::nullopt, true, c.stock - c.stock / 2),
                 variant(1, std::nullopt, false, 100)},
                c.stock);
    // The low colour is passed in by the test, so comparing with it tells whether the cell took
    // the low state.
    const QColor low(0xFFAD'1457u);
    const auto d = VariantStockCell::display(p, &e, {}, low);
    EXPECT_EQ(d.stock.text, QString::fromUtf8(c.text));
    EXPECT_EQ(d.chip, QString::fromUtf8(c.chip));
    EXPECT_EQ(d.stock.color == low, c.low);
    if (c.low) {
        EXPECT_TRUE(d.stock.bold);
    }
}

// The threshold itself counts as low: 5 at a threshold of 5 is marked. Without a threshold the
// limit is 10, so 10 is low and 11 is not. The simple rows expect no chip although the entry they
// are given holds three variants.
INSTANTIATE_TEST_SUITE_P(Rows, VariantStockCellTest,
                         ::testing::Values(StockCase{"simpleAtThreshold", false, 5, 5, "5", "", true},
                                           StockCase{"simpleNoThresholdIsTen", false, 10, std::nullopt, "10", "", true},
                                           StockCase{"simpleAbove", false, 11, std::nullopt, "11", "", false},
                                           StockCase{"variantsThreeKinds", true, 30, 5, "30", "3 نوع", false},
                                           StockCase{"variantsLow", true, 4, 5, "4", "3 نوع", true}),
                         [](const auto &row) { return std::string(row.param.name); });

// The entry holds data but no variants, so the chip counts 0 kinds instead of staying empty as it
// does for a simple product.
TEST(VariantStockCellEmptyTest, AFlaggedProductWithoutVariantsShowsItsOwnStockAndNoKinds)
{
    ProductAggregates::Entry e;
    e.status = ProductAggregates::Entry::Status::data;
    e.data.totalStock = 7;
    const auto d = VariantStockCell::display(withVariants(), &e, {}, Qt::red);
    EXPECT_EQ(d.stock.text, u"7"_s);
    EXPECT_EQ(d.chip, u"0 نوع"_s);
}

struct FallbackCase {
    const char *name;
    double price;
    double retail;
    const char *text;
};

class PriceWithFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(PriceWithFallbackTest, ShowsTheTierOrTheRetailFallback)
{
    const FallbackCase &c = GetParam();
    CellStyle style;
    style.pixelSize = 14;
    // The fourth argument is any text at all, and no expectation depends on it.
    PriceWithFallback cell(c.price, c.retail, u"د.ع"_s, u"أي نص"_s, style);
    EXPECT_EQ(cell.text(), QString::fromUtf8(c.text));
    // The fallback text is set apart from a real price: italic, and at 12 pixels where the style
    // asked for 14.
    if (cell.text() == PriceWithFallback::kFallback) {
        EXPECT_TRUE(cell.font().italic());
        EXPECT_EQ(cell.font().pixelSize(), 12);
    }
}

// The fallback replaces a price that is 0 or equal to retail. A fraction is cut first in the text,
// so 24000.9 reads 24000.
INSTANTIATE_TEST_SUITE_P(Rows, PriceWithFallbackTest,
                         ::testing::Values(FallbackCase{"ownPrice", 24000, 25000, "24000 د.ع"},
                                           FallbackCase{"fractionCut", 24000.9, 25000, "24000 د.ع"},
                                           FallbackCase{"sameAsRetail", 25000, 25000, "مثل بيع المفرد"},
                                           FallbackCase{"zero", 0, 25000, "مثل بيع المفرد"}),
                         [](const auto &row) { return std::string(row.param.name); });

class ColumnSettingsDialogTest : public ::testing::Test {};

// The dialog edits a copy: unticking category changes its own state but not the caller's, and
// cancelling never calls the apply callback. The name and actions boxes are disabled, so those
// columns can't be hidden from here.
TEST_F(ColumnSettingsDialogTest, WorksOnItsOwnCopyUntilApplied)
{
    ColumnVisibility screen = ProductListColumns::initial();
    std::optional<ColumnVisibility> applied;
    ColumnSettingsDialog dialog(screen, [&](const ColumnVisibility &v) { applied = v; });
    EXPECT_EQ(dialog.rowCount(), 16);
    EXPECT_FALSE(dialog.box(u"name"_s)->isEnabled());
    EXPECT_FALSE(dialog.box(u"actions"_s)->isEnabled());
    dialog.box(u"category"_s)->setChecked(false);
    EXPECT_FALSE(dialog._visibility().isShown(u"category"_s));
    EXPECT_TRUE(screen.isShown(u"category"_s));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(applied.has_value());
}

// Reset changes only the dialog's boxes. The new columns reach the caller when apply is pressed,
// and they must equal afterReset().
TEST_F(ColumnSettingsDialogTest, ResetPutsBackTheFreshColumnsAndApplyHandsThemOver)
{
    std::optional<ColumnVisibility> applied;
    ColumnSettingsDialog dialog(ProductListColumns::initial(), [&](const ColumnVisibility &v) { applied = v; });
    dialog.box(u"barcode"_s)->setChecked(true);
    QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.box(u"barcode"_s)->isChecked());
    EXPECT_FALSE(dialog.box(u"unit"_s)->isChecked());
    QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(*applied, ProductListColumns::afterReset());
}

// A cashier gets two rows fewer than the full sixteen, the cost price and the last purchase unit
// cost. box() returns null for a row that isn't listed, and a reset must not bring the two back.
TEST_F(ColumnSettingsDialogTest, ACashiersDialogListsFourteenRowsAndKeepsTheCostsHidden)
{
    const CatalogueAccess cashier(CatalogueAccess::Role::cashier);
    ColumnVisibility screen = ProductListColumns::initial();
    ProductListColumns::applyRoleColumnVisibility(screen, cashier);
    std::optional<ColumnVisibility> applied;
    ColumnSettingsDialog dialog(ProductListColumns::forSettings(screen, cashier),
                                [&](const ColumnVisibility &v) { applied = v; });
    EXPECT_EQ(dialog.rowCount(), 14);
    EXPECT_EQ(dialog.box(u"costPrice"_s), nullptr);
    QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.rowCount(), 14);
    QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.has_value());
    // The applied set goes back through the cashier's access, so the cost columns stay hidden on
    // the screen after a reset too.
    ProductListColumns::applySettings(screen, *applied, cashier);
    EXPECT_FALSE(screen.isShown(u"costPrice"_s));
    EXPECT_FALSE(screen.isShown(u"lastPurchaseUnitCost"_s));
    EXPECT_FALSE(ProductListColumns::visibleColumns(screen).contains(u"costPrice"_s));
    EXPECT_TRUE(ProductListColumns::visibleColumns(screen).contains(ProductListColumns::kFeaturesHeader));
}

} // namespace
} // namespace norvale
