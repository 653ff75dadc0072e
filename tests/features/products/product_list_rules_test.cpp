/*
 * Checks the rules behind a product list: how a count and a page number become a slice, which
 * products are low on stock and what their reorder holds, how search and filter narrow the list,
 * and the wording for copies and deletions. Products are built in memory by one helper and handed
 * straight to ProductListRules, so no store or window takes part. Where a rule has many cases, a
 * row struct holds input and expected result, a parameterised body reads it, and the row's name
 * becomes the test's name.
 */
#include "features/products/application/product_list_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The default stock of 50 lies above 10, the highest stock that counts as low when no threshold is
// set, so a product is low here when a test lowers its stock.
Product product(const QString &id, const QString &name, int stock = 50)
{
    Product p;
    p.id = id;
    p.name = name;
    p.stock = stock;
    p.pricesIqd.insert(u"retail"_s, 1000);
    return p;
}

// Numbers the products from 0 without padding, so ids run from "p0" to "p(n-1)" and a search for
// one digit also finds longer numbers that start with it.
QList<Product> catalogue(int n)
{
    QList<Product> list;
    for (int i = 0; i < n; ++i)
        list.append(product(u"p%1"_s.arg(i), u"منتج %1"_s.arg(i)));
    return list;
}

// Reads the view by index and in its own order, so comparing the result with a list checks the
// order as well as the content.
QStringList namesOf(const ProductListView &view)
{
    QStringList names;
    for (qsizetype i = 0; i < view.size(); ++i)
        names.append(view.at(i).name);
    return names;
}

// `start` counts from 0 and `end` is one past the last product, while the summary counts from 1:
// start 200 and end 250 read as 201-250. The summary is compared just where `bar` is true, so a
// row without a bar leaves it empty.
struct PageCase {
    const char *name;
    qsizetype count;
    int page;
    qsizetype start;
    qsizetype end;
    int shownPage;
    bool bar;
    const char *summary;
};

class ProductListRulesPaging : public ::testing::TestWithParam<PageCase> {};

TEST_P(ProductListRulesPaging, ShowsThePageAndResetsOnlyPastTheEnd)
{
    const PageCase &c = GetParam();
    // Page 3 of 250 gives 200 to 250, the end being cut from 300 to the count. Page 3 of 150 would
    // start at 200, past the end, so page 1 with 0 to 100 is expected.
    const auto page = ProductListRules::applyPagination(c.count, c.page);
    EXPECT_EQ(page.start, c.start);
    EXPECT_EQ(page.end, c.end);
    EXPECT_EQ(page.page, c.shownPage);
    EXPECT_EQ(ProductListRules::showsPaginationBar(c.count), c.bar);
    if (c.bar) {
        // The summary is asked for the page that was settled on, not the one requested: in the row
        // of 150 products the request is page 3, but the text must speak of 1-100.
        EXPECT_EQ(ProductListRules::paginationSummary(c.count, page.page), QString::fromUtf8(c.summary));
    }
}

// The first rows stand on both sides of the page size: 100 products fill one page and need no bar,
// 101 bring the bar and a second page holding a single product.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductListRulesPaging,
    ::testing::Values(PageCase{"hundred", 100, 1, 0, 100, 1, false, ""},
                      PageCase{"hundredAndOne", 101, 1, 0, 100, 1, true, "عرض 1-100 من أصل 101 منتج"},
                      PageCase{"hundredAndOnePage2", 101, 2, 100, 101, 2, true, "عرض 101-101 من أصل 101 منتج"},
                      PageCase{"page3Of250", 250, 3, 200, 250, 3, true, "عرض 201-250 من أصل 250 منتج"},
                      // A search on page 3 that leaves 150 products falls back to page 1.
                      PageCase{"searchLeaves150", 150, 3, 0, 100, 1, true, "عرض 1-100 من أصل 150 منتج"},
                      // One that leaves 230 keeps page 3: the products 201 to 230.
                      PageCase{"searchLeaves230", 230, 3, 200, 230, 3, true, "عرض 201-230 من أصل 230 منتج"}),
    [](const auto &row) { return std::string(row.param.name); });

// A part-filled page counts as a page: 101 gives 2 and 250 gives 3, while exactly 100 stays at 1.
TEST(ProductListRulesTest, CountsPagesAndLabelsThem)
{
    EXPECT_EQ(ProductListRules::pageCount(101), 2);
    EXPECT_EQ(ProductListRules::pageCount(250), 3);
    EXPECT_EQ(ProductListRules::pageCount(100), 1);
    EXPECT_EQ(ProductListRules::pageLabel(1, 2), u"صفحة 1 من 2"_s);
}

// An unset threshold and a threshold of 0 are different inputs. `reorder` is compared just for low
// rows, so the others put 0 there.
struct LowCase {
    const char *name;
    int stock;
    std::optional<int> threshold;
    bool variants;
    bool low;
    int reorder;
};

class ProductListRulesLowStock : public ::testing::TestWithParam<LowCase> {};

TEST_P(ProductListRulesLowStock, DecidesLowStockAndTheReorderQuantity)
{
    const LowCase &c = GetParam();
    Product p = product(u"p"_s, u"شاي"_s, c.stock);
    p.lowStockThreshold = c.threshold;
    p.hasVariants = c.variants;
    EXPECT_EQ(ProductListRules::isLowStock(p), c.low);
    // The flag, the filter, the reorder list and the count in the stock figures must agree on what
    // is low, so one row checks them all.
    EXPECT_EQ(ProductListRules::passesFilter(p, ProductListRules::kLowStock), c.low);
    if (c.low) {
        EXPECT_EQ(ProductListRules::reorderQuantity(p), c.reorder);
    }
    const auto items = ProductListRules::reorderItems({p});
    EXPECT_EQ(items.size(), c.low ? 1 : 0);
    EXPECT_EQ(ProductListRules::stockFigures({p}).low, c.low ? 1 : 0);
}

// The quantities fit twice the threshold less the stock, with 10 as the threshold when none is
// set: 20 - 10 = 10 and 20 + 5 = 25. A threshold of 6000 would give 12000 and is held at 9999; a
// threshold of 0 would give 0 and is raised to 1. A product with variants isn't low even at stock
// 0.
INSTANTIATE_TEST_SUITE_P(Rows, ProductListRulesLowStock,
                         ::testing::Values(LowCase{"stock10NoThreshold", 10, std::nullopt, false, true, 10},
                                           LowCase{"stock11NoThreshold", 11, std::nullopt, false, false, 0},
                                           LowCase{"negativeStock", -5, std::nullopt, false, true, 25},
                                           LowCase{"hugeThreshold", 0, 6000, false, true, 9999},
                                           LowCase{"zeroThreshold", 0, 0, false, true, 1},
                                           LowCase{"variantsAtZero", 0, std::nullopt, true, false, 0}),
                         [](const auto &row) { return std::string(row.param.name); });

// `cost` fills the product's own cost field, `costEntry` the "cost" key of its price map; the rows
// show which of the two wins.
struct CostCase {
    const char *name;
    std::optional<double> cost;
    std::optional<double> costEntry;
    double expected;
};

class ProductListRulesReorderCost : public ::testing::TestWithParam<CostCase> {};

// The shop pays its cost for a reorder, never the selling price.
TEST_P(ProductListRulesReorderCost, PricesTheLineAtCost)
{
    const CostCase &c = GetParam();
    Product p = product(u"p"_s, u"شاي"_s, 2);
    // The retail price differs from every expected cost, so a line priced at retail fails in each
    // row.
    p.pricesIqd.insert(u"retail"_s, 2500);
    p.costPriceInPrimaryCurrency = c.cost;
    if (c.costEntry)
        p.pricesIqd.insert(u"cost"_s, *c.costEntry);
    // Both units are set and differ, which shows that the purchase unit is taken before the plain
    // one.
    p.purchaseUnit = u"كرتون"_s;
    p.unit = u"قطعة"_s;
    const auto items = ProductListRules::reorderItems({p});
    ASSERT_EQ(items.size(), 1);
    EXPECT_DOUBLE_EQ(items[0].costPriceInTransactionCurrency, c.expected);
    EXPECT_DOUBLE_EQ(items[0].costPriceInPrimaryCurrency, c.expected);
    EXPECT_EQ(items[0].productId, u"p"_s);
    // With stock 2 and no threshold the quantity is 20 - 2 = 18.
    EXPECT_EQ(items[0].quantity, 18);
    EXPECT_EQ(items[0].receivedQuantity, 0);
    EXPECT_EQ(items[0].unit, u"كرتون"_s);
    EXPECT_FALSE(items[0].variantId.has_value());
}

// The cost field wins over the entry, but a cost of 0 counts as none and gives way to it. With
// neither, the line costs 0 rather than the retail price.
INSTANTIATE_TEST_SUITE_P(Rows, ProductListRulesReorderCost,
                         ::testing::Values(CostCase{"cost1800", 1800, 1500, 1800},
                                           CostCase{"costEntry1500", std::nullopt, 1500, 1500},
                                           CostCase{"zeroCostTakesEntry", 0, 1500, 1500},
                                           CostCase{"neither", std::nullopt, std::nullopt, 0}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(ProductListRulesTest, ReorderTakesTheUnitWhenNoPurchaseUnitAndKeepsOrder)
{
    Product a = product(u"a"_s, u"أ"_s, 1);
    a.unit = u"قطعة"_s;
    Product b = product(u"b"_s, u"ب"_s, 90);
    Product c = product(QString(), u"ج"_s, 3);
    // The product has no id at all, yet it must still be reordered; its line then carries an empty
    // product id.
    c.id.reset();
    const auto items = ProductListRules::reorderItems({a, b, c});
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].unit, u"قطعة"_s);
    EXPECT_EQ(items[1].productId, QString());
    EXPECT_EQ(items[1].productName, u"ج"_s);
}

// The value is 100 × 12345.67 = 1234567. The product without a cost adds nothing, and the one with
// variants is left out, although 40 × 9999 would add 399960. The text divides by 1000 and keeps
// one decimal, so 1234.567 becomes 1234.6K.
TEST(ProductListRulesTest, StockFiguresCountTheWholeListAndValueSimpleProductsAtCost)
{
    Product costed = product(u"a"_s, u"أ"_s, 100);
    costed.costPriceInPrimaryCurrency = 12345.67;
    Product noCost = product(u"b"_s, u"ب"_s, 5);
    Product variants = product(u"c"_s, u"ج"_s, 40);
    variants.hasVariants = true;
    variants.costPriceInPrimaryCurrency = 9999;
    const auto f = ProductListRules::stockFigures({costed, noCost, variants});
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.simple, 2);
    EXPECT_EQ(f.withVariants, 1);
    EXPECT_EQ(f.low, 1);
    EXPECT_DOUBLE_EQ(f.stockValue, 1234567.0);
    EXPECT_EQ(ProductListRules::stockValueText(f.stockValue, true), u"1234.6K د.ع"_s);
    EXPECT_EQ(ProductListRules::stockValueText(f.stockValue, false), u"1234.6K"_s);
    EXPECT_EQ(ProductListRules::stockValueText(0, false), u"0.0K"_s);
}

struct SearchCase {
    const char *name;
    const char *query;
    bool partNumbers;
    const char *filter;
    QStringList expected;
};

class ProductListRulesSearch : public ::testing::TestWithParam<SearchCase> {
protected:
    // Each product differs in the fields the rows look at: the second matches "tea" through its
    // barcode alone, and the fourth is the one with low stock.
    static QList<Product> sample()
    {
        Product tea = product(u"1"_s, u"green tea"_s);
        tea.category = u"مشروبات"_s;
        tea.imageUrls = {u"local://s/products/1/a.jpg"_s};
        Product coded = product(u"2"_s, u"سكر"_s);
        coded.barcode = u"TEA-99"_s;
        coded.isOnSale = true;
        Product brake = product(u"3"_s, u"فحمات"_s);
        brake.partNumber = u"BR-12.34"_s;
        brake.brand = u"Bosch"_s;
        // Set but empty, so the no_category row shows that an empty category counts as a missing
        // one.
        brake.category = u""_s;
        Product spaced = product(u"4"_s, u"زيت محرك"_s, 4);
        spaced.hasVariants = false;
        return {tea, coded, brake, spaced};
    }
};

TEST_P(ProductListRulesSearch, FindsWhatTheSearchAndFilterLeave)
{
    const SearchCase &c = GetParam();
    const ProductListView view = ProductListRules::applySmartFilter(
        sample(), {QString::fromUtf8(c.query), QString::fromUtf8(c.filter), c.partNumbers});
    EXPECT_EQ(namesOf(view), c.expected);
}

// With part numbers on, "br1234" finds "BR-12.34", so case, dash and dot don't matter there. An
// unknown filter name hides nothing. In the last row "e" matches the tea and the barcode TEA-99,
// and the sale filter then leaves the second product.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductListRulesSearch,
    ::testing::Values(
        SearchCase{"everything", "", false, "all", {u"green tea"_s, u"سكر"_s, u"فحمات"_s, u"زيت محرك"_s}},
        // Capitals find the lower-case name and the barcode.
        SearchCase{"capitals", "TEA", false, "all", {u"green tea"_s, u"سكر"_s}},
        // One space is a search: every name holding a space.
        SearchCase{"oneSpace", " ", false, "all", {u"green tea"_s, u"زيت محرك"_s}},
        SearchCase{"category", "مشروب", false, "all", {u"green tea"_s}},
        SearchCase{"brand", "bosch", false, "all", {u"فحمات"_s}},
        SearchCase{"partNumberOff", "br1234", false, "all", {}},
        SearchCase{"partNumberOn", "br1234", true, "all", {u"فحمات"_s}},
        SearchCase{"lowStock", "", false, "low_stock", {u"زيت محرك"_s}},
        SearchCase{"noImage", "", false, "no_image", {u"سكر"_s, u"فحمات"_s, u"زيت محرك"_s}},
        SearchCase{"noCategory", "", false, "no_category", {u"سكر"_s, u"فحمات"_s, u"زيت محرك"_s}},
        SearchCase{"onSale", "", false, "on_sale", {u"سكر"_s}},
        SearchCase{"unknownFilter", "", false, "whatever", {u"green tea"_s, u"سكر"_s, u"فحمات"_s, u"زيت محرك"_s}},
        SearchCase{"searchAndFilter", "e", false, "on_sale", {u"سكر"_s}}),
    [](const auto &row) { return std::string(row.param.name); });

// The id and barcode must be unset, not merely empty, since they tell one product from another;
// images, category and prices are carried over unchanged.
TEST(ProductListRulesTest, DuplicateDropsIdBarcodeAndStockAndKeepsTheRest)
{
    Product p = product(u"p1"_s, u"شاي"_s, 40);
    p.barcode = u"2000000000015"_s;
    p.category = u"مشروبات"_s;
    p.imageUrls = {u"local://x"_s};
    const Product copy = ProductListRules::duplicateForForm(p);
    EXPECT_EQ(copy.name, u"شاي (نسخة)"_s);
    EXPECT_EQ(copy.stock, 0);
    EXPECT_FALSE(copy.id);
    EXPECT_FALSE(copy.barcode);
    EXPECT_EQ(copy.category, p.category);
    EXPECT_EQ(copy.imageUrls, p.imageUrls);
    EXPECT_EQ(copy.pricesIqd, p.pricesIqd);
}

// The variants are named when the product has them and their count is above 0. If either fails, as
// with a count of 0 or a stray count of 3 on a simple product, the question names the product.
TEST(ProductListRulesTest, DeleteQuestionNamesTheVariantsOrTheProduct)
{
    Product p = product(u"p1"_s, u"قميص"_s);
    p.hasVariants = true;
    EXPECT_EQ(ProductListRules::deleteConfirmation(p, 3), u"سيتم حذف هذا المنتج و3 متغير مرتبط به. هل أنت متأكد؟"_s);
    EXPECT_EQ(ProductListRules::deleteConfirmation(p, 0), u"هل أنت متأكد من حذف \"قميص\"؟"_s);
    p.hasVariants = false;
    EXPECT_EQ(ProductListRules::deleteConfirmation(p, 3), u"هل أنت متأكد من حذف \"قميص\"؟"_s);
}

// The search matches 2, 20 to 29 and 200 to 249, 61 products in all. Source positions that
// strictly rise prove both that the order is kept and that no product appears twice.
TEST(ProductListRulesTest, TheFilteredViewKeepsTheListOrderOverAWholeCatalogue)
{
    const QList<Product> all = catalogue(250);
    const ProductListView view = ProductListRules::applySmartFilter(all, {u"منتج 2"_s, u"all"_s, false});
    ASSERT_FALSE(view.isEmpty());
    EXPECT_EQ(view.at(0).name, u"منتج 2"_s);
    for (qsizetype i = 1; i < view.size(); ++i)
        EXPECT_LT(view.sourcePosition(i - 1), view.sourcePosition(i));
}

} // namespace
} // namespace norvale
