/*
 * Tests the path of a product import from workbook sheets to drafts and a closing message. The
 * sheet that looks most like a product list is chosen, its headings are matched to columns, and
 * each row is read with its errors kept beside it. Repeated names are then left out, and the
 * accepted rows become drafts whose results are summed up in a text. The last test sends the
 * downloadable template through the same reader, so that what users are given can be imported.
 */
#include "features/products/application/parsed_row.h"

#include "shared/services/xlsx_workbook_reader.h"
#include "support/test_support.h"
#include "support/xlsx_read_back.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using namespace ProductImport;

// Builds a row that stores filled cells only, with two lists running in step. An empty cell leaves
// a gap in the column numbers: an empty text followed by "x" gives column 1 with value "x", and
// later cells keep their places.
XlsxRow rowOf(const QStringList &cells)
{
    XlsxRow row;
    for (int c = 0; c < cells.size(); ++c) {
        if (!cells[c].isEmpty()) {
            row.columns.append(c);
            row.values.append(cells[c]);
        }
    }
    return row;
}

// The first row given serves as the headings when the sheet is parsed.
XlsxSheet sheetOf(const QString &name, const QList<QStringList> &rows)
{
    XlsxSheet sheet{name, {}};
    for (const auto &cells : rows)
        sheet.rows.append(rowOf(cells));
    return sheet;
}

TEST(ParsedRowTest, ChoosesTheSheetThatLooksMostLikeAProductList)
{
    const XlsxSheet notes = sheetOf(u"notes"_s, {{u"ملاحظات"_s}, {u"قائمة الأسعار لشهر 12"_s}});
    const XlsxSheet products = sheetOf(u"p"_s, {{u"Name"_s, u"Price"_s, u"Barcode"_s}, {u"قلم"_s, u"250"_s}});
    const XlsxSheet sameScore = sheetOf(u"q"_s, {{u"barcode"_s, u"retail"_s, u"الاسم"_s}, {u"دفتر"_s}});
    const XlsxSheet empty{u"e"_s, {}};
    struct Case {
        const char *what;
        QList<XlsxSheet> sheets;
        int chosen;
    };
    // Name, price and barcode score 3, and so do the three headings of the other list, so their
    // order decides between them. Sheets without rows are passed over unless there is nothing
    // else, and -1 means there was no sheet to choose.
    const QList<Case> cases = {
        {"notes first, products second", {notes, products}, 1},
        {"two equal scores keep the earlier", {notes, products, sameScore}, 1},
        {"two equal scores, the other way round", {sameScore, products}, 0},
        {"an empty sheet is passed over", {empty, notes}, 1},
        {"every sheet empty takes the first", {empty, empty}, 0},
        {"no sheets", {}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chooseSheet(c.sheets), c.chosen) << c.what;
    EXPECT_EQ(sheetScore(headerRow(products)), 3);
    // Seven known headings score only 6, so the score is not simply the number of columns
    // recognised.
    EXPECT_EQ(sheetScore({u"name"_s, u"price"_s, u"barcode"_s, u"initial stock"_s, u"الفئة"_s, u"cost"_s, u"vip"_s}), 6);
}

TEST(ParsedRowTest, FindsEachColumnByItsAliasesInTheirOrder)
{
    struct Case {
        QStringList headers;
        Column column;
        int index;
    };
    // Headings are compared whole, ignoring case and outer spaces, so "Product Name" is not taken
    // for "name". The order of the aliases counts before the order of the columns, which is why
    // the second heading wins in the case with two Arabic names. A column that is not found gets
    // -1.
    const QList<Case> cases = {
        {{u" الاسم "_s}, Column::name, 0},
        {{u"x"_s, u"NAME"_s}, Column::name, 1},
        {{u"Product Name"_s}, Column::name, -1},
        {{u"سعر VIP"_s}, Column::vip, 0},
        // "retail" wins over "price" wherever they stand; of equal headers, the leftmost.
        {{u"price"_s, u"Retail"_s}, Column::retail, 1},
        {{u"price"_s, u"price"_s}, Column::retail, 0},
        {{u"اسم المنتج"_s, u"الاسم"_s}, Column::name, 1},
        {{u"ملاحظات"_s, u"Initial Stock"_s}, Column::initialStock, 1},
        {{u"حد إعادة الطلب"_s}, Column::reorderLevel, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(findColumns(c.headers)[c.column], c.index) << c.headers.join(u'|').toStdString();
}

TEST(ParsedRowTest, ReadsNumbersAsPeopleWriteThem)
{
    // A comma is accepted only as a thousands mark, with exactly three digits in each group after
    // it. Arabic-Indic and Persian digits are read, as are the Arabic decimal and thousands signs.
    // Text after the number spoils the whole cell, and "inf" is refused, so a price cannot become
    // infinite.
    const QList<std::pair<QString, std::optional<double>>> reals = {
        {u"1,500"_s, 1500.0},
        {u"1,234,567.5"_s, 1234567.5},
        {u"1,5"_s, std::nullopt},  // a decimal comma is never ten times the value
        {u"12,34"_s, std::nullopt},
        {u"1,500,00"_s, std::nullopt},
        {u",500"_s, std::nullopt},
        {u"١٥٠٠"_s, 1500.0},
        {u"١٫٥"_s, 1.5},
        {u"۱۲۳"_s, 123.0},
        {u"١٬٥٠٠"_s, 1500.0},
        {u" 10 "_s, 10.0},
        {u"0.5"_s, 0.5},
        {u"abc"_s, std::nullopt},
        {u"10 دينار"_s, std::nullopt},
        {u"inf"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[text, value] : reals)
        EXPECT_EQ(readReal(text), value) << text.toStdString();

    // A fraction is refused and not rounded, and 99999999999 is above the int limit of 2147483647.
    // Negative numbers are read as they stand, so a caller that needs a lower bound has to check
    // it.
    const QList<std::pair<QString, std::optional<int>>> wholes = {
        {u"10"_s, 10}, {u"10.5"_s, std::nullopt}, {u"1,000"_s, 1000}, {u"1,00"_s, std::nullopt},
        {u"١٠"_s, 10}, {u"-2"_s, -2},          {QString(), std::nullopt}, {u"99999999999"_s, std::nullopt},
    };
    for (const auto &[text, value] : wholes)
        EXPECT_EQ(readWhole(text), value) << text.toStdString();
}

TEST(ParsedRowTest, ReadsEachRowWithItsErrors)
{
    // The cells of each case follow this order: cost is at 3, retail price at 4 and initial stock
    // at 7. A shorter row simply lacks the columns after its end.
    const QStringList headers = {u"الاسم"_s, u"الفئة"_s, u"العلامة التجارية"_s, u"الكلفة"_s, u"سعر البيع"_s,
                                 u"سعر الجملة"_s, u"سعر VIP"_s, u"المخزون الابتدائي"_s, u"الموقع"_s,
                                 u"حد إعادة الطلب"_s, u"الباركود"_s, u"ملاحظات"_s};
    struct Case {
        const char *what;
        QStringList cells;
        bool kept;
        QStringList errors;
    };
    // A row with errors is kept and lists them in the order name, retail price, cost; only a blank
    // row disappears. An unreadable number is treated as a missing one, so "1,5" as retail price
    // gives the same error as an empty cell. The cost is required only with stock above 0: a stock
    // of 4 needs it and a stock of 0 does not.
    const QList<Case> cases = {
        {"a whole row", {u"قلم"_s, u"قرطاسية"_s, u"بك"_s, u"250"_s, u"500"_s, u"450"_s, u"480"_s, u"10"_s, u"رف 2"_s, u"3"_s,
                         u"6291234567890"_s, u"x"_s}, true, {}},
        {"the brand alone is a blank row", {{}, {}, u"بك"_s, {}, {}, {}, {}, {}, {}, {}, {}, u"note"_s}, false, {}},
        {"a category without a name", {{}, u"قرطاسية"_s, {}, {}, u"500"_s}, true, {kNameRequired}},
        {"thousands", {u"دفتر"_s, {}, {}, u"1,000"_s, u"1,500"_s, {}, {}, u"2"_s}, true, {}},
        {"a decimal comma is unreadable", {u"دفتر"_s, {}, {}, u"100"_s, u"1,5"_s}, true, {kRetailRequired}},
        {"Arabic-Indic digits", {u"دفتر"_s, {}, {}, u"١٠٠"_s, u"١٥٠٠"_s, {}, {}, u"٥"_s}, true, {}},
        {"stock 0 without a cost", {u"دفتر"_s, {}, {}, {}, u"500"_s, {}, {}, u"0"_s}, true, {}},
        {"stock without a cost", {u"دفتر"_s, {}, {}, {}, u"500"_s, {}, {}, u"4"_s}, true, {kCostRequiredWithStock}},
        {"a name the form refuses", {u"<b>قلم</b>"_s, {}, {}, u"1"_s, u"500"_s}, true,
         {u"اسم المنتج يحتوي على أحرف غير مسموحة"_s}},
        {"a one-letter name", {u"ق"_s, {}, {}, u"1"_s, u"500"_s}, true, {u"اسم المنتج قصير جداً"_s}},
        {"every error", {{}, u"x"_s, {}, {}, {}, {}, {}, u"3"_s}, true,
         {kNameRequired, kRetailRequired, kCostRequiredWithStock}},
    };
    for (const auto &c : cases) {
        const auto parsed = parseWorkbook({sheetOf(u"s"_s, {headers, c.cells})});
        EXPECT_TRUE(parsed.fileError.isEmpty()) << c.what;
        // Must stop here on a wrong count, since the first row is read next.
        ASSERT_EQ(parsed.rows.size(), c.kept ? 1 : 0) << c.what;
        if (c.kept) {
            EXPECT_EQ(parsed.rows[0].errors, c.errors) << c.what;
        }
    }

    const auto whole = parseWorkbook({sheetOf(u"s"_s, {headers, cases[0].cells, cases[3].cells})}).rows;
    ASSERT_EQ(whole.size(), 2);
    // The fields are not in sheet order: the three sale prices come first and the cost of 250
    // after them. The note "x" has no field here.
    const ParsedRow expected{u"قلم"_s, u"قرطاسية"_s, u"بك"_s, 500, 450.0, 480.0, 250.0, 10, u"رف 2"_s, 3,
                             u"6291234567890"_s, {}};
    EXPECT_EQ(whole[0], expected);
    EXPECT_EQ(whole[1].retail, 1500);
    EXPECT_EQ(whole[1].cost, 1000.0);
    EXPECT_EQ(whole[1].wholesale, std::nullopt);
}

TEST(ParsedRowTest, AWorkbookWithoutRowsGivesItsFileError)
{
    EXPECT_EQ(parseWorkbook({}).fileError, kNoSheets);
    // Headings alone count as no data, the same as a sheet without rows. In the last check a row
    // holding just a name is enough for the file to be accepted; what it lacks is reported on the
    // row instead.
    EXPECT_EQ(parseWorkbook({sheetOf(u"s"_s, {{u"الاسم"_s}})}).fileError, kNoData);
    EXPECT_EQ(parseWorkbook({XlsxSheet{u"s"_s, {}}}).fileError, kNoData);
    EXPECT_TRUE(parseWorkbook({sheetOf(u"s"_s, {{u"الاسم"_s}, {u"قلم"_s}})}).fileError.isEmpty());
}

TEST(ParsedRowTest, LeavesOutNamesTheShopOrAnEarlierRowHas)
{
    // Makes rows that have only a name, the one field the filter compares.
    const auto rows = [](const QStringList &names) {
        QList<ParsedRow> list;
        for (const auto &name : names)
            list.append(ParsedRow{name});
        return list;
    };
    struct Case {
        const char *what;
        QStringList names;
        QStringList existing;
        QList<int> accepted;
        QStringList excluded;
    };
    // Names match without regard to case and outer spaces, and the first of several is kept.
    // Accepted holds positions in the given rows, while excluded holds the names as typed, so
    // "shirt " keeps its space. An empty name counts like any other: the first passes and later
    // ones are left out.
    const QList<Case> cases = {
        {"the same name in another case", {u"Shirt"_s, u"shirt "_s, u"Hat"_s}, {}, {0, 2}, {u"shirt "_s}},
        {"a name the shop has", {u"قلم"_s, u"دفتر"_s}, {u" قلم"_s}, {1}, {u"قلم"_s}},
        // The screen compares letters as typed; the service folds hamza forms.
        {"hamza forms pass the screen", {u"أقلام"_s, u"اقلام"_s}, {}, {0, 1}, {}},
        {"several empty names", {QString(), u"قلم"_s, QString(), QString()}, {}, {0, 1}, {QString(), QString()}},
    };
    for (const auto &c : cases) {
        const NameFilter filter = filterNames(rows(c.names), c.existing);
        EXPECT_EQ(filter.accepted, c.accepted) << c.what;
        EXPECT_EQ(filter.excluded, c.excluded) << c.what;
    }
    const NameFilter filter = filterNames(rows({u"Shirt"_s, u"shirt "_s}), {});
    EXPECT_EQ(exclusionText(filter), u"تم استبعاد 1 منتج لوجود أسماء مشابهة:\n\nshirt \n\nسيتم استيراد 1 منتج فقط."_s);
}

TEST(ParsedRowTest, EachAcceptedRowBecomesADraft)
{
    // The zeros and gaps are deliberate: a wholesale price of 0, no VIP price, a stock of 0 and no
    // reorder level each follow a rule of their own below.
    ParsedRow row{u" قلم "_s, u" قرطاسية"_s, std::nullopt, 500, 0.0, std::nullopt, 10.0, 0, u"رف"_s, std::nullopt,
                  u"012345678905"_s, {}};
    // The currency belongs to the cost alone: 10 is recorded as the last unit cost in USD, while
    // the sale prices go to the dinar map and the dollar map stays empty. The barcode remains
    // text, so its leading zero survives.
    const ProductDraft usd = draftOf(row, u"USD"_s);
    EXPECT_EQ(usd.name, u"قلم"_s);
    EXPECT_EQ(usd.category, u"قرطاسية"_s);
    EXPECT_EQ(usd.brand, std::nullopt);
    // A wholesale of 0 and an absent VIP price take the retail price.
    EXPECT_EQ(usd.pricesIqd, (PriceMap{{u"retail"_s, 500}, {u"wholesale"_s, 500}, {u"vip"_s, 500}}));
    EXPECT_TRUE(usd.pricesUsd.isEmpty());
    EXPECT_EQ(usd.cost, 10.0);
    EXPECT_EQ(usd.lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(usd.lastUnitCostInPurchaseCurrency, 10.0);
    EXPECT_EQ(usd.barcode, u"012345678905"_s);
    EXPECT_EQ(usd.initialStock, 0);
    EXPECT_EQ(usd.lowStockThreshold, std::nullopt);
    EXPECT_EQ(usd.location, u"رف"_s);
    EXPECT_TRUE(usd.showInOnlineStore);
    EXPECT_FALSE(usd.hasVariants);
    row.wholesale = 450;
    // A VIP price of 0 is treated like an absent one and becomes the retail price of 500, while
    // the wholesale price of 450 now stands on its own.
    row.vip = 0;
    EXPECT_EQ(draftOf(row, u"IQD"_s).pricesIqd, (PriceMap{{u"retail"_s, 500}, {u"wholesale"_s, 450}, {u"vip"_s, 500}}));
}

TEST(ParsedRowTest, TheResultListsEverySkippedDraftWithItsReason)
{
    // Results and names are paired by position, so both lists must keep the same order. A failed
    // save counts among the 3 ignored, and a skipped result without a message gets a general text.
    const QList<ProductEntryResult> results = {ProductEntryResult::created(Product{}),
                                               ProductEntryResult::kDuplicateName,
                                               ProductEntryResult{ProductEntryAction::skipped, std::nullopt, std::nullopt},
                                               ProductEntryResult::kSaveFailed};
    EXPECT_EQ(resultText(results, {u"قلم"_s, u"اقلام"_s, u"دفتر"_s, u"ممحاة"_s}),
              u"✅ انتسجّل 1 منتج. تم تجاهل 3 (مكرر أو غير صالح).\n\nتفاصيل:\n• اقلام: اسم المنتج موجود مسبقاً\n"
              "• دفتر: تم التجاهل\n• ممحاة: صار خطأ — حاول مرة ثانية"_s);
    // With nothing skipped the heading for the details is left out, but the blank line before it
    // stays.
    EXPECT_EQ(resultText({ProductEntryResult::created(Product{})}, {u"قلم"_s}),
              u"✅ انتسجّل 1 منتج. تم تجاهل 0 (مكرر أو غير صالح).\n\n"_s);
}

TEST(ParsedRowTest, TheTemplateReadsBackAsOneValidRow)
{
    const auto bytes = templateWorkbook();
    // Stops the test when the workbook could not be built, because the bytes are dereferenced
    // next.
    ASSERT_TRUE(bytes.has_value());
    const auto workbook = XlsxWorkbookReader::read(*bytes);
    ASSERT_TRUE(workbook.ok());
    ASSERT_EQ(workbook.sheets.size(), 1);
    EXPECT_EQ(workbook.sheets[0].name, kTemplateSheet);
    const QStringList headers = headerRow(workbook.sheets[0]);
    EXPECT_EQ(headers, headerTexts());
    EXPECT_EQ(headerTexts().size(), 12);
    // Twelve headings are found but the score is 6, so several of the columns add nothing to it.
    EXPECT_EQ(sheetScore(headers), 6);
    EXPECT_EQ(findColumns(headers).found(), kColumnCount);
    const auto parsed = parseWorkbook(workbook.sheets);
    ASSERT_EQ(parsed.rows.size(), 1);
    const ParsedRow expected{u"هاتف آيفون 13"_s, u"هواتف"_s, u"آبل"_s, 600, 580.0, 590.0, 500.0, 10, u"رف 1"_s, 2,
                             std::nullopt, {}};
    EXPECT_EQ(parsed.rows[0], expected);

    // An independent reader sees the sample's numbers as number cells.
    test::TempDir dir;
    const QJsonObject read = test::readWithOpenpyxl(*bytes, dir);
    EXPECT_EQ(read.value(u"sheets"_s).toArray().first().toString(), kTemplateSheet);
    // Row 0 holds the headings, so the sample is row 1.
    const QJsonArray sample = read.value(u"rows"_s).toArray().at(1).toArray();
    // Columns 3 to 7 and 9 hold the prices, the stock and the reorder level, which must be real
    // numbers and not text that looks like them. Column 10, the barcode, is in neither list
    // because the sample has none.
    for (const int column : {3, 4, 5, 6, 7, 9})
        EXPECT_EQ(sample.at(column).toObject().value(u"dataType"_s).toString(), u"n"_s) << column;
    for (const int column : {0, 1, 2, 8, 11})
        EXPECT_EQ(sample.at(column).toObject().value(u"dataType"_s).toString(), u"s"_s) << column;
}

} // namespace
} // namespace norvale
