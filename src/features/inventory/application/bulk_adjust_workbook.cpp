/*
 * Builds the Excel template for bulk stock adjustments and turns the sheets of a filled workbook
 * back into `BulkRowData` rows. Both directions share one set of column positions, so a column
 * moved for writing moves for reading too, but the headings have to be reordered by hand. The
 * import picks one sheet, decides which of two layouts it has, then checks each row on its own:
 * usable rows and messages collect side by side in one `Import`, and a bad row does not stop the
 * others. The catalogue is passed in on each call, and the small message functions only word the
 * results.
 */
#include "features/inventory/application/bulk_adjust_workbook.h"

#include "shared/services/xlsx_sheet_writer.h"

#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

const QString kUsd = u"USD"_s;
const QString kIqd = u"IQD"_s;

// The older layout's columns: name, quantity, type, cost, (unread), supplier, paid, notes.
struct Columns {
    int quantity;
    int type;
    int cost;
    int supplier;
    int paid;
    int notes;
};
// The product name has no entry because both layouts read it from `BulkAdjustWorkbook::name`. The
// initialisers are positional, so their order must follow the fields of `Columns`.
constexpr Columns kVersion3{BulkAdjustWorkbook::quantity, BulkAdjustWorkbook::type,     BulkAdjustWorkbook::cost,
                            BulkAdjustWorkbook::supplier, BulkAdjustWorkbook::paid,     BulkAdjustWorkbook::notes};
constexpr Columns kVersion2{1, 2, 3, 5, 6, 7};

// A whole number as the sheet's text gives it; 0 for anything else.
int wholeNumber(const QString &text)
{
    // Text such as "2.5", or a number too large for an int, also gives 0, which the import then
    // refuses as a quantity below 1.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// A number as the sheet's text gives it; none for text that is no number.
std::optional<double> amount(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString quoted(const QString &text) { return u"\""_s + text + u"\""_s; }

// Writes a text cell, never a formula: names and notes come from people and may start with "=".
void text(XlsxSheetWriter &sheet, int row, int column, const QString &value)
{
    sheet.writeText(row, column, value.left(XlsxSheetWriter::kMaxTextLength));
}

} // namespace

std::optional<BulkAdjustWorkbook::Template> BulkAdjustWorkbook::buildTemplate(const QList<Product> &products,
                                                                               const QList<Supplier> &suppliers,
                                                                               const QString &currency)
{
    Template made;
    XlsxSheetWriter entry(kTemplateSheet);
    // The order must match the column constants used for the rows below. `importSheets` also
    // recognises this layout by the second heading, so rewording that one affects detection.
    const QStringList headings{u"المنتج"_s,          u"الباركود / SKU"_s, u"التغيير في الكمية"_s, u"النوع"_s,
                               u"العملة"_s,          u"سعر التكلفة للوحدة"_s, u"كود السبب"_s,     u"المورد"_s,
                               u"المبلغ المدفوع"_s, u"الوحدة"_s,          u"ملاحظات"_s};
    for (int c = 0; c < headings.size(); ++c)
        text(entry, 0, c, headings[c]);
    // Column 12 lies beyond the eleven headings (0 to 10), with column 11 left blank between.
    // `importSheets` looks for the marker in this same cell.
    text(entry, 0, 12, kVersionMarker);
    const QString code = currency == kUsd ? kUsd : kIqd;
    const int count = int(std::min<qsizetype>(products.size(), kTemplateProducts));
    for (int i = 0; i < count; ++i) {
        // Quantity, cost, supplier and paid amount stay blank for the user. A row whose quantity
        // is never filled in reads back as 0 and is reported instead of imported.
        const Product &p = products[i];
        const int row = i + 1;
        text(entry, row, name, p.name);
        if (p.barcode && !p.barcode->isEmpty())
            text(entry, row, barcode, *p.barcode);
        text(entry, row, type, BulkRowData::kIncrease);
        text(entry, row, BulkAdjustWorkbook::currency, code);
        text(entry, row, reasonCode, BulkAdjustReasonCodeX::wireName(BulkAdjustReasonCode::purchase));
    }
    // This is the capped count, so the saved message tells how many products were written, not how
    // many the shop has.
    made.products = count;
    entry.setColumnWidth(0, 0, 28);
    entry.setColumnWidth(1, 10, 16);

    XlsxSheetWriter help(kInstructionsSheet);
    const QList<QStringList> lines{
        {u"الحقل"_s, u"القيم المسموحة"_s, u"ملاحظات"_s},
        {u"النوع"_s, u"زيادة | نقصان"_s, u"زيادة = إدخال مخزون، نقصان = إخراج"_s},
        {u"العملة"_s, u"IQD | USD"_s, u"عملة الشراء الأصلية"_s},
        {u"كود السبب"_s, u"purchase | stockFound | correction | damage | returnFromCustomer | initialCount"_s,
         u"purchase = شراء من مورد (يحدّث آخر تكلفة ويحمّل دين). غيره لا يحمّل مورد ولا يغيّر آخر تكلفة."_s},
        {u"المورد"_s, u"اسم مطابق من ورقة \"قائمة الموردين\""_s, u"مطلوب فقط للسبب purchase"_s},
        {u"الباركود"_s, u"اختياري"_s, u"إذا وُجد يستخدم للمطابقة الدقيقة، وإلا نُطابق بالاسم."_s},
        {u"الوحدة"_s, u"حسب وحدات المنتج"_s, u"إذا لم تُحدّد نستخدم الوحدة الأساسية."_s},
    };
    for (int r = 0; r < lines.size(); ++r) {
        for (int c = 0; c < lines[r].size(); ++c)
            text(help, r, c, lines[r][c]);
    }
    help.setColumnWidth(0, 0, 14);
    help.setColumnWidth(1, 1, 40);
    help.setColumnWidth(2, 2, 60);

    // The import matches a supplier by its exact name, so this sheet gives the user the spellings
    // to copy.
    XlsxSheetWriter list(kSuppliersSheet);
    text(list, 0, 0, u"اسم المورد"_s);
    text(list, 0, 1, u"رقم الهاتف"_s);
    text(list, 0, 2, u"البريد الإلكتروني"_s);
    for (int i = 0; i < suppliers.size(); ++i) {
        const Supplier &s = suppliers[i];
        text(list, i + 1, 0, s.name);
        text(list, i + 1, 1, s.phoneNumber.value_or(QString()));
        text(list, i + 1, 2, s.email.value_or(QString()));
    }
    made.suppliers = int(suppliers.size());
    list.setColumnWidth(0, 2, 24);

    // The entry sheet goes first: if it is renamed, `importSheets` no longer finds it by name and
    // falls back to the first sheet.
    const std::optional<QByteArray> bytes = XlsxSheetWriter::workbook({&entry, &help, &list});
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    made.bytes = *bytes;
    return made;
}

QString BulkAdjustWorkbook::savedMessage(const Template &made)
{
    return u"✅ انتنزّل قالب الإكسل — "_s + QString::number(made.products) + u" منتج و "_s
           + QString::number(made.suppliers) + u" مورد"_s;
}

XlsxWorkbookReader::Limits BulkAdjustWorkbook::limits()
{
    XlsxWorkbookReader::Limits l;
    l.maxFileBytes = kMaxFileBytes;
    l.maxPartBytes = kMaxSheetBytes;
    // A row beyond the limit refuses the whole file, so no part of a sheet is imported.
    l.maxRows = kMaxRows;
    l.refuseExtraRows = true;
    return l;
}

QString BulkAdjustWorkbook::refusalMessage(XlsxWorkbookReader::Error error)
{
    using Error = XlsxWorkbookReader::Error;
    // The size errors share one message. Any other error, including one added to the enum later,
    // gets the general one.
    switch (error) {
    case Error::FileTooLarge:
    case Error::InflatesTooFar:
    case Error::TooManyRows:
        return kTooLarge;
    default:
        return kNotImported;
    }
}

std::optional<QString> BulkAdjustWorkbook::readCell(const XlsxRow &row, int column)
{
    // A row may be narrower than the layout. A column past its end, an empty cell and one holding
    // only spaces all give none, so callers apply a single default for the three.
    if (column < 0 || column >= row.width())
        return std::nullopt;
    const QString value = row.cell(column).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<BulkAdjustWorkbook::Import> BulkAdjustWorkbook::importSheets(const QList<XlsxSheet> &sheets,
                                                                          const QList<Product> &products,
                                                                          const QList<Supplier> &suppliers,
                                                                          const QString &screenCurrency)
{
    // None is returned only when there is no sheet at all. A sheet without rows still gives an
    // `Import`, with nothing in it.
    if (sheets.isEmpty())
        return std::nullopt;
    const XlsxSheet *sheet = &sheets.first();
    for (const XlsxSheet &s : sheets) {
        if (s.name == kTemplateSheet) {
            sheet = &s;
            break;
        }
    }
    Import out;
    if (!sheet->rows.isEmpty()) {
        const XlsxRow &first = sheet->rows.first();
        // Either sign is enough for version 3: the marker in column 12 or a barcode heading in
        // column 1. A template whose marker was deleted is therefore still read correctly, while
        // in the older layout column 1 holds the quantity.
        const std::optional<QString> marker = readCell(first, 12);
        out.version = marker && marker->contains(kVersionMarker) ? 3 : 2;
        const std::optional<QString> heading = readCell(first, 1);
        if (heading && (heading->contains(u"الباركود"_s) || heading->contains(u"SKU"_s)))
            out.version = 3;
    }
    const bool v3 = out.version == 3;
    const Columns &at = v3 ? kVersion3 : kVersion2;

    // Index 0 is the heading row. Messages count from 1, so the first data row, i = 1, is reported
    // as row 2.
    for (int i = 1; i < sheet->rows.size(); ++i) {
        const XlsxRow &cells = sheet->rows[i];
        const QString n = QString::number(i + 1);
        const QString row = u"صف "_s + n + u": "_s;
        try {
            const QString name = readCell(cells, BulkAdjustWorkbook::name).value_or(QString());
            // A row with neither name nor barcode counts as blank and is skipped without a
            // message, even if other cells are filled.
            const QString code = v3 ? readCell(cells, barcode).value_or(QString()) : QString();
            if (name.isEmpty() && code.isEmpty())
                continue;
            const int qty = wholeNumber(readCell(cells, at.quantity).value_or(u"0"_s));
            const QString kind = readCell(cells, at.type).value_or(BulkRowData::kIncrease);
            QString rowCurrency = screenCurrency;
            if (v3)
                rowCurrency = readCell(cells, BulkAdjustWorkbook::currency).value_or(screenCurrency);
            // "usd" becomes USD, while any other text, such as "EUR", becomes IQD without a
            // message.
            rowCurrency = rowCurrency.toUpper() == kUsd ? kUsd : kIqd;
            const std::optional<QString> costText = readCell(cells, at.cost);
            // A blank cost becomes 0 and unreadable text becomes none. The paid amount below
            // follows the same rule.
            const std::optional<double> costValue = costText ? amount(*costText) : std::optional<double>(0);
            const std::optional<QString> reasonText = v3 ? readCell(cells, reasonCode) : std::nullopt;
            const std::optional<QString> supplierText = readCell(cells, at.supplier);
            const std::optional<QString> paidText = readCell(cells, at.paid);
            const std::optional<double> paidValue = paidText ? amount(*paidText) : std::optional<double>(0);
            const std::optional<QString> unitText = v3 ? readCell(cells, unit) : std::nullopt;
            const std::optional<QString> notesText = readCell(cells, at.notes);

            // The checks run in order and each leaves the row at its first failure, so a refused
            // row gets one message. Negative quantities are refused as well, since the direction
            // comes from the type.
            if (qty < 1) {
                out.messages.append(row + u"كمية غير صالحة ("_s + QString::number(qty) + u")."_s);
                continue;
            }
            if (kind != BulkRowData::kIncrease && kind != BulkRowData::kDecrease) {
                out.messages.append(row + u"\"النوع\" لازم يكون \"زيادة\" أو \"نقصان\" (وجدنا: "_s + kind + u")."_s);
                continue;
            }
            // A reason that is not a known name exactly is refused: read as a purchase it would
            // charge a supplier and rewrite the cost of what may be a correction or a return.
            const std::optional<BulkAdjustReasonCode> reason = BulkAdjustReasonCodeX::fromWire(reasonText);
            if (!reason) {
                out.messages.append(row + u"كود السبب غير معروف ("_s + *reasonText + u")."_s);
                continue;
            }

            const Product *found = nullptr;
            // A barcode match wins even if the name in the row differs. A barcode that matches
            // nothing falls through to the name.
            if (!code.isEmpty()) {
                for (const Product &p : products) {
                    if (p.barcode && *p.barcode == code) {
                        found = &p;
                        break;
                    }
                }
            }
            // Matched by name alone, a name two products share could adjust either: the row waits
            // for a barcode instead.
            bool ambiguous = false;
            if (!found && !name.isEmpty()) {
                int same = 0;
                for (const Product &p : products) {
                    // `same++` runs only for a matching name, so `found` keeps the first match
                    // while `same` counts them all: two products named "Tea" leave `same` at 2 and
                    // the row ambiguous.
                    if (p.name == name && same++ == 0)
                        found = &p;
                }
                if (same > 1)
                    ambiguous = true;
            }
            // Ignoring case is tried only after no exact match. With "Tea" and "TEA" in the
            // catalogue, "Tea" finds its product, but "tea" matches both and is ambiguous.
            if (!found && !ambiguous && !name.isEmpty()) {
                const QString wanted = name.trimmed().toLower();
                int same = 0;
                for (const Product &p : products) {
                    if (p.name.trimmed().toLower() == wanted && same++ == 0)
                        found = &p;
                }
                if (same > 1)
                    ambiguous = true;
            }
            // This must come before the not-found check, because `found` still points at the first
            // of the matching products.
            if (ambiguous) {
                out.messages.append(row + u"الاسم "_s + quoted(name) + u" يطابق أكثر من منتج — استخدم الباركود."_s);
                continue;
            }
            if (!found || !found->id || found->id->isEmpty()) {
                out.messages.append(row + u"ما لقينا المنتج "_s + quoted(name.isEmpty() ? code : name) + u"."_s);
                continue;
            }

            const Supplier *supplierFound = nullptr;
            if (supplierText) {
                for (const Supplier &s : suppliers) {
                    if (s.name == *supplierText) {
                        supplierFound = &s;
                        break;
                    }
                }
                // An unknown supplier does not refuse the row; it is imported without one.
                if (!supplierFound)
                    out.messages.append(row + u"ما لقينا المورد "_s + quoted(*supplierText)
                                        + u" — تم استيراد الصف بدون مورد."_s);
            }
            // A supplier lacking an id counts as none for this warning, though the row still
            // carries it. A purchase increase with an unknown supplier thus yields two messages
            // and is still imported.
            const bool withSupplier = supplierFound && supplierFound->id && !supplierFound->id->isEmpty();
            if (*reason == BulkAdjustReasonCode::purchase && kind == BulkRowData::kIncrease && !withSupplier)
                out.messages.append(row + u"سبب \"شراء\" بدون مورد — راجع الصف قبل التنفيذ."_s);

            // The row keeps key 0 until a plan takes it through `appendRow`, and no variant is set
            // here. Product and supplier are stored by value, so the row does not depend on the
            // lists passed in.
            BulkRowData r;
            r.productId = found->id;
            r.productName = found->name;
            r.currentStock = found->stock;
            r.product = *found;
            if (supplierFound) {
                r.supplierId = supplierFound->id;
                r.supplierName = supplierFound->name;
                r.supplier = *supplierFound;
            }
            r.quantity = qty;
            r.adjustmentType = kind;
            r.reasonCode = *reason;
            r.costPrice = costValue;
            r.paidAmount = paidValue;
            r.notes = notesText;
            r.currency = rowCurrency;
            r.unit = unitText;
            out.rows.append(std::move(r));
        } catch (const std::exception &e) {
            out.messages.append(row + u"خطأ غير متوقع — "_s + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

QString BulkAdjustWorkbook::importedMessage(const Import &import)
{
    // The two counts can overlap, since a row imported with a warning adds to both. They do not
    // sum to the rows in the sheet.
    QString message = u"✅ اتستوردت "_s + QString::number(import.rows.size()) + u" صف"_s;
    if (!import.messages.isEmpty())
        message += u" — "_s + QString::number(import.messages.size()) + u" تنبيه/خطأ"_s;
    return message + u"  (قالب v"_s + QString::number(import.version) + u")"_s;
}

} // namespace norvale
