// The bulk adjustment's template, read back by the project's reader and by openpyxl, and its
// import over workbooks that other tools wrote (openpyxl, a hand-made archive; see
// fixtures/make_bulk_workbooks.py).

#include "features/inventory/application/bulk_adjust_workbook.h"

#include "shared/services/xlsx_sheet_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using Error = XlsxWorkbookReader::Error;

// Reads from the Qt resources built into the test binary, so the working directory does not
// matter. A missing name fails the test but still returns empty bytes, which the reader is then
// given.
QByteArray fixture(const QString &name)
{
    QFile file(u":/bulk_xlsx/"_s + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

Product product(const QString &id, const QString &name, int stock, std::optional<QString> barcode = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = name;
    p.stock = stock;
    p.barcode = std::move(barcode);
    return p;
}

Supplier supplier(const QString &id, const QString &name, std::optional<QString> phone = std::nullopt)
{
    Supplier s;
    s.id = id;
    s.name = name;
    s.phoneNumber = std::move(phone);
    return s;
}

// The entries are picked for the name lookup: p5 and p6 share one name, so that name alone cannot
// choose between them; p4 carries spaces and a capital to be matched by "sugar"; only p1 has a
// barcode.
QList<Product> catalogue()
{
    return {product(u"p1"_s, u"حليب"_s, 12, u"111"_s), product(u"p2"_s, u"عصير"_s, 4),
            product(u"p3"_s, u"شاي"_s, 9),              product(u"p4"_s, u" Sugar "_s, 0),
            product(u"p5"_s, u"زيت"_s, 3),              product(u"p6"_s, u"زيت"_s, 8)};
}

QList<Supplier> suppliers() { return {supplier(u"s1"_s, u"مورد الرافدين"_s, u"07701234567"_s)}; }

// Runs the same two steps as a real import, read and then importSheets. The checks are EXPECT
// because gtest's ASSERT macros need a void function; on failure an empty Import comes back, so
// the caller compares against it rather than dereferencing an empty optional.
BulkAdjustWorkbook::Import importFixture(const QString &name, const QString &screenCurrency = u"IQD"_s)
{
    const XlsxWorkbookReader::Result read = XlsxWorkbookReader::read(fixture(name), BulkAdjustWorkbook::limits());
    EXPECT_TRUE(read.ok()) << name.toStdString() << " error " << int(read.error);
    const std::optional<BulkAdjustWorkbook::Import> out =
        BulkAdjustWorkbook::importSheets(read.sheets, catalogue(), suppliers(), screenCurrency);
    EXPECT_TRUE(out.has_value());
    return out.value_or(BulkAdjustWorkbook::Import{});
}

// What one imported row is, as a compact line to compare.
struct RowSeen {
    // Empty when the row was matched to no product, so such a row differs from every expected one
    // here.
    QString productId;
    int quantity;
    QString type;
    QString currency;
    // An empty optional and 0 are different values in the comparison: a blank cost cell must
    // arrive as 0, not as none.
    std::optional<double> cost;
    std::optional<double> paid;
    BulkAdjustReasonCode reason;
    std::optional<QString> supplierId;
    std::optional<QString> unit;
    std::optional<QString> notes;
    bool operator==(const RowSeen &) const = default;
};

RowSeen seen(const BulkRowData &r)
{
    return {r.productId.value_or(QString()), r.quantity, r.adjustmentType, r.currency, r.costPrice, r.paidAmount,
            r.reasonCode, r.supplierId, r.unit, r.notes};
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of RowSeen;
// without it a failed comparison shows raw bytes.
void PrintTo(const RowSeen &r, std::ostream *os)
{
    *os << r.productId.toStdString() << " q" << r.quantity << " " << r.type.toStdString() << " "
        << r.currency.toStdString() << " cost " << (r.cost ? std::to_string(*r.cost) : "none") << " paid "
        << (r.paid ? std::to_string(*r.paid) : "none") << " reason " << int(r.reason) << " supplier "
        << r.supplierId.value_or(u"-"_s).toStdString() << " unit " << r.unit.value_or(u"-"_s).toStdString();
}

constexpr auto purchase = BulkAdjustReasonCode::purchase;
const QString up = BulkRowData::kIncrease;
const QString down = BulkRowData::kDecrease;

// ---- the import ----

struct ImportCase {
    const char *what;
    QString fixture;
    QString screenCurrency;
    int version;
    // Only the rows that survive the import, in sheet order; a refused row is absent here and
    // appears in messages alone.
    QList<RowSeen> rows;
    QStringList messages;
};

class BulkAdjustWorkbookImportTest : public ::testing::TestWithParam<ImportCase> {};

// Compares whole lists, so an extra, missing or reordered row or message fails as well as a wrong
// value.
TEST_P(BulkAdjustWorkbookImportTest, ReadsTheRowsAndReportsEachProblemByRow)
{
    const ImportCase &c = GetParam();
    const BulkAdjustWorkbook::Import out = importFixture(c.fixture, c.screenCurrency);
    EXPECT_EQ(out.version, c.version);
    QList<RowSeen> rows;
    for (const BulkRowData &r : out.rows)
        rows.append(seen(r));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(out.messages, c.messages);
    // The checks RowSeen leaves out: the row carries the matched product, with its name and stock
    // taken from the catalogue rather than from the sheet.
    for (const BulkRowData &r : out.rows) {
        EXPECT_TRUE(r.variants.isEmpty());
        EXPECT_FALSE(r.variantId.has_value());
        // ASSERT, since the next two lines dereference the product.
        ASSERT_TRUE(r.product.has_value());
        EXPECT_EQ(r.productName, r.product->name);
        EXPECT_EQ(r.currentStock, r.product->stock);
    }
}

// In the first case sheet rows 2 to 14 give 7 rows and 7 messages. Rows 4, 5, 6, 11 and 12 are
// refused, rows 9 and 10 are imported with a warning, and row 13 gives neither. The second case
// has the screen on USD and still expects IQD, as layout 3 does not take the screen's currency;
// layout 2 does. The purchase decreases without a supplier in the last two cases expect no
// message, unlike the increase in row 10.
INSTANTIATE_TEST_SUITE_P(
    Workbooks, BulkAdjustWorkbookImportTest,
    ::testing::Values(
        ImportCase{"layout 3 by its marker, its sheet found by name behind another",
                   u"bulk_layout3_marker.xlsx"_s,
                   u"IQD"_s,
                   3,
                   {
                       // Row 2: a barcode match, "usd" a dollar row, the supplier by name, the unit.
                       {u"p1"_s, 3, up, u"USD"_s, 2.5, 1, purchase, u"s1"_s, u"كرتونة"_s, u"أول دفعة"_s},
                       // Row 3: "EUR" is dinars; empty cost and paid cells are 0.
                       {u"p2"_s, 2, up, u"IQD"_s, 0, 0, BulkAdjustReasonCode::correction, std::nullopt,
                        std::nullopt, std::nullopt},
                       // Row 7: a barcode matching nothing, the name matching one product.
                       {u"p2"_s, 4, up, u"IQD"_s, 500, 0, BulkAdjustReasonCode::returnFromCustomer, std::nullopt,
                        std::nullopt, std::nullopt},
                       // Row 8: " Sugar " found by "sugar".
                       {u"p4"_s, 6, up, u"IQD"_s, 1000, 0, BulkAdjustReasonCode::stockFound, std::nullopt,
                        std::nullopt, std::nullopt},
                       // Row 9: an unknown supplier, imported without one.
                       {u"p3"_s, 1, up, u"IQD"_s, 800, 0, BulkAdjustReasonCode::stockFound, std::nullopt,
                        std::nullopt, std::nullopt},
                       // Row 10: a purchase without a supplier, imported.
                       {u"p3"_s, 1, up, u"IQD"_s, 800, 0, purchase, std::nullopt, std::nullopt, std::nullopt},
                       // Row 14: a decrease.
                       {u"p3"_s, 1, down, u"IQD"_s, 0, 0, BulkAdjustReasonCode::damage, std::nullopt, std::nullopt,
                        u"كسر"_s},
                   },
                   {
                       u"صف 4: كمية غير صالحة (0)."_s,
                       u"صف 5: \"النوع\" لازم يكون \"زيادة\" أو \"نقصان\" (وجدنا: increase)."_s,
                       u"صف 6: كود السبب غير معروف (Damage)."_s,
                       u"صف 9: ما لقينا المورد \"مورد مجهول\" — تم استيراد الصف بدون مورد."_s,
                       u"صف 10: سبب \"شراء\" بدون مورد — راجع الصف قبل التنفيذ."_s,
                       u"صف 11: الاسم \"زيت\" يطابق أكثر من منتج — استخدم الباركود."_s,
                       u"صف 12: ما لقينا المنتج \"غير موجود\"."_s,
                   }},
        ImportCase{"layout 3 by its barcode heading without the marker, on a first sheet of another name",
                   u"bulk_layout3_heading.xlsx"_s,
                   u"USD"_s,
                   3,
                   {{u"p1"_s, 7, up, u"IQD"_s, 3000, 5000, purchase, u"s1"_s, std::nullopt, std::nullopt}},
                   {}},
        ImportCase{"layout 2: the screen currency, purchases, no unit, the fifth column unread",
                   u"bulk_layout2.xlsx"_s,
                   u"USD"_s,
                   2,
                   {{u"p3"_s, 5, up, u"USD"_s, 800, 1000, purchase, u"s1"_s, std::nullopt, u"من الورقة القديمة"_s},
                    {u"p2"_s, 2, down, u"USD"_s, 0, 0, purchase, std::nullopt, std::nullopt, std::nullopt}},
                   {}},
        ImportCase{"shared and inline strings, rich text runs joined",
                   u"bulk_inline_strings.xlsx"_s,
                   u"IQD"_s,
                   3,
                   {{u"p1"_s, 4, up, u"IQD"_s, 0, 0, BulkAdjustReasonCode::damage, std::nullopt, std::nullopt,
                     std::nullopt},
                    {u"p2"_s, 10, down, u"IQD"_s, 0, 0, purchase, std::nullopt, std::nullopt, std::nullopt}},
                   {}}),
    [](const ::testing::TestParamInfo<ImportCase> &param) { return "case" + std::to_string(param.index); });

TEST(BulkAdjustWorkbookTest, ReadCellTrimsAndGivesNoneForMissingOrBlankCells)
{
    // A row is sparse: columns[i] is the column of values[i], so column 1 has no entry at all
    // while column 2 has one holding only spaces. Both must read as none, which is why the third
    // value sits in column 3 and not at index 3.
    XlsxRow row;
    row.columns = {0, 2, 3};
    row.values = {u"  شاي "_s, u"   "_s, u"12"_s};
    EXPECT_EQ(BulkAdjustWorkbook::readCell(row, 0), u"شاي"_s);
    EXPECT_EQ(BulkAdjustWorkbook::readCell(row, 1), std::nullopt);   // no cell
    EXPECT_EQ(BulkAdjustWorkbook::readCell(row, 2), std::nullopt);   // only spaces
    EXPECT_EQ(BulkAdjustWorkbook::readCell(row, 3), u"12"_s);
    EXPECT_EQ(BulkAdjustWorkbook::readCell(row, 12), std::nullopt);  // beyond the row
}

TEST(BulkAdjustWorkbookTest, AWorkbookWithoutSheetsOrRowsIsHandled)
{
    // No sheet at all gives no import, whereas a sheet without rows gives an import with nothing
    // in it.
    EXPECT_FALSE(BulkAdjustWorkbook::importSheets({}, catalogue(), suppliers(), u"IQD"_s).has_value());
    const auto empty = BulkAdjustWorkbook::importSheets({XlsxSheet{u"Template"_s, {}}}, catalogue(), suppliers(),
                                                        u"IQD"_s);
    ASSERT_TRUE(empty.has_value());
    // With neither the marker nor the barcode heading to find, the layout falls back to 2.
    EXPECT_EQ(empty->version, 2);
    EXPECT_TRUE(empty->rows.isEmpty());
    // With no problems, the message leaves out the part that counts them.
    EXPECT_EQ(BulkAdjustWorkbook::importedMessage(*empty), u"✅ اتستوردت 0 صف  (قالب v2)"_s);
}

TEST(BulkAdjustWorkbookTest, TheMessageCountsRowsAndProblemsAndNamesTheLayout)
{
    // Row 9 counts on both sides here, once as an imported row and once as a warning, so the two
    // sevens do not add up to the rows of the sheet.
    const BulkAdjustWorkbook::Import out = importFixture(u"bulk_layout3_marker.xlsx"_s);
    EXPECT_EQ(BulkAdjustWorkbook::importedMessage(out), u"✅ اتستوردت 7 صف — 7 تنبيه/خطأ  (قالب v3)"_s);
}

// ---- what the import refuses ----

QByteArray rowsWorkbook(int rows)
{
    // The count includes the heading row: rowsWorkbook(10000) holds one heading and 9,999 entries.
    // There is no marker or barcode heading, so it reads as layout 2. If the writer fails, the
    // result is empty bytes and the reader's error shows it.
    XlsxSheetWriter sheet(u"Template"_s);
    sheet.writeText(0, 0, u"المنتج"_s);
    for (int r = 1; r < rows; ++r) {
        sheet.writeText(r, 0, u"شاي"_s);
        sheet.writeNumber(r, 1, 1);  // the older layout: the quantity in B
    }
    return sheet.finish().value_or(QByteArray());
}

struct RefusalCase {
    const char *what;
    // A function rather than the bytes, so the 11 MiB buffer and the 10,001-row workbook are made
    // only when their own case runs, not when the cases are listed.
    std::function<QByteArray()> bytes;
    Error error;
    QString message;
};

class BulkAdjustWorkbookRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Passes the import's own limits to the reader, then turns the error into the text the user sees.
// The sheets must be empty, so a refusal leaves no partly read workbook to import.
TEST_P(BulkAdjustWorkbookRefusalTest, IsRefusedBeforeAnyRowIsRead)
{
    const RefusalCase &c = GetParam();
    const XlsxWorkbookReader::Result read = XlsxWorkbookReader::read(c.bytes(), BulkAdjustWorkbook::limits());
    EXPECT_EQ(read.error, c.error) << c.what;
    EXPECT_TRUE(read.sheets.isEmpty());
    EXPECT_EQ(BulkAdjustWorkbook::refusalMessage(read.error), c.message);
}

// Several errors share one message: NotAWorkbook maps to kNotImported, while a file too large, a
// sheet that unpacks too far and too many rows all map to kTooLarge. The error is therefore
// compared too, or a file stopped by the wrong limit would pass. The 120 MiB case depends on
// limits() being stricter than the reader's default.
INSTANTIATE_TEST_SUITE_P(
    Files, BulkAdjustWorkbookRefusalTest,
    ::testing::Values(
        RefusalCase{"an .xls file of the older format",
                    []() -> QByteArray {
                        // A header and 4,096 zero bytes, 4,104 in all. It is no zip archive, so no
                        // real spreadsheet is needed to have it refused.
                        QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
                        ole.append(QByteArray(4096, '\0'));
                        return ole;
                    },
                    Error::NotAWorkbook, BulkAdjustWorkbook::kNotImported},
        RefusalCase{"bytes that are no workbook", [] { return QByteArray("name,qty\nشاي,3\n"); }, Error::NotAWorkbook,
                    BulkAdjustWorkbook::kNotImported},
        RefusalCase{"a file of 11 MiB", [] { return QByteArray(11 * 1024 * 1024, 'x'); }, Error::FileTooLarge,
                    BulkAdjustWorkbook::kTooLarge},
        RefusalCase{"a sheet that unpacks to 200 MiB", [] { return fixture(u"bulk_sheet_200mib.xlsx"_s); },
                    Error::InflatesTooFar, BulkAdjustWorkbook::kTooLarge},
        RefusalCase{"a sheet that unpacks to 120 MiB, within the reader's own bound",
                    [] { return fixture(u"bulk_sheet_120mib.xlsx"_s); }, Error::InflatesTooFar,
                    BulkAdjustWorkbook::kTooLarge},
        RefusalCase{"10,001 rows", [] { return rowsWorkbook(10001); }, Error::TooManyRows,
                    BulkAdjustWorkbook::kTooLarge}),
    [](const ::testing::TestParamInfo<RefusalCase> &param) { return "case" + std::to_string(param.index); });

// The other side of the 10,001-row refusal: the limit counts the heading, so 10,000 rows in total
// pass.
TEST(BulkAdjustWorkbookTest, TenThousandRowsAreRead)
{
    const XlsxWorkbookReader::Result read = XlsxWorkbookReader::read(rowsWorkbook(10000), BulkAdjustWorkbook::limits());
    ASSERT_TRUE(read.ok());
    const auto out = BulkAdjustWorkbook::importSheets(read.sheets, catalogue(), suppliers(), u"IQD"_s);
    ASSERT_TRUE(out.has_value());
    // 10,000 rows less the heading. Each entry names a product that occurs once in the catalogue
    // and has quantity 1, so none is refused.
    EXPECT_EQ(out->rows.size(), 9999);
}

// ---- the template ----

QList<Product> shopOf(int count)
{
    // Ids and stock count from 0 and names from 1: index 0 is "منتج 1" with no barcode, index 1
    // has barcode 629123451. Odd indexes have barcodes and even ones none. The count must be at
    // least 2, as index 1 is renamed below.
    QList<Product> products;
    for (int i = 0; i < count; ++i)
        products.append(product(u"id"_s + QString::number(i), u"منتج "_s + QString::number(i + 1), i,
                                i % 2 ? std::optional<QString>(u"62912345"_s + QString::number(i)) : std::nullopt));
    // Names come from people: one that looks like a formula stays text.
    products[1].name = u"=SUM(A1:A9)"_s;
    return products;
}

// One supplier has a phone and no email, the other an email and no phone, so both kinds of gap
// reach the supplier sheet.
QList<Supplier> templateSuppliers()
{
    Supplier withMail = supplier(u"s2"_s, u"شركة النهرين"_s);
    withMail.email = u"sales@nahrain.iq"_s;
    return {supplier(u"s1"_s, u"مورد الرافدين"_s, u"07701234567"_s), withMail};
}

// Builds from 250 products so the cap of 100 takes effect, reads the bytes back with the project's
// reader, and then imports them again to show that the two ends agree on the layout.
TEST(BulkAdjustWorkbookTest, TheTemplateHoldsTheFirstHundredProductsInThreeSheets)
{
    const auto made = BulkAdjustWorkbook::buildTemplate(shopOf(250), templateSuppliers(), u"USD"_s);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->products, 100);
    EXPECT_EQ(made->suppliers, 2);
    EXPECT_EQ(BulkAdjustWorkbook::savedMessage(*made), u"✅ انتنزّل قالب الإكسل — 100 منتج و 2 مورد"_s);

    const XlsxWorkbookReader::Result read = XlsxWorkbookReader::read(made->bytes);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.sheets.size(), 3);
    EXPECT_EQ(read.sheets[0].name, u"Template"_s);
    EXPECT_EQ(read.sheets[1].name, u"تعليمات"_s);
    EXPECT_EQ(read.sheets[2].name, u"قائمة الموردين"_s);

    const XlsxSheet &entry = read.sheets[0];
    ASSERT_EQ(entry.rows.size(), 101);  // the headings and rows 2 to 101
    // The marker stands in the heading row at index 12, cell M1, past the last heading at index
    // 10. The import relies on it to tell this layout.
    EXPECT_EQ(entry.rows[0].cell(12), u"template_version=3"_s);
    EXPECT_EQ(entry.rows[0].cell(0), u"المنتج"_s);
    EXPECT_EQ(entry.rows[0].cell(10), u"ملاحظات"_s);
    EXPECT_EQ(entry.rows[1].cell(0), u"منتج 1"_s);
    EXPECT_EQ(entry.rows[2].cell(0), u"=SUM(A1:A9)"_s);
    // Sheet index 2 is product index 1, as the heading takes index 0; its barcode is 62912345
    // followed by 1.
    EXPECT_EQ(entry.rows[2].cell(1), u"629123451"_s);
    EXPECT_EQ(entry.rows[100].cell(0), u"منتج 100"_s);
    // Direction, currency and reason are filled in beforehand, the currency from the one given to
    // buildTemplate. The quantity stays blank for the user, and that blank is what the re-import
    // below reports.
    for (int r = 1; r <= 100; ++r) {
        EXPECT_EQ(entry.rows[r].cell(3), u"زيادة"_s);
        EXPECT_EQ(entry.rows[r].cell(4), u"USD"_s);
        EXPECT_EQ(entry.rows[r].cell(6), u"purchase"_s);
        EXPECT_TRUE(entry.rows[r].cell(2).isEmpty());
    }
    EXPECT_EQ(read.sheets[1].rows.size(), 7);
    EXPECT_EQ(read.sheets[1].rows[3].cell(0), u"كود السبب"_s);
    const XlsxSheet &list = read.sheets[2];
    ASSERT_EQ(list.rows.size(), 3);
    // The leading 0 survives because the phone is written as text; as a number it would be lost.
    EXPECT_EQ(list.rows[1].cell(1), u"07701234567"_s);
    EXPECT_EQ(list.rows[2].cell(0), u"شركة النهرين"_s);
    EXPECT_TRUE(list.rows[2].cell(1).isEmpty());
    EXPECT_EQ(list.rows[2].cell(2), u"sales@nahrain.iq"_s);

    // Handed back unfilled, the template reads as the current layout and asks for quantities.
    const auto back = BulkAdjustWorkbook::importSheets(read.sheets, shopOf(250), {}, u"IQD"_s);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->version, 3);
    EXPECT_TRUE(back->rows.isEmpty());
    // One message for each product row and no more: the rows are purchases without a supplier, yet
    // a row refused for its quantity adds no supplier warning. The blank quantity is reported as
    // 0.
    ASSERT_EQ(back->messages.size(), 100);
    EXPECT_EQ(back->messages.first(), u"صف 2: كمية غير صالحة (0)."_s);
}

// The system interpreter comes before the one on PATH, since a python3 found there, such as a
// virtual environment's, may lack openpyxl.
QString python()
{
    return QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
}

TEST(BulkAdjustWorkbookTest, OpenpyxlReadsTheTemplateAsTextCellsInThreeSheets)
{
    // Tries the import first, so a machine without the package skips the test instead of failing
    // it. An interpreter that cannot start makes waitForFinished return false, and the exit code
    // is read only after a normal exit, where it has a meaning.
    QProcess probe;
    probe.start(python(), {u"-c"_s, u"import openpyxl"_s});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed here (scripts/setup installs it)";

    const auto made = BulkAdjustWorkbook::buildTemplate(shopOf(250), templateSuppliers(), u"IQD"_s);
    ASSERT_TRUE(made.has_value());
    TempDir dir;
    const QString path = dir.filePath(u"template.xlsx"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(made->bytes);
    // Closing flushes the buffered bytes to disk; the Python process opens the same path next.
    file.close();
    // Prints each sheet as rows of [value, type] pairs. With -c, argv[0] is "-c", so the path
    // given after the script is argv[1].
    const QString script = uR"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames, "cells": {}}
for ws in wb.worksheets:
    rows = []
    for row in ws.iter_rows(min_row=1, max_row=ws.max_row):
        rows.append([[c.value, c.data_type] for c in row])
    out["cells"][ws.title] = rows
print(json.dumps(out))
)"_s;
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    // The environment must be set before start(); a running process does not pick it up.
    reader.setProcessEnvironment(env);
    reader.start(python(), {u"-c"_s, script, path});
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonObject book = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();

    EXPECT_EQ(book[u"sheets"_s].toArray(), (QJsonArray{u"Template"_s, u"تعليمات"_s, u"قائمة الموردين"_s}));
    // The indexes go row, column, then 0 for the value or 1 for the type: entry[0][12][0] is the
    // text of cell M1.
    const QJsonArray entry = book[u"cells"_s].toObject()[u"Template"_s].toArray();
    ASSERT_EQ(entry.size(), 101);
    EXPECT_EQ(entry[0].toArray()[12].toArray()[0].toString(), u"template_version=3"_s);
    EXPECT_EQ(entry[2].toArray()[0].toArray()[0].toString(), u"=SUM(A1:A9)"_s);
    int cells = 0;
    for (const QString &sheet : {u"Template"_s, u"تعليمات"_s, u"قائمة الموردين"_s}) {
        for (const QJsonValue &row : book[u"cells"_s].toObject()[sheet].toArray()) {
            for (const QJsonValue &cell : row.toArray()) {
                const QJsonArray pair = cell.toArray();
                // openpyxl reports a cell without content as None with a numeric type, which would
                // fail the type check below.
                if (pair[0].isNull())
                    continue;
                ++cells;
                // "s" is openpyxl's type for text. A formula would be "f" and a number "n", so
                // this covers the product named =SUM(A1:A9) as well as barcodes and phones.
                EXPECT_EQ(pair[1].toString(), u"s"_s) << sheet.toStdString() << " " << pair[0].toString().toStdString();
                EXPECT_TRUE(pair[0].isString());
            }
        }
    }
    // Keeps the loop from passing on empty output. Name, direction, currency and reason alone make
    // 400 cells over 100 products, and headings, barcodes and the other sheets take it higher.
    EXPECT_GT(cells, 400);
    const QJsonArray list = book[u"cells"_s].toObject()[u"قائمة الموردين"_s].toArray();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].toArray()[1].toArray()[0].toString(), u"07701234567"_s);
    // A missing phone is an empty text, never a stray value.
    const QJsonValue missingPhone = list[2].toArray()[1].toArray()[0];
    EXPECT_TRUE(missingPhone.isNull() || missingPhone.toString().isEmpty());
}

} // namespace
} // namespace norvale::test
