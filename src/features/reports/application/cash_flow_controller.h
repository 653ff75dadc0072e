#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/cash_flow.h"
#include "features/reports/application/period_statement.h"
#include "features/reports/application/statement_reads.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class ExpenseRepository;
class LocalStorageService;
class ReturnRepository;
class SalesRepository;
class ShopRepository;

using CashFlowState = PeriodStatementState<CashFlowData>;

// Reads what a cash flow statement is made of. A read that fails fails the statement; none is
// taken as a line of 0 or a part of its list. The installments keep their own guard: a failed
// read of them counts 0 and the statement stands.
class CashFlowSources {
public:
    struct Repositories {
        std::shared_ptr<ShopRepository> shops;
        std::shared_ptr<SalesRepository> sales;
        std::shared_ptr<ExpenseRepository> expenses;
        std::shared_ptr<ReturnRepository> returns;
        LocalStorageService *local = nullptr;
        // The online-order repository's orders created in the period.
        OnlineOrdersRead onlineOrders;
        // The installment repository's payments of the period.
        InstallmentPaymentsRead installmentPayments;
        // The shop's current dinars per dollar, for orders that stored no rate.
        std::function<double()> currentRate;
    };

    explicit CashFlowSources(Repositories repositories) : m_r(std::move(repositories)) {}

    QCoro::Task<CashFlowInputs> load(QString shopId, Timestamp start, Timestamp end) const;
    QCoro::Task<CashFlowData> compute(QString shopId, Timestamp start, Timestamp end) const;

private:
    Repositories m_r;
};

// The cash flow statement of a shop for a chosen period; computed only when asked.
class CashFlowController : public QObject {
    Q_OBJECT
public:
    using Compute = std::function<QCoro::Task<CashFlowData>(QString shopId, Timestamp start, Timestamp end)>;
    struct Services {
        Compute compute;
        std::shared_ptr<const Clock> clock;
    };

    explicit CashFlowController(Services services, QObject *parent = nullptr);
    ~CashFlowController() override;

    // No statement, not loading, no error, the current Iraq month.
    static CashFlowState build(const Clock &clock);
    const CashFlowState &state() const { return m_runs.state(); }

    QCoro::Task<void> generateCashFlow(QString shopId, Timestamp startDate, Timestamp endDate);
    // The period only; nothing is computed.
    void setDateRange(Timestamp startDate, Timestamp endDate);
    void setThisMonth();
    void setLastMonth();
    void setThisYear();

Q_SIGNALS:
    void stateChanged();

private:
    Services m_services;
    PeriodStatementRuns<CashFlowData> m_runs;
};

// A new controller for each screen that opens the statement (the screen invalidates it first).
extern const Provider<CashFlowController> cashFlowControllerProvider;

} // namespace norvale
