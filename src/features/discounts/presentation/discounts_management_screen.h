#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/sales/domain/sale.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class DashboardController;
class FeatureGate;
class FilteredSales;
struct DashboardMetrics;

// The read-only overview of the discounts given today, behind the discount management feature's
// gate: the day's two figures, the kinds of discounts with the way to the standing product
// discounts, and today's sales that carry a discount. It keeps no state of its own: it redraws
// from the dashboard metrics and the sales list whenever either changes. Today is the shop's Iraq
// day, from its first to its last millisecond, for the figures and the list alike.
class DiscountsManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة الخصومات");
    static constexpr int kShownSales = 5;
    static constexpr unsigned kShareAlarmColour = 0xFFE91E63;  // pink: a share above 10 %
    static constexpr unsigned kShareColour = 0xFF2196F3;       // blue

    // Reads the dashboard controller, the sales list, the current shop and the clock from the
    // container; the action tile opens the product discount screen through the navigation.
    explicit DiscountsManagementScreen(ProviderContainer &container, QWidget *parent = nullptr);
    DiscountsManagementScreen(std::shared_ptr<DashboardController> dashboard, std::shared_ptr<FilteredSales> sales,
                              std::shared_ptr<CurrentShopSource> shop, Clock &clock,
                              std::function<void()> openProductDiscounts, QWidget *parent = nullptr);
    ~DiscountsManagementScreen() override;

    FeatureGate *gate() const { return m_gate; }
    QWidget *summaryCard() const { return m_summary; }
    QWidget *salesCard() const { return m_sales; }
    QWidget *actionTile() const { return m_actionTile; }
    // The sale cards shown now, in order.
    QList<QWidget *> saleCards() const;

    void redraw();

private:
    void build();
    void fillSummary();
    void fillSales();
    QWidget *_buildTodaysSummary();
    QWidget *_buildSummaryGrid(const DashboardMetrics &metrics, QWidget *parent);
    QWidget *_buildSummaryItem(const QString &icon, const QString &value, const QString &label, const QColor &color,
                               const QString &name, QWidget *parent);
    QWidget *_buildDiscountInfo();
    QWidget *_buildInfoAdaptiveRow(const QString &label, const QString &value, QWidget *parent);
    QWidget *_buildActionTile(QWidget *parent);
    QWidget *_buildSalesWithDiscounts();
    QWidget *_buildViewMoreButton(int more, QWidget *parent);
    QWidget *_buildSaleDiscountCard(const Sale &sale, QWidget *parent);

    std::shared_ptr<DashboardController> m_dashboard;
    std::shared_ptr<FilteredSales> m_salesList;
    std::shared_ptr<CurrentShopSource> m_shop;
    Clock &m_clock;
    std::function<void()> m_openProductDiscounts;

    FeatureGate *m_gate = nullptr;
    QWidget *m_summary = nullptr;
    QVBoxLayout *m_summaryBody = nullptr;
    QWidget *m_sales = nullptr;
    QVBoxLayout *m_salesBody = nullptr;
    QWidget *m_actionTile = nullptr;
};

} // namespace norvale
