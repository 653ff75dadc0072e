#include "features/dashboard/application/dashboard_controller.h"

#include "core/providers/clock_provider.h"
#include "features/discounts/application/sale_discount_figures.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/sales/application/sales_providers.h"
#include "features/settings/domain/exchange_rate.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDashboard, "norvale.dashboard.controller")

namespace norvale {

DashboardMetrics DashboardMetrics::compute(const QList<Sale> &sales, const QList<OnlineOrder> &deliveredOrders,
                                           const Timestamp &now, double fallbackRate)
{
    const IraqDay day = IraqDay::of(now);
    DashboardMetrics m;
    for (const Sale &sale : sales) {
        if (!day.contains(sale.createdAt))
            continue;
        m.todaysRevenue += sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency;
        if (sale.saleType == u"online"_s)
            continue;
        const SaleDiscountFigures figures = SaleDiscountFigures::of(sale, fallbackRate);
        m.totalDiscountsGiven += figures.lines;
        if (figures.cart > 0)
            m.totalDiscountsGiven += figures.cart;
    }
    for (const OnlineOrder &order : deliveredOrders) {
        if (order.status == OrderStatus::delivered && day.contains(order.effectiveDate()))
            m.todaysRevenue += order.isUsd() ? order.total * fallbackRate : order.total;
    }
    if (m.todaysRevenue > 0)
        m.discountPercentageOfSales = m.totalDiscountsGiven / (m.todaysRevenue + m.totalDiscountsGiven) * 100;
    return m;
}

DashboardController::DashboardController(CurrentShopSource *shop, std::shared_ptr<ShopSalesList> sales,
                                         DeliveredOrders orders, Clock &clock, QObject *parent)
    : QObject(parent), m_shop(shop), m_sales(std::move(sales)), m_orders(std::move(orders)), m_clock(clock)
{
    if (m_shop)
        connect(m_shop.data(), &CurrentShopSource::shopStateChanged, this, &DashboardController::recompute);
    if (m_sales)
        connect(m_sales.get(), &ShopSalesList::changed, this, &DashboardController::recompute);
    recompute();
}

void DashboardController::recompute()
{
    DashboardState next;
    const std::optional<QString> shopId = currentShopId(m_shop.data());
    if (!shopId) {
        // No current shop: every figure is 0.
        next.status = LoadStatus::loaded;
    } else if (!m_sales || m_sales->state().status == LoadStatus::loading) {
        next.status = LoadStatus::loading;
    } else if (m_sales->state().status == LoadStatus::failed) {
        next.status = LoadStatus::failed;
        next.error = m_sales->state().error;
    } else {
        QList<OnlineOrder> orders;
        try {
            if (m_orders)
                orders = m_orders(*shopId);
        } catch (const std::exception &e) {
            // The discount figures stand without the online revenue; the share then reads higher.
            qCWarning(lcDashboard) << "delivered online orders of" << *shopId << "not read:" << e.what();
        }
        next.status = LoadStatus::loaded;
        next.metrics = DashboardMetrics::compute(m_sales->state().sales, orders, m_clock.now(), ExchangeRate::kFallbackRate);
    }
    m_state = next;
    Q_EMIT stateChanged();
}

const Provider<DashboardController> dashboardControllerProvider{
    "dashboardControllerProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto orders = c.read(onlineOrdersRepositoryProvider);
        auto clock = c.read(clockProvider);
        return std::shared_ptr<DashboardController>(
            new DashboardController(shop.get(), c.read(_baseSalesProvider),
                                    [orders](const QString &shopId) {
                                        return orders->localOrders(shopId, OrderStatus::delivered);
                                    },
                                    *clock),
            [shop, orders, clock](DashboardController *p) { delete p; });
    }};

} // namespace norvale
