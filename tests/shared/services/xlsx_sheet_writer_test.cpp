/*
 * Builds workbooks of one or more sheets in memory and opens them again with XlsxWorkbookReader to
 * compare names and cells. Rows and columns count from 0 on both sides.
 */
#include "shared/services/xlsx_sheet_writer.h"

#include "shared/services/xlsx_workbook_reader.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(XlsxSheetWriterTest, AWorkbookHoldsItsSheetsInOrderAndNothingElse)
{
    XlsxSheetWriter first(u"Template"_s);
    first.writeText(0, 0, u"المنتج"_s);
    // Column 12 with nothing between it and column 0: the gap must not shift the cell when it is
    // read back.
    first.writeText(0, 12, u"template_version=3"_s);
    XlsxSheetWriter second(u"تعليمات"_s);
    second.writeText(2, 1, u"IQD | USD"_s);
    XlsxSheetWriter third(u"قائمة الموردين"_s);
    third.writeNumber(0, 0, 7);

    const std::optional<QByteArray> bytes = XlsxSheetWriter::workbook({&first, &second, &third});
    ASSERT_TRUE(bytes.has_value());
    const XlsxWorkbookReader::Result read = XlsxWorkbookReader::read(*bytes);
    ASSERT_TRUE(read.ok()) << int(read.error);
    ASSERT_EQ(read.sheets.size(), 3);
    EXPECT_EQ(read.sheets[0].name, u"Template"_s);
    EXPECT_EQ(read.sheets[0].rows[0].cell(12), u"template_version=3"_s);
    EXPECT_EQ(read.sheets[1].name, u"تعليمات"_s);
    EXPECT_EQ(read.sheets[1].rows[2].cell(1), u"IQD | USD"_s);
    EXPECT_EQ(read.sheets[2].name, u"قائمة الموردين"_s);
    // The reader hands out numbers as text, so the 7 written comes back as "7".
    EXPECT_EQ(read.sheets[2].rows[0].cell(0), u"7"_s);
}

TEST(XlsxSheetWriterTest, RefusesAWorkbookWithoutSheetsOrWithOneNameTwice)
{
    XlsxSheetWriter a(u"Sheet"_s);
    XlsxSheetWriter b(u"SHEET"_s);
    EXPECT_FALSE(XlsxSheetWriter::workbook({}).has_value());
    // Sheet names are compared without regard to case, so "Sheet" and "SHEET" count as the same
    // name.
    EXPECT_FALSE(XlsxSheetWriter::workbook({&a, &b}).has_value());
    // A sheet that was part of a refused workbook can still be finished alone, and more than once.
    ASSERT_TRUE(a.finish().has_value());
    EXPECT_EQ(XlsxWorkbookReader::read(*a.finish()).sheets.size(), 1);
}

} // namespace
} // namespace norvale
