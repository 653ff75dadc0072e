#pragma once

#include "features/inventory/application/bulk_adjust_plan.h"
#include "shared/services/xlsx_workbook_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// The bulk adjustment's spreadsheet: the template it hands out (the entry sheet with the shop's
// products, the instructions, the suppliers) and the reading of a filled workbook back into rows.
// No widgets: the screen asks for the file, shows the messages and keeps the rows.
class BulkAdjustWorkbook {
public:
    static inline const QString kTemplateSheet = QStringLiteral("Template");
    static inline const QString kInstructionsSheet = QStringLiteral("تعليمات");
    static inline const QString kSuppliersSheet = QStringLiteral("قائمة الموردين");
    static inline const QString kFileName = QStringLiteral("قالب_تعديل_المخزون_الجماعي_مع_المراجع.xlsx");
    static inline const QString kVersionMarker = QStringLiteral("template_version=3");
    static constexpr int kTemplateProducts = 100;

    // A filled workbook is outside input: these bound what the import reads at all.
    static constexpr qint64 kMaxFileBytes = 10LL * 1024 * 1024;
    static constexpr qint64 kMaxSheetBytes = 100LL * 1024 * 1024;
    static constexpr int kMaxRows = 10000;
    static inline const QString kTooLarge = QStringLiteral("⚠️ الملف كبير — الحد 10,000 صف و 10 ميغابايت");
    static inline const QString kNotImported = QStringLiteral("⚠️ ما انتاستورد الملف — جرب مرة ثانية");

    // The entry sheet's columns (0-based) of the current layout.
    enum Column { name, barcode, quantity, type, currency, cost, reasonCode, supplier, paid, unit, notes };

    struct Template {
        QByteArray bytes;
        int products = 0;   // rows written
        int suppliers = 0;
    };
    // The template of the first `kTemplateProducts` products and every supplier, in their order,
    // each cell a text cell. None when the workbook could not be made.
    static std::optional<Template> buildTemplate(const QList<Product> &products, const QList<Supplier> &suppliers,
                                                 const QString &currency);
    // "✅ انتنزّل قالب الإكسل — {products} منتج و {suppliers} مورد".
    static QString savedMessage(const Template &made);

    // What the import lets the reader read.
    static XlsxWorkbookReader::Limits limits();
    // The message of a workbook the reader refused.
    static QString refusalMessage(XlsxWorkbookReader::Error error);

    // A cell's text trimmed; none for a column outside the row, an empty cell or only spaces.
    static std::optional<QString> readCell(const XlsxRow &row, int column);

    struct Import {
        QList<BulkRowData> rows;   // without keys: the plan gives them
        QStringList messages;      // "صف {n}: …", n the sheet's row number
        int version = 2;
    };
    // The sheet named "Template", else the first one, read into rows matched against the shop's
    // products and suppliers. None for a workbook without sheets.
    static std::optional<Import> importSheets(const QList<XlsxSheet> &sheets, const QList<Product> &products,
                                              const QList<Supplier> &suppliers, const QString &screenCurrency);
    // "✅ اتستوردت {imported} صف[ — {m} تنبيه/خطأ]  (قالب v{version})".
    static QString importedMessage(const Import &import);
};

} // namespace norvale
