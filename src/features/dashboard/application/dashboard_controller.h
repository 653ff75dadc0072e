#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/installments/domain/installment_payment.h"
#include "features/online_store/domain/online_order.h"
#include "features/sales/domain/sale.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

// The home page's figures of the current shop's Iraq business day, in dinars.
struct DashboardMetrics {
    // Today's sales less their refunds, plus the online orders delivered today.
    double totalSales = 0;
    // Today's sales (refunded ones too) plus the online orders delivered today.
    int transactionCount = 0;
    // The sales from the start of the Iraq day seven days ago to the end of today.
    QList<Sale> last7DaysSales;
    // True only for the record of a page without a shop.
    bool isEmpty = false;
    // Over today's point-of-sale sales: each line's discount (lines that carry one, when above 0;
    // a dollar line's at the sale's stored rate) plus the cart discount when above 0.
    double totalDiscountsGiven = 0;
    // Today's point-of-sale sales with a discount above 0.
    int discountedSalesCount = 0;
    // totalDiscountsGiven / (totalSales + totalDiscountsGiven) x 100 when totalSales is above 0,
    // else 0.
    double discountPercentageOfSales = 0;
    // Today's sale lines whose own discount is above 0.
    int discountedItemsCount = 0;
    double installmentPaymentsTotal = 0;
    int installmentPaymentsCount = 0;

    // The record of a page without a shop: every figure 0.
    static DashboardMetrics empty();

    // The sales and order figures of the Iraq day holding `now` (fields 1, 2, 5 to 8): of `sales`
    // only those of that day count, of `orders` those delivered that day (an order counts on the
    // day it was delivered, whenever it was placed). A dollar order counts at `fallbackRate`.
    static DashboardMetrics compute(const QList<Sale> &sales, const QList<OnlineOrder> &orders, const Timestamp &now,
                                    double fallbackRate);

    friend bool operator==(const DashboardMetrics &a, const DashboardMetrics &b);
};

struct DashboardState {
    LoadStatus status = LoadStatus::loading;
    DashboardMetrics metrics;
    QString error;
};

// The current shop's home figures as loading, failed or a value. The first computation shows the
// loading state; every later one replaces the figures directly, so the page never flashes its
// placeholders. A new value of a watched list (the shop's sales, the shop, its clients) computes
// again, from the failed state too, so one failed read does not hide the figures for the run.
// A computation that finishes after a newer one has already been shown is dropped, so the figures
// never go back to an older state. The controller only reads.
class DashboardController final : public QObject {
    Q_OBJECT
public:
    // The reads of one computation; each may fail by throwing.
    struct Reads {
        // The shop's sales from start to the end of the Iraq day of end.
        std::function<QCoro::Task<QList<Sale>>(QString shopId, QDateTime start, QDateTime end)> sales;
        // The shop's installment payments dated from start to end.
        std::function<QCoro::Task<QList<InstallmentPayment>>(QString shopId, Timestamp start, Timestamp end)> payments;
        // The shop's online orders delivered from start to end.
        std::function<QCoro::Task<QList<OnlineOrder>>(QString shopId, Timestamp start, Timestamp end)> deliveredOrders;
        double fallbackRate = 0;
    };

    DashboardController(CurrentShopSource *shop, Reads reads, Clock &clock, QObject *parent = nullptr);
    ~DashboardController() override;

    const DashboardState &state() const { return m_state; }

    // Computes again whenever `signal` of `sender` fires while `hasData` says the sender holds a
    // value (not loading, not failed). Register before build().
    template<typename Sender, typename Signal>
    void listenTo(Sender *sender, Signal signal, std::function<bool()> hasData)
    {
        if (!sender)
            return;
        connect(sender, signal, this, [this, hasData = std::move(hasData)] {
            if (m_built && (!hasData || hasData()))
                _silentRefresh();
        });
    }

    // Follows the current shop and starts the first computation (in the loading state).
    void build();
    // Computes again without a loading state.
    void _silentRefresh();
    // Computes again when the figures are in the failed state (the page shown again); else nothing.
    void refreshIfFailed();
    // The figures now, from the reads; the empty record without a shop. Fails only when the sales
    // can't be read: failing payments count as none, failing orders as none.
    QCoro::Task<DashboardMetrics> _fetchMetrics();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> run(quint64 generation);

    QPointer<CurrentShopSource> m_shop;
    Reads m_reads;
    Clock &m_clock;
    DashboardState m_state;
    bool m_built = false;
    quint64 m_started = 0;
    quint64 m_shown = 0;
    // Lets a computation still under way know the controller is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Over the container's shop controller, the sales, installment and online order repositories,
// the shop's sales and client lists and the clock. Lives as long as the container.
extern const Provider<DashboardController> dashboardControllerProvider;

} // namespace norvale
