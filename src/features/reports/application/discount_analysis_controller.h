#pragma once

#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"
#include "features/products/domain/product.h"
#include "features/reports/application/sales_period_analysis.h"
#include "features/reports/domain/discount_analysis_state.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The discount analysis of one shop: how much the period gave away, on invoices or on products, at
// the till or online, and on which products most. Its period is read through loadSalesPeriod, so
// its net sales are the other reports' sales before refunds. It only reads.
class DiscountAnalysisController : public QObject {
    Q_OBJECT
public:
    static constexpr int kTopProducts = 10;

    using Sources = SalesPeriodAnalysisSources;

    // Starts with this month (the screen's highlighted chip) and loads it at once.
    DiscountAnalysisController(QString shopId, Sources sources, QObject *parent = nullptr);
    ~DiscountAnalysisController() override;

    const DiscountAnalysisState &state() const { return m_analysis.state(); }

    // The Iraq days of the instants `start` and `end` (the state's when absent), both whole.
    // Completes once the state is published; never fails.
    QCoro::Task<void> loadReport(std::optional<QDateTime> start = std::nullopt,
                                 std::optional<QDateTime> end = std::nullopt);
    // The Iraq calendar days `first` to `last`, as a date picker gives them.
    QCoro::Task<void> loadDays(QDate first, QDate last);
    // The first Iraq day of this month to the end of today.
    QCoro::Task<void> loadThisMonth();

    // The report of a period's sales and orders (orders of any status: only delivered ones count).
    // Dollar amounts are turned into dinars at the record's rate, else at `currentRate`.
    static DiscountAnalysisReportModel buildReport(const QList<Sale> &sales, const QList<OnlineOrder> &orders,
                                                   const QList<Product> &products, double currentRate);

Q_SIGNALS:
    void stateChanged();

private:
    SalesPeriodAnalysis<DiscountAnalysisState, DiscountAnalysisStateChanges> m_analysis;
};

// One controller per shop, kept for the run.
extern const ProviderFamily<DiscountAnalysisController, QString> discountAnalysisControllerProvider;

} // namespace norvale
