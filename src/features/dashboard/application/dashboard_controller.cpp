/*
 * Computes the home page's figures for a shop's current day from three reads: sales, installment
 * payments and delivered online orders. The first build, a loaded shop or a new value of a watched
 * list starts a numbered run; the run fetches, lets compute turn sales and orders into figures,
 * and publishes the result through stateChanged. Runs may overlap and finish in any order, so the
 * number of the last published run decides whether a result may still be shown. A shared flag
 * stops runs that outlive the controller.
 */
#include "features/dashboard/application/dashboard_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/clients/application/client_providers.h"
#include "features/discounts/application/sale_discount_figures.h"
#include "features/installments/data/installment_repository.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/financial_facts.h"
#include "features/sales/application/sales_providers.h"
#include "features/sales/data/sales_repository.h"
#include "features/settings/domain/exchange_rate.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDashboard, "norvale.dashboard.controller")

namespace norvale {

DashboardMetrics DashboardMetrics::empty()
{
    DashboardMetrics m;
    m.isEmpty = true;
    return m;
}

DashboardMetrics DashboardMetrics::compute(const QList<Sale> &sales, const QList<OnlineOrder> &orders,
                                           const Timestamp &now, double fallbackRate)
{
    const IraqDay day = IraqDay::of(now);
    DashboardMetrics m;
    QList<PosSaleFact> posFacts;
    // The home page reads no returns: its day's refunds are those recorded on the day's own sales.
    double daySalesRefunded = 0;
    for (const Sale &sale : sales) {
        if (!day.contains(sale.createdAt))
            continue;
        // Added before the online check below, so an online sale reaches the revenue facts
        // although it is left out of the discount figures.
        posFacts.append({sale.totalInPrimaryCurrency, 0, sale.refundedInPrimaryCurrency});
        daySalesRefunded += sale.refundedInPrimaryCurrency;
        // An online sale's lines carry the store's prices: revenue, not a discount given here.
        if (sale.saleType == u"online"_s)
            continue;
        // Gathered per sale so that several discounts still count as one discounted sale: dinar
        // lines with 2,000 and 3,000 off and 1,000 off the cart add 6,000, one sale and two items.
        double saleDiscount = 0;
        bool discounted = false;
        for (const CartItem &line : sale.items) {
            if (!line.appliedDiscount)
                continue;
            const double amount = line.discountAmount();
            if (amount <= 0)
                continue;
            discounted = true;
            ++m.discountedItemsCount;
            saleDiscount += lineAmountInDinars(sale, line, amount, fallbackRate);
        }
        const double cart = sale.cartLevelDiscountInPrimaryCurrency.value_or(0);
        if (cart > 0) {
            discounted = true;
            saleDiscount += cart;
        }
        if (discounted) {
            ++m.discountedSalesCount;
            m.totalDiscountsGiven += saleDiscount;
        }
    }
    QList<OnlineOrderFact> orderFacts;
    for (const OnlineOrder &order : orders) {
        // An order not delivered on this day is still passed on, with the flag false. Dollar
        // totals are converted first: 10 dollars at a rate of 1,500 enter as 15,000.
        const bool delivered = order.status == OrderStatus::delivered && day.contains(order.effectiveDate());
        orderFacts.append({order.isUsd() ? order.total * fallbackRate : order.total, 0, delivered});
    }
    const CoreSalesFacts facts = computeCoreSalesFacts(orderFacts, posFacts, std::max(daySalesRefunded, 0.0), 0);
    m.totalSales = facts.netRevenue;
    m.transactionCount = facts.deliveredOnlineOrderCount + facts.posSaleCount;
    // The share is of the price before discounts: 90,000 sold with 10,000 given off is 10,000 /
    // 100,000, so 10 percent. Without sales above 0 the default 0 stays, which also avoids
    // dividing by zero.
    if (m.totalSales > 0)
        m.discountPercentageOfSales = m.totalDiscountsGiven / (m.totalSales + m.totalDiscountsGiven) * 100;
    return m;
}

bool operator==(const DashboardMetrics &a, const DashboardMetrics &b)
{
    if (a.totalSales != b.totalSales || a.transactionCount != b.transactionCount || a.isEmpty != b.isEmpty
        || a.totalDiscountsGiven != b.totalDiscountsGiven || a.discountedSalesCount != b.discountedSalesCount
        || a.discountPercentageOfSales != b.discountPercentageOfSales
        || a.discountedItemsCount != b.discountedItemsCount
        || a.installmentPaymentsTotal != b.installmentPaymentsTotal
        || a.installmentPaymentsCount != b.installmentPaymentsCount
        || a.last7DaysSales.size() != b.last7DaysSales.size())
        return false;
    // The sizes were found equal above, so one index fits both lists. Sales are compared by
    // position, so the same sales in another order make the records unequal.
    for (qsizetype i = 0; i < a.last7DaysSales.size(); ++i) {
        if (a.last7DaysSales.at(i).toMap() != b.last7DaysSales.at(i).toMap())
            return false;
    }
    return true;
}

DashboardController::DashboardController(CurrentShopSource *shop, Reads reads, Clock &clock, QObject *parent)
    : QObject(parent), m_shop(shop), m_reads(std::move(reads)), m_clock(clock)
{
}

// Runs hold a share of this flag, so one that resumes after the destructor can read it without
// touching the controller.
DashboardController::~DashboardController()
{
    *m_alive = false;
}

void DashboardController::build()
{
    // A second call must not connect to the shop twice or put figures already shown back to
    // loading.
    if (m_built)
        return;
    m_built = true;
    if (m_shop) {
        connect(m_shop.data(), &CurrentShopSource::shopStateChanged, this, [this] {
            // A shop that is loading or failed is no new value: the figures wait for the shop.
            if (m_shop && m_shop->shopState().status == LoadStatus::loaded)
                _silentRefresh();
        });
    }
    m_state = DashboardState{};
    Q_EMIT stateChanged();
    startDetached(run(++m_started), u"the home figures"_s);
}

void DashboardController::_silentRefresh()
{
    startDetached(run(++m_started), u"the home figures"_s);
}

void DashboardController::refreshIfFailed()
{
    if (m_built && m_state.status == LoadStatus::failed)
        _silentRefresh();
}

QCoro::Task<void> DashboardController::run(quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<DashboardMetrics> metrics;
    QString failure;
    try {
        metrics = co_await _fetchMetrics();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Comes before the first use of a member after the wait, as the controller may have been
    // destroyed meanwhile.
    if (!*alive)
        co_return;
    // If runs 4 and 5 overlap and 5 publishes first, m_shown is 5 and run 4 is dropped; if 4
    // finishes first, it is shown until 5 replaces it.
    if (generation <= m_shown) {
        qCDebug(lcDashboard) << "a computation older than the figures shown is dropped";
        co_return;
    }
    if (metrics) {
        m_shown = generation;
        m_state = DashboardState{LoadStatus::loaded, std::move(*metrics), {}};
        Q_EMIT stateChanged();
        co_return;
    }
    // m_shown is left alone here: with run 3 shown and run 5 failed, a run 4 still under way may
    // yet bring newer figures.
    if (m_state.status == LoadStatus::loaded) {
        // The figures shown stay: a failed refresh is not worth an error card over good figures.
        qCWarning(lcDashboard) << "refresh failed, the figures shown stay:" << failure;
        co_return;
    }
    qCWarning(lcDashboard) << "the home figures could not be computed:" << failure;
    m_shown = generation;
    m_state = DashboardState{LoadStatus::failed, {}, failure};
    Q_EMIT stateChanged();
}

QCoro::Task<DashboardMetrics> DashboardController::_fetchMetrics()
{
    const std::optional<QString> shopId = currentShopId(m_shop.data());
    if (!shopId) {
        qCDebug(lcDashboard) << "no shop: the empty record";
        co_return DashboardMetrics::empty();
    }
    // The reads are copied and the clock is asked before the first wait, so this coroutine uses no
    // member after resuming, when the controller may be gone.
    const Reads reads = m_reads;
    const Timestamp nowInstant = m_clock.now();
    const QDateTime now = ShopDateUtils::toIraqTime(nowInstant.toDateTime());
    const QDateTime todayStart = ShopDateUtils::startOfDayIraq(now);
    const QDateTime todayEnd = ShopDateUtils::endOfDayIraq(now);
    // 604800 seconds are seven days, so from a Tuesday afternoon the range starts at 00:00 of the
    // previous Tuesday and covers eight calendar days, today included.
    const QDateTime weekStart = ShopDateUtils::startOfDayIraq(now.addSecs(-604800));

    // One read of the eight days: today's sales are its newest part.
    QList<Sale> week = co_await reads.sales(*shopId, weekStart, todayEnd);

    double paymentsTotal = 0;
    int paymentsCount = 0;
    try {
        // A payments read that isn't set leaves the zeros and one that throws is caught here,
        // whereas a failing sales read above ends the computation and reaches run.
        if (reads.payments) {
            const QList<InstallmentPayment> payments = co_await reads.payments(
                *shopId, Timestamp::fromDateTime(todayStart), Timestamp::fromDateTime(todayEnd));
            for (const InstallmentPayment &payment : payments)
                paymentsTotal += payment.amount;
            paymentsCount = static_cast<int>(payments.size());
        }
    } catch (const std::exception &e) {
        qCWarning(lcDashboard) << "today's installment payments not read, counted as none:" << e.what();
        paymentsTotal = 0;
        paymentsCount = 0;
    }

    QList<OnlineOrder> orders;
    try {
        if (reads.deliveredOrders)
            orders = co_await reads.deliveredOrders(*shopId, Timestamp::fromDateTime(todayStart),
                                                    Timestamp::fromDateTime(todayEnd));
    } catch (const std::exception &e) {
        qCWarning(lcDashboard) << "today's online orders not read, counted as none:" << e.what();
        orders.clear();
    }

    // Uses the instant the read ranges were built from, so a computation that runs past midnight
    // still counts one and the same day.
    DashboardMetrics m = DashboardMetrics::compute(week, orders, nowInstant, reads.fallbackRate);
    // Moved only now, because compute reads the list first.
    m.last7DaysSales = std::move(week);
    m.installmentPaymentsTotal = paymentsTotal;
    m.installmentPaymentsCount = paymentsCount;
    m.isEmpty = false;
    co_return m;
}

const Provider<DashboardController> dashboardControllerProvider{
    "dashboardControllerProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto sales = c.read(salesRepositoryProvider);
        auto installments = c.read(installmentRepositoryProvider);
        auto orders = c.read(onlineOrdersRepositoryProvider);
        auto salesList = c.read(_baseSalesProvider);
        auto clients = c.read(_baseClientsProvider);
        auto clock = c.read(clockProvider);
        DashboardController::Reads reads;
        reads.sales = [sales](QString shopId, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shopId), std::move(start), std::move(end));
        };
        reads.payments = [installments](QString shopId, Timestamp start, Timestamp end) {
            return installments->getPaymentsForDateRange(std::move(shopId), start, end);
        };
        reads.deliveredOrders = [orders](QString shopId, Timestamp start, Timestamp end) {
            return orders->getOrdersByDateRange(std::move(shopId), start, end, OrderDateField::delivered);
        };
        reads.fallbackRate = ExchangeRate::kFallbackRate;
        // The controller holds the clock by reference and the list checks below use raw pointers,
        // so the deleter's captures keep those objects alive until the controller is deleted.
        auto controller = std::shared_ptr<DashboardController>(
            new DashboardController(shop.get(), std::move(reads), *clock),
            [shop, sales, installments, orders, salesList, clients, clock](DashboardController *p) { delete p; });
        controller->listenTo(salesList.get(), &ShopSalesList::changed,
                             [list = salesList.get()] { return list->state().status == LoadStatus::loaded; });
        controller->listenTo(clients.get(), &ShopClientsList::changed,
                             [list = clients.get()] { return list->state().status == LoadStatus::loaded; });
        // Comes last, once both lists are connected; until then their signals start nothing
        // because m_built is false.
        controller->build();
        return controller;
    }};

} // namespace norvale
