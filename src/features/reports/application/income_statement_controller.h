#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/income_statement.h"
#include "features/reports/application/period_statement.h"
#include "features/reports/application/statement_reads.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class DataVersion;
class ExpenseRepository;
class FinancialFactsService;
class InventoryRepository;
class LocalStorageService;
class ShopRepository;

using IncomeStatementState = PeriodStatementState<IncomeStatementData>;

// Reads what an income statement is made of. A read that fails fails the statement: none is
// taken as a line of 0. Only the installments, shown for information, keep their own guard: a
// failed read of them leaves both figures at 0 and the statement stands.
class IncomeStatementSources {
public:
    struct Repositories {
        std::shared_ptr<ShopRepository> shops;
        std::shared_ptr<FinancialFactsService> facts;
        std::shared_ptr<ExpenseRepository> expenses;
        std::shared_ptr<InventoryRepository> inventory;
        LocalStorageService *local = nullptr;
        // The installment repository's payments of the period.
        InstallmentPaymentsRead installmentPayments;
    };

    explicit IncomeStatementSources(Repositories repositories) : m_r(std::move(repositories)) {}

    QCoro::Task<IncomeStatementInputs> load(QString shopId, Timestamp start, Timestamp end) const;
    QCoro::Task<IncomeStatementData> compute(QString shopId, Timestamp start, Timestamp end) const;

private:
    Repositories m_r;
};

// The income statement of a shop for a chosen period. A change of the business data (a sale rung
// up while the owner reads) keeps the period and the statement on show and computes the same
// period again once the running computation ends, once however many changes came meanwhile.
class IncomeStatementController : public QObject {
    Q_OBJECT
public:
    using Compute = std::function<QCoro::Task<IncomeStatementData>(QString shopId, Timestamp start, Timestamp end)>;
    struct Services {
        Compute compute;
        std::shared_ptr<const Clock> clock;
        // Optional: without it the statement is computed only when asked.
        std::shared_ptr<DataVersion> dataVersion;
    };

    explicit IncomeStatementController(Services services, QObject *parent = nullptr);
    ~IncomeStatementController() override;

    // No statement, not loading, no error, the current Iraq month.
    static IncomeStatementState build(const Clock &clock);
    const IncomeStatementState &state() const { return m_runs.state(); }

    // Completes when the computation is over; its result arrives through the state.
    QCoro::Task<void> generateIncomeStatement(QString shopId, Timestamp startDate, Timestamp endDate);
    // The period only; nothing is computed.
    void setDateRange(Timestamp startDate, Timestamp endDate);
    void setThisMonth();
    void setLastMonth();
    void setThisYear();
    void setLastYear();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> run(QString shopId, Timestamp startDate, Timestamp endDate, bool shown);
    void dataChanged();
    void rerunIfAsked();

    Services m_services;
    PeriodStatementRuns<IncomeStatementData> m_runs;
    // The shop of the last computation asked for: the one a data change recomputes.
    std::optional<QString> m_shopId;
    bool m_rerunAsked = false;
};

// A new controller for each screen that opens the statement (the screen invalidates it first).
extern const Provider<IncomeStatementController> incomeStatementControllerProvider;

} // namespace norvale
