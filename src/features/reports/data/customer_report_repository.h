#pragma once

#include "core/base/timestamp.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"
#include "features/reports/domain/customer_report_model.h"
#include "features/sales/domain/sale.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

// The customer report of one shop: one row per client who bought in a period, built from the
// sales and delivered online orders this machine holds, and kept in the box "customer_reports"
// under "<shopId>_<reportId>" ({"reports": the rows' maps, "timestamp": when written}).
//
// Sales and delivered orders share one period: from the start to before the Iraq midnight that
// ends the end's Iraq day. A delivered order in dollars counts at the shop's current rate (the
// order carries none); its cost is in dinars already. A client's last purchase is the latest of
// its sales and orders, whatever their order in the lists.
class CustomerReportRepository : public OfflineBaseRepository {
public:
    static inline const QString kIdPrefix = QStringLiteral("customer_report_");
    static constexpr qint64 kFreshMinutes = 5;

    // `currentRate`: the shop's dinars per dollar now (a rate of 0 or none: the fallback rate).
    CustomerReportRepository(QString shopId, CloudDatabase &database, LocalStorageService &localStorage,
                             SyncService &sync, RepositoryEnvironment environment,
                             std::function<double()> currentRate);

    const QString &shopId() const { return m_shopId; }

    QString _generateReportId(Timestamp start, Timestamp end) const;
    // The kept rows when the entry is no older than 5 whole minutes (a future timestamp, or none,
    // counts as fresh); none when missing, stale or unreadable.
    std::optional<QList<CustomerReportModel>> _getCachedReport(const QString &reportId) const;
    // A failed write is logged and ignored.
    void _cacheReport(const QString &reportId, const QList<CustomerReportModel> &reports) const;
    // The rows of the period from this machine's sales, delivered orders and clients; empty (and
    // no client read) when the period holds neither sales nor orders, and on any failure.
    QList<CustomerReportModel> _generateReportFromLocalData(Timestamp start, Timestamp end) const;
    // The shop's delivered orders of a client within the period; empty when they can't be read.
    QList<OnlineOrder> _deliveredOnlineOrdersInRange(Timestamp start, Timestamp end) const;

    // The rows, largest net sales first. Sales without a client, or of a client not in `clients`,
    // count nowhere; so do orders that are not delivered.
    static QList<CustomerReportModel> _generateCustomerReport(const QList<Sale> &sales,
                                                              const QHash<QString, Client> &clients,
                                                              const QList<OnlineOrder> &orders, Timestamp now,
                                                              double currentRate);
    // The Iraq midnight after the Iraq day of `end`.
    static Timestamp upperBound(Timestamp end);

private:
    QString m_shopId;
    std::function<double()> m_currentRate;
};

// One repository per shop id.
extern const ProviderFamily<CustomerReportRepository, QString> customerReportRepositoryProvider;

} // namespace norvale
