// The stock overview's classes, figures, keywords and chips over the catalogue.

#include "features/inventory/application/stock_overview_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The name is a fixed word plus the id and contains neither stock keyword, so a keyword search on
// such a product can match only through its stock. Cost is 1000 unless a test passes another or
// none.
Product product(const QString &id, int stock, std::optional<int> threshold = std::nullopt,
                std::optional<double> cost = 1000)
{
    Product p;
    p.id = id;
    p.name = u"منتج "_s + id;
    p.stock = stock;
    p.lowStockThreshold = threshold;
    p.costPriceInPrimaryCurrency = cost;
    return p;
}

// One product and the answer expected from each place that classes it. The places are kept apart
// because they disagree: the alert, the label and the keyword go by a fixed bound, while the chip
// follows the product's own threshold when it has one.
struct ClassCase {
    int stock;
    std::optional<int> threshold;
    bool inLowAlert;
    bool inOutAlert;
    QString label;
    bool lowKeyword;
    bool outKeyword;
    bool lowChip;
    bool outChip;
};

class StockOverviewRulesTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(StockOverviewRulesTest, ClassesTheProductInTheAlertTheCardTheKeywordAndTheChip)
{
    const ClassCase &c = GetParam();
    // With a single product in the list, each count or result size is 0 or 1, so comparing it with
    // 1 turns it into the yes or no of the row.
    const QList<Product> list{product(u"x"_s, c.stock, c.threshold)};
    const StockOverviewRules::Metrics m = StockOverviewRules::metrics(list);
    EXPECT_EQ(m.lowFixedCount == 1, c.inLowAlert);
    EXPECT_EQ(m.outCount == 1, c.inOutAlert);
    EXPECT_EQ(StockOverviewRules::statusLabel(c.stock), c.label);
    EXPECT_EQ(StockOverviewRules::search(list, u"منخفض"_s).size() == 1, c.lowKeyword);
    EXPECT_EQ(StockOverviewRules::search(list, u"نفد"_s).size() == 1, c.outKeyword);
    const StockOverviewRules::ChipCounts counts = StockOverviewRules::chipCounts(list);
    EXPECT_EQ(counts.low == 1, c.lowChip);
    EXPECT_EQ(counts.out == 1, c.outChip);
    EXPECT_EQ(StockOverviewRules::applyChip(list, StockOverviewRules::Chip::low).size() == 1, c.lowChip);
    EXPECT_EQ(StockOverviewRules::applyChip(list, StockOverviewRules::Chip::out).size() == 1, c.outChip);
}

// The first two rows show the split. Stock 10 with threshold 5 is low for the alert, label and
// keyword but not for the chip; stock 15 with threshold 20 is low for the chip alone. The last
// row, 11 without a threshold, is low nowhere, so the fixed bound includes 10 and stops before 11.
// Zero and negative stock are out and not also low, even with a threshold of 4.
INSTANTIATE_TEST_SUITE_P(Rows, StockOverviewRulesTest,
                         ::testing::Values(ClassCase{10, 5, true, false, u"منخفض"_s, true, false, false, false},
                                           ClassCase{15, 20, false, false, u"متوفر"_s, false, false, true, false},
                                           ClassCase{3, std::nullopt, true, false, u"منخفض"_s, true, false, true, false},
                                           ClassCase{-2, std::nullopt, false, true, u"نفد"_s, false, true, false, true},
                                           ClassCase{0, 4, false, true, u"نفد"_s, false, true, false, true},
                                           ClassCase{11, std::nullopt, false, false, u"متوفر"_s, false, false, false, false}));

TEST(StockOverviewFiguresTest, NegativeStockLowersTheValueAndTheQuantity)
{
    // The third product has stock but no cost, so it counts in the quantity and the product count
    // and adds nothing to the value.
    const QList<Product> list{product(u"a"_s, 10, 5), product(u"b"_s, -2, std::nullopt, 1000),
                              product(u"c"_s, 3, std::nullopt, std::nullopt)};
    const StockOverviewRules::Metrics m = StockOverviewRules::metrics(list);
    // 10 at 1000 less 2 at 1000 gives 8000; negative stock is subtracted and not raised to zero.
    EXPECT_DOUBLE_EQ(m.totalValue, 10 * 1000 - 2 * 1000);
    EXPECT_EQ(m.totalQuantity, 11);
    EXPECT_EQ(m.productCount, 3);
    // The divisor is the number of products, the one without a cost included, and not the 11
    // units.
    EXPECT_DOUBLE_EQ(m.averageValue, 8000.0 / 3);
    EXPECT_EQ(m.outCount, 1);
    // The products with 10 and 3 in stock are low. The threshold of 5 on the first does not take
    // it out of this count.
    EXPECT_EQ(m.lowFixedCount, 2);
}

TEST(StockOverviewFiguresTest, AnEmptyListHasNoFigureAndNoAlert)
{
    // With no products the average must come back as 0 and not as the result of a division by
    // zero.
    const StockOverviewRules::Metrics m = StockOverviewRules::metrics({});
    EXPECT_EQ(m.totalValue, 0);
    EXPECT_EQ(m.totalQuantity, 0);
    EXPECT_EQ(m.productCount, 0);
    EXPECT_EQ(m.averageValue, 0);
    EXPECT_EQ(m.outCount + m.lowFixedCount, 0);
    EXPECT_EQ(StockOverviewRules::emptyTitle(StockOverviewRules::Chip::all), u"ما في منتجات"_s);
    // A negative total gives no average.
    EXPECT_EQ(StockOverviewRules::metrics({product(u"n"_s, -5)}).averageValue, 0);
}

TEST(StockOverviewSearchTest, AKeywordWithALeadingSpaceIsLookedForAsText)
{
    Product spaced = product(u"s"_s, 5);
    spaced.name = u"شاي نفد"_s;
    // The first product is out of stock and would match the bare keyword. The leading space makes
    // the query plain text, so only the name that contains a space and the word is found, although
    // that product has 5 in stock.
    const QList<Product> list{product(u"o"_s, 0), spaced};
    const QList<Product> found = StockOverviewRules::search(list, u" نفد"_s);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, u"s"_s);
}

TEST(StockOverviewSearchTest, NamesAndBrandsIgnoreCaseButTheBarcodeIsAsStored)
{
    Product a = product(u"a"_s, 5);
    a.name = u"Pepsi Cola"_s;
    a.brand = u"PepsiCo"_s;
    Product b = product(u"b"_s, 5);
    b.barcode = u"AB12cd"_s;
    const QList<Product> list{a, b};
    // The query is in both the name and the brand of the same product, which is still listed once.
    EXPECT_EQ(StockOverviewRules::search(list, u"PEPSI"_s).size(), 1);
    EXPECT_EQ(StockOverviewRules::search(list, u"pepsico"_s).size(), 1);
    EXPECT_EQ(StockOverviewRules::search(list, u"12cd"_s).size(), 1);
    // The barcode AB12cd is found by 12cd but not by AB12: the case folding that serves names and
    // brands does not reach the stored barcode.
    EXPECT_EQ(StockOverviewRules::search(list, u"AB12"_s).size(), 0);
}

TEST(StockOverviewSearchTest, TheChipCountsFollowTheSearchAndTheOutChipNarrowsIt)
{
    Product teaOut = product(u"t1"_s, 0);
    teaOut.name = u"شاي أحمد"_s;
    Product teaIn = product(u"t2"_s, 40);
    teaIn.name = u"شاي الكبوس"_s;
    Product coffeeOut = product(u"c1"_s, -1);
    coffeeOut.name = u"قهوة"_s;
    const QList<Product> searched = StockOverviewRules::search({teaOut, teaIn, coffeeOut}, u"شاي"_s);
    // Counting runs on the searched list. The coffee is out of stock too, but the search has
    // dropped it, so the out count is 1 and not 2.
    const StockOverviewRules::ChipCounts counts = StockOverviewRules::chipCounts(searched);
    EXPECT_EQ(counts.all, 2);
    EXPECT_EQ(counts.out, 1);
    const QList<Product> shown = StockOverviewRules::applyChip(searched, StockOverviewRules::Chip::out);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().id, u"t1"_s);
    // A chip can leave nothing of a search that found something; the title below is the one for an
    // empty out list.
    EXPECT_TRUE(StockOverviewRules::applyChip(StockOverviewRules::search({teaIn}, u"شاي"_s),
                                              StockOverviewRules::Chip::out)
                    .isEmpty());
    EXPECT_EQ(StockOverviewRules::emptyTitle(StockOverviewRules::Chip::out), u"ما في منتجات نفد مخزونها"_s);
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

TEST(StockOverviewSearchTest, TheLowerCasedIndexFindsWhatTheDirectSearchFinds)
{
    QList<Product> list;
    for (int i = 0; i < 30; ++i) {
        // Stock runs from -10 to 77 in steps of 3, so rows 0 to 3 are out, rows 4 to 6 are low at
        // 2, 5 and 8, and the rest are above the fixed bound. Both stock keywords therefore have
        // rows to find.
        Product p = product(QString::number(i), 3 * i - 10);
        p.name = (i % 2 ? u"Pepsi شاي "_s : u"قهوة COLA "_s) + QString::number(i);
        if (i % 3 == 0)
            p.brand = u"AlNoor"_s;
        if (i % 4 == 0)
            p.barcode = u"AB"_s + QString::number(i);
        list.append(p);
    }
    const StockOverviewRules::SearchIndex index = StockOverviewRules::searchIndex(list);
    // The texts reach names in either case, a brand, a barcode in both cases, the two stock
    // keywords and a text with no match, so each way of matching is compared with and without the
    // index.
    for (const QString &text : {u"pepsi"_s, u"COLA"_s, u"شاي 1"_s, u"alnoor"_s, u"AB1"_s, u"ab1"_s, u"نفد"_s, u"منخفض"_s,
                                u"لا شيء"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(StockOverviewRules::searchRows(list, text, &index), StockOverviewRules::searchRows(list, text));
    }
    // Two empty results would also be equal, so at least one text must be shown to find rows.
    EXPECT_FALSE(StockOverviewRules::searchRows(list, u"pepsi"_s, &index).isEmpty());
}

} // namespace
} // namespace norvale::test
