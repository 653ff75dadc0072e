#pragma once

#include "features/products/application/product_draft.h"
#include "features/products/application/product_entry_result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace norvale {

struct XlsxSheet;

// One data row of an imported spreadsheet, as read.
struct ParsedRow {
    QString name;
    std::optional<QString> category;
    std::optional<QString> brand;
    double retail = 0;
    std::optional<double> wholesale;
    std::optional<double> vip;
    std::optional<double> cost;
    int initialStock = 0;
    std::optional<QString> location;
    std::optional<int> reorderLevel;
    std::optional<QString> barcode;
    QStringList errors;

    friend bool operator==(const ParsedRow &, const ParsedRow &) = default;
};

// The rules of the spreadsheet import that need no screen: which columns hold what, which sheet
// holds the products, how a cell's text is read, what each row becomes, and the template.
namespace ProductImport {

enum class Column { name, category, brand, cost, retail, wholesale, vip, initialStock, location, reorderLevel, barcode };
inline constexpr int kColumnCount = 11;

// The header texts a column is known by, in the order they are tried.
const QStringList &aliases(Column column);
// A header as it is compared: trimmed and lower-cased.
QString normalizeHeader(QStringView header);

// The column index of each group in a header row, -1 for a group none of whose aliases is a
// header. A group takes the leftmost header equal to its first alias, else to its second, ...
struct ColumnMap {
    std::array<int, kColumnCount> index;
    int operator[](Column column) const { return index[int(column)]; }
    int found() const;
};
ColumnMap findColumns(const QStringList &headers);

// How many of name, retail, barcode, initial stock, category and cost a header row names (0-6).
int sheetScore(const QStringList &headers);
// The first sheet of the highest score among those with rows; the first sheet when every sheet is
// empty; -1 for a workbook without sheets.
int chooseSheet(const QList<XlsxSheet> &sheets);

// A number as people write it: Arabic-Indic and Persian digits, "." or "٫" as the point, "," or
// "٬" between groups of three digits. Any other comma makes the text unreadable, never a number
// ten times the one meant.
std::optional<double> readReal(QStringView text);
// The same, for whole numbers only ("10.5" is none).
std::optional<int> readWhole(QStringView text);

inline const QString kNoSheets = QStringLiteral("الملف لا يحتوي على أي جداول");
inline const QString kNoData = QStringLiteral("الملف لا يحتوي على بيانات");
inline const QString kNameRequired = QStringLiteral("اكتب اسم المنتج");
inline const QString kRetailRequired = QStringLiteral("سعر البيع مطلوب (> 0)");
inline const QString kCostRequiredWithStock = QStringLiteral("الكلفة مطلوبة عندما يكون هناك مخزون افتتاحي");

// One header row's cells as texts.
QStringList headerRow(const XlsxSheet &sheet);

struct SheetRows {
    QList<ParsedRow> rows;
    // kNoSheets or kNoData when the workbook gives no row to read; empty otherwise.
    QString fileError;
};
// Chooses the sheet and reads every row after its header row.
SheetRows parseWorkbook(const QList<XlsxSheet> &sheets);

// The rows whose name (lower-cased, trimmed) no product of the shop and no earlier row has.
struct NameFilter {
    QList<int> accepted;     // indexes into the rows, in order
    QStringList excluded;    // the excluded rows' names as read
};
NameFilter filterNames(const QList<ParsedRow> &rows, const QStringList &existingNames);

// The draft an accepted row becomes; the cost is in `costCurrency` ("IQD" or "USD").
ProductDraft draftOf(const ParsedRow &row, const QString &costCurrency);

// The closing dialog's text of an import of `names` (the accepted rows' names, in draft order).
QString resultText(const QList<ProductEntryResult> &results, const QStringList &names);
QString exclusionText(const NameFilter &filter);

// The twelve header texts of the preview and the template.
const QStringList &headerTexts();
inline const QString kTemplateSheet = QStringLiteral("القالب");
// The template workbook: the headers and one sample row. None when it could not be made.
std::optional<QByteArray> templateWorkbook();

} // namespace ProductImport

} // namespace norvale
