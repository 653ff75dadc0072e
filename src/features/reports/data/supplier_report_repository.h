#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/document_snapshot.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/supplier_report_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

struct PurchaseOrder;

// The supplier report of a shop and period: one row per supplier document of the shop, built from
// the cloud's suppliers and the period's purchase orders, kept in the box "supplier_reports" under
// "<shopId>_<reportId>" ({"reports": the rows' maps, "timestamp": when written}).
//
// A kept report is served offline whatever its age, and online while it is younger than five
// minutes. A report that could not be built (a document it can't read, or the fallback failing
// after a failed cloud read) is never kept and reaches the caller as an error, so a broken read
// never shows as "no suppliers" for the next five minutes. Offline with nothing kept, the answer
// is an empty list and nothing is written.
class SupplierReportRepository : public OfflineBaseRepository {
public:
    static inline const QString kIdPrefix = QStringLiteral("supplier_report_");
    static constexpr qint64 kFreshMinutes = 5;
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    using OfflineBaseRepository::OfflineBaseRepository;

    // The period runs from `start` to the Iraq midnight that ends the Iraq day of `end`
    // (excluded), so the whole last day counts.
    QCoro::Task<QList<SupplierReportModel>> getSupplierReport(QString shopId, Timestamp start, Timestamp end) const;

    // "supplier_report_" and the first 10 hexadecimal digits of the SHA-256 of
    // "<shopId>-<start ISO>-<end ISO>"; the ISO texts carry milliseconds, and microseconds when
    // there are any, so two periods a microsecond apart never share a report.
    static QString _generateReportId(const QString &shopId, Timestamp start, Timestamp end);
    // The Iraq midnight after the Iraq day of `end`.
    static Timestamp upperBound(Timestamp end);

    // The rows of the suppliers in their order, over the orders in theirs. Throws FormatError for
    // a document it can't read.
    static QList<SupplierReportModel> _generateSupplierReportsFromFirestore(const QuerySnapshot &suppliers,
                                                                           const QuerySnapshot &orders);
    // What was paid on the supplier's non-cancelled orders of the period.
    static double _calculatePeriodPayments(const QList<PurchaseOrder> &periodOrders);

private:
    // A fresh kept report (five minutes) first; offline an empty list; else the cloud's, kept.
    // Throws kFailed when it fails.
    QCoro::Task<QList<SupplierReportModel>> _generateReportFromLocalData(QString shopId, Timestamp start,
                                                                      Timestamp end) const;
    QCoro::Task<QList<SupplierReportModel>> buildFromCloud(QString shopId, Timestamp start, Timestamp end) const;
    void _cacheReport(const QString &shopId, const QString &reportId, const QList<SupplierReportModel> &reports) const;
    // The kept entry, none when there is none; throws when the box can't be read.
    std::optional<QVariantMap> cachedEntry(const QString &shopId, const QString &reportId) const;
    // Minutes since the entry was written, truncated; none without a timestamp.
    std::optional<qint64> ageInMinutes(const QVariantMap &entry) const;
    static QList<SupplierReportModel> rebuild(const QVariantMap &entry);
};

extern const Provider<SupplierReportRepository> supplierReportRepositoryProvider;

} // namespace norvale
