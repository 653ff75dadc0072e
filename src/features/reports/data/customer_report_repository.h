#pragma once

#include "core/base/timestamp.h"
#include "core/data/delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"
#include "features/reports/domain/customer_report_model.h"
#include "features/sales/domain/sale.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class SalesRepository;

// The rows of one period as they change. One listener; the repository never closes it. When its
// listener leaves (or it is closed) it stops following the shop's sales.
class CustomerReportStream final : public DeltaChannel<QList<CustomerReportModel>> {
public:
    CustomerReportStream() : DeltaChannel(true) {}
    ~CustomerReportStream() override { stopFollowing(); }

    void push(const QList<CustomerReportModel> &rows) { deliver(rows); }
    void pushError(std::exception_ptr error) { deliverError(error); }
    // Whether it still follows the shop's sales (a test's look at the cloud listening).
    bool isFollowingSales() const { return m_sales != nullptr; }
    void follow(std::shared_ptr<DeltaStreamBase> sales, DeltaSubscription subscription);

protected:
    void onLastListenerLeft() override { stopFollowing(); }
    void onClose() override { stopFollowing(); }

private:
    void stopFollowing();
    std::shared_ptr<DeltaStreamBase> m_sales;
    DeltaSubscription m_subscription;
};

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
    ~CustomerReportRepository() override { *m_alive = false; }

    const QString &shopId() const { return m_shopId; }
    // The sales the stream follows; without them the stream gives the kept or local rows only.
    void setSalesSource(std::shared_ptr<SalesRepository> sales) { m_sales = std::move(sales); }

    // The period's rows. Offline: the kept rows once when fresh, else the local build once (an
    // empty list when nothing is there, never an endless wait). Online: the kept rows when
    // fresh, else the local build; then the rows rebuilt from the shop's sales of the period as
    // the sales feature's range stream gives them (it stores the cloud's copies, never over a
    // sale whose writes still wait here); each rebuilt list is kept. A failure of the sales
    // stream reaches the listener as an error; a later list follows it.
    std::shared_ptr<CustomerReportStream> getCustomerReport(Timestamp start, Timestamp end);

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
    // The rows from these sales (already within the period) and this machine's delivered orders
    // and clients; empty on any failure.
    QList<CustomerReportModel> buildFromSales(const QList<Sale> &sales, Timestamp start, Timestamp end) const;
    static QCoro::Task<void> run(CustomerReportRepository *self, std::shared_ptr<bool> alive,
                                 std::weak_ptr<CustomerReportStream> stream, Timestamp start, Timestamp end);

    QString m_shopId;
    std::function<double()> m_currentRate;
    std::shared_ptr<SalesRepository> m_sales;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One repository per shop id.
extern const ProviderFamily<CustomerReportRepository, QString> customerReportRepositoryProvider;

} // namespace norvale
