/*
 * Checks how an xlsx reader turns a zip of XML parts into sheets, rows and cell texts, and which
 * inputs it turns away. Workbooks come from two places: fixtures in the Qt resources, and archives
 * built in memory with QuaZip, where a test supplies little more than the row XML. Both go through
 * the reader's static calls, and the result carries either sheets or an error code. The later
 * tests work at the edges of the limits: the last value let in, the first one refused, and the
 * narrower bounds a caller may set.
 */
#include "shared/services/xlsx_workbook_reader.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using Error = XlsxWorkbookReader::Error;

// The ":/" prefix is Qt's resource root, so the fixtures must be registered as resources under
// /xlsx; there is no folder on disk to look in.
QString fixturePath(const QString &name)
{
    return u":/xlsx/"_s + name;
}

QByteArray fixture(const QString &name)
{
    QFile file(fixturePath(name));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't stand in
    // a function that returns one. A fixture that fails to open is recorded here, and the caller
    // goes on with whatever readAll() then gives.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QStringList texts(const XlsxRow &row)
{
    QStringList out;
    // Walking to width() makes a comparison with the expected list check the row's width as well
    // as its texts. A gap comes out as an empty string and keeps the later cells in their columns.
    for (int c = 0; c < row.width(); ++c)
        out.append(row.cell(c));
    return out;
}

// A workbook made of the given parts, each deflated.
QByteArray archive(const QList<std::pair<QString, QByteArray>> &entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto &[name, data] : entries) {
        QuaZipFile file(&zip);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        file.write(data);
        // A zip takes one open entry at a time, so the entry is finished before the next pass
        // starts another.
        file.close();
    }
    // Closing writes the central directory that readers find the entries by. It has to come before
    // the return, or the bytes would hold the data without its index.
    zip.close();
    return bytes;
}

const QByteArray kRootRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const QByteArray kWorkbook =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// The target is relative to the folder of the workbook part, so worksheets/sheet1.xml means
// xl/worksheets/sheet1.xml. Ids count within one relationships part only, so this rId1, which the
// sheet element names, doesn't clash with the rId1 of the root part.
const QByteArray kWorkbookRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";

// The rows are pasted in unescaped. They must be well formed unless a test wants a broken sheet,
// as the one with an unclosed cell does.
QByteArray oneSheetWorkbook(const QByteArray &sheetData)
{
    return archive({{u"_rels/.rels"_s, kRootRels},
                    {u"xl/workbook.xml"_s, kWorkbook},
                    {u"xl/_rels/workbook.xml.rels"_s, kWorkbookRels},
                    {u"xl/worksheets/sheet1.xml"_s,
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + sheetData
                         + "</sheetData></worksheet>"}});
}

TEST(XlsxWorkbookReaderTest, ReadsTheSheetsInTheWorkbooksOrderThroughTheRelationships)
{
    const auto result = XlsxWorkbookReader::read(fixture(u"mixed_cells.xlsx"_s));
    ASSERT_TRUE(result.ok()) << int(result.error);
    // Asserted and not merely expected, since the indexing below would run past the list if a
    // sheet were missing.
    ASSERT_EQ(result.sheets.size(), 3);
    EXPECT_EQ(result.sheets[0].name, u"ملاحظات"_s);
    EXPECT_EQ(result.sheets[1].name, u"المنتجات"_s);
    EXPECT_EQ(result.sheets[2].name, u"فارغ"_s);
    // The notes sheet is the file stored first, listed second: its cells prove the relationship
    // was followed, not the file order.
    ASSERT_EQ(result.sheets[0].rows.size(), 2);
    // The two trailing spaces belong to the expected text: cell text isn't trimmed.
    EXPECT_EQ(result.sheets[0].rows[0].cell(0), u"ملاحظات المورد  "_s);
    EXPECT_EQ(result.sheets[0].rows[1].cell(0), u"قائمة أسعار"_s);
    EXPECT_TRUE(result.sheets[2].rows.isEmpty());
}

TEST(XlsxWorkbookReaderTest, GivesEachCellKindItsText)
{
    const auto result = XlsxWorkbookReader::read(fixture(u"mixed_cells.xlsx"_s));
    ASSERT_TRUE(result.ok());
    const auto &rows = result.sheets[1].rows;
    // The index in the list is the row number less one. A row absent from the file still holds its
    // place as a row without cells, which is why six are counted.
    ASSERT_EQ(rows.size(), 6);
    struct Case {
        int row;
        QStringList cells;
    };
    const QList<Case> cases = {
        {0, {u"Name"_s, u"Price"_s, u"Barcode"_s}},
        // Rich text joined, its phonetic hint left out; a whole number with no point; a barcode
        // stored as a number keeps every digit.
        {1, {u"قلم أزرق"_s, u"10"_s, u"6291234567890"_s}},
        {2, {}},  // the row missing from the file
        {3, {u"دفتر"_s, u"1.5"_s, u"12345678905"_s}},
        // A gap at B; a formula's cached value; a date as its number; booleans.
        {4, {u"Pen"_s, QString(), u"11.5"_s, u"45292"_s, u"TRUE"_s, u"FALSE"_s}},
        {5, {u"Penx"_s, u"0.30000000000000004"_s, u"0.0012345"_s, u"1000"_s, u"#DIV/0!"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts(rows[c.row]), c.cells) << "row " << c.row;
}

TEST(XlsxWorkbookReaderTest, WritesNumbersAsTheirShortestPlainDecimal)
{
    // The text uses the fewest digits that read back as the same double, and no exponent at either
    // end of the scale: 1e20 becomes a 1 with twenty zeros. Negative zero loses its sign.
    const QList<std::pair<double, QString>> cases = {
        {10, u"10"_s},
        {6291234567890.0, u"6291234567890"_s},
        {1.5, u"1.5"_s},
        {0.1, u"0.1"_s},
        {-3, u"-3"_s},
        {-0.0, u"0"_s},
        {1e-7, u"0.0000001"_s},
        {1e20, u"100000000000000000000"_s},
        {1234567.5, u"1234567.5"_s},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(XlsxWorkbookReader::numberText(value), text) << value;
}

TEST(XlsxWorkbookReaderTest, ReadsAtMostItsRowsAndColumns)
{
    // Column letters count in base 26: XFD is 24 x 676 + 6 x 26 + 4 = 16384, the last column kept,
    // and XFE is the first one dropped. Rows do the same at 100000 and 100001. What lies beyond is
    // left out without an error.
    const QByteArray sheet = R"(<row r="1"><c r="XFD1"><v>1</v></c><c r="XFE1"><v>2</v></c></row>)"
                             R"(<row r="100000"><c r="A100000" t="inlineStr"><is><t>last</t></is></c></row>)"
                             R"(<row r="100001"><c r="A100001"><v>3</v></c></row>)";
    const auto result = XlsxWorkbookReader::read(oneSheetWorkbook(sheet));
    ASSERT_TRUE(result.ok()) << int(result.error);
    const auto &rows = result.sheets[0].rows;
    ASSERT_EQ(rows.size(), XlsxWorkbookReader::kMaxRows);
    EXPECT_EQ(rows[0].width(), XlsxWorkbookReader::kMaxColumns);
    EXPECT_EQ(rows[0].cell(XlsxWorkbookReader::kMaxColumns - 1), u"1"_s);
    EXPECT_EQ(rows.constLast().cell(0), u"last"_s);
}

// A row or cell without a reference takes the place after the previous one, starting from the
// first. A reference moves that place: after C2 the unnamed cell lands in D, and A and B stay
// empty.
TEST(XlsxWorkbookReaderTest, CellsWithoutReferencesFollowEachOther)
{
    const auto result = XlsxWorkbookReader::read(
        oneSheetWorkbook(R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c r="C2"><v>3</v></c><c><v>4</v></c></row>)"));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.sheets[0].rows.size(), 2);
    EXPECT_EQ(texts(result.sheets[0].rows[0]), (QStringList{u"1"_s, u"2"_s}));
    EXPECT_EQ(texts(result.sheets[0].rows[1]), (QStringList{QString(), QString(), u"3"_s, u"4"_s}));
}

// Builds an archive of exactly count entries, provided count is at least three: the three parts a
// workbook needs to be recognised, then empty fillers. The sheet part they point to is left out.
QByteArray manyEntries(int count)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    const QList<std::pair<QString, QByteArray>> parts = {{u"_rels/.rels"_s, kRootRels},
                                                         {u"xl/workbook.xml"_s, kWorkbook},
                                                         {u"xl/_rels/workbook.xml.rels"_s, kWorkbookRels}};
    for (const auto &[name, data] : parts) {
        // The entry is closed by the destructor at the end of the pass, before the next one opens.
        QuaZipFile file(&zip);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        file.write(data);
    }
    // Starting at parts.size() makes the fixed parts count towards the total. The last argument,
    // method 0, stores the fillers without deflating them.
    for (int i = parts.size(); i < count; ++i) {
        QuaZipFile file(&zip);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(u"x/%1"_s.arg(i)), nullptr, 0, 0));
    }
    zip.close();
    return bytes;
}

struct Guard {
    const char *what;
    // A function and not the bytes themselves, so that a workbook is built when its turn comes and
    // freed after its read, and the large ones are never held together.
    std::function<QByteArray()> bytes;
    Error error;
};

TEST(XlsxWorkbookReaderTest, RefusesWorkbooksThatCouldHarmTheMachine)
{
    const QList<Guard> guards = {
        {"a gigabyte sheet in a megabyte", [] { return fixture(u"inflates_to_1gb.xlsx"_s); }, Error::InflatesTooFar},
        {"70,000 entries", [] { return manyEntries(70000); }, Error::TooManyEntries},
        {"a document type with entities", [] { return fixture(u"entity.xlsx"_s); }, Error::DocumentTypeRefused},
        {"a shared string past the table", [] { return fixture(u"shared_string_out_of_range.xlsx"_s); },
         Error::SharedStringOutOfRange},
        {"a 30 MB file",
         [] {
             QByteArray bytes = fixture(u"mixed_cells.xlsx"_s);
             // Pads to exactly 30 x 1024 x 1024 = 31457280 bytes behind a real workbook, so the
             // size is what gets it refused.
             bytes.append(QByteArray(30 * 1024 * 1024 - bytes.size(), '\0'));
             return bytes;
         },
         Error::FileTooLarge},
        {"bytes that are no archive", [] { return QByteArray(4096, 'x'); }, Error::NotAWorkbook},
        {"an archive without a workbook", [] { return archive({{u"a.txt"_s, "a"}}); }, Error::NotAWorkbook},
        {"a sheet that is not XML", [] { return oneSheetWorkbook("<row><c><v>1</v></row>"); }, Error::NotAWorkbook},
    };
    for (const auto &guard : guards) {
        const auto result = XlsxWorkbookReader::read(guard.bytes());
        EXPECT_EQ(result.error, guard.error) << guard.what;
        // A refusal hands over no sheets, not even those read before the fault was met.
        EXPECT_TRUE(result.sheets.isEmpty()) << guard.what;
    }
}

TEST(XlsxWorkbookReaderTest, TheLimitOfEntriesItselfIsRead)
{
    // The sheet's part is absent: the workbook reads as one empty sheet.
    const auto result = XlsxWorkbookReader::read(manyEntries(XlsxWorkbookReader::kMaxEntries));
    ASSERT_TRUE(result.ok()) << int(result.error);
    ASSERT_EQ(result.sheets.size(), 1);
    EXPECT_TRUE(result.sheets[0].rows.isEmpty());
}

TEST(XlsxWorkbookReaderTest, RefusesAnOversizedFileBeforeReadingIt)
{
    test::TempDir dir;
    const QString path = dir.filePath(u"big.xlsx"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has the size but no archive in it. A reader that looked at the content first would
    // answer NotAWorkbook.
    ASSERT_TRUE(file.resize(30LL * 1024 * 1024));
    file.close();
    EXPECT_EQ(XlsxWorkbookReader::readFile(path).error, Error::FileTooLarge);
    const QString copy = dir.filePath(u"mixed.xlsx"_s);
    ASSERT_TRUE(QFile::copy(fixturePath(u"mixed_cells.xlsx"_s), copy));
    EXPECT_TRUE(XlsxWorkbookReader::readFile(copy).ok());
    // A file that can't be opened shares its error with one that isn't a workbook.
    EXPECT_EQ(XlsxWorkbookReader::readFile(dir.filePath(u"missing.xlsx"_s)).error, Error::NotAWorkbook);
}

TEST(XlsxWorkbookReaderTest, ACallersLimitsNarrowWhatIsRead)
{
    const QByteArray sheet = R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)"
                             R"(<row r="3"><c r="A3" t="inlineStr"><is><t>three</t></is></c></row>)";
    XlsxWorkbookReader::Limits twoRows;
    twoRows.maxRows = 2;
    const auto cut = XlsxWorkbookReader::read(oneSheetWorkbook(sheet), twoRows);
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(cut.sheets[0].rows.size(), 2);

    // The same limit now refuses the workbook where it cut the sheet short before.
    twoRows.refuseExtraRows = true;
    const auto refused = XlsxWorkbookReader::read(oneSheetWorkbook(sheet), twoRows);
    EXPECT_EQ(refused.error, Error::TooManyRows);
    EXPECT_TRUE(refused.sheets.isEmpty());
    // The copy keeps refuseExtraRows, so this shows that three rows under a limit of three aren't
    // extra.
    XlsxWorkbookReader::Limits threeRows = twoRows;
    threeRows.maxRows = 3;
    EXPECT_TRUE(XlsxWorkbookReader::read(oneSheetWorkbook(sheet), threeRows).ok());

    // One part above its own bound is refused while the whole archive is far within its own.
    XlsxWorkbookReader::Limits smallParts;
    smallParts.maxPartBytes = 200;
    const QByteArray padded = sheet + QByteArray(300, ' ');
    EXPECT_EQ(XlsxWorkbookReader::read(oneSheetWorkbook(padded), smallParts).error, Error::InflatesTooFar);
    EXPECT_TRUE(XlsxWorkbookReader::read(oneSheetWorkbook(padded)).ok());

    XlsxWorkbookReader::Limits smallFile;
    // Four entries need 4 x (30 + 46) = 304 bytes of zip headers alone, so the archive is above
    // 100 however well it deflates.
    smallFile.maxFileBytes = 100;
    EXPECT_EQ(XlsxWorkbookReader::read(oneSheetWorkbook(sheet), smallFile).error, Error::FileTooLarge);
    // A caller can't widen the reader's own bound.
    XlsxWorkbookReader::Limits wide;
    wide.maxFileBytes = XlsxWorkbookReader::kMaxFileBytes * 4;
    // One byte past the built-in bound, and no archive either: the size is judged before the
    // format.
    EXPECT_EQ(XlsxWorkbookReader::read(QByteArray(XlsxWorkbookReader::kMaxFileBytes + 1, 'x'), wide).error,
              Error::FileTooLarge);
}

} // namespace
} // namespace norvale
