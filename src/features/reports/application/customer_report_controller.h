#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/customer_report_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace norvale {

// The ten sorts of the customer table, in their menu's order.
enum class CustomerSortOption {
    nameAsc,
    nameDesc,
    salesDesc,
    salesAsc,
    profitDesc,
    profitMarginDesc,
    purchaseCountDesc,
    avgPurchaseDesc,
    lifeTimeValueDesc,
    longevityDesc,
};

const QList<CustomerSortOption> &customerSortOptions();
QString customerSortKey(CustomerSortOption option);
QString customerSortLabel(CustomerSortOption option);
// Whether `a` comes before `b`. Names compare by their UTF-16 code units (Latin before Arabic),
// numbers in their natural order; no second key.
bool customerSortBefore(CustomerSortOption option, const CustomerReportModel &a, const CustomerReportModel &b);

// The customer report on show for one shop.
struct CustomerReportState {
    CustomerReportStatus status = CustomerReportStatus::initial;
    // The rows shown and exported: allReports filtered and sorted.
    QList<CustomerReportModel> reports;
    // The last list received, unfiltered.
    QList<CustomerReportModel> allReports;
    std::optional<QString> error;
};

// Follows the customer report stream of one shop and period, and keeps its rows filtered and
// sorted. A new period cancels the stream of the previous one, so a late list of it is never
// shown. The current period is kept: the error view's retry loads it again.
class CustomerReportController : public QObject {
    Q_OBJECT
public:
    using ReportStream = DeltaChannel<QList<CustomerReportModel>>;
    using Open = std::function<std::shared_ptr<ReportStream>(Timestamp start, Timestamp end)>;
    static inline const QString kLoadError = QStringLiteral("Failed to load customer report.");

    // Starts the load of the default period at once.
    CustomerReportController(QString shopId, Open open, std::shared_ptr<const Clock> clock, QObject *parent = nullptr);
    ~CustomerReportController() override;

    const CustomerReportState &state() const { return m_state; }
    const QString &shopId() const { return m_shopId; }
    CustomerSortOption sortOption() const { return m_sort; }
    const QString &filterText() const { return m_filterText; }
    const std::optional<QString> &categoryFilter() const { return m_category; }
    const std::optional<std::pair<Timestamp, Timestamp>> &period() const { return m_period; }

    void setDateRange(Timestamp start, Timestamp end);
    // Loads the current period again (nothing before a first period).
    void retry();
    void setSortOption(CustomerSortOption option);
    void setFilterText(const QString &text);
    // A ClientType stored name ("normal", "vip", "wholesale"), or none (or empty) for all.
    void setCategoryFilter(std::optional<QString> type);

    void _onReportData(const QList<CustomerReportModel> &reports);
    void _sortAndFilterReports();

    // The present instant and the 30 days before it.
    static std::pair<Timestamp, Timestamp> defaultPeriod(const Clock &clock);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(CustomerReportState state);

    QString m_shopId;
    Open m_open;
    std::shared_ptr<const Clock> m_clock;
    CustomerReportState m_state;
    CustomerSortOption m_sort = CustomerSortOption::nameAsc;
    QString m_filterText;
    std::optional<QString> m_category;
    std::optional<std::pair<Timestamp, Timestamp>> m_period;
    std::shared_ptr<ReportStream> m_stream;
    DeltaSubscription m_subscription;
};

// One controller per shop id. The screen releases its shop's member when it is the last to hold
// it (releaseCustomerReportController), which cancels the stream.
extern const ProviderFamily<CustomerReportController, QString> customerReportControllerProvider;
// Drops the shop's controller from the container when `held` is its only other holder; `held`
// is reset either way.
void releaseCustomerReportController(ProviderContainer &container, const QString &shopId,
                                     std::shared_ptr<CustomerReportController> &held);

} // namespace norvale
