#pragma once

#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"
#include "features/reports/application/sales_period_analysis.h"
#include "features/reports/domain/returns_analysis_state.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The returns analysis of one shop: the period's returns against its sales, the refunds, whole
// and partial returns and the ten products returned most. Its period is read through
// loadSalesPeriod, so its sales and refunds are the other reports' for the same days. It only reads.
class ReturnsAnalysisController : public QObject {
    Q_OBJECT
public:
    static constexpr int kTopProducts = 10;

    using Sources = SalesPeriodAnalysisSources;

    // Starts with this month (the screen's highlighted chip) and loads it at once.
    ReturnsAnalysisController(QString shopId, Sources sources, QObject *parent = nullptr);
    ~ReturnsAnalysisController() override;

    const ReturnsAnalysisState &state() const { return m_analysis.state(); }

    // The Iraq days of the instants `start` and `end` (the state's when absent), both whole.
    // Completes once the state is published; never fails.
    QCoro::Task<void> loadReport(std::optional<QDateTime> start = std::nullopt,
                                 std::optional<QDateTime> end = std::nullopt);
    // The Iraq calendar days `first` to `last`, as a date picker gives them.
    QCoro::Task<void> loadDays(QDate first, QDate last);
    // The first Iraq day of this month to the end of today.
    QCoro::Task<void> loadThisMonth();

    // The report of the sales, returns and catalogue of a period. A returned product's amount is
    // its lines' share of their return's refund, so the products add up to the refund total (but
    // for returns without lines).
    static ReturnsAnalysisReportModel buildReport(const QList<Sale> &sales, const QList<ReturnTransaction> &returns,
                                                  const QList<Product> &products, double currentRate);

Q_SIGNALS:
    void stateChanged();

private:
    SalesPeriodAnalysis<ReturnsAnalysisState, ReturnsAnalysisStateChanges> m_analysis;
};

// One controller per shop, kept for the run.
extern const ProviderFamily<ReturnsAnalysisController, QString> returnsAnalysisControllerProvider;

} // namespace norvale
