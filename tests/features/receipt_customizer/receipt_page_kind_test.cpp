/*
 * Checks the rules that decide how a sale becomes pages: how its lines are cut into runs, and the
 * size, pixel ratio and roll flag of the page kinds. The cutting is a parameterised test fed by
 * the RunCase values, and the kinds are a plain table. No widget is built here.
 */
#include "features/receipt_customizer/application/receipt_page_kind.h"

#include "receipt_fixtures.h"

#include <gtest/gtest.h>

namespace norvale {
namespace {

// lines is how many lines the sale has, and runSizes the expected length of the runs in page
// order.
struct RunCase {
    int lines;
    QList<int> runSizes;
};

class ReceiptPageKindChunkTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ReceiptPageKindChunkTest, CutsTheLinesInSaleOrderIntoRunsOfTwelve)
{
    const RunCase c = GetParam();
    const QList<CartItem> items = test::receiptLines(c.lines);
    const QList<QList<CartItem>> runs = chunkProducts(items);

    QList<int> sizes;
    QStringList names;
    for (const QList<CartItem> &run : runs) {
        sizes.append(int(run.size()));
        for (const CartItem &item : run)
            names.append(item.name);
    }
    // The sizes alone would miss lines that were swapped or repeated, which is why the names are
    // collected as well.
    EXPECT_EQ(sizes, c.runSizes);
    // Every line once, in the sale's order, across the runs.
    QStringList expected;
    for (const CartItem &item : items)
        expected.append(item.name);
    EXPECT_EQ(names, expected);
}

// The counts sit on both sides of the limit: 12 still fits one run and 13 spills a single line. No
// lines at all gives one empty run, not zero runs, so an empty sale still has a page.
INSTANTIATE_TEST_SUITE_P(Lines, ReceiptPageKindChunkTest,
                         ::testing::Values(RunCase{0, {0}}, RunCase{1, {1}}, RunCase{12, {12}}, RunCase{13, {12, 1}},
                                           RunCase{24, {12, 12}}, RunCase{25, {12, 12, 1}}));

TEST(ReceiptPageKindTest, EachKindHasItsWidthRatioAndHeightRule)
{
    // Widths are in points, 72 to the inch: 80 mm is 80 / 25.4 * 72 = 226.77, and the 210 mm of A4
    // is 595.28.
    struct Case {
        ReceiptPageKind kind;
        double widthPoints;
        double ratio;
        bool roll;
    };
    const Case cases[] = {
        {ReceiptPageKind::roll80, 226.7716535433071, 4, true},
        {ReceiptPageKind::a4, 595.275590551181, 3, false},
        {ReceiptPageKind::roll58, 164.4094488188976, 4, true},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(pageWidth(c.kind), c.widthPoints, 1e-9) << int(c.kind);
        EXPECT_EQ(pixelRatio(c.kind), c.ratio) << int(c.kind);
        EXPECT_EQ(isRoll(c.kind), c.roll) << int(c.kind);
    }
    EXPECT_NEAR(pageHeight(ReceiptPageKind::a4), 841.8897637795275, 1e-9);
}

} // namespace
} // namespace norvale
