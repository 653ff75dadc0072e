#pragma once

#include "core/base/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace norvale {

class AdvancedSalesReportController;

// The advanced sales report's spreadsheet: one row of eight texts for each filtered sale, in the
// table's order. Dates and times on Iraq's clock; amounts with a point and two decimals, no
// separators, no currency ("-250.00"); every cell text, so a client named "=1+1" stays a name.
namespace AdvancedSalesExport {

inline const QString kSheet = QStringLiteral("تقرير المبيعات المتقدم");
inline const QString kSucceeded = QStringLiteral("✅ انتصدّر تقرير المبيعات المتقدم");
inline const QString kFailed = QStringLiteral("فشل في تصدير تقرير المبيعات المتقدم");
inline const QString kNoClient = QStringLiteral("غير محدد");

const QStringList &headers();
QList<QVariantList> rows(const AdvancedSalesReportController &controller);
// "تقرير_المبيعات_المتقدم_" and the Iraq time of `now` as "yyyyMMdd_HHmm" (the service adds ".xlsx").
QString fileName(const Timestamp &now);

} // namespace AdvancedSalesExport

} // namespace norvale
