#pragma once

#include "core/base/clock.h"
#include "shared/services/file_export_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace norvale {

// A row value that becomes a date-time cell (a number the spreadsheet shows as a date and time),
// unlike a plain QDateTime, which is written as text on Iraq's clock. The cell shows the instant in
// UTC.
struct ExcelDateTime {
    QDateTime utc;
};

// Where an export reports its outcome (the app shell's toast): the text, and whether it is an
// error (red) or a success (green). An empty one shows nothing.
using ExportMessenger = std::function<void(const QString &text, bool isError)>;

// One-sheet .xlsx exports of list and report screens: bold centred headers in row 1, the rows
// below, every column 15 wide, and the "Powered by" footer under the last row.
class UnifiedExcelExportService {
public:
    explicit UnifiedExcelExportService(FileExportService &files, const Clock &clock = Clock::system());

    // Row values by kind: text always as text (never a formula, whatever it starts with), whole
    // and fractional numbers as numbers, ExcelDateTime as a date-time cell, other dates as the text
    // "yyyy-MM-dd HH:mm" on Iraq's clock, absent values as empty cells, anything else as its text.
    // Values beyond the header count are dropped. Answers whether the file was saved.
    bool exportExcel(const QList<QVariantList> &rows, const QString &errorMessage, const QString &fileName,
                     const QStringList &headers, const QString &sheetName, const QString &successMessage,
                     const ExportMessenger &context = {});

    // Each supplier is a map with name, phone, email, totalPurchases, invoiceCount,
    // outstandingAmount, lastPurchaseDate and status.
    bool exportSupplierReport(const ExportMessenger &context, const QString &shopName,
                              const QList<QVariantMap> &suppliers);

private:
    std::optional<QByteArray> _generateExcelBytes(const QList<QVariantList> &rows, const QStringList &headers,
                                                  const QString &sheetName) const;
    static void _showMessage(const ExportMessenger &messenger, const QString &text, bool isError);

    FileExportService &m_files;
    const Clock &m_clock;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::ExcelDateTime)
