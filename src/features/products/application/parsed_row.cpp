/*
 * Reads products out of a spreadsheet and prepares them for saving. parseWorkbook picks the sheet
 * whose header row names the most of six telling columns, finds the columns by their aliases and
 * turns each non-blank row into a ParsedRow; a row that breaks a rule is kept, with the reasons in
 * its errors. filterNames separates new names from known ones, draftOf makes a draft of a row, and
 * exclusionText and resultText word the outcome for the user. Nothing is remembered between calls
 * except constant tables and patterns.
 */
#include "features/products/application/parsed_row.h"

#include "features/products/application/bulk_entry_save.h"
#include "shared/services/xlsx_sheet_writer.h"
#include "shared/services/xlsx_workbook_reader.h"
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/input_validation_service.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::ProductImport {

const QStringList &aliases(Column column)
{
    // Indexed by the value of Column, so the lists must stand in the order of that enum; a new
    // column needs its entry here, in the enum and in kColumnCount.
    static const std::array<QStringList, kColumnCount> table = {
        QStringList{u"name"_s, u"الاسم"_s, u"اسم المنتج"_s},
        QStringList{u"category"_s, u"الفئة"_s},
        QStringList{u"brand"_s, u"العلامة التجارية"_s, u"العلامة"_s, u"البراند"_s},
        QStringList{u"cost"_s, u"الكلفة"_s},
        QStringList{u"retail"_s, u"price"_s, u"سعر البيع"_s},
        QStringList{u"wholesale"_s, u"سعر الجملة"_s},
        QStringList{u"vip"_s, u"سعر vip"_s, u"vip price"_s},
        QStringList{u"initialstock"_s, u"initial stock"_s, u"المخزون الابتدائي"_s},
        QStringList{u"location"_s, u"الموقع"_s},
        QStringList{u"reorderlevel"_s, u"حد إعادة الطلب"_s},
        QStringList{u"barcode"_s, u"الباركود"_s},
    };
    return table[int(column)];
}

// Only the outer spaces go, so "Initial Stock" becomes "initial stock" and not "initialstock";
// that is why both are aliases.
QString normalizeHeader(QStringView header)
{
    return header.trimmed().toString().toLower();
}

int ColumnMap::found() const
{
    return int(std::count_if(index.cbegin(), index.cend(), [](int i) { return i >= 0; }));
}

ColumnMap findColumns(const QStringList &headers)
{
    QStringList normal;
    normal.reserve(headers.size());
    for (const auto &header : headers)
        normal.append(normalizeHeader(header));
    ColumnMap map;
    for (int c = 0; c < kColumnCount; ++c) {
        // The array has no default values, so -1 has to be written before the search, which may
        // find nothing.
        map.index[c] = -1;
        for (const auto &alias : aliases(Column(c))) {
            // The order of the aliases outranks the order of the columns: with the headers
            // "Price", "Retail" the retail group takes index 1, because "retail" is tried before
            // "price".
            const int at = int(normal.indexOf(alias.toLower()));
            if (at >= 0) {
                map.index[c] = at;
                break;
            }
        }
    }
    return map;
}

int sheetScore(const QStringList &headers)
{
    const ColumnMap map = findColumns(headers);
    int score = 0;
    for (const Column column : {Column::name, Column::retail, Column::barcode, Column::initialStock, Column::category,
                                Column::cost}) {
        if (map[column] >= 0)
            ++score;
    }
    return score;
}

// Empty header cells are kept too, because a place in this list is the column index later used on
// the data rows.
QStringList headerRow(const XlsxSheet &sheet)
{
    QStringList headers;
    if (sheet.rows.isEmpty())
        return headers;
    const XlsxRow &row = sheet.rows.constFirst();
    for (int c = 0; c < row.width(); ++c)
        headers.append(row.cell(c));
    return headers;
}

int chooseSheet(const QList<XlsxSheet> &sheets)
{
    if (sheets.isEmpty())
        return -1;
    int best = -1;
    // Starts below the lowest score, so that a sheet with rows but no known header (score 0) is
    // still chosen over none.
    int bestScore = -1;
    for (int i = 0; i < sheets.size(); ++i) {
        if (sheets[i].rows.isEmpty())
            continue;
        const int score = sheetScore(headerRow(sheets[i]));
        // Strictly greater, so the earlier sheet wins a tie: scores of 0, 4 and 4 choose index 1.
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    // Falls back to 0 when no sheet has rows; parseWorkbook then finds fewer than two rows there
    // and reports kNoData.
    return best < 0 ? 0 : best;
}

namespace {

// The text with Western digits, "." as the point and no thousands separators; none when a comma
// stands anywhere but between groups of three digits.
std::optional<QString> plainNumber(QStringView text)
{
    QString normal = ArabicDigitInputFormatter::normalize(text.trimmed());
    normal.replace(QChar(0x066C), u',');  // the Arabic thousands separator
    if (!normal.contains(u','))
        return normal;
    // "1,234,567.5" fits and becomes 1234567.5. "12,5" does not, so it is refused rather than read
    // as 125.
    static const QRegularExpression grouped(u"^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"_s);
    if (!grouped.match(normal).hasMatch())
        return std::nullopt;
    normal.remove(u',');
    return normal;
}

} // namespace

std::optional<double> readReal(QStringView text)
{
    const auto plain = plainNumber(text);
    if (!plain || plain->isEmpty())
        return std::nullopt;
    // Checked before the conversion, so that words such as "inf" and "nan" are not taken for
    // numbers.
    static const QRegularExpression decimal(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
    if (!decimal.match(*plain).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(*plain, &ok);
    // "1e999" fits the pattern but is too large for a double, and ends here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "1,200" gives 1200, while "10.0" fails the pattern because of its point. "3000000000" passes the
// pattern but not toInt, being beyond the range of an int, so it gives no value either.
std::optional<int> readWhole(QStringView text)
{
    const auto plain = plainNumber(text);
    if (!plain || plain->isEmpty())
        return std::nullopt;
    static const QRegularExpression whole(u"^[+-]?\\d+$"_s);
    if (!whole.match(*plain).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = plain->toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

namespace {

std::optional<QString> present(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Reads one data row through the column map. When blank comes back true, the returned row is
// unfilled and the caller must drop it.
ParsedRow parseRow(const XlsxRow &cells, const ColumnMap &map, bool *blank)
{
    const auto cellStr = [&cells](int index) -> QString {
        // A column the header row lacks has index -1 and reads as an empty cell, so the rules
        // below treat both alike.
        if (index < 0)
            return {};
        return cells.cell(index).trimmed();
    };
    const auto text = [&](Column column) { return cellStr(map[column]); };

    ParsedRow row;
    row.name = text(Column::name);
    *blank = row.name.isEmpty();
    // The brand alone does not make a row.
    for (const Column column : {Column::category, Column::cost, Column::retail, Column::wholesale, Column::vip,
                                Column::initialStock, Column::location, Column::reorderLevel, Column::barcode}) {
        if (!text(column).isEmpty())
            *blank = false;
    }
    if (*blank)
        return row;
    row.category = present(text(Column::category));
    row.brand = present(text(Column::brand));
    row.location = present(text(Column::location));
    row.barcode = present(text(Column::barcode));
    // A missing or unreadable retail price becomes 0, which the price rule further down reports as
    // an error.
    row.retail = readReal(text(Column::retail)).value_or(0);
    row.wholesale = readReal(text(Column::wholesale));
    row.vip = readReal(text(Column::vip));
    row.cost = readReal(text(Column::cost));
    row.initialStock = readWhole(text(Column::initialStock)).value_or(0);
    row.reorderLevel = readWhole(text(Column::reorderLevel));

    // A missing name gets its own message, and the validator is asked only about a name that is
    // there.
    if (row.name.isEmpty()) {
        row.errors.append(kNameRequired);
    } else if (const auto check = InputValidationService::validateProductName(row.name); !check.isValid) {
        // The form's rule holds for every road into the catalogue: the storefront shows these names.
        row.errors.append(check.errorMessage.value_or(QString()));
    }
    if (!(row.retail > 0))
        row.errors.append(kRetailRequired);
    // A missing cost counts as 0: a stock of 10 without a cost is an error, while a row without
    // stock needs none.
    if (row.initialStock > 0 && !(row.cost.value_or(0) > 0))
        row.errors.append(kCostRequiredWithStock);
    return row;
}

} // namespace

SheetRows parseWorkbook(const QList<XlsxSheet> &sheets)
{
    SheetRows result;
    const int chosen = chooseSheet(sheets);
    if (chosen < 0) {
        result.fileError = kNoSheets;
        return result;
    }
    const XlsxSheet &sheet = sheets[chosen];
    // The first row is the header, so a sheet needs at least two rows to hold any data.
    if (sheet.rows.size() < 2) {
        result.fileError = kNoData;
        return result;
    }
    const ColumnMap map = findColumns(headerRow(sheet));
    result.rows.reserve(sheet.rows.size() - 1);
    for (qsizetype i = 1; i < sheet.rows.size(); ++i) {
        bool blank = false;
        ParsedRow row = parseRow(sheet.rows[i], map, &blank);
        // Blank rows leave no gap, so an index into the result is not a row number of the sheet.
        if (!blank)
            result.rows.append(std::move(row));
    }
    return result;
}

// Names join the seen set as they are accepted, so repeats within the file are caught as well as
// names already in the shop. With "Cable" existing and the rows "cable", "Case", "case", only
// index 1 is accepted.
NameFilter filterNames(const QList<ParsedRow> &rows, const QStringList &existingNames)
{
    QSet<QString> seen;
    seen.reserve(existingNames.size() + rows.size());
    for (const auto &name : existingNames)
        seen.insert(name.toLower().trimmed());
    NameFilter filter;
    for (int i = 0; i < rows.size(); ++i) {
        const QString key = rows[i].name.toLower().trimmed();
        if (seen.contains(key)) {
            filter.excluded.append(rows[i].name);
            continue;
        }
        seen.insert(key);
        filter.accepted.append(i);
    }
    return filter;
}

// Does not look at row.errors, so choosing which rows become drafts is up to the caller. The cost
// goes over as read, without conversion, next to its currency.
ProductDraft draftOf(const ParsedRow &row, const QString &costCurrency)
{
    const auto trimmedOrNone = [](const std::optional<QString> &text) {
        return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
    };
    // A missing or zero tier price takes the retail price: retail 600, no wholesale and vip 590
    // give 600, 600 and 590.
    const auto orRetail = [&row](const std::optional<double> &price) {
        return price && *price != 0 ? *price : row.retail;
    };
    ProductDraft draft;
    draft.name = row.name.trimmed();
    draft.category = trimmedOrNone(row.category);
    draft.brand = trimmedOrNone(row.brand);
    draft.pricesIqd = {{u"retail"_s, row.retail}, {u"wholesale"_s, orRetail(row.wholesale)}, {u"vip"_s, orRetail(row.vip)}};
    draft.cost = row.cost;
    draft.lastPurchaseCurrency = costCurrency;
    draft.lastUnitCostInPurchaseCurrency = row.cost;
    draft.initialStock = row.initialStock;
    draft.location = row.location;
    draft.barcode = row.barcode;
    draft.lowStockThreshold = row.reorderLevel;
    draft.showInOnlineStore = true;
    return draft;
}

// Results and names are matched by position. Any action other than created counts as skipped and
// gets a line of its own, so five results with three created show 3 and 2.
QString resultText(const QList<ProductEntryResult> &results, const QStringList &names)
{
    int created = 0;
    QStringList details;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].action == ProductEntryAction::created)
            ++created;
        else
            details.append(BulkEntrySave::skippedLine(names.value(i), results[i]));
    }
    QString text = u"✅ انتسجّل %1 منتج. تم تجاهل %2 (مكرر أو غير صالح)."_s.arg(created).arg(details.size())
                   + u"\n\n"_s;
    if (!details.isEmpty())
        text += u"تفاصيل:\n"_s + details.join(u'\n');
    return text;
}

// The names are appended after arg has filled in the number, so a "%1" within a product name stays
// as it is.
QString exclusionText(const NameFilter &filter)
{
    return u"تم استبعاد %1 منتج لوجود أسماء مشابهة:"_s.arg(filter.excluded.size()) + u"\n\n"_s
           + filter.excluded.join(u'\n') + u"\n\n"_s
           + u"سيتم استيراد %1 منتج فقط."_s.arg(filter.accepted.size());
}

const QStringList &headerTexts()
{
    // The first eleven follow the order of Column, and each one, once lower-cased, is among that
    // column's aliases, so a filled-in template is recognised. The twelfth, for notes, has no
    // Column and is not read.
    static const QStringList headers = {u"الاسم"_s,        u"الفئة"_s,      u"العلامة التجارية"_s, u"الكلفة"_s,
                                        u"سعر البيع"_s,     u"سعر الجملة"_s, u"سعر VIP"_s,          u"المخزون الابتدائي"_s,
                                        u"الموقع"_s,        u"حد إعادة الطلب"_s, u"الباركود"_s,      u"ملاحظات"_s};
    return headers;
}

std::optional<QByteArray> templateWorkbook()
{
    XlsxSheetWriter writer(kTemplateSheet);
    const QStringList &headers = headerTexts();
    for (int c = 0; c < headers.size(); ++c)
        writer.writeText(0, c, headers[c]);
    // The column numbers here follow headerTexts and must change with it. The sample keeps the
    // import's own price rules: a retail price of 600, and a cost of 500 to go with the stock of
    // 10.
    writer.writeText(1, 0, u"هاتف آيفون 13"_s);
    writer.writeText(1, 1, u"هواتف"_s);
    writer.writeText(1, 2, u"آبل"_s);
    writer.writeNumber(1, 3, 500);
    writer.writeNumber(1, 4, 600);
    writer.writeNumber(1, 5, 580);
    writer.writeNumber(1, 6, 590);
    writer.writeNumber(1, 7, 10);
    writer.writeText(1, 8, u"رف 1"_s);
    writer.writeNumber(1, 9, 2);
    writer.writeText(1, 10, QString());
    writer.writeText(1, 11, u"ملاحظات اختيارية (يتم تجاهلها حالياً)"_s);
    return writer.finish();
}

} // namespace norvale::ProductImport
