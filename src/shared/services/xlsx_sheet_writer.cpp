/*
 * Builds an .xlsx package in memory: cells are collected per sheet in nested maps, then turned
 * into XML parts and deflated into a ZIP archive. The write methods and setColumnWidth() record
 * data only; nothing is serialised until workbook() runs, directly or through finish(), and the
 * sheets are left unchanged by it. workbook() checks the names, has a helper build each kind of
 * part and asks sheetXml() for the cells. File names, relationship ids, content types and style
 * indexes are produced in different functions and have to agree by number.
 */
#include "shared/services/xlsx_sheet_writer.h"

#include <QBuffer>
#include <QLocale>
#include <QLoggingCategory>
#include <QStringList>
#include <QXmlStreamWriter>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcXlsxWriter, "norvale.xlsx_writer")

namespace norvale {

namespace {

const QString kMainNs = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main"_s;
const QString kRelNs = u"http://schemas.openxmlformats.org/package/2006/relationships"_s;
const QString kDocRelNs = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_s;

// "A", "B", ... "Z", "AA", ...
QString columnName(int column)
{
    // Base 26 without a zero digit, hence the n - 1 before each remainder and division. Column 27
    // starts as n = 28: 27 % 26 = 1 gives B, 27 / 26 = 1 goes round again and gives A, so the
    // result is "AB".
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// XML 1.0 has no place for most control characters; they are dropped rather than refusing the cell.
QString xmlSafe(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            out.append(c);
    }
    return out;
}

// The stored width for a width in characters of the default font (7-pixel digits, 5 pixels of
// padding), as spreadsheet programs store it.
double storedWidth(double characters)
{
    // Ten characters: 10 * 7 + 0.5 truncates to 70 pixels, plus 5 is 75, and 75 / 7 * 256
    // truncates to 2742, stored as 2742 / 256 = 10.7109375. The inner step rounds to whole pixels,
    // the outer one cuts to 1/256 of a character.
    return std::trunc((std::trunc(characters * 7 + 0.5) + 5) / 7 * 256) / 256;
}

QByteArray xmlDocument(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(u"1.0"_s, true);
    body(xml);
    xml.writeEndDocument();
    return bytes;
}

QByteArray contentTypes(int sheetCount)
{
    return xmlDocument([sheetCount](QXmlStreamWriter &xml) {
        xml.writeStartElement(u"Types"_s);
        xml.writeDefaultNamespace(u"http://schemas.openxmlformats.org/package/2006/content-types"_s);
        const auto byExtension = [&xml](const QString &extension, const QString &type) {
            xml.writeEmptyElement(u"Default"_s);
            xml.writeAttribute(u"Extension"_s, extension);
            xml.writeAttribute(u"ContentType"_s, type);
        };
        byExtension(u"rels"_s, u"application/vnd.openxmlformats-package.relationships+xml"_s);
        byExtension(u"xml"_s, u"application/xml"_s);
        const auto part = [&xml](const QString &name, const QString &type) {
            xml.writeEmptyElement(u"Override"_s);
            xml.writeAttribute(u"PartName"_s, name);
            xml.writeAttribute(u"ContentType"_s, u"application/vnd.openxmlformats-officedocument."_s + type);
        };
        part(u"/xl/workbook.xml"_s, u"spreadsheetml.sheet.main+xml"_s);
        // These names must match the entries workbook() creates. PartName starts with a slash,
        // which the ZIP entry name lacks.
        for (int i = 1; i <= sheetCount; ++i)
            part(u"/xl/worksheets/sheet"_s + QString::number(i) + u".xml"_s, u"spreadsheetml.worksheet+xml"_s);
        part(u"/xl/styles.xml"_s, u"spreadsheetml.styles+xml"_s);
        xml.writeEndElement();
    });
}

// Ids follow list order: rId1 for the first pair, rId2 for the second. workbookXml() writes the
// same ids on its own, so reordering the list would point sheets at the wrong parts.
QByteArray relationships(const QList<std::pair<QString, QString>> &typeAndTarget)
{
    return xmlDocument([&typeAndTarget](QXmlStreamWriter &xml) {
        xml.writeStartElement(u"Relationships"_s);
        xml.writeDefaultNamespace(kRelNs);
        int id = 0;
        for (const auto &[type, target] : typeAndTarget) {
            xml.writeEmptyElement(u"Relationship"_s);
            xml.writeAttribute(u"Id"_s, u"rId"_s + QString::number(++id));
            xml.writeAttribute(u"Type"_s, kDocRelNs + u'/' + type);
            xml.writeAttribute(u"Target"_s, target);
        }
        xml.writeEndElement();
    });
}

// Sheet i (from 1) is part "worksheets/sheet{i}.xml" under relationship "rId{i}".
QByteArray workbookXml(const QStringList &sheetNames)
{
    return xmlDocument([&sheetNames](QXmlStreamWriter &xml) {
        xml.writeStartElement(u"workbook"_s);
        xml.writeDefaultNamespace(kMainNs);
        xml.writeNamespace(kDocRelNs, u"r"_s);
        xml.writeStartElement(u"sheets"_s);
        for (int i = 0; i < sheetNames.size(); ++i) {
            const QString number = QString::number(i + 1);
            xml.writeEmptyElement(u"sheet"_s);
            xml.writeAttribute(u"name"_s, sheetNames[i]);
            xml.writeAttribute(u"sheetId"_s, number);
            xml.writeAttribute(kDocRelNs, u"id"_s, u"rId"_s + number);
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

// The custom number format of date-time cells (custom formats start at 164).
constexpr int kDateTimeFormatId = 164;

// Style 0 plain, 1 header, 2 footer, 3 date-time: the indexes are the Look values.
QByteArray stylesXml()
{
    // The count attributes are literals and have to change along with the elements in their list.
    // Fonts, fills, borders and formats are referred to by position from 0, so inserting one
    // anywhere but at the end shifts the references to those after it.
    return xmlDocument([](QXmlStreamWriter &xml) {
        xml.writeStartElement(u"styleSheet"_s);
        xml.writeDefaultNamespace(kMainNs);

        xml.writeStartElement(u"numFmts"_s);
        xml.writeAttribute(u"count"_s, u"1"_s);
        xml.writeEmptyElement(u"numFmt"_s);
        xml.writeAttribute(u"numFmtId"_s, QString::number(kDateTimeFormatId));
        xml.writeAttribute(u"formatCode"_s, u"yyyy-mm-dd hh:mm:ss"_s);
        xml.writeEndElement();

        const auto font = [&xml](const QString &look, const QString &color) {
            xml.writeStartElement(u"font"_s);
            if (!look.isEmpty())
                xml.writeEmptyElement(look);
            xml.writeEmptyElement(u"sz"_s);
            xml.writeAttribute(u"val"_s, u"11"_s);
            xml.writeEmptyElement(u"color"_s);
            if (color.isEmpty())
                xml.writeAttribute(u"theme"_s, u"1"_s);
            else
                xml.writeAttribute(u"rgb"_s, color);
            xml.writeEmptyElement(u"name"_s);
            xml.writeAttribute(u"val"_s, u"Calibri"_s);
            xml.writeEndElement();
        };
        xml.writeStartElement(u"fonts"_s);
        xml.writeAttribute(u"count"_s, u"3"_s);
        font({}, {});
        font(u"b"_s, {});
        font(u"i"_s, u"FF888888"_s);
        xml.writeEndElement();

        // Spreadsheet programs reserve the first two fills for none and gray125, so both are
        // written although the cell formats here use only fill 0.
        xml.writeStartElement(u"fills"_s);
        xml.writeAttribute(u"count"_s, u"2"_s);
        for (const QString &pattern : {u"none"_s, u"gray125"_s}) {
            xml.writeStartElement(u"fill"_s);
            xml.writeEmptyElement(u"patternFill"_s);
            xml.writeAttribute(u"patternType"_s, pattern);
            xml.writeEndElement();
        }
        xml.writeEndElement();

        xml.writeStartElement(u"borders"_s);
        xml.writeAttribute(u"count"_s, u"1"_s);
        xml.writeStartElement(u"border"_s);
        for (const QString &side : {u"left"_s, u"right"_s, u"top"_s, u"bottom"_s, u"diagonal"_s})
            xml.writeEmptyElement(side);
        xml.writeEndElement();
        xml.writeEndElement();

        xml.writeStartElement(u"cellStyleXfs"_s);
        xml.writeAttribute(u"count"_s, u"1"_s);
        xml.writeEmptyElement(u"xf"_s);
        xml.writeAttribute(u"numFmtId"_s, u"0"_s);
        xml.writeAttribute(u"fontId"_s, u"0"_s);
        xml.writeAttribute(u"fillId"_s, u"0"_s);
        xml.writeAttribute(u"borderId"_s, u"0"_s);
        xml.writeEndElement();

        // Attributes can be added only while the start tag is open, so applyAlignment has to come
        // before the alignment element begins. The vertical setting depends on the horizontal one:
        // given alone, it is ignored.
        const auto xf = [&xml](int fontId, const QString &horizontal, const QString &vertical, int numFmtId = 0) {
            xml.writeStartElement(u"xf"_s);
            xml.writeAttribute(u"numFmtId"_s, QString::number(numFmtId));
            if (numFmtId != 0)
                xml.writeAttribute(u"applyNumberFormat"_s, u"1"_s);
            xml.writeAttribute(u"fontId"_s, QString::number(fontId));
            xml.writeAttribute(u"fillId"_s, u"0"_s);
            xml.writeAttribute(u"borderId"_s, u"0"_s);
            xml.writeAttribute(u"xfId"_s, u"0"_s);
            if (fontId != 0)
                xml.writeAttribute(u"applyFont"_s, u"1"_s);
            if (!horizontal.isEmpty()) {
                xml.writeAttribute(u"applyAlignment"_s, u"1"_s);
                xml.writeEmptyElement(u"alignment"_s);
                xml.writeAttribute(u"horizontal"_s, horizontal);
                if (!vertical.isEmpty())
                    xml.writeAttribute(u"vertical"_s, vertical);
            }
            xml.writeEndElement();
        };
        // A cell's s attribute is a position in this list, and sheetXml() writes the numeric value
        // of the Look there. Header is 1 and gets the second record, with bold font 1; DateTime is
        // 3 and gets the fourth. The enum and this list must change together.
        xml.writeStartElement(u"cellXfs"_s);
        xml.writeAttribute(u"count"_s, u"4"_s);
        xf(0, {}, {});
        xf(1, u"center"_s, u"center"_s);
        xf(2, u"left"_s, {});
        xf(0, {}, {}, kDateTimeFormatId);
        xml.writeEndElement();

        xml.writeStartElement(u"cellStyles"_s);
        xml.writeAttribute(u"count"_s, u"1"_s);
        xml.writeEmptyElement(u"cellStyle"_s);
        xml.writeAttribute(u"name"_s, u"Normal"_s);
        xml.writeAttribute(u"xfId"_s, u"0"_s);
        xml.writeAttribute(u"builtinId"_s, u"0"_s);
        xml.writeEndElement();

        xml.writeEndElement();
    });
}

} // namespace

bool XlsxSheetWriter::isValidSheetName(QStringView name)
{
    // Length counts UTF-16 units, so a character outside the basic plane takes two of the 31.
    if (name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\''))
        return false;
    for (const QChar c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            return false;
    }
    return true;
}

XlsxSheetWriter::XlsxSheetWriter(QString sheetName) : m_sheetName(std::move(sheetName))
{
    // Tests the member, since the parameter has been moved from by now. Q_ASSERT compiles to
    // nothing in release builds, so a name of unknown origin has to go through isValidSheetName()
    // first.
    Q_ASSERT(isValidSheetName(m_sheetName));
}

bool XlsxSheetWriter::writeText(int row, int column, QStringView text, Look look)
{
    // Measured before xmlSafe() drops anything: a text of 32768 units is refused even if the
    // filtered text would fit.
    if (text.size() > kMaxTextLength)
        return false;
    Cell cell;
    cell.text = xmlSafe(text);
    cell.look = look;
    // Creates the row on first use and replaces the cell as a whole, so a second write leaves
    // nothing of the first, its look included. An empty text still makes a cell.
    m_rows[row][column] = std::move(cell);
    return true;
}

void XlsxSheetWriter::writeNumber(int row, int column, double value)
{
    Q_ASSERT(std::isfinite(value));
    Cell cell;
    cell.isNumber = true;
    cell.number = value;
    m_rows[row][column] = cell;
}

void XlsxSheetWriter::writeDateTime(int row, int column, const QDateTime &dateTime)
{
    Q_ASSERT(dateTime.isValid());
    // Day 0 of the spreadsheet's calendar is 1899-12-30; the wall-clock time of the zone is what
    // the cell shows, so the day number counts from the epoch as that zone's clock reads it.
    constexpr double kEpochDay = 25569;
    constexpr double kMillisPerDay = 86400000;
    // offsetFromUtc() is in seconds. Noon on 1970-01-01 in a zone two hours ahead of UTC is
    // 36000000 ms since the epoch; adding 7200000 gives 43200000, half a day, so the cell holds
    // 25569.5. Moments before 1970 give a negative wall clock and a smaller day number by the same
    // sum.
    const qint64 wallClock = dateTime.toMSecsSinceEpoch() + qint64(dateTime.offsetFromUtc()) * 1000;
    Cell cell;
    cell.isNumber = true;
    cell.number = kEpochDay + double(wallClock) / kMillisPerDay;
    cell.look = Look::DateTime;
    m_rows[row][column] = cell;
}

void XlsxSheetWriter::setColumnWidth(int firstColumn, int lastColumn, double width)
{
    m_widths.append({firstColumn, lastColumn, width});
}

QByteArray XlsxSheetWriter::sheetXml() const
{
    return xmlDocument([this](QXmlStreamWriter &xml) {
        xml.writeStartElement(u"worksheet"_s);
        xml.writeDefaultNamespace(kMainNs);
        // The format wants cols ahead of sheetData and does not allow it to be empty, so it is
        // left out when no width was set.
        if (!m_widths.isEmpty()) {
            xml.writeStartElement(u"cols"_s);
            for (const Width &w : m_widths) {
                xml.writeEmptyElement(u"col"_s);
                xml.writeAttribute(u"min"_s, QString::number(w.first + 1));
                xml.writeAttribute(u"max"_s, QString::number(w.last + 1));
                xml.writeAttribute(u"width"_s, QString::number(storedWidth(w.width), 'g', QLocale::FloatingPointShortest));
                xml.writeAttribute(u"customWidth"_s, u"1"_s);
            }
            xml.writeEndElement();
        }
        xml.writeStartElement(u"sheetData"_s);
        // Rows and cells have to appear in ascending order, which iterating a QMap gives whatever
        // order they were written in. Gaps are left out, because each row and cell carries its own
        // reference: row 4, column 27 becomes cell AB5.
        for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row) {
            const QString rowNumber = QString::number(row.key() + 1);
            xml.writeStartElement(u"row"_s);
            xml.writeAttribute(u"r"_s, rowNumber);
            for (auto cell = row->cbegin(); cell != row->cend(); ++cell) {
                xml.writeStartElement(u"c"_s);
                xml.writeAttribute(u"r"_s, columnName(cell.key()) + rowNumber);
                if (cell->look != Look::Plain)
                    xml.writeAttribute(u"s"_s, QString::number(static_cast<int>(cell->look)));
                if (cell->isNumber) {
                    // The shortest digits that read back as the same double, so no precision is
                    // lost.
                    xml.writeTextElement(u"v"_s, QString::number(cell->number, 'g', QLocale::FloatingPointShortest));
                } else {
                    xml.writeAttribute(u"t"_s, u"inlineStr"_s);
                    xml.writeStartElement(u"is"_s);
                    xml.writeStartElement(u"t"_s);
                    // Leading and trailing spaces are part of the text.
                    xml.writeAttribute(u"xml:space"_s, u"preserve"_s);
                    xml.writeCharacters(cell->text);
                    xml.writeEndElement();
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

std::optional<QByteArray> XlsxSheetWriter::finish() const
{
    return workbook({this});
}

std::optional<QByteArray> XlsxSheetWriter::workbook(const QList<const XlsxSheetWriter *> &sheets)
{
    QStringList names;
    QList<std::pair<QString, QString>> workbookRelations;
    for (const XlsxSheetWriter *sheet : sheets) {
        // Spreadsheet programs refuse a workbook whose sheet names repeat, letter case aside.
        for (const QString &name : std::as_const(names)) {
            if (name.compare(sheet->m_sheetName, Qt::CaseInsensitive) == 0)
                return std::nullopt;
        }
        // Once the name is appended, names.size() is this sheet's number counted from 1: the first
        // becomes worksheets/sheet1.xml, a path relative to the workbook's xl folder.
        names.append(sheet->m_sheetName);
        workbookRelations.append({u"worksheet"_s, u"worksheets/sheet"_s + QString::number(names.size()) + u".xml"_s});
    }
    if (names.isEmpty())
        return std::nullopt;
    // Comes after the sheets so that their ids start at rId1, as workbookXml() expects; with two
    // sheets the styles get rId3.
    workbookRelations.append({u"styles"_s, u"styles.xml"_s});
    QList<std::pair<QString, QByteArray>> parts = {
        {u"[Content_Types].xml"_s, contentTypes(int(names.size()))},
        {u"_rels/.rels"_s, relationships({{u"officeDocument"_s, u"xl/workbook.xml"_s}})},
        {u"xl/workbook.xml"_s, workbookXml(names)},
        {u"xl/_rels/workbook.xml.rels"_s, relationships(workbookRelations)},
        {u"xl/styles.xml"_s, stylesXml()},
    };
    for (int i = 0; i < sheets.size(); ++i)
        parts.append({u"xl/worksheets/sheet"_s + QString::number(i + 1) + u".xml"_s, sheets[i]->sheetXml()});

    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        qCWarning(lcXlsxWriter) << "workbook archive not opened:" << zip.getZipError();
        return std::nullopt;
    }
    for (const auto &[name, content] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION)
            || file.write(content) != content.size()) {
            qCWarning(lcXlsxWriter) << "workbook part not written:" << name;
            return std::nullopt;
        }
        // Closing flushes the last compressed data and completes the entry, so a failure can still
        // show here after a successful write.
        file.close();
        if (file.getZipError() != ZIP_OK) {
            qCWarning(lcXlsxWriter) << "workbook part not written:" << name << file.getZipError();
            return std::nullopt;
        }
    }
    // The central directory is written on close; until then the bytes are not a readable archive.
    zip.close();
    if (zip.getZipError() != ZIP_OK)
        return std::nullopt;
    return bytes;
}

} // namespace norvale
