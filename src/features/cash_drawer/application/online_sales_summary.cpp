/*
 * Sums a shop's delivered online orders into dinar totals for today, this week and this month, and
 * counts today's orders. Each OnlineSalesFigure listens to the orders, works out all the figures
 * and keeps the one it measures; when the exchange rate changes it repeats this with the orders it
 * remembers. OnlineSalesSummarySource passes on the changes of four such figures and puts a
 * summary together when asked.
 */
#include "features/cash_drawer/application/online_sales_summary.h"

#include "core/providers/clock_provider.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "shared/utils/shop_date_utils.h"

#include <cmath>

namespace norvale {

OnlineSalesWindows OnlineSalesWindows::at(const Clock &clock)
{
    // Iraq's calendar, not the machine's: a shop's day and week do not move with its zone setting.
    const QDate today = ShopDateUtils::todayInIraq(clock).date();
    // Weeks begin on Monday, which Qt numbers 1. On a Thursday, number 4, this goes back 3 days;
    // on a Monday it goes back none.
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    const QDate first(today.year(), today.month(), 1);
    // The three starts share one type, so a changed order would compile and mix up the totals.
    return {Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(today)),
            Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(monday)),
            Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first))};
}

OnlineSalesFigures OnlineSalesFigures::of(const QList<OnlineOrder> &orders, const OnlineSalesWindows &windows,
                                          double usdToIqdRate)
{
    // A rate that is not finite, zero or negative gives way to the fallback, so dollar orders
    // neither vanish nor spoil the sums.
    const double rate = std::isfinite(usdToIqdRate) && usdToIqdRate > 0 ? usdToIqdRate : ExchangeRate::kFallbackRate;
    OnlineSalesFigures figures;
    for (const OnlineOrder &order : orders) {
        if (order.status != OrderStatus::delivered)
            continue;
        // One NaN would turn a whole sum into NaN, so such a total counts as 0; the order itself
        // is still counted.
        const double total = std::isfinite(order.total) ? order.total : 0;
        // With a rate of 1500, an order of 20 dollars adds 30000, while a dinar order of 5000 adds
        // 5000 as it is.
        const double iqd = order.isUsd() ? total * rate : total;
        const Timestamp day = order.effectiveDate();
        // An order exactly at a start belongs to that window, and there is no upper bound. The
        // windows are tested separately because they do not nest: when the 1st is a Thursday, the
        // week starts three days before the month.
        if (!(day < windows.todayStart)) {
            figures.today += iqd;
            ++figures.ordersToday;
        }
        if (!(day < windows.weekStart))
            figures.week += iqd;
        if (!(day < windows.monthStart))
            figures.month += iqd;
    }
    return figures;
}

OnlineSalesFigure::OnlineSalesFigure(Measure measure, std::shared_ptr<ListDeltaStream<OnlineOrder>> delivered,
                                     RateSource rate, const Clock &clock, QObject *parent)
    : QObject(parent), m_measure(measure), m_delivered(std::move(delivered)), m_rate(std::move(rate)), m_clock(clock)
{
    // Listening starts last, when the rate source and the clock that map needs are already set.
    // Without a stream there is never a value.
    if (m_delivered)
        m_subscription = m_delivered->listen(this, [this](const QList<OnlineOrder> &orders) { map(orders); });
}

// Before the first delivery there is nothing to recalculate, so a rate change then passes without
// a signal.
void OnlineSalesFigure::remap()
{
    if (m_orders)
        map(*m_orders);
}

void OnlineSalesFigure::map(const QList<OnlineOrder> &orders)
{
    // Kept so that remap can work without a new delivery. The windows are worked out again on each
    // run, so a new day takes effect with the next delivery or rate change.
    m_orders = orders;
    const std::optional<double> rate = m_rate ? m_rate() : std::nullopt;
    const OnlineSalesFigures figures =
        OnlineSalesFigures::of(orders, OnlineSalesWindows::at(m_clock), rate.value_or(ExchangeRate::kFallbackRate));
    switch (m_measure) {
    case Measure::todayTotal:
        m_value = figures.today;
        break;
    case Measure::weekTotal:
        m_value = figures.week;
        break;
    case Measure::monthTotal:
        m_value = figures.month;
        break;
    // The count shares the double that holds the totals; summary rounds it back to a whole number.
    case Measure::ordersToday:
        m_value = figures.ordersToday;
        break;
    }
    Q_EMIT changed();
}

// Each figure's signal is passed on separately, so one delivery of orders can signal several
// times. A null figure is accepted and left unconnected.
OnlineSalesSummarySource::OnlineSalesSummarySource(std::shared_ptr<OnlineSalesFigure> today,
                                                   std::shared_ptr<OnlineSalesFigure> week,
                                                   std::shared_ptr<OnlineSalesFigure> month,
                                                   std::shared_ptr<OnlineSalesFigure> count, QObject *parent)
    : QObject(parent), m_today(std::move(today)), m_week(std::move(week)), m_month(std::move(month)),
      m_count(std::move(count))
{
    for (const auto &figure : {m_today, m_week, m_month, m_count}) {
        if (figure)
            connect(figure.get(), &OnlineSalesFigure::changed, this, &OnlineSalesSummarySource::changed);
    }
}

OnlineSalesSummary OnlineSalesSummarySource::summary() const
{
    // A missing figure or one without a value reads as 0; isLoading is what tells that from a real
    // zero.
    const auto valueOf = [](const std::shared_ptr<OnlineSalesFigure> &f) { return f ? f->value().value_or(0) : 0.0; };
    const auto loading = [](const std::shared_ptr<OnlineSalesFigure> &f) { return !f || f->isLoading(); };
    OnlineSalesSummary s;
    s.todayTotal = valueOf(m_today);
    s.weekTotal = valueOf(m_week);
    s.monthTotal = valueOf(m_month);
    s.ordersToday = static_cast<int>(std::lround(valueOf(m_count)));
    // One figure still loading, or missing, marks the whole summary as loading.
    s.isLoading = loading(m_today) || loading(m_week) || loading(m_month) || loading(m_count);
    return s;
}

namespace {

std::shared_ptr<OnlineSalesFigure> figureOf(ProviderContainer &c, const QString &shopId, OnlineSalesFigure::Measure measure)
{
    auto delivered = c.read(_deliveredOrdersStreamProvider, shopId);
    auto clock = c.read(clockProvider);
    auto rates = c.read(exchangeRateControllerProvider);
    std::weak_ptr<ExchangeRateController> weakRates = rates;
    auto figure = std::shared_ptr<OnlineSalesFigure>(
        new OnlineSalesFigure(measure, delivered,
                              [weakRates]() -> std::optional<double> {
                                  // No controller or no known rate gives none, and map then uses
                                  // the fallback rate.
                                  const auto r = weakRates.lock();
                                  const std::optional<ExchangeRate> rate = r ? r->currentRate() : std::nullopt;
                                  return rate ? std::optional<double>(rate->usdToIqdRate) : std::nullopt;
                              },
                              *clock),
        [clock, rates](OnlineSalesFigure *p) { delete p; });
    // Totals in dollars depend on the rate, so a change of it recalculates them without waiting
    // for new orders.
    QObject::connect(rates.get(), &ExchangeRateController::stateChanged, figure.get(), &OnlineSalesFigure::remap);
    return figure;
}

} // namespace

const ProviderFamily<ListDeltaStream<OnlineOrder>, QString> _deliveredOrdersStreamProvider{
    "_deliveredOrdersStreamProvider", [](ProviderContainer &c, const QString &shopId) {
        // Asks for delivered orders only; OnlineSalesFigures::of checks the status again, so its
        // sums do not depend on this filter.
        return c.read(onlineOrdersRepositoryProvider)->watchShopOrders(shopId, OrderStatus::delivered);
    }};

const ProviderFamily<OnlineSalesFigure, QString> onlineSalesTodayProvider{
    "onlineSalesTodayProvider",
    [](ProviderContainer &c, const QString &shopId) { return figureOf(c, shopId, OnlineSalesFigure::Measure::todayTotal); }};
const ProviderFamily<OnlineSalesFigure, QString> onlineSalesThisWeekProvider{
    "onlineSalesThisWeekProvider",
    [](ProviderContainer &c, const QString &shopId) { return figureOf(c, shopId, OnlineSalesFigure::Measure::weekTotal); }};
const ProviderFamily<OnlineSalesFigure, QString> onlineSalesThisMonthProvider{
    "onlineSalesThisMonthProvider",
    [](ProviderContainer &c, const QString &shopId) { return figureOf(c, shopId, OnlineSalesFigure::Measure::monthTotal); }};
const ProviderFamily<OnlineSalesFigure, QString> onlineOrdersCountTodayProvider{
    "onlineOrdersCountTodayProvider",
    [](ProviderContainer &c, const QString &shopId) { return figureOf(c, shopId, OnlineSalesFigure::Measure::ordersToday); }};

// The four figures are read for the same shop id, so a summary never mixes shops.
const ProviderFamily<OnlineSalesSummarySource, QString> onlineSalesSummaryProvider{
    "onlineSalesSummaryProvider", [](ProviderContainer &c, const QString &shopId) {
        return std::make_shared<OnlineSalesSummarySource>(
            c.read(onlineSalesTodayProvider, shopId), c.read(onlineSalesThisWeekProvider, shopId),
            c.read(onlineSalesThisMonthProvider, shopId), c.read(onlineOrdersCountTodayProvider, shopId));
    }};

} // namespace norvale
