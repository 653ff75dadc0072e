#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/cashier_performance_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class FinancialFactsService;
struct CashDrawerSession;
struct Employee;
struct ReturnTransaction;
struct Sale;

// What one period's rows are made of.
struct CashierPerformanceInputs {
    // The period's sales, newest first, each with its cost as sold (the sales facts' cost).
    QList<Sale> sales;
    QList<double> costsAsSold;
    // The period's returns, by the day the goods came back.
    QList<ReturnTransaction> returns;
    // The drawer sessions opened in the period.
    QList<CashDrawerSession> sessions;
    QList<Employee> employees;
    // The seller key of a sale stored on this machine that is not among the period's sales
    // (an older sale brought back in the period); none when the sale is not here.
    std::function<std::optional<QString>(const QString &saleId)> sellerOfStoredSale;
    // An open session counts up to the earlier of these.
    Timestamp periodEnd;
    Timestamp now;
    bool fromThisMachineOnly = false;
};

// The employee performance report of one shop: one row per person who sold, ran the drawer or
// had a return charged in a period, with the team's totals. The period comes from
// loadSalesPeriod, so the team's net sales are the income statement's point-of-sale revenue
// after refunds; a return is charged to the seller of the sale it brings back. It only reads.
class CashierPerformanceController : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::shared_ptr<const FinancialFactsService> facts;
        // The sessions opened in [start, end] (CashDrawerRepository::getSessionsForDateRange).
        std::function<QCoro::Task<QList<CashDrawerSession>>(QString shopId, Timestamp start, Timestamp end)> sessions;
        // The shop's employees as their list first stands (EmployeeRepository::getEmployees).
        std::function<QList<Employee>(const QString &shopId)> employees;
        // A sale stored on this machine, whatever its date; none when it is not here.
        std::function<std::optional<Sale>(const QString &shopId, const QString &saleId)> storedSale;
        std::shared_ptr<const Clock> clock;
    };

    // Starts with the last 30 Iraq days as its period and loads this month at once (the month
    // the screen asks for after its first frame).
    CashierPerformanceController(QString shopId, Sources sources, QObject *parent = nullptr);
    ~CashierPerformanceController() override;

    const CashierPerformanceState &state() const { return m_state; }
    const QString &shopId() const { return m_shopId; }

    // The whole Iraq days of the instants `startDate` and `endDate` (the state's when absent), so a
    // picked last day counts whole. Completes once its report or its error is in the state, or
    // once a newer load superseded it; never fails.
    QCoro::Task<void> loadReport(std::optional<QDateTime> startDate = std::nullopt,
                                 std::optional<QDateTime> endDate = std::nullopt);
    // Monday of this Iraq week to the end of today; returns at once.
    void loadThisWeek();
    // The first of this Iraq month to the end of today; returns at once.
    void loadThisMonth();

    static CashierPerformanceReportModel buildReport(const CashierPerformanceInputs &inputs);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(CashierPerformanceState state);

    QString m_shopId;
    Sources m_sources;
    CashierPerformanceState m_state;
    ReportLoadSequence m_loads;
};

// One controller per shop id, kept for the run: a reopened screen first shows the last report.
extern const ProviderFamily<CashierPerformanceController, QString> cashierPerformanceControllerProvider;

} // namespace norvale
