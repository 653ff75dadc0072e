#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/data/read_report.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"
#include "features/products/domain/product.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/online_sales_report_state.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// What the shop's web store brought in during a period: the period's orders of every status, the
// revenue of the delivered ones, the value still on its way, and the change against the period
// before, as long and ending right before it. Every amount is in dinars: an order in dollars at
// the rate stored with it, else at the shop's current rate. It only reads.
class OnlineSalesReportController : public QObject {
    Q_OBJECT
public:
    static inline const QString kRetryLabel = QStringLiteral("تقرير المبيعات الإلكترونية");
    // Between the previous period's last instant and the period's first.
    static constexpr qint64 kComparisonGapMillis = 1;

    struct Sources {
        // The shop's orders created from start through end, newest first: the device's at once,
        // the cloud's over them when it answers; `report` marked undecided when the answer is the
        // device's alone. A failed read of the device's orders throws.
        std::function<QCoro::Task<QList<OnlineOrder>>(QString shopId, Timestamp start, Timestamp end, ReadReport *report)>
            orders;
        std::function<QCoro::Task<QList<Product>>(QString shopId)> products;
        // The shop's current dollar rate, for orders that stored none.
        std::function<double()> currentRate;
        std::shared_ptr<Clock> clock;
    };

    // Starts on this month (the screen's highlighted chip) and loads it at once.
    OnlineSalesReportController(QString shopId, Sources sources, QObject *parent = nullptr);
    ~OnlineSalesReportController() override;

    const OnlineSalesReportState &state() const { return m_state; }

    // Loads the state's period: the orders and products through the retry service, then the
    // period before. Completes once the outcome is in the state; never fails.
    QCoro::Task<void> fetchOnlineSalesReport();
    // The whole Iraq days of the range's two instants, then fetchOnlineSalesReport.
    QCoro::Task<void> setDateRange(QDateTime start, QDateTime end);
    // The Iraq calendar days `first` to `last`, as a chip or a date picker gives them.
    QCoro::Task<void> setDays(QDate first, QDate last);

    // The period's orders, newest first.
    QList<OnlineOrder> filteredAndSortedOrders() const;
    int totalOrders() const;
    int deliveredOrders() const;
    int pendingOrders() const;
    int cancelledOrders() const;
    // The delivered orders' totals, in dinars: the sales facts' online revenue of the period.
    double totalRevenue() const;
    // Every order neither delivered nor cancelled (on its way too), in dinars.
    double totalPendingRevenue() const;
    // (revenue − previous revenue) / previous revenue, a fraction (0.25 for a quarter more); none
    // while the previous period brought nothing.
    std::optional<double> revenueChangePercent() const;
    // An order's total in dinars, as the figures count it.
    double orderTotalInPrimaryCurrency(const OnlineOrder &order) const;

Q_SIGNALS:
    void stateChanged();

private:
    void change(const OnlineSalesReportStateChanges &changes);
    QCoro::Task<void> _fetchComparisonData(int load);
    double _previousPeriodRevenue() const;
    double revenueOf(const QList<OnlineOrder> &orders) const;

    QString m_shopId;
    Sources m_sources;
    OnlineSalesReportState m_state;
    ReportLoadSequence m_loads;
    ReportLoadSequence m_comparisons;
    // The dollar rate of the last load, for orders that stored none.
    double m_rate = 0;
};

// The place of a shop's controller: it makes one for the first holder and hands the same one to
// every holder while one lives; when the last holder lets go the controller goes with its state,
// and the next holder gets a new one with a new load.
class OnlineSalesReportSlot {
public:
    using Factory = std::function<std::shared_ptr<OnlineSalesReportController>()>;
    explicit OnlineSalesReportSlot(Factory factory) : m_factory(std::move(factory)) {}

    std::shared_ptr<OnlineSalesReportController> acquire();

private:
    Factory m_factory;
    std::weak_ptr<OnlineSalesReportController> m_current;
};

// The controller's place of a shop, by its id: a screen holds the controller it acquires.
extern const ProviderFamily<OnlineSalesReportSlot, QString> onlineSalesReportControllerProvider;

} // namespace norvale
