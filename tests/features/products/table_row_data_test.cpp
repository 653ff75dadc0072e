/*
 * Checks how a row of the product entry table becomes a ProductDraft, how it shows a result, and
 * how its number cells read typed text. Most tests fill a TableRowData and look at what toDraft()
 * makes of it. The main choice there is whether the figures come from the row itself or from its
 * variants, which take over once the row is marked as having variants and the list is not empty.
 */
#include "features/products/application/table_row_data.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The cost is passed twice; the currency is dinars, so both amounts are the same.
VariantEntryData variant(QString size, std::int64_t quantity, double cost, double retail = 5000)
{
    return VariantEntryData(std::move(size), u"أسود"_s, cost, retail, std::nullopt, std::nullopt, quantity, u"IQD"_s,
                            cost);
}

struct BarcodeCase {
    std::optional<QString> typed;
    std::optional<QString> handedOn;
};

// Each case is a barcode as typed and the barcode the draft should carry.
class TableRowDataBarcodeTest : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(TableRowDataBarcodeTest, TheDraftCarriesTheCodeAsTypedUnlessItIsBlank)
{
    TableRowData row;
    row.barcode = GetParam().typed;
    EXPECT_EQ(row.toDraft().barcode, GetParam().handedOn);
}

// Spaces decide whether a code is blank but are not trimmed from a real one: " 6291041500213 "
// goes on with both of its spaces.
INSTANTIATE_TEST_SUITE_P(Rows, TableRowDataBarcodeTest,
                         ::testing::Values(BarcodeCase{std::nullopt, std::nullopt}, BarcodeCase{u""_s, std::nullopt},
                                           BarcodeCase{u"   "_s, std::nullopt},
                                           BarcodeCase{u" 6291041500213 "_s, u" 6291041500213 "_s},
                                           BarcodeCase{u"6291041500213"_s, u"6291041500213"_s}));

TEST(TableRowDataTest, ANewRowStocksOneInDinarsWithNoStatus)
{
    const TableRowData row = TableRowData::empty();
    EXPECT_EQ(row.stock, 1);
    EXPECT_EQ(row.currency, u"IQD"_s);
    EXPECT_EQ(row.status, RowStatus::none);
    EXPECT_FALSE(row.hasVariants);
    EXPECT_EQ(row.copyWith(u"USD"_s).currency, u"USD"_s);
}

TEST(TableRowDataTest, AnAbsentStockGivesOne)
{
    TableRowData row;
    // Absent and 0 differ: an empty stock cell means one piece, a typed 0 means none.
    row.stock.reset();
    EXPECT_EQ(row.toDraft().initialStock, 1);
    row.stock = 0;
    EXPECT_EQ(row.toDraft().initialStock, 0);
}

TEST(TableRowDataTest, VariantsGiveTheirWeightedCostTheirPiecesAndDinars)
{
    TableRowData row;
    row.currency = u"USD"_s;
    // These row figures are there to be overruled: neither the 7, the 40 nor the dollars may reach
    // the draft.
    row.costPrice = 7;
    row.stock = 40;
    row.hasVariants = true;
    row.variants = {variant(u"M"_s, 2, 1000), variant(u"L"_s, 3, 2000)};
    const ProductDraft d = row.toDraft();
    // (2 × 1000 + 3 × 2000) / 5 = 1600. A plain average of the two costs would give 1500, so the
    // quantities must have been counted. The -1 makes an absent cost fail the comparison.
    EXPECT_DOUBLE_EQ(d.cost.value_or(-1), 1600);
    EXPECT_DOUBLE_EQ(d.lastUnitCostInPurchaseCurrency.value_or(-1), 1600);
    EXPECT_EQ(d.initialStock, 5);
    EXPECT_EQ(d.lastPurchaseCurrency, u"IQD"_s);
    EXPECT_TRUE(d.hasVariants);
}

TEST(TableRowDataTest, VariantsWithoutPiecesCostNothing)
{
    TableRowData row;
    row.hasVariants = true;
    // With no pieces there is nothing to divide by, so the cost is 0, not the result of 0 / 0 and
    // not an average of the two costs.
    row.variants = {variant(u"M"_s, 0, 1000), variant(u"L"_s, 0, 2000)};
    EXPECT_DOUBLE_EQ(row.toDraft().cost.value_or(-1), 0);
    EXPECT_EQ(row.toDraft().initialStock, 0);
}

TEST(TableRowDataTest, VariantsSwitchedOnWithoutAnyKeepTheRowsOwnFigures)
{
    TableRowData row;
    // The switch alone is not enough: with an empty list the row's cost, stock and currency are
    // used as typed.
    row.hasVariants = true;
    row.currency = u"USD"_s;
    row.costPrice = 12.5;
    row.stock = 3;
    const ProductDraft d = row.toDraft();
    EXPECT_EQ(d.cost, 12.5);
    EXPECT_EQ(d.initialStock, 3);
    EXPECT_EQ(d.lastPurchaseCurrency, u"USD"_s);
}

TEST(TableRowDataTest, TheDraftTakesTheRowsFieldsAndZeroForAbsentPrices)
{
    TableRowData row;
    row.name = u"قميص"_s;
    row.category = u"ملابس"_s;
    row.brand = u"زارا"_s;
    row.retailPrice = 9000;
    row.costPrice = 6000;
    row.location = u"رف 2"_s;
    row.unit = u"قطعة"_s;
    row.lowStockThreshold = 4;
    row.conversionFactor = 12;
    row.expiryDate = QDateTime(QDate(2027, 3, 1), QTime(0, 0), QTimeZone::utc());
    const ProductDraft d = row.toDraft();
    EXPECT_EQ(d.name, u"قميص"_s);
    EXPECT_EQ(d.category, u"ملابس"_s);
    EXPECT_EQ(d.brand, u"زارا"_s);
    // Prices left empty become 0; the retail price does not stand in for them.
    EXPECT_EQ(d.pricesIqd, (PriceMap{{u"retail"_s, 9000}, {u"wholesale"_s, 0}, {u"vip"_s, 0}}));
    EXPECT_TRUE(d.pricesUsd.isEmpty());
    EXPECT_EQ(d.cost, 6000);
    EXPECT_EQ(d.lastPurchaseCurrency, u"IQD"_s);
    EXPECT_EQ(d.location, u"رف 2"_s);
    EXPECT_EQ(d.unit, u"قطعة"_s);
    EXPECT_EQ(d.lowStockThreshold, 4);
    // The time is written with its offset, +00:00, so the text does not depend on the machine's
    // zone.
    EXPECT_EQ(d.expiryDate, u"2027-03-01T00:00:00+00:00"_s);
    EXPECT_TRUE(d.hasUnitConversion);
    EXPECT_TRUE(d.showInOnlineStore);
    EXPECT_FALSE(d.enableExpiryAlerts);
    // A factor of 1 converts nothing, so it does not count as a unit conversion, while the 12
    // above does.
    row.conversionFactor = 1;
    EXPECT_FALSE(row.toDraft().hasUnitConversion);
}

TEST(TableRowDataTest, AResultMarksTheRow)
{
    TableRowData row;
    row.applyResult(ProductEntryResult::kDuplicateName);
    EXPECT_EQ(row.status, RowStatus::skipped);
    EXPECT_EQ(row.message, ProductEntryResult::kDuplicateName.message);
    // A skipped row without a reason gets a general text, so the user still sees that it was
    // passed over.
    row.applyResult(ProductEntryResult::skipped(QString()));
    EXPECT_EQ(row.message, u"تم تجاهل الصف"_s);
    // The same row is used throughout, so this also shows that a later result clears the message
    // left by an earlier one.
    row.applyResult(ProductEntryResult::kValidRow);
    EXPECT_EQ(row.status, RowStatus::ready);
    EXPECT_EQ(row.message, std::nullopt);
}

} // namespace
} // namespace norvale

namespace norvale {
namespace {

// An empty optional means the text is not a number of that kind.
struct CellCase {
    QString typed;
    std::optional<double> real;
    std::optional<int> whole;
};

class TableRowDataCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(TableRowDataCellTest, ANumericCellReadsWhatWasTyped)
{
    EXPECT_EQ(TableRowData::readReal(GetParam().typed), GetParam().real) << GetParam().typed.toStdString();
    EXPECT_EQ(TableRowData::readWhole(GetParam().typed), GetParam().whole) << GetParam().typed.toStdString();
}

// The whole text must be a number, so "12a" is refused and not read as 12. A fraction has no whole
// reading: 2.5 is not cut to 2. Arabic-Indic and Persian digits count as digits, and ٫ as the
// decimal point. A minus sign is accepted here, so -1 comes through as a number.
INSTANTIATE_TEST_SUITE_P(Rows, TableRowDataCellTest,
                         ::testing::Values(CellCase{u""_s, std::nullopt, std::nullopt},
                                           CellCase{u"abc"_s, std::nullopt, std::nullopt},
                                           CellCase{u"12a"_s, std::nullopt, std::nullopt},
                                           CellCase{u"2.5"_s, 2.5, std::nullopt},
                                           CellCase{u"1500"_s, 1500, 1500},
                                           CellCase{u"-1"_s, -1, -1},
                                           CellCase{u"١٢٥٠"_s, 1250, 1250},
                                           CellCase{u"۳۰"_s, 30, 30},
                                           CellCase{u"٢٫٥"_s, 2.5, std::nullopt}));

} // namespace
} // namespace norvale
