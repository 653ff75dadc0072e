#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace norvale {

// What the caller chooses about a CSV file's edges.
struct CsvOptions {
    // U+FEFF first, so spreadsheets open the UTF-8 Arabic text as such.
    bool byteOrderMark = true;
    // A line feed after the last row.
    bool finalLineFeed = false;
};

// The reports' one CSV writer. Cells are joined by "," and rows by a line feed. A cell holding a
// comma, a double quote, a line break or a space at either edge is enclosed in double quotes with
// its quotes doubled, so it stays one cell. A text cell a spreadsheet would run as a formula (it
// starts with "=", "+", "-" or "@" followed by more text, or with a tab or a carriage return)
// gets a leading apostrophe. Numbers, given as numbers or as plain number texts ("-3", "12.50"),
// and a lone "-" are written as they are.
class CsvHelper {
public:
    static QString convertToCsv(const QList<QVariantList> &rows, const CsvOptions &options);
    static QString convertToCsv(const QList<QVariantList> &rows) { return convertToCsv(rows, CsvOptions()); }
    // The same text in UTF-8: with the mark, the bytes start EF BB BF.
    static QByteArray convertToCsvBytes(const QList<QVariantList> &rows, const CsvOptions &options);
    static QByteArray convertToCsvBytes(const QList<QVariantList> &rows)
    {
        return convertToCsvBytes(rows, CsvOptions());
    }

    // One cell as written.
    static QString cell(const QVariant &value);
};

} // namespace norvale
