#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// One row of a sheet as it was written: only the cells present, in column order.
struct XlsxRow {
    QList<int> columns;   // 0-based, ascending
    QStringList values;   // the text of each present cell

    // The text at `column`; empty where the row has no cell there.
    QString cell(int column) const;
    // One past the rightmost present cell (0 for an empty row).
    int width() const { return columns.isEmpty() ? 0 : columns.constLast() + 1; }
    bool isEmpty() const { return columns.isEmpty(); }
};

struct XlsxSheet {
    QString name;
    // Row i is the sheet's row i + 1; rows missing from the file are empty rows.
    QList<XlsxRow> rows;
};

// Reads the cells of every sheet of an .xlsx workbook, on QuaZip and QXmlStreamReader.
//
// A workbook is outside input. The reader refuses what could exhaust the machine or make it read
// what the file does not hold: an oversized file, an archive of too many entries, parts that
// inflate too far (counted while inflating, never from the archive's own figures), any DTD or
// entity (never resolved), and shared-string indexes out of range. Rows and columns beyond the
// limits are not read.
//
// Cell texts: shared and inline strings as written; booleans "TRUE" and "FALSE"; formulas by
// their cached value; errors as their code ("#DIV/0!"); numbers (dates included, which are
// numbers in the file) as a whole number's digits ("10", "6291234567890") or else the shortest
// decimal text that reads back to the same number, never with an exponent.
class XlsxWorkbookReader {
public:
    static constexpr qint64 kMaxFileBytes = 20LL * 1024 * 1024;
    static constexpr int kMaxEntries = 10000;
    static constexpr qint64 kMaxInflatedBytes = 200LL * 1024 * 1024;
    static constexpr int kMaxRows = 100000;
    static constexpr int kMaxColumns = 16384;

    enum class Error {
        None,
        FileTooLarge,
        TooManyEntries,
        InflatesTooFar,
        DocumentTypeRefused,
        SharedStringOutOfRange,
        NotAWorkbook,
        // A sheet holds more rows than the caller's limit allows (only when it asks to refuse).
        TooManyRows,
    };

    // What a caller allows of one workbook. The defaults are the reader's own bounds; a caller
    // may only narrow them.
    struct Limits {
        qint64 maxFileBytes = kMaxFileBytes;
        // Every part of the archive together, counted while inflating.
        qint64 maxInflatedBytes = kMaxInflatedBytes;
        // One part (a sheet's XML, the shared strings) on its own.
        qint64 maxPartBytes = kMaxInflatedBytes;
        int maxRows = kMaxRows;
        // Past `maxRows` the workbook is refused (TooManyRows) instead of read up to the limit.
        bool refuseExtraRows = false;
    };

    struct Result {
        Error error = Error::None;
        QList<XlsxSheet> sheets;  // in the workbook's order; empty on an error
        bool ok() const { return error == Error::None; }
    };

    static Result read(const QByteArray &bytes);
    static Result read(const QByteArray &bytes, const Limits &limits);
    // Refuses an oversized file before reading its bytes.
    static Result readFile(const QString &path);
    static Result readFile(const QString &path, const Limits &limits);

    // The text a number cell gives (see above).
    static QString numberText(double value);
};

} // namespace norvale
