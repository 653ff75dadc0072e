/*
 * Checks the workbook export and the saving of files. The export tests catch the finished bytes in
 * FakeFileExportService, have them read back as JSON by openpyxl, and look at single cells by row
 * and column. The IOFileExportService tests replace only the dialog and inspect real files in a
 * temporary folder. Time is fixed by kClock, so the Iraqi local time in a generated file name can
 * be compared exactly.
 */
#include "shared/services/io_file_export_service.h"
#include "shared/services/unified_excel_export_service.h"

#include "core/base/clock.h"
#include "support/test_support.h"
#include "support/xlsx_read_back.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

// GoogleTest finds this by argument-dependent lookup in the namespace of QString, the global one,
// so it can't move into the unnamed namespace below. It makes a failed comparison print the Arabic
// text as UTF-8 instead of a list of characters.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Records what the export hands to the file saver and answers as told.
class FakeFileExportService final : public FileExportService {
public:
    // Set to false to play a user who cancels or a write that fails; the exporter sees the same
    // false for both.
    bool answer = true;
    // Staying at 0 proves that an export gave up before it reached the saver.
    int dialogCalls = 0;
    QByteArray bytes;
    QString title;
    QString fileName;

    // Keeps only the latest call's bytes, title and name, while the counter keeps adding up.
    bool exportBytesWithSaveDialog(const QByteArray &data, const QString &dialogTitle, const QString &name) override
    {
        ++dialogCalls;
        bytes = data;
        title = dialogTitle;
        fileName = name;
        return answer;
    }
    // An export that took this route instead of the dialog would be told that it failed, and the
    // tests expecting true would notice.
    bool exportBytes(const QByteArray &, const QString &) override { return false; }
};

// One call of the messenger. Tests collect these in a vector to check that each export reports
// exactly once.
struct Message {
    QString text;
    bool isError;
};

// Answers at once with a fixed path, where std::nullopt stands for a cancelled dialog, so no
// window opens during the tests.
class FakeSaveFileDialog final : public SaveFileDialog {
public:
    // The proposed string is borrowed, not owned: it must live as long as the dialog may be asked.
    // Null means the proposal isn't wanted.
    explicit FakeSaveFileDialog(std::optional<QString> choice, QString *proposed = nullptr)
        : m_choice(std::move(choice)), m_proposed(proposed) {}
    std::optional<QString> askSavePath(const QString &, const QString &proposedPath) override
    {
        if (m_proposed)
            *m_proposed = proposedPath;
        return m_choice;
    }

private:
    std::optional<QString> m_choice;
    QString *m_proposed;
};

using norvale::test::readWithOpenpyxl;

// Row 1 is the header, so the list entry with index i is found in row i + 2; the footer follows
// the last of them.
QJsonObject cell(const QJsonObject &book, int row, int column)  // 1-based, as the sheet counts
{
    return norvale::test::xlsxCell(book, row, column);
}

// 11:07:09 UTC is 14:07:09 in Iraq (UTC+3), which the supplier report's file name shows as 140709.
// Being const, it can be shared by the tests without one of them moving another's time.
const FakeClock kClock(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(11, 7, 9), Qt::UTC)));

} // namespace

TEST(UnifiedExcelExportTest, WorkbookReadsBackWithHeaderWidthsFooterAndNumbers)
{
    norvale::test::TempDir dir;
    FakeFileExportService files;
    UnifiedExcelExportService service(files, kClock);
    const QDateTime visit(QDate(2026, 3, 5), QTime(11, 7), Qt::UTC);  // 14:07 in Iraq
    // Three row lengths against five headers: six values (one too many), two (too few) and five.
    // The types are mixed so that each way of writing a cell is used.
    const QList<QVariantList> rows = {
        {u"شاي"_s, 12, 2500.75, visit, QVariant(), u"dropped"_s},
        {u"قهوة"_s, qint64(3)},
        {u"سكر"_s, -4, 0.5, QVariant::fromValue(Timestamp::fromDateTime(visit)), true},
    };
    const QStringList headers = {u"المنتج"_s, u"الكمية"_s, u"السعر"_s, u"التاريخ"_s, u"ملاحظة"_s};
    std::vector<Message> messages;
    const bool saved = service.exportExcel(rows, u"فشل"_s, u"تقرير"_s, headers, u"المنتجات"_s, u"تم"_s,
                                           [&](const QString &text, bool isError) { messages.push_back({text, isError}); });
    ASSERT_TRUE(saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, u"تم"_s);
    EXPECT_FALSE(messages[0].isError);
    EXPECT_EQ(files.title, u"حفظ تقرير الإكسل"_s);
    EXPECT_EQ(files.fileName, u"تقرير.xlsx"_s);

    const QJsonObject book = readWithOpenpyxl(files.bytes, dir);
    ASSERT_FALSE(book.isEmpty());
    // Comparing the whole array also proves that no second, default sheet was left in the
    // workbook.
    EXPECT_EQ(book[u"sheets"_s].toArray(), QJsonArray({u"المنتجات"_s}));

    for (int c = 1; c <= headers.size(); ++c) {
        const QJsonObject h = cell(book, 1, c);
        EXPECT_EQ(h[u"value"_s].toString(), headers.at(c - 1));
        EXPECT_TRUE(h[u"bold"_s].toBool()) << c;
        EXPECT_EQ(h[u"h"_s].toString(), u"center"_s) << c;
        EXPECT_EQ(h[u"v"_s].toString(), u"center"_s) << c;
    }
    // Width 15 for every header column (stored with Excel's cell padding), none beyond.
    const QJsonObject widths = book[u"widths"_s].toObject();
    for (const QString &column : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}) {
        ASSERT_TRUE(widths.contains(column)) << column.toStdString();
        // A range and not an exact value, because the stored width is the asked 15 plus padding of
        // less than one unit.
        EXPECT_GE(widths[column].toDouble(), 15.0) << column.toStdString();
        EXPECT_LT(widths[column].toDouble(), 16.0) << column.toStdString();
    }
    EXPECT_FALSE(widths.contains(u"F"_s));

    // Row 2: text, an integer, a fraction, the date on Iraq's clock, an empty cell; the sixth
    // value is beyond the headers and dropped.
    EXPECT_EQ(cell(book, 2, 1)[u"value"_s].toString(), u"شاي"_s);
    EXPECT_EQ(cell(book, 2, 2)[u"type"_s].toString(), u"int"_s);
    EXPECT_EQ(cell(book, 2, 2)[u"value"_s].toInt(), 12);
    EXPECT_EQ(cell(book, 2, 3)[u"type"_s].toString(), u"float"_s);
    EXPECT_DOUBLE_EQ(cell(book, 2, 3)[u"value"_s].toDouble(), 2500.75);
    EXPECT_EQ(cell(book, 2, 4)[u"value"_s].toString(), u"2026-03-05 14:07"_s);
    // A plain QDateTime or Timestamp is written as formatted local text; only a value wrapped in
    // ExcelDateTime becomes a real date cell, as the next test shows.
    EXPECT_EQ(cell(book, 2, 4)[u"type"_s].toString(), u"str"_s);
    // The fifth value is an invalid QVariant and must leave the cell empty, not write "" or 0.
    EXPECT_TRUE(cell(book, 2, 5)[u"value"_s].isNull());
    EXPECT_FALSE(cell(book, 2, 1)[u"bold"_s].toBool());  // data keeps the default style
    // Row 3 is short: the rest stays empty.
    EXPECT_EQ(cell(book, 3, 2)[u"value"_s].toInt(), 3);
    EXPECT_TRUE(cell(book, 3, 3)[u"value"_s].isNull());
    // Row 4: a negative integer, a Timestamp date, anything else as its text.
    EXPECT_EQ(cell(book, 4, 2)[u"value"_s].toInt(), -4);
    EXPECT_EQ(cell(book, 4, 4)[u"value"_s].toString(), u"2026-03-05 14:07"_s);
    // There is no boolean cell type here: a bool falls to the general case and is written as the
    // text of the QVariant.
    EXPECT_EQ(cell(book, 4, 5)[u"value"_s].toString(), u"true"_s);

    // The footer right under the last data row.
    EXPECT_EQ(book[u"maxRow"_s].toInt(), 5);
    const QJsonObject footer = cell(book, 5, 1);
    EXPECT_EQ(footer[u"value"_s].toString(), u"Powered by Norvale | نورفيل"_s);
    EXPECT_TRUE(footer[u"italic"_s].toBool());
    // The colour is read back as ARGB: FF for full opacity, then the grey 888888.
    EXPECT_EQ(footer[u"color"_s].toString(), u"FF888888"_s);
    EXPECT_EQ(footer[u"h"_s].toString(), u"left"_s);
}

// ExcelDateTime cells keep the UTC time whatever offset the value carries, and texts beginning
// with =, + or @ are stored as strings.
TEST(UnifiedExcelExportTest, DateTimeCellsAndTextsThatLookLikeFormulas)
{
    norvale::test::TempDir dir;
    FakeFileExportService files;
    UnifiedExcelExportService service(files, kClock);
    // 23:30:15.250 UTC is already the next day in Iraq: the cell must show the UTC day and time.
    const QDateTime late(QDate(2026, 3, 5), QTime(23, 30, 15, 250), Qt::UTC);
    // The same instant written as 02:30:15.250 on 6 March at UTC+3. Both rows must therefore show
    // 23:30:15.250 on 5 March; taking the value's own local time would move the second one by a
    // day.
    const QDateTime inBaghdad = late.toOffsetFromUtc(3 * 3600);
    const QList<QVariantList> rows = {
        {QVariant::fromValue(ExcelDateTime{late}), u"=1+2"_s, u"=HYPERLINK(\"http://x\")"_s, u"0012"_s},
        {QVariant::fromValue(ExcelDateTime{inBaghdad}), u"+5"_s, u"@SUM(A1)"_s, QVariant::fromValue(ExcelDateTime{})},
    };
    ASSERT_TRUE(service.exportExcel(rows, u"e"_s, u"x"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, u"s"_s, u"ok"_s));
    const QJsonObject book = readWithOpenpyxl(files.bytes, dir);

    for (int row : {2, 3}) {
        const QJsonObject date = cell(book, row, 1);
        EXPECT_EQ(date[u"type"_s].toString(), u"datetime"_s) << row;
        // The first 23 characters reach exactly to the milliseconds, so further digits the reader
        // may add don't matter.
        EXPECT_EQ(date[u"value"_s].toString().left(23), u"2026-03-05T23:30:15.250"_s) << row;
    }
    // An invalid date-time leaves its cell empty.
    EXPECT_TRUE(cell(book, 3, 4)[u"value"_s].isNull());
    // Texts stay texts: the reader sees strings, never formulas.
    const QList<std::pair<int, int>> texts = {{2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}};
    // Entry i belongs to position i in the list above: "0012" is expected in row 2, column 4, with
    // its leading zeros. Keep both lists in step.
    const QStringList expected = {u"=1+2"_s, u"=HYPERLINK(\"http://x\")"_s, u"0012"_s, u"+5"_s, u"@SUM(A1)"_s};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QJsonObject text = cell(book, texts[i].first, texts[i].second);
        EXPECT_EQ(text[u"value"_s].toString(), expected[i]);
        // In openpyxl "s" marks a string cell and "f" a formula; comparing the value alone would
        // not tell them apart.
        EXPECT_EQ(text[u"dataType"_s].toString(), u"s"_s) << expected[i].toStdString();
    }
}

// With no data the footer moves up directly under the header: 1 + 0 + 1 = 2 rows. The sheet is
// still written and saved, not refused.
TEST(UnifiedExcelExportTest, EmptyListHasHeaderAndFooterInRowTwo)
{
    norvale::test::TempDir dir;
    FakeFileExportService files;
    UnifiedExcelExportService service(files, kClock);
    ASSERT_TRUE(service.exportExcel({}, u"فشل"_s, u"فارغ.xlsx"_s, {u"أ"_s, u"ب"_s}, u"ورقة"_s, u"تم"_s));
    const QJsonObject book = readWithOpenpyxl(files.bytes, dir);
    EXPECT_EQ(book[u"maxRow"_s].toInt(), 2);
    EXPECT_EQ(cell(book, 1, 2)[u"value"_s].toString(), u"ب"_s);
    EXPECT_EQ(cell(book, 2, 1)[u"value"_s].toString(), u"Powered by Norvale | نورفيل"_s);
}

// Slashes and backslashes turn into underscores, so a/b\c is offered as a_b_c.xlsx and no path can
// climb out of its folder. A name of just two dots leaves nothing usable and gets a fixed name
// instead.
TEST(UnifiedExcelExportTest, FileNamesGetOneExtensionAndStayInTheirFolder)
{
    struct Case {
        QString given;
        QString offered;
    };
    const Case cases[] = {
        {u"report.xlsx"_s, u"report.xlsx"_s},
        {u"report.XLSX"_s, u"report.XLSX.xlsx"_s},  // the extension is matched as written
        {u"report"_s, u"report.xlsx"_s},
        {u"../../report"_s, u"_._report.xlsx"_s},
        {u"a/b\\c"_s, u"a_b_c.xlsx"_s},
        {u".."_s, u"Norvale_Export.xlsx"_s},
    };
    for (const Case &c : cases) {
        // A new fake for each case, so a name left from the previous case can't make this one
        // pass.
        FakeFileExportService files;
        UnifiedExcelExportService service(files, kClock);
        // Only the offered name matters here, so the smallest possible workbook, one header and no
        // rows, is enough.
        EXPECT_TRUE(service.exportExcel({}, u"e"_s, c.given, {u"h"_s}, u"s"_s, u"ok"_s));
        EXPECT_EQ(files.fileName, c.offered) << c.given.toStdString();
    }
}

// The messenger gets one message per export: the caller's error text when the saver answers false,
// and an error again when the workbook itself can't be built.
TEST(UnifiedExcelExportTest, OutcomeMessages)
{
    std::vector<Message> messages;
    // Writes into the vector above by reference, which is why the vector has to be cleared between
    // the two failures.
    const ExportMessenger messenger = [&](const QString &text, bool isError) { messages.push_back({text, isError}); };

    // Cancelled (or not written): the caller's error text, false.
    FakeFileExportService cancelled;
    cancelled.answer = false;
    EXPECT_FALSE(UnifiedExcelExportService(cancelled, kClock)
                     .exportExcel({{1}}, u"فشل التصدير"_s, u"x"_s, {u"h"_s}, u"s"_s, u"تم"_s, messenger));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, u"فشل التصدير"_s);
    EXPECT_TRUE(messages[0].isError);

    // A workbook that can't be built (a sheet name the format refuses): error, no dialog.
    messages.clear();
    FakeFileExportService files;
    // Excel forbids / and square brackets in sheet names, so building fails and the saver,
    // although ready to answer true, is never asked.
    EXPECT_FALSE(UnifiedExcelExportService(files, kClock)
                     .exportExcel({{1}}, u"فشل التصدير"_s, u"x"_s, {u"h"_s}, u"a/b[1]"_s, u"تم"_s, messenger));
    EXPECT_EQ(files.dialogCalls, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].isError);

    // Without a messenger the export still runs and answers.
    FakeFileExportService quiet;
    EXPECT_TRUE(UnifiedExcelExportService(quiet, kClock).exportExcel({{1}}, u"e"_s, u"x"_s, {u"h"_s}, u"s"_s, u"ok"_s));
    EXPECT_EQ(quiet.dialogCalls, 1);
    // The outcome must reach the caller through the return value too, since no messenger is there
    // to tell of the failure.
    quiet.answer = false;
    EXPECT_FALSE(UnifiedExcelExportService(quiet, kClock).exportExcel({{1}}, u"e"_s, u"x"_s, {u"h"_s}, u"s"_s, u"ok"_s));
}

// Supplier maps become rows in a fixed column order, with a default for each absent entry, and
// then take the same path as any other export.
TEST(UnifiedExcelExportTest, SupplierReportLayout)
{
    norvale::test::TempDir dir;
    FakeFileExportService files;
    UnifiedExcelExportService service(files, kClock);
    // The second supplier has only a name and an email holding a null pointer value. A null must
    // come out like an absent text, as an empty cell.
    const QList<QVariantMap> suppliers = {
        {{u"name"_s, u"شركة النور"_s}, {u"phone"_s, u"07701234567"_s}, {u"email"_s, u"a@b.iq"_s},
         {u"totalPurchases"_s, 1500000.5}, {u"invoiceCount"_s, 7}, {u"outstandingAmount"_s, 250000},
         {u"lastPurchaseDate"_s, QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC)}, {u"status"_s, u"نشط"_s}},
        {{u"name"_s, u"مورد بلا بيانات"_s}, {u"email"_s, QVariant::fromValue(nullptr)}},
    };
    std::vector<Message> messages;
    ASSERT_TRUE(service.exportSupplierReport([&](const QString &t, bool e) { messages.push_back({t, e}); },
                                             u"متجر/النور"_s, suppliers));
    // Iraq's clock at 11:07:09 UTC; the shop name can't add a folder.
    EXPECT_EQ(files.fileName, u"Supplier_Report_متجر_النور_20260305_140709.xlsx"_s);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, u"✅ انحفظ تقرير الموردين"_s);

    const QJsonObject book = readWithOpenpyxl(files.bytes, dir);
    EXPECT_EQ(book[u"sheets"_s].toArray(), QJsonArray({u"تقرير الموردين"_s}));
    // The expected order of the columns. The cell checks below count on it: column 4 is the total,
    // 5 the number of invoices and 7 the last purchase.
    const QStringList headers = {u"اسم المورد"_s, u"رقم الهاتف"_s, u"البريد الإلكتروني"_s, u"إجمالي المشتريات"_s,
                                 u"عدد الفواتير"_s, u"المبلغ المستحق"_s, u"آخر عملية شراء"_s, u"الحالة"_s};
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(cell(book, 1, c)[u"value"_s].toString(), headers.at(c - 1));
    EXPECT_EQ(cell(book, 2, 2)[u"value"_s].toString(), u"07701234567"_s);  // a phone stays text
    EXPECT_DOUBLE_EQ(cell(book, 2, 4)[u"value"_s].toDouble(), 1500000.5);
    EXPECT_EQ(cell(book, 2, 5)[u"value"_s].toInt(), 7);
    // 09:30 UTC plus three hours, formatted like the date texts of the general export.
    EXPECT_EQ(cell(book, 2, 7)[u"value"_s].toString(), u"2026-03-01 12:30"_s);
    // Absent entries take their defaults: numbers 0, texts empty.
    EXPECT_EQ(cell(book, 3, 4)[u"type"_s].toString(), u"int"_s);  // 0.0 is stored as the number 0
    EXPECT_EQ(cell(book, 3, 4)[u"value"_s].toDouble(), 0.0);
    EXPECT_EQ(cell(book, 3, 5)[u"value"_s].toInt(), 0);
    EXPECT_TRUE(cell(book, 3, 3)[u"value"_s].isNull());
    EXPECT_TRUE(cell(book, 3, 7)[u"value"_s].isNull());
    // Header, two suppliers, then the footer in row 4.
    EXPECT_EQ(cell(book, 4, 1)[u"value"_s].toString(), u"Powered by Norvale | نورفيل"_s);
}

// The path chosen in the dialog decides where the bytes go; the documents folder only provides the
// starting proposal.
TEST(IOFileExportServiceTest, SavesWhereChosenAndReplaces)
{
    norvale::test::TempDir dir;
    const QString target = dir.filePath(u"chosen.xlsx"_s);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new content on purpose: a write that didn't cut the file would leave the
    // tail of the old text behind "new".
    old.write("old content that is longer");
    old.close();

    QString proposed;
    IOFileExportService saver(std::make_unique<FakeSaveFileDialog>(target, &proposed), dir.filePath(u"docs"_s));
    EXPECT_TRUE(saver.exportBytesWithSaveDialog("new", u"حفظ"_s, u"../تقرير.xlsx"_s));
    // The "../" in the name has become an underscore, so even the proposal stays inside docs.
    EXPECT_EQ(proposed, dir.filePath(u"docs/_تقرير.xlsx"_s));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new"));

    // No path chosen means nothing to write, and the caller gets false just as for a failed write.
    IOFileExportService cancelled(std::make_unique<FakeSaveFileDialog>(std::nullopt), dir.filePath(u"docs"_s));
    EXPECT_FALSE(cancelled.exportBytesWithSaveDialog("x", u"حفظ"_s, u"a.xlsx"_s));

    // The parent folders of this path don't exist. The saver must report failure for a chosen path
    // it can't open, not create the folders and go on.
    IOFileExportService unwritable(std::make_unique<FakeSaveFileDialog>(dir.filePath(u"missing/dir/a.xlsx"_s)),
                                   dir.filePath(u"docs"_s));
    EXPECT_FALSE(unwritable.exportBytesWithSaveDialog("x", u"حفظ"_s, u"a.xlsx"_s));
}

// exportBytes writes straight into the documents folder. The dialog is set to cancel, so the true
// results show that it plays no part.
TEST(IOFileExportServiceTest, DocumentsFolderNamesCannotEscape)
{
    norvale::test::TempDir dir;
    const QString docs = dir.filePath(u"docs"_s);
    IOFileExportService saver(std::make_unique<FakeSaveFileDialog>(std::nullopt), docs);
    // The test never creates docs, so this first call also depends on the saver making the folder.
    EXPECT_TRUE(saver.exportBytes("a", u"../../escape.csv"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"escape.csv"_s)));
    EXPECT_TRUE(QFile::exists(docs + u"/_._escape.csv"_s));
    EXPECT_TRUE(saver.exportBytes("b", u"template.csv"_s));
    EXPECT_TRUE(saver.exportBytes("c", u"template.csv"_s));  // replaced
    QFile file(docs + u"/template.csv"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("c"));
}

// The downloads folder is a third, separate target: no dialog, the same cleaning of names, and an
// existing file of that name is replaced instead of getting a numbered copy.
TEST(IOFileExportServiceTest, DownloadsTakeTheNameWithoutADialogAndReplaceTheFile)
{
    norvale::test::TempDir dir;
    const QString downloads = dir.filePath(u"Downloads"_s);
    IOFileExportService saver(std::make_unique<FakeSaveFileDialog>(std::nullopt), dir.filePath(u"docs"_s), downloads);
    EXPECT_TRUE(saver.exportBytesToDownloads("one", u"inventory_valuation_20260312_101500.csv"_s));
    EXPECT_TRUE(saver.exportBytesToDownloads("two", u"inventory_valuation_20260312_101500.csv"_s));
    QFile file(downloads + u"/inventory_valuation_20260312_101500.csv"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("two"));
    // The file must not land in docs as well, although the saver was given both folders.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"docs/inventory_valuation_20260312_101500.csv"_s)));
    // A name with "../" isn't refused: it is cleaned and saved, so the result is true and the
    // parent folder stays untouched.
    EXPECT_TRUE(saver.exportBytesToDownloads("x", u"../out.csv"_s));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"out.csv"_s)));

    // A Downloads "folder" that is a file can't be written into.
    QFile blocker(dir.filePath(u"blocked"_s));
    // Opening for writing creates an empty file at the very path that the next saver takes for its
    // folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    IOFileExportService blocked(std::make_unique<FakeSaveFileDialog>(std::nullopt), dir.filePath(u"docs"_s),
                                dir.filePath(u"blocked"_s));
    EXPECT_FALSE(blocked.exportBytesToDownloads("x", u"a.csv"_s));
}
