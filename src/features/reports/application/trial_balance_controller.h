#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/account_balances.h"
#include "features/reports/application/ledger_sources.h"
#include "features/reports/application/trial_balance_state.h"
#include "features/reports/domain/trial_balance.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class ReportCacheService;

// Computes a shop's trial balance as of an instant from its cloud documents of the 365 × 24 hours
// before it: the cached result of the same shop and instant first, then the seven posting steps
// (the general ledger's own rules and reads), the rows, the cache, and the fresh result. There
// are no opening balances: activity before the window does not count.
//
// Every run takes a sequence number; only the latest run changes the state or writes the cache. A
// failed run keeps the result it holds and sets `error` all the same: a failure is never silent.
class TrialBalanceController : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kWindowMillis = 365LL * 24 * 3600 * 1000;

    struct Services {
        std::shared_ptr<CloudDatabase> database;
        std::shared_ptr<ReportCacheService> cache;
        std::shared_ptr<const Clock> clock;
        // The shop's current dinars per dollar; none while it is unknown (the fallback is used).
        std::function<std::optional<double>()> currentRate;
    };

    explicit TrialBalanceController(Services services, QObject *parent = nullptr);
    ~TrialBalanceController() override;

    const TrialBalanceState &state() const { return m_state; }

    // Completes when the run is over; its results arrive through the state.
    QCoro::Task<void> generateTrialBalance(Timestamp asOfDate, QString shopId);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(TrialBalanceState state);
    bool isCurrent(quint64 run) const { return run == m_sequence; }
    ledger_sources::Context sourceContext() const;

    // Each adds its documents' postings and answers whether one of its queries reached the limit.
    QCoro::Task<bool> _processSalesForBalance(QString shopId, Timestamp start, Timestamp end, AccountBalances &map);
    QCoro::Task<bool> _processOnlineOrdersForBalance(QString shopId, Timestamp start, Timestamp end, AccountBalances &map);
    QCoro::Task<bool> _processExpensesForBalance(QString shopId, Timestamp start, Timestamp end, AccountBalances &map);
    QCoro::Task<bool> _processPurchaseOrdersForBalance(QString shopId, Timestamp start, Timestamp end,
                                                       AccountBalances &map);
    QCoro::Task<bool> _processReturnsForBalance(QString shopId, Timestamp start, Timestamp end, AccountBalances &map);
    QCoro::Task<bool> _processOwnerTransactionsForBalance(QString shopId, Timestamp start, Timestamp end,
                                                          AccountBalances &map);
    QCoro::Task<bool> _processCashDrawerForBalance(QString shopId, Timestamp start, Timestamp end, AccountBalances &map);

    Services m_services;
    TrialBalanceState m_state;
    // The shop whose result the state holds.
    QString m_shopId;
    quint64 m_sequence = 0;
};

extern const Provider<TrialBalanceController> trialBalanceControllerProvider;

} // namespace norvale
