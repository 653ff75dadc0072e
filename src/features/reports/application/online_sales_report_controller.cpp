/*
 * Loads a shop's online orders and products for a range of days, publishes them as state, then
 * loads the equally long period before it to compare revenue. Choosing days writes the period into
 * the state, the fetch reads it from there, and a successful fetch starts the comparison. Results
 * are published through change(), while counts and revenues are computed on request from the state
 * and the stored rate. Loads and comparisons are numbered separately, so a run overtaken by a
 * newer one ends without publishing its result. The controller may be destroyed during an await,
 * so the coroutines check a guarded pointer before touching members again.
 */
#include "features/reports/application/online_sales_report_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/sync/retry_wrappers.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_currency.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOnlineSalesReport, "norvale.reports.online_sales")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// What one attempt brings back. `undecided` comes from the orders read alone and reaches the state
// as `fromThisMachineOnly`.
struct PeriodRead {
    QList<OnlineOrder> orders;
    QList<Product> products;
    bool undecided = false;
};

// One attempt of the period's read. Its arguments are its own copies: an attempt the retry
// service gave up on may still be running when the service has moved on.
QCoro::Task<PeriodRead> readPeriod(OnlineSalesReportController::Sources sources, QString shopId, Timestamp start,
                                   Timestamp end)
{
    PeriodRead read;
    ReadReport report;
    // The report lives in this coroutine's frame, so its address stays valid while the orders are
    // awaited.
    read.orders = co_await sources.orders(shopId, start, end, &report);
    // A failure here fails the whole attempt, so orders are not published without their products.
    read.products = co_await sources.products(shopId);
    read.undecided = report.undecided;
    co_return read;
}

QString retryText(int attempt, int attempts)
{
    return u"جاري إعادة المحاولة ("_s + QString::number(attempt) + u'/' + QString::number(attempts) + u")..."_s;
}

} // namespace

// The state is built from the members, since the parameters have been moved from by then; this
// needs both members declared before `m_state`.
OnlineSalesReportController::OnlineSalesReportController(QString shopId, Sources sources, QObject *parent)
    : QObject(parent), m_shopId(std::move(shopId)), m_sources(std::move(sources)),
      m_state(OnlineSalesReportState::initial(m_shopId, m_sources.clock->now().toDateTime()))
{
    // The first load is the month the screen shows highlighted, not the 30 days of the initial
    // state, so the figures always belong to the marked chip.
    m_rate = ReportCurrency::usableRate(m_sources.currentRate ? m_sources.currentRate() : 0);
    const QDate today = ShopDateUtils::iraqDate(m_sources.clock->now().toDateTime());
    // On 14 March this asks for 1 to 14 March. A QCoro task runs at once up to its first
    // suspension, so the period and the loading mark are set before anyone can connect to the
    // signal: a new listener must read the state first.
    startDetached(setDays(QDate(today.year(), today.month(), 1), today), u"online sales report: first load"_s);
}

OnlineSalesReportController::~OnlineSalesReportController() = default;

// The signal follows the assignment, so a directly connected handler sees the new state, and it
// runs before the caller's next line.
void OnlineSalesReportController::change(const OnlineSalesReportStateChanges &changes)
{
    m_state = m_state.copyWith(changes);
    Q_EMIT stateChanged();
}

// The period must be in the state before the fetch, which takes its dates from there. The same day
// given twice covers that day from start to end.
QCoro::Task<void> OnlineSalesReportController::setDays(QDate first, QDate last)
{
    OnlineSalesReportStateChanges period;
    period.startDate = ShopDateUtils::startOfDayIraq(first);
    period.endDate = ShopDateUtils::endOfDayIraq(last);
    change(period);
    co_await fetchOnlineSalesReport();
}

// Drops the times of day: a range from 10:00 to 15:00 of one Iraqi day loads that whole day.
QCoro::Task<void> OnlineSalesReportController::setDateRange(QDateTime start, QDateTime end)
{
    co_await setDays(ShopDateUtils::iraqDate(start), ShopDateUtils::iraqDate(end));
}

QCoro::Task<void> OnlineSalesReportController::fetchOnlineSalesReport()
{
    // The coroutine does not keep the controller alive; this pointer turns null when the
    // controller is destroyed.
    QPointer<OnlineSalesReportController> self(this);
    const int load = m_loads.begin();
    {
        OnlineSalesReportStateChanges loading;
        loading.isLoading = true;
        // The outer optional says that the error is to be changed, the inner empty one that it is
        // to be cleared. A plain std::nullopt would leave the old error standing.
        loading.error.emplace(std::nullopt);
        change(loading);
    }
    // Copied before the first await because the retries and the catch blocks below may run after
    // the controller is gone. The fixed dates also make every retry ask for the same period.
    const QString shopId = m_shopId;
    const Sources sources = m_sources;
    const Timestamp start = Timestamp::fromDateTime(m_state.startDate);
    const Timestamp end = Timestamp::fromDateTime(m_state.endDate);
    std::optional<QString> failure;
    PeriodRead read;
    try {
        // The lambda is not a coroutine itself: it copies its captures into readPeriod's
        // parameters, so a running attempt does not depend on the lambda's lifetime.
        const std::function<QCoro::Task<PeriodRead>()> attempt = [sources, shopId, start, end] {
            return readPeriod(sources, shopId, start, end);
        };
        const AutoRetryService::RetryCallback onRetry = [self, load](int failed, int attempts) {
            // A retry of an overtaken load must not write its progress over the state of the newer
            // one.
            if (!self || !self->m_loads.isLatest(load))
                return;
            OnlineSalesReportStateChanges waiting;
            waiting.isLoading = true;
            // The progress text travels in the error member while `isLoading` stays true: a first
            // failure out of three shows 1/3.
            waiting.error.emplace(retryText(failed, attempts));
            self->change(waiting);
        };
        read = co_await AutoRetryService::executeWithRetry<PeriodRead>(attempt, kRetryLabel, *sources.clock, onRetry);
    } catch (const RetryExhaustedException &e) {
        failure = e.message();
    } catch (...) {
        qCWarning(lcOnlineSalesReport).noquote()
            << "the online sales of" << shopId << "were not loaded:" << describeException(std::current_exception());
        failure = OnlineSalesReportState::kError;
    }
    // The pointer is tested first because `m_loads` is itself a member of the controller that may
    // be gone.
    if (!self || !m_loads.finish(load))
        co_return;
    if (failure) {
        OnlineSalesReportStateChanges failed;
        failed.isLoading = false;
        failed.error.emplace(*failure);
        change(failed);
        co_return;
    }
    // Refreshed before the orders are published, so handlers of the signal already compute revenue
    // at the new rate.
    m_rate = ReportCurrency::usableRate(sources.currentRate ? sources.currentRate() : 0);
    QHash<QString, Product> products;
    products.reserve(read.products.size());
    for (const Product &product : std::as_const(read.products)) {
        // The table is looked up by id, so a product without one has no place in it.
        if (product.id)
            products.insert(*product.id, product);
    }
    OnlineSalesReportStateChanges done;
    done.isLoading = false;
    done.error.emplace(std::nullopt);
    done.orders = std::move(read.orders);
    done.products = std::move(products);
    done.fromThisMachineOnly = read.undecided;
    change(done);
    // The load's number goes along so that the comparison can tell whether its orders are still
    // the current ones.
    co_await _fetchComparisonData(load);
}

// Makes a single attempt without retries. A failure is logged and leaves the state's error alone,
// so the main figures stay usable.
QCoro::Task<void> OnlineSalesReportController::_fetchComparisonData(int load)
{
    QPointer<OnlineSalesReportController> self(this);
    const int run = m_comparisons.begin();
    {
        OnlineSalesReportStateChanges computing;
        computing.isComputingComparison = true;
        change(computing);
    }
    const QString shopId = m_shopId;
    const Sources sources = m_sources;
    const QDateTime start = m_state.startDate;
    const QDateTime end = m_state.endDate;
    // As long as the period, from its first to its last millisecond, and ending right before it.
    const QDateTime previousEnd = start.addMSecs(-kComparisonGapMillis);
    // With a gap of 1 ms, a period from 11 March 00:00:00.000 to 20 March 23:59:59.999 is compared
    // with 1 March 00:00:00.000 to 10 March 23:59:59.999.
    const QDateTime previousStart = previousEnd.addMSecs(-start.msecsTo(end));
    QList<OnlineOrder> orders;
    ReadReport report;
    bool failed = false;
    try {
        orders = co_await sources.orders(shopId, Timestamp::fromDateTime(previousStart),
                                         Timestamp::fromDateTime(previousEnd), &report);
    } catch (...) {
        failed = true;
        if (self)
            qCWarning(lcOnlineSalesReport).noquote() << "the previous period of" << shopId << "was not loaded:"
                                                     << describeException(std::current_exception());
    }
    if (!self || !m_comparisons.finish(run))
        co_return;
    OnlineSalesReportStateChanges done;
    done.isComputingComparison = false;
    if (failed) {
        // Emptied so that revenueChangePercent() answers none instead of comparing with the orders
        // of an earlier choice.
        done.previousPeriodOrders = QList<OnlineOrder>();
    } else if (m_loads.isLatest(load) && m_state.startDate == start && m_state.endDate == end) {
        // The number catches a reload of the same days, the dates a period changed in the
        // meantime.
        done.previousPeriodStartDate.emplace(previousStart);
        done.previousPeriodEndDate.emplace(previousEnd);
        done.previousPeriodOrders = std::move(orders);
        // Only ever raised here: a comparison that was decided must not clear the mark set by the
        // main load.
        if (report.undecided)
            done.fromThisMachineOnly = true;
    }
    // A comparison of a period no longer chosen publishes nothing of its own.
    change(done);
}

// Sorts a copy, newest first, and drops no order. The stable sort keeps orders of the same instant
// in their loaded sequence.
QList<OnlineOrder> OnlineSalesReportController::filteredAndSortedOrders() const
{
    QList<OnlineOrder> orders = m_state.orders;
    std::stable_sort(orders.begin(), orders.end(),
                     [](const OnlineOrder &a, const OnlineOrder &b) { return b.createdAt < a.createdAt; });
    return orders;
}

int OnlineSalesReportController::totalOrders() const
{
    return static_cast<int>(m_state.orders.size());
}

namespace {
int countOf(const QList<OnlineOrder> &orders, OrderStatus status)
{
    return static_cast<int>(std::count_if(orders.cbegin(), orders.cend(),
                                          [status](const OnlineOrder &o) { return o.status == status; }));
}
} // namespace

int OnlineSalesReportController::deliveredOrders() const
{
    return countOf(m_state.orders, OrderStatus::delivered);
}

int OnlineSalesReportController::pendingOrders() const
{
    return countOf(m_state.orders, OrderStatus::pending);
}

int OnlineSalesReportController::cancelledOrders() const
{
    return countOf(m_state.orders, OrderStatus::cancelled);
}

// Uses the rate stored at construction or at the last successful load, so the figures do not drift
// while the same orders are shown.
double OnlineSalesReportController::orderTotalInPrimaryCurrency(const OnlineOrder &order) const
{
    return ReportCurrency::orderAmountInPrimaryCurrency(order, order.total, m_rate);
}

// Serves both the current and the previous period, so the two sides of the comparison follow one
// rule and one rate.
double OnlineSalesReportController::revenueOf(const QList<OnlineOrder> &orders) const
{
    double sum = 0;
    for (const OnlineOrder &order : orders) {
        if (order.status == OrderStatus::delivered)
            sum += orderTotalInPrimaryCurrency(order);
    }
    return sum;
}

double OnlineSalesReportController::totalRevenue() const
{
    return revenueOf(m_state.orders);
}

// Wider than pendingOrders(): it takes in any status except delivered and cancelled, not just
// `pending`.
double OnlineSalesReportController::totalPendingRevenue() const
{
    double sum = 0;
    for (const OnlineOrder &order : m_state.orders) {
        if (order.status != OrderStatus::delivered && order.status != OrderStatus::cancelled)
            sum += orderTotalInPrimaryCurrency(order);
    }
    return sum;
}

double OnlineSalesReportController::_previousPeriodRevenue() const
{
    return revenueOf(m_state.previousPeriodOrders);
}

// Answers a fraction, not a number out of a hundred: 150 after 120 gives 0.25. A previous revenue
// of zero gives none, which avoids the division and covers a comparison that is not loaded, failed
// or had no delivered orders.
std::optional<double> OnlineSalesReportController::revenueChangePercent() const
{
    const double previous = _previousPeriodRevenue();
    if (previous == 0)
        return std::nullopt;
    return (totalRevenue() - previous) / previous;
}

// Callers share one controller for as long as one of them holds it. The slot keeps no ownership,
// so the caller must store the result; after the last holder lets go, the next call makes a new
// controller, which loads the current month afresh.
std::shared_ptr<OnlineSalesReportController> OnlineSalesReportSlot::acquire()
{
    if (std::shared_ptr<OnlineSalesReportController> current = m_current.lock())
        return current;
    std::shared_ptr<OnlineSalesReportController> made = m_factory();
    m_current = made;
    return made;
}

const ProviderFamily<OnlineSalesReportSlot, QString> onlineSalesReportControllerProvider{
    "onlineSalesReportControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        OnlineSalesReportController::Sources s;
        const std::shared_ptr<OnlineOrdersRepository> orders = c.read(onlineOrdersRepositoryProvider);
        // The functions hold shared pointers to their repositories, so an attempt still running
        // with its copy of the sources can use them after the controller is gone.
        s.orders = [orders](QString shop, Timestamp start, Timestamp end, ReadReport *report) {
            return orders->getOrdersByDateRange(std::move(shop), start, end, report);
        };
        const std::shared_ptr<ProductRepository> products = c.read(productRepositoryProvider);
        // The read that fails instead of answering an empty catalogue.
        s.products = [products](QString shop) { return products->readProducts(std::move(shop)); };
        const std::shared_ptr<FinancialFactsService> facts = c.read(financialFactsServiceProvider);
        // The rate the sales facts convert at, so the revenue is theirs.
        s.currentRate = [facts] { return facts->currentRate(); };
        s.clock = c.read(clockProvider);
        // Only the slot is made here; the controller, and with it the first load, waits for
        // acquire().
        return std::make_shared<OnlineSalesReportSlot>(
            [shopId, s] { return std::make_shared<OnlineSalesReportController>(shopId, s); });
    }};

} // namespace norvale
