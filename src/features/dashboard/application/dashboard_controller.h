#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"
#include "features/sales/domain/sale.h"
#include "shared/features/access_sources.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class ShopSalesList;

// The home dashboard's figures of the current shop's Iraq business day, in dinars.
struct DashboardMetrics {
    // Over today's point-of-sale sales: each line's discount (lines that carry one, when above 0;
    // a dollar line's at the sale's stored rate) plus the cart discount when above 0.
    double totalDiscountsGiven = 0;
    // totalDiscountsGiven / (revenue + totalDiscountsGiven) x 100 when today's revenue is above 0,
    // else 0.
    double discountPercentageOfSales = 0;
    // Today's sales' totals less their refunds, plus today's delivered online orders.
    double todaysRevenue = 0;

    // The figures of the Iraq day holding `now`, from the shop's sales and its delivered online
    // orders (each counted on the day it was delivered).
    static DashboardMetrics compute(const QList<Sale> &sales, const QList<OnlineOrder> &deliveredOrders,
                                    const Timestamp &now, double fallbackRate);

    friend bool operator==(const DashboardMetrics &, const DashboardMetrics &) = default;
};

struct DashboardState {
    LoadStatus status = LoadStatus::loading;
    DashboardMetrics metrics;
    QString error;
};

// The current shop's dashboard metrics as loading, failed or a value, recomputed silently whenever
// the shop's sales list or the current shop changes; without a current shop every figure is 0.
class DashboardController final : public QObject {
    Q_OBJECT
public:
    using DeliveredOrders = std::function<QList<OnlineOrder>(const QString &shopId)>;

    DashboardController(CurrentShopSource *shop, std::shared_ptr<ShopSalesList> sales, DeliveredOrders orders,
                        Clock &clock, QObject *parent = nullptr);

    const DashboardState &state() const { return m_state; }
    void recompute();

Q_SIGNALS:
    void stateChanged();

private:
    QPointer<CurrentShopSource> m_shop;
    std::shared_ptr<ShopSalesList> m_sales;
    DeliveredOrders m_orders;
    Clock &m_clock;
    DashboardState m_state;
};

// Over the container's shop controller, the shop's sales list, its online orders and the clock.
extern const Provider<DashboardController> dashboardControllerProvider;

} // namespace norvale
