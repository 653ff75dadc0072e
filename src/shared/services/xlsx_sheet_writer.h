#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// One sheet of an .xlsx workbook, and the workbook of one or several such sheets, written with
// QuaZip alone. The app also loads QuaZip, whose library
// exports minizip's names built on QIODevice; a second ZIP writer in the same process would have
// its calls land in QuaZip's copy.
//
// Cells are text or numbers in one of three looks; rows and columns count from 0.
class XlsxSheetWriter {
public:
    enum class Look {
        Plain,
        Header,    // bold, centred both ways
        Footer,    // italic, grey, left-aligned
        DateTime,  // a number shown as a date and time
    };

    // The longest text a cell holds.
    static constexpr qsizetype kMaxTextLength = 32767;

    // Sheet names as spreadsheet programs accept them: 1 to 31 characters, none of []:*?/\, no
    // apostrophe at either end.
    static bool isValidSheetName(QStringView name);

    // The name must be valid.
    explicit XlsxSheetWriter(QString sheetName);

    // False (and nothing written) for a text longer than kMaxTextLength.
    bool writeText(int row, int column, QStringView text, Look look = Look::Plain);
    // Finite numbers only.
    void writeNumber(int row, int column, double value);
    // A date-time cell: the instant as the spreadsheet's day number, shown "yyyy-mm-dd hh:mm:ss"
    // in `dateTime`'s own zone (hand it in UTC for UTC). Valid date-times only.
    void writeDateTime(int row, int column, const QDateTime &dateTime);
    // Widths in characters, as a spreadsheet program shows them.
    void setColumnWidth(int firstColumn, int lastColumn, double width);

    // The workbook of this one sheet; none when the archive could not be made.
    std::optional<QByteArray> finish() const;
    // The workbook of these sheets, in this order and nothing else (no default sheet ahead of
    // them); none when the archive could not be made or two sheets share a name.
    static std::optional<QByteArray> workbook(const QList<const XlsxSheetWriter *> &sheets);

private:
    struct Cell {
        bool isNumber = false;
        QString text;
        double number = 0;
        Look look = Look::Plain;
    };

    QByteArray sheetXml() const;

    QString m_sheetName;
    QMap<int, QMap<int, Cell>> m_rows;
    struct Width {
        int first;
        int last;
        double width;
    };
    QList<Width> m_widths;
};

} // namespace norvale
