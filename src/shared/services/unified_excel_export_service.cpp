/*
 * Builds a one-sheet workbook in memory and hands its bytes to the file saver.
 * exportSupplierReport only shapes its maps into rows and passes them to exportExcel, which has
 * _generateExcelBytes make the workbook, then opens the save dialog and reports the outcome
 * through the messenger. Values are placed by position, so rows and headers must use the same
 * column order. One text that is too long for a cell abandons the whole workbook.
 */
#include "shared/services/unified_excel_export_service.h"

#include "core/base/timestamp.h"
#include "core/base/variant_numbers.h"
#include "shared/services/xlsx_sheet_writer.h"
#include "shared/utils/file_name_utils.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExcelExport, "norvale.excel_export")

namespace norvale {

namespace {

const QString kFooter = u"Powered by Norvale | نورفيل"_s;
constexpr double kColumnWidth = 15;

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// What a cell shows for a value that is not a number: the date on Iraq's clock, or its text.
QString cellText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        // An invalid date gives empty text, which leaves the cell unwritten.
        return dateTime.isValid() ? ShopDateUtils::toIraqTime(dateTime).toString(u"yyyy-MM-dd HH:mm"_s) : QString();
    }
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return ShopDateUtils::toIraqTime(value.value<Timestamp>().toDateTime()).toString(u"yyyy-MM-dd HH:mm"_s);
    return value.toString();
}

QVariant entryOr(const QVariantMap &map, const QString &key, const QVariant &fallback)
{
    const QVariant value = map.value(key);
    // The fallback covers a missing key as well as a key whose value is null. A stored 0 or empty
    // string is kept.
    return isAbsent(value) ? fallback : value;
}

} // namespace

// Both are held by reference and must outlive the service.
UnifiedExcelExportService::UnifiedExcelExportService(FileExportService &files, const Clock &clock)
    : m_files(files), m_clock(clock)
{
}

bool UnifiedExcelExportService::exportExcel(const QList<QVariantList> &rows, const QString &errorMessage,
                                            const QString &fileName, const QStringList &headers,
                                            const QString &sheetName, const QString &successMessage,
                                            const ExportMessenger &context)
{
    try {
        // The workbook is complete before the dialog opens, so a person is not asked for a place
        // when there is nothing to save.
        const std::optional<QByteArray> bytes = _generateExcelBytes(rows, headers, sheetName);
        if (!bytes) {
            _showMessage(context, errorMessage, true);
            return false;
        }
        QString name = sanitizeFileName(fileName, u"Norvale_Export"_s);
        // exportSupplierReport already passes a name with the ending; the test keeps it from being
        // added twice.
        if (!name.endsWith(u".xlsx"))
            name += u".xlsx"_s;
        // The saver answers false for a cancelled dialog as well as for a failed write, so both
        // show the error message.
        if (!m_files.exportBytesWithSaveDialog(*bytes, u"حفظ تقرير الإكسل"_s, name)) {
            _showMessage(context, errorMessage, true);
            return false;
        }
        _showMessage(context, successMessage, false);
        return true;
    } catch (const std::exception &error) {
        qCWarning(lcExcelExport) << "export failed:" << error.what();
        return false;
    }
}

bool UnifiedExcelExportService::exportSupplierReport(const ExportMessenger &context, const QString &shopName,
                                                     const QList<QVariantMap> &suppliers)
{
    // The order here has to match the order of the values appended below.
    const QStringList headers = {
        u"اسم المورد"_s, u"رقم الهاتف"_s, u"البريد الإلكتروني"_s, u"إجمالي المشتريات"_s,
        u"عدد الفواتير"_s, u"المبلغ المستحق"_s, u"آخر عملية شراء"_s, u"الحالة"_s,
    };
    QList<QVariantList> rows;
    rows.reserve(suppliers.size());
    for (const QVariantMap &supplier : suppliers) {
        rows.append({
            entryOr(supplier, u"name"_s, QString()),
            entryOr(supplier, u"phone"_s, QString()),
            entryOr(supplier, u"email"_s, QString()),
            entryOr(supplier, u"totalPurchases"_s, 0.0),
            entryOr(supplier, u"invoiceCount"_s, 0),
            entryOr(supplier, u"outstandingAmount"_s, 0.0),
            entryOr(supplier, u"lastPurchaseDate"_s, QString()),
            entryOr(supplier, u"status"_s, QString()),
        });
    }
    // The stamp runs to the second, so reports made at different seconds get different proposed
    // names.
    const QString stamp = ShopDateUtils::toIraqTime(m_clock.now().toDateTime()).toString(u"yyyyMMdd_HHmmss"_s);
    return exportExcel(rows, u"فشل في تصدير تقرير الموردين"_s,
                       u"Supplier_Report_"_s + shopName + u'_' + stamp + u".xlsx"_s, headers,
                       u"تقرير الموردين"_s, u"✅ انحفظ تقرير الموردين"_s, context);
}

std::optional<QByteArray> UnifiedExcelExportService::_generateExcelBytes(const QList<QVariantList> &rows,
                                                                       const QStringList &headers,
                                                                       const QString &sheetName) const
{
    using Look = XlsxSheetWriter::Look;
    if (!XlsxSheetWriter::isValidSheetName(sheetName)) {
        qCWarning(lcExcelExport) << "sheet name refused:" << sheetName;
        return std::nullopt;
    }
    XlsxSheetWriter sheet(sheetName);
    bool ok = true;
    // Once a write fails, ok stays false; a later success does not set it back.
    const auto check = [&ok](bool written) {
        if (!written) {
            qCWarning(lcExcelExport) << "cell not written: its text is too long";
            ok = false;
        }
    };

    const auto columns = static_cast<int>(headers.size());
    // A header that is too long does not stop the work here. The first row's check of ok ends it
    // or, with no rows, the check after the footer.
    for (int c = 0; c < columns; ++c)
        check(sheet.writeText(0, c, headers.at(c), Look::Header));

    // Rows count from 0 and the headers hold row 0. Three data rows take 1 to 3, which leaves row
    // at 4 for the footer, the fifth line of the sheet.
    int row = 1;
    for (const QVariantList &values : rows) {
        // A row shorter than the headers leaves its last cells empty.
        const auto count = std::min<qsizetype>(values.size(), columns);
        for (qsizetype c = 0; c < count && ok; ++c) {
            const QVariant &value = values.at(c);
            const auto col = static_cast<int>(c);
            if (isAbsent(value))
                continue;  // an empty cell
            // This type is tested before the others because cellText has no case for it. An
            // invalid instant leaves the cell empty.
            if (value.metaType() == QMetaType::fromType<ExcelDateTime>()) {
                const QDateTime utc = value.value<ExcelDateTime>().utc.toUTC();
                if (utc.isValid())
                    sheet.writeDateTime(row, col, utc);
                continue;
            }
            // A number cell can't hold NaN or infinity, so those go on to be written as text.
            // Other numbers pass through double, which is exact for whole numbers up to 2^53.
            if (holdsNumber(value) && std::isfinite(value.toDouble())) {
                sheet.writeNumber(row, col, value.toDouble());
                continue;
            }
            const QString text = cellText(value);
            if (!text.isEmpty())
                check(sheet.writeText(row, col, text));
        }
        if (!ok)
            return std::nullopt;
        ++row;
    }

    // Without headers the last column would be -1.
    if (columns > 0)
        sheet.setColumnWidth(0, columns - 1, kColumnWidth);
    check(sheet.writeText(row, 0, kFooter, Look::Footer));
    if (!ok)
        return std::nullopt;
    return sheet.finish();
}

void UnifiedExcelExportService::_showMessage(const ExportMessenger &messenger, const QString &text, bool isError)
{
    // Calling an empty std::function throws std::bad_function_call, and the messenger is optional.
    if (messenger)
        messenger(text, isError);
}

} // namespace norvale
