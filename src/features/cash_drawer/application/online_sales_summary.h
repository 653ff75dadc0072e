#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/data/delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// What the shop's online store sold, for the cash dashboard's last card.
struct OnlineSalesSummary {
    double todayTotal = 0;
    double weekTotal = 0;
    double monthTotal = 0;
    int ordersToday = 0;
    // While any of the four figures is still loading.
    bool isLoading = false;

    friend bool operator==(const OnlineSalesSummary &, const OnlineSalesSummary &) = default;
};

// Where the online sales windows begin, on Iraq's calendar: today's midnight, the Monday of this
// week (today when it is a Monday) and the first of this month. A window has no end.
struct OnlineSalesWindows {
    Timestamp todayStart;
    Timestamp weekStart;
    Timestamp monthStart;

    static OnlineSalesWindows at(const Clock &clock);
};

// The four figures over delivered orders: each order counts on its delivery day (its creation
// when it carries none), and a dollar order's total is turned into dinars at the shop's rate, as
// the order carries no rate of its own. Orders of any other status are left out.
struct OnlineSalesFigures {
    double today = 0;
    double week = 0;
    double month = 0;
    int ordersToday = 0;

    static OnlineSalesFigures of(const QList<OnlineOrder> &orders, const OnlineSalesWindows &windows, double usdToIqdRate);
};

// One figure of a shop's online sales over its live list of delivered orders: none until the list
// first arrives, then mapped anew from each list (and when the rate changes), the windows taken
// from the clock each time.
class OnlineSalesFigure final : public QObject {
    Q_OBJECT
public:
    enum class Measure { todayTotal, weekTotal, monthTotal, ordersToday };
    // The shop's dollar rate now; none falls back to the application's default rate.
    using RateSource = std::function<std::optional<double>()>;

    OnlineSalesFigure(Measure measure, std::shared_ptr<ListDeltaStream<OnlineOrder>> delivered, RateSource rate,
                      const Clock &clock, QObject *parent = nullptr);

    std::optional<double> value() const { return m_value; }
    bool isLoading() const { return !m_value.has_value(); }
    // Maps the last list again: the rate changed.
    void remap();

Q_SIGNALS:
    void changed();

private:
    void map(const QList<OnlineOrder> &orders);

    Measure m_measure;
    std::shared_ptr<ListDeltaStream<OnlineOrder>> m_delivered;
    RateSource m_rate;
    const Clock &m_clock;
    DeltaSubscription m_subscription;
    std::optional<QList<OnlineOrder>> m_orders;
    std::optional<double> m_value;
};

// The four figures of a shop as one summary, each 0 while it has no value yet.
class OnlineSalesSummarySource final : public QObject {
    Q_OBJECT
public:
    OnlineSalesSummarySource(std::shared_ptr<OnlineSalesFigure> today, std::shared_ptr<OnlineSalesFigure> week,
                             std::shared_ptr<OnlineSalesFigure> month, std::shared_ptr<OnlineSalesFigure> count,
                             QObject *parent = nullptr);

    OnlineSalesSummary summary() const;

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<OnlineSalesFigure> m_today;
    std::shared_ptr<OnlineSalesFigure> m_week;
    std::shared_ptr<OnlineSalesFigure> m_month;
    std::shared_ptr<OnlineSalesFigure> m_count;
};

// All keyed by shop id and kept while the container lives.
extern const ProviderFamily<ListDeltaStream<OnlineOrder>, QString> _deliveredOrdersStreamProvider;
extern const ProviderFamily<OnlineSalesFigure, QString> onlineSalesTodayProvider;
extern const ProviderFamily<OnlineSalesFigure, QString> onlineSalesThisWeekProvider;
extern const ProviderFamily<OnlineSalesFigure, QString> onlineSalesThisMonthProvider;
extern const ProviderFamily<OnlineSalesFigure, QString> onlineOrdersCountTodayProvider;
extern const ProviderFamily<OnlineSalesSummarySource, QString> onlineSalesSummaryProvider;

} // namespace norvale
