#pragma once

#include "core/base/clock.h"
#include "shared/services/file_export_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace norvale {

// Where an export reports its outcome (the app shell's toast): the text, and whether it is an
// error (red) or a success (green). An empty one shows nothing.
using ExportMessenger = std::function<void(const QString &text, bool isError)>;

// One-sheet .xlsx exports of list and report screens: bold centred headers in row 1, the rows
// below, every column 15 wide, and the "Powered by" footer under the last row.
class UnifiedExcelExportService {
public:
    explicit UnifiedExcelExportService(FileExportService &files, const Clock &clock = Clock::system());

    // Row values by kind: text as text, whole and fractional numbers as numbers, dates as the
    // text "yyyy-MM-dd HH:mm" on Iraq's clock, absent values as empty cells, anything else as its
    // text. Values beyond the header count are dropped. Answers whether the file was saved.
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
