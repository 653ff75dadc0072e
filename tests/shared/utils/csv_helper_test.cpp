// The reports' CSV writer: each cell as a table of cases, and a file read back by Python's csv
// module, a standard reader, into the same columns.

#include "shared/utils/csv_helper.h"

#include "support/test_support.h"
#include "support/xlsx_read_back.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// One row of the cell table. The name becomes part of the test's name, so it must be unique and
// made of ASCII letters, digits or underscores, or googletest rejects the suite.
struct CellCase {
    const char *name;
    QVariant value;
    QString written;
};

class CsvHelperCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CsvHelperCellTest, WritesTheCellSafely)
{
    EXPECT_EQ(CsvHelper::cell(GetParam().value), GetParam().written);
}

// Text that a spreadsheet could take for a formula gets an apostrophe in front, but a lone sign or
// a plain negative number does not: "-2+3" is changed and "-3" is kept. Quoting comes after that:
// =A1,B1 first becomes '=A1,B1 and its comma then puts quotes around the whole, apostrophe
// included. A space at either end also calls for quotes.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvHelperCellTest,
    ::testing::Values(
        CellCase{"plain", u"شاي"_s, u"شاي"_s}, CellCase{"comma", u"رز, عنبر"_s, u"\"رز, عنبر\""_s},
        CellCase{"quote", u"علبة \"كبيرة\""_s, u"\"علبة \"\"كبيرة\"\"\""_s},
        CellCase{"lineFeed", u"سطر\nثاني"_s, u"\"سطر\nثاني\""_s},
        CellCase{"edgeSpace", u" شاي"_s, u"\" شاي\""_s}, CellCase{"trailingSpace", u"شاي "_s, u"\"شاي \""_s},
        CellCase{"formula", u"=SUM(A1:A2)"_s, u"'=SUM(A1:A2)"_s}, CellCase{"plus", u"+cmd"_s, u"'+cmd"_s},
        CellCase{"minusText", u"-2+3"_s, u"'-2+3"_s}, CellCase{"at", u"@SUM(1)"_s, u"'@SUM(1)"_s},
        CellCase{"tab", u"\tx"_s, u"'\tx"_s}, CellCase{"carriageReturn", u"\rx"_s, u"\"'\rx\""_s},
        CellCase{"formulaWithComma", u"=A1,B1"_s, u"\"'=A1,B1\""_s}, CellCase{"loneMinus", u"-"_s, u"-"_s},
        CellCase{"loneEquals", u"="_s, u"="_s}, CellCase{"negativeInt", -3, u"-3"_s},
        CellCase{"negativeText", u"-3"_s, u"-3"_s}, CellCase{"decimalText", u"1200.50"_s, u"1200.50"_s},
        CellCase{"double", 2.5, u"2.5"_s}, CellCase{"empty", QString(), QString()},
        CellCase{"null", QVariant(), QString()}),
    [](const ::testing::TestParamInfo<CellCase> &cellCase) { return std::string(cellCase.param.name); });

TEST(CsvHelperTest, TheMarkAndTheFinalLineFeedAreTheCallersChoice)
{
    const QList<QVariantList> rows{{u"a"_s, 1}, {u"b"_s, 2}};
    // With no options given, the bytes start with the UTF-8 mark and end without a line feed.
    const QByteArray marked = CsvHelper::convertToCsvBytes(rows);
    EXPECT_TRUE(marked.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the mark.
    EXPECT_EQ(marked.mid(3), QByteArray("a,1\nb,2"));
    // The two options are positional; together they drop the mark and add the final line feed.
    const QByteArray plain = CsvHelper::convertToCsvBytes(rows, CsvOptions{false, true});
    EXPECT_EQ(plain, QByteArray("a,1\nb,2\n"));
}

TEST(CsvHelperTest, AStandardReaderFindsEveryCellInItsColumn)
{
    const QList<QVariantList> rows{{u"id"_s, u"name"_s, u"qty"_s},
                                   {u"p1"_s, u"رز \"عنبر\", 5 كغم"_s, 4},
                                   {u"p2"_s, u"=SUM(A1:A3)"_s, -2},
                                   {u"p3"_s, u"سطر\nثاني"_s, u"-"_s}};
    test::TempDir dir;
    const QString path = dir.filePath(u"read.csv"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CsvHelper::convertToCsvBytes(rows));
    // Closing flushes the bytes to disk before the other process opens the file.
    file.close();
    QProcess reader;
    // utf-8-sig drops the mark, which would otherwise stick to the first header. The empty newline
    // setting leaves line ends to the csv module, so the line feed inside a quoted cell survives.
    // json.dumps writes non-ASCII letters as escapes, so the console's encoding cannot change
    // them.
    reader.start(test::pythonProgram(),
                 {u"-c"_s,
                  u"import csv,json,sys\nwith open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                  "    print(json.dumps(list(csv.reader(f))))"_s,
                  path});
    // Also false when Python could not be started, and the test then stops here.
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray read = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // The header and three rows. An unquoted line feed in the last name would split its row and
    // give five.
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read.at(1).toArray().at(1).toString(), u"رز \"عنبر\", 5 كغم"_s);
    // CSV carries no types, so the number 4 comes back as text.
    EXPECT_EQ(read.at(1).toArray().at(2).toString(), u"4"_s);
    // The apostrophe is part of the stored cell, so a reader that is not a spreadsheet sees it
    // too.
    EXPECT_EQ(read.at(2).toArray().at(1).toString(), u"'=SUM(A1:A3)"_s);
    EXPECT_EQ(read.at(2).toArray().at(2).toString(), u"-2"_s);
    EXPECT_EQ(read.at(3).toArray().at(1).toString(), u"سطر\nثاني"_s);
    EXPECT_EQ(read.at(3).toArray().at(2).toString(), u"-"_s);
}

} // namespace
} // namespace norvale
