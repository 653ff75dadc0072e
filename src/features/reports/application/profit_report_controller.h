#pragma once

#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/expenses/domain/expense_record.h"
#include "features/installments/domain/installment_payment.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/reports/application/financial_facts.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/profit_report_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

// The profit and loss of a period: revenue and cost of goods from the period's sales facts, the
// operating expenses, the stock the period lost, net profit and the margins, and apart, the cash
// collected on instalment plans. Only the latest request publishes: an older one that ends later
// changes nothing, and the report stays loading until the latest has ended.
class ProfitReportController : public QObject {
    Q_OBJECT
public:
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Sources {
        // The period's sales facts (FinancialFactsService::coreSalesFacts).
        std::function<QCoro::Task<CoreSalesFacts>(QString shopId, QDateTime start, QDateTime end)> facts;
        std::function<QCoro::Task<QList<ExpenseRecord>>(QString shopId, Timestamp start, Timestamp end)> expenses;
        // The period's stock movements, both ends included.
        std::function<QCoro::Task<QList<InventoryMovement>>(QString shopId, QDateTime start, QDateTime end)> movements;
        // Each product's cost price in dinars, read only when the period lost stock.
        std::function<QHash<QString, double>(QString shopId)> productCosts;
        std::function<QCoro::Task<QList<InstallmentPayment>>(QString shopId, Timestamp start, Timestamp end)>
            installmentPayments;
    };

    explicit ProfitReportController(Sources sources, QObject *parent = nullptr);

    const ProfitReportState &state() const { return m_state; }

    // The report of [startDate, endDate] (Iraq-day bounds), its start capped at the start of the
    // Iraq day 365 days before the end's day. Completes once the outcome is in the state.
    QCoro::Task<void> generateReport(QString shopId, QDateTime startDate, QDateTime endDate);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(ProfitReportState state);

    Sources m_sources;
    ProfitReportState m_state;
    ReportLoadSequence m_loads;
};

// The controller lives while a screen holds it: `watch` answers the live one, or a new one in the
// initial state when no screen holds one any more, so every opening of the report starts afresh.
class ProfitReportControllers {
public:
    explicit ProfitReportControllers(std::function<ProfitReportController::Sources()> sources)
        : m_sources(std::move(sources)) {}
    std::shared_ptr<ProfitReportController> watch();

private:
    std::function<ProfitReportController::Sources()> m_sources;
    std::weak_ptr<ProfitReportController> m_live;
};

// Over the financial facts, the expense, stock, product and instalment records of the container.
extern const Provider<ProfitReportControllers> profitReportControllerProvider;

} // namespace norvale
