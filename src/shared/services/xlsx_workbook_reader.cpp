/*
 * Reads the sheets of an .xlsx package into rows of text, under limits on file size, entries, rows
 * and inflated bytes. readFile() loads the bytes and read() hands them to readArchive(), which
 * follows the root relationships to the workbook part and the workbook's own to the shared strings
 * and sheets. Shared strings are loaded before the sheets, since cells refer to them by index when
 * readSheet() and cellText() turn them into text. A single PartReader inflates the parts against
 * one budget. The helpers give up by throwing a Refusal, which read() turns into the result's
 * error.
 */
#include "shared/services/xlsx_workbook_reader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcXlsxReader, "norvale.xlsx_reader")

namespace norvale {

QString XlsxRow::cell(int column) const
{
    // Relies on `columns` being ascending, as readSheet() builds it, with `values` parallel to it.
    // For columns 0 and 3, asking for 3 finds index 1; asking for 1 lands on the 3, which does not
    // match, and gives an empty string.
    const auto it = std::lower_bound(columns.cbegin(), columns.cend(), column);
    if (it == columns.cend() || *it != column)
        return {};
    return values.at(int(it - columns.cbegin()));
}

QString XlsxWorkbookReader::numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return u"0"_s;  // also -0
    // Both this form and the one below avoid exponents: 1e20 comes out as a 1 with twenty zeros,
    // and 1e-7 as 0.0000001.
    if (std::trunc(value) == value)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

namespace {

using Error = XlsxWorkbookReader::Error;

// Thrown from the helpers at any depth and caught in read(); sheets already built by then are
// dropped with the unfinished result.
struct Refusal {
    Error error;
};

// Inflates the entries it is asked for, counting every inflated byte against one budget.
class PartReader {
public:
    PartReader(QuaZip &zip, const XlsxWorkbookReader::Limits &limits) : m_zip(zip), m_limits(limits) {}

    std::optional<QByteArray> part(const QString &name)
    {
        // An entry that is absent gives no value, while one that is present but unreadable throws.
        // The caller decides what absence means: readArchive() refuses a missing workbook part but
        // accepts a missing sheet.
        if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive))
            return std::nullopt;
        QuaZipFile file(&m_zip);
        if (!file.open(QIODevice::ReadOnly))
            throw Refusal{Error::NotAWorkbook};
        QByteArray bytes;
        qint64 inPart = 0;
        char chunk[64 * 1024];
        for (;;) {
            const qint64 n = file.read(chunk, sizeof chunk);
            if (n < 0)
                throw Refusal{Error::NotAWorkbook};
            if (n == 0)
                break;
            // Counts the bytes that really come out, not the size the archive states, and checks
            // before the chunk is kept. m_inflated runs on across parts, so a part read twice
            // counts twice; inPart starts afresh. Taking the smaller value means a caller's limit
            // can lower the total but not raise it above the constant.
            m_inflated += n;
            inPart += n;
            if (m_inflated > std::min(m_limits.maxInflatedBytes, XlsxWorkbookReader::kMaxInflatedBytes)
                || inPart > m_limits.maxPartBytes)
                throw Refusal{Error::InflatesTooFar};
            bytes.append(chunk, n);
        }
        // The loop has read to the end, so closing compares the checksum; a mismatch is reported
        // only here.
        file.close();
        if (file.getZipError() != UNZ_OK)
            throw Refusal{Error::NotAWorkbook};
        return bytes;
    }

private:
    QuaZip &m_zip;
    const XlsxWorkbookReader::Limits &m_limits;
    qint64 m_inflated = 0;
};

// Steps through a part's tokens, refusing a document type (and with it every entity) and any
// entity reference it meets.
bool next(QXmlStreamReader &xml)
{
    const auto token = xml.readNext();
    // The built-in entities and character references are resolved by the reader and arrive as
    // ordinary characters, so normally escaped text is not refused.
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
        throw Refusal{Error::DocumentTypeRefused};
    if (token == QXmlStreamReader::Invalid) {
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError || xml.hasError())
            throw Refusal{Error::NotAWorkbook};
    }
    return token != QXmlStreamReader::EndDocument && token != QXmlStreamReader::Invalid;
}

// The text of all <t> descendants of the element the reader stands on (runs of rich text
// joined), leaving out phonetic hints.
QString elementText(QXmlStreamReader &xml)
{
    QString text;
    // Starts at 1 for the element whose start tag was already read, so the loop also consumes the
    // matching end tag, and callers must not count that tag again. Two runs "Ab" and "cd" give
    // "Abcd".
    int depth = 1;
    int phonetic = 0;
    bool inText = false;
    while (depth > 0 && next(xml)) {
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                inText = true;
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == u"t")
                inText = false;
        } else if (xml.isCharacters() && inText) {
            text += xml.text();
        }
    }
    return text;
}

// Relationship id -> target part name, resolved against the folder of `source`.
QHash<QString, QString> relationships(PartReader &parts, const QString &source, QHash<QString, QString> *types = nullptr)
{
    // The package's own relationships belong to the empty source.
    const int slash = int(source.lastIndexOf(u'/'));
    const QString folder = slash < 0 ? QString() : source.left(slash + 1);
    // For xl/workbook.xml this is xl/_rels/workbook.xml.rels, for the empty source _rels/.rels.
    const QString relsName = folder + u"_rels/"_s + source.mid(slash + 1) + u".rels"_s;
    QHash<QString, QString> targets;
    const auto bytes = parts.part(relsName);
    if (!bytes)
        return targets;
    QXmlStreamReader xml(*bytes);
    while (next(xml)) {
        if (!xml.isStartElement() || xml.name() != u"Relationship")
            continue;
        const auto attributes = xml.attributes();
        if (attributes.value(u"TargetMode"_s) == u"External")
            continue;
        QString target = attributes.value(u"Target"_s).toString();
        // A leading slash means the package root. Otherwise the folder is put in front and dot
        // segments are resolved: from xl/, worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml
        // and ../a.xml becomes a.xml.
        target = target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(folder + target);
        const QString id = attributes.value(u"Id"_s).toString();
        targets.insert(id, target);
        if (types)
            types->insert(id, attributes.value(u"Type"_s).toString());
    }
    return targets;
}

QStringList sharedStrings(PartReader &parts, const QString &name)
{
    QStringList strings;
    const auto bytes = parts.part(name);
    if (!bytes)
        return strings;
    QXmlStreamReader xml(*bytes);
    while (next(xml)) {
        // Cells refer to strings by position, so an empty item is added too; leaving it out would
        // shift those after it.
        if (xml.isStartElement() && xml.name() == u"si")
            strings.append(elementText(xml));
    }
    return strings;
}

// "AB12" -> column 27 (0-based); -1 when the reference has no letters.
int columnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Letters count as digits from 1 to 26. For AB, A gives 1, then 1 * 26 + 2 = 28, and the
        // final minus 1 makes 27. A fourth letter gives -1, which also keeps the sum far from
        // overflow.
        column = column * 26 + (u - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

QString cellText(const QString &type, const QString &value, const QString &inlineText, const QStringList &strings)
{
    if (type == u"s") {
        bool ok = false;
        const qlonglong index = value.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index >= strings.size())
            throw Refusal{Error::SharedStringOutOfRange};
        return strings.at(int(index));
    }
    if (type == u"inlineStr")
        return inlineText;
    if (type == u"b")
        return value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0 ? u"TRUE"_s
                                                                                                   : u"FALSE"_s;
    if (type == u"str" || type == u"e" || type == u"d")
        return value;
    // A number (the default type), dates included.
    if (value.isEmpty())
        return {};
    // The text "1E3" becomes "1000"; a value that does not parse is passed on as written.
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    return ok ? XlsxWorkbookReader::numberText(number) : value;
}

XlsxSheet readSheet(const QByteArray &bytes, const QStringList &strings, const XlsxWorkbookReader::Limits &limits)
{
    const int maxRows = std::min(limits.maxRows, XlsxWorkbookReader::kMaxRows);
    XlsxSheet sheet;
    QXmlStreamReader xml(bytes);
    int nextRow = 0;
    while (next(xml)) {
        if (!xml.isStartElement() || xml.name() != u"row")
            continue;
        int rowIndex = nextRow;
        bool ok = false;
        const int written = xml.attributes().value(u"r"_s).toInt(&ok);
        if (ok && written >= 1)
            rowIndex = written - 1;
        // Tested before the padding below, so a row numbered far past the limit stops the reading
        // or is refused instead of being reached through that many empty rows.
        if (rowIndex >= maxRows) {
            if (limits.refuseExtraRows)
                throw Refusal{Error::TooManyRows};
            break;
        }
        if (rowIndex < nextRow)
            rowIndex = nextRow;  // rows out of order are read in file order
        // The index in sheet.rows stands for the row number, so gaps are filled: after row 1, a
        // row marked 5 gets three empty rows ahead of it and lands at index 4.
        while (sheet.rows.size() < rowIndex)
            sheet.rows.append(XlsxRow{});
        XlsxRow row;
        int nextColumn = 0;
        int depth = 1;
        while (depth > 0 && next(xml)) {
            if (xml.isEndElement()) {
                --depth;
                continue;
            }
            if (!xml.isStartElement())
                continue;
            if (xml.name() != u"c") {
                ++depth;
                continue;
            }
            const auto attributes = xml.attributes();
            int column = columnOf(attributes.value(u"r"_s));
            if (column < 0)
                column = nextColumn;
            const QString type = attributes.value(u"t"_s).toString();
            QString value;
            QString inlineText;
            // Reading v or is consumes its end tag as well, so only other child elements raise the
            // depth. The loop ends on the cell's own end tag, which is why the row's depth ignores
            // cells.
            int cellDepth = 1;
            while (cellDepth > 0 && next(xml)) {
                if (xml.isStartElement()) {
                    if (xml.name() == u"v")
                        value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    else if (xml.name() == u"is")
                        inlineText = elementText(xml);
                    else
                        ++cellDepth;
                } else if (xml.isEndElement()) {
                    --cellDepth;
                }
            }
            // Advances before the cell can be skipped, so a following cell without a reference
            // still gets the right column: after an empty cell in column 1 comes column 2.
            nextColumn = column + 1;
            if (column >= XlsxWorkbookReader::kMaxColumns)
                continue;
            // Comes before cellText(), so a shared-string cell without a value is skipped instead
            // of refusing the workbook for a bad index.
            if (value.isEmpty() && inlineText.isEmpty())
                continue;
            const QString text = cellText(type, value, inlineText, strings);
            // Inserting at the lower bound keeps the columns ascending for the binary search in
            // XlsxRow::cell(). Both lists change at the same index to stay parallel.
            const auto it = std::lower_bound(row.columns.begin(), row.columns.end(), column);
            const int at = int(it - row.columns.begin());
            if (it != row.columns.end() && *it == column) {
                row.values[at] = text;  // a repeated reference: the later cell wins
            } else {
                row.columns.insert(at, column);
                row.values.insert(at, text);
            }
        }
        sheet.rows.append(std::move(row));
        nextRow = rowIndex + 1;
    }
    // Trailing empty rows say nothing.
    while (!sheet.rows.isEmpty() && sheet.rows.constLast().isEmpty())
        sheet.rows.removeLast();
    return sheet;
}

XlsxWorkbookReader::Result readArchive(const QByteArray &bytes, const XlsxWorkbookReader::Limits &limits)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        throw Refusal{Error::NotAWorkbook};
    if (zip.getEntriesCount() > XlsxWorkbookReader::kMaxEntries)
        throw Refusal{Error::TooManyEntries};
    PartReader parts(zip, limits);

    QString workbookName = u"xl/workbook.xml"_s;
    QHash<QString, QString> rootTypes;
    const auto root = relationships(parts, QString(), &rootTypes);
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        // Only the end of the type is compared, because transitional and strict files put
        // different addresses ahead of it. Without a match the conventional name above stays.
        if (rootTypes.value(it.key()).endsWith(u"/officeDocument"))
            workbookName = it.value();
    }

    QHash<QString, QString> types;
    const auto targets = relationships(parts, workbookName, &types);
    QStringList strings;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        if (types.value(it.key()).endsWith(u"/sharedStrings"))
            strings = sharedStrings(parts, it.value());
    }

    const auto workbook = parts.part(workbookName);
    if (!workbook)
        throw Refusal{Error::NotAWorkbook};
    struct Entry {
        QString name;
        QString part;
    };
    QList<Entry> entries;
    QXmlStreamReader xml(*workbook);
    while (next(xml)) {
        if (!xml.isStartElement() || xml.name() != u"sheet")
            continue;
        const auto attributes = xml.attributes();
        QString id;
        // Matched by local name, since the prefix is up to the file; sheetId has a different local
        // name and is passed over.
        for (const auto &attribute : attributes) {
            if (attribute.name() == u"id")
                id = attribute.value().toString();
        }
        entries.append({attributes.value(u"name"_s).toString(), targets.value(id)});
    }

    XlsxWorkbookReader::Result result;
    // A sheet whose relationship or part is missing stays in the result with its name and no rows,
    // so positions still match the workbook.
    for (const auto &entry : entries) {
        XlsxSheet sheet;
        if (!entry.part.isEmpty()) {
            if (const auto sheetBytes = parts.part(entry.part))
                sheet = readSheet(*sheetBytes, strings, limits);
        }
        sheet.name = entry.name;
        result.sheets.append(std::move(sheet));
    }
    return result;
}

} // namespace

XlsxWorkbookReader::Result XlsxWorkbookReader::read(const QByteArray &bytes)
{
    return read(bytes, Limits{});
}

XlsxWorkbookReader::Result XlsxWorkbookReader::read(const QByteArray &bytes, const Limits &limits)
{
    Result result;
    if (bytes.size() > std::min(limits.maxFileBytes, kMaxFileBytes)) {
        result.error = Error::FileTooLarge;
        return result;
    }
    try {
        return readArchive(bytes, limits);
    } catch (const Refusal &refusal) {
        qCInfo(lcXlsxReader) << "workbook refused, reason" << int(refusal.error);
        result.error = refusal.error;
        return result;
    }
}

XlsxWorkbookReader::Result XlsxWorkbookReader::readFile(const QString &path)
{
    return readFile(path, Limits{});
}

XlsxWorkbookReader::Result XlsxWorkbookReader::readFile(const QString &path, const Limits &limits)
{
    Result result;
    const qint64 maxBytes = std::min(limits.maxFileBytes, kMaxFileBytes);
    // Turns away a large file without opening it. A path that does not exist has size 0, passes
    // this test and ends as NotAWorkbook when open() fails.
    if (QFileInfo(path).size() > maxBytes) {
        result.error = Error::FileTooLarge;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = Error::NotAWorkbook;
        return result;
    }
    // One byte past the limit, so a file that grew since it was measured is still refused.
    return read(file.read(maxBytes + 1), limits);
}

} // namespace norvale
