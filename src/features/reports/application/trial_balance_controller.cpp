/*
 * Computes a shop's trial balance as of a date by letting a row of ledger steps add to one shared
 * set of account balances. A request first publishes the loading state, then a cached balance if
 * one can be read, and computes afresh in either case, replacing both the cache entry and the
 * state. Each run takes a number from m_sequence and gives up after a step once the controller is
 * gone or a newer run has started, so an overtaken run stores and publishes nothing further.
 */
#include "features/reports/application/trial_balance_controller.h"

#include "core/base/async.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "features/reports/data/report_cache_service.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_LOGGING_CATEGORY(lcTrialBalance, "norvale.reports.trial_balance")

using namespace Qt::StringLiterals;

namespace norvale {

TrialBalanceController::TrialBalanceController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Reads the clock through the member, since the parameter has been moved from.
    m_state.asOfDate = Timestamp::fromDateTime(ShopDateUtils::todayInIraq(*m_services.clock));
}

TrialBalanceController::~TrialBalanceController() = default;

void TrialBalanceController::setState(TrialBalanceState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

ledger_sources::Context TrialBalanceController::sourceContext() const
{
    const std::optional<double> rate = m_services.currentRate ? m_services.currentRate() : std::nullopt;
    // Only a finite rate above 0 is used. A missing rate, 0 or NaN gives way to the fallback, so
    // no such value reaches the conversions.
    return {m_services.database, rate && std::isfinite(*rate) && *rate > 0 ? *rate : ExchangeRate::kFallbackRate};
}

// The shop id is taken by value because the coroutine still needs it after its waits, when a
// caller's string might be gone.
QCoro::Task<void> TrialBalanceController::generateTrialBalance(Timestamp asOfDate, QString shopId)
{
    // Raising the number overtakes any run still waiting, which notices at its next check.
    const quint64 run = ++m_sequence;
    QPointer<TrialBalanceController> self(this);

    TrialBalanceStateChanges loading;
    loading.isLoading = true;
    loading.asOfDate = asOfDate;
    loading.servedFromCache = false;
    loading.limitExceeded = false;
    // Another shop's figures never stand under this shop's request.
    if (m_shopId != shopId) {
        // Emplacing nullopt asks for the balance to be cleared, while a field left alone asks for
        // no change. m_shopId is not updated here: it names the shop of the last published balance
        // and moves only with one.
        loading.trialBalance.emplace(std::nullopt);
        loading.fetchedAt.emplace(std::nullopt);
    }
    setState(m_state.copyWith(loading));

    const QString key = ReportCacheService::trialBalanceKey(shopId, asOfDate);
    if (const std::optional<CachedReport> cached = m_services.cache->read(key)) {
        try {
            TrialBalanceStateChanges shown;
            // Still loading, because the cached figures only bridge the time until the fresh ones
            // arrive.
            shown.isLoading = true;
            // Parsing may throw. It comes before m_shopId and the state are touched, so an
            // unreadable entry changes neither.
            shown.trialBalance.emplace(TrialBalance::fromJson(cached->payload));
            shown.fetchedAt.emplace(cached->fetchedAt);
            shown.servedFromCache = true;
            shown.limitExceeded = cached->limitExceeded;
            m_shopId = shopId;
            setState(m_state.copyWith(shown));
        } catch (const std::exception &e) {
            qCWarning(lcTrialBalance).noquote() << "cached trial balance" << key << "not readable, computing afresh:"
                                                << e.what();
        }
    }

    try {
        // The balance covers a fixed window that ends at the requested date, not the shop's whole
        // past.
        const Timestamp start = asOfDate.addMillis(-kWindowMillis);
        AccountBalances balances;
        bool limit = false;
        using Step = QCoro::Task<bool> (TrialBalanceController::*)(QString, Timestamp, Timestamp, AccountBalances &);
        // Pointers to the step methods, which share one signature, so that a single loop can apply
        // the same checks after each. A new source needs a method and an entry here.
        static constexpr Step kSteps[] = {
            &TrialBalanceController::_processSalesForBalance,
            &TrialBalanceController::_processOnlineOrdersForBalance,
            &TrialBalanceController::_processExpensesForBalance,
            &TrialBalanceController::_processPurchaseOrdersForBalance,
            &TrialBalanceController::_processReturnsForBalance,
            &TrialBalanceController::_processOwnerTransactionsForBalance,
            &TrialBalanceController::_processCashDrawerForBalance,
        };
        for (const Step step : kSteps) {
            // Awaited one at a time, as the steps write to the same balances.
            const bool reached = co_await (this->*step)(shopId, start, asOfDate, balances);
            // A newer request owns the state now.
            if (!self || !isCurrent(run))
                co_return;
            // One step at its limit marks the whole balance: false, true, false ends as true.
            limit = limit || reached;
        }
        TrialBalance result = balances.rows(asOfDate);
        // Written under the key read above, together with the limit flag, so a later showing from
        // the cache carries the same mark.
        m_services.cache->write(key, result.toJson(), limit);

        TrialBalanceStateChanges done;
        done.isLoading = false;
        done.trialBalance.emplace(std::move(result));
        done.fetchedAt.emplace(m_services.clock->now());
        done.servedFromCache = false;
        done.limitExceeded = limit;
        // Set along with the figures, so the next request can tell whether they belong to its
        // shop.
        m_shopId = shopId;
        setState(m_state.copyWith(done));
    } catch (...) {
        const QString what = describeException(std::current_exception());
        // Tested before isCurrent, which is called on the controller itself.
        if (!self)
            co_return;
        if (!isCurrent(run)) {
            // The state now belongs to the newer run, so this failure is logged and not shown.
            qCInfo(lcTrialBalance).noquote() << "a superseded trial balance run failed:" << what;
            co_return;
        }
        qCWarning(lcTrialBalance).noquote() << "trial balance of" << shopId << "not computed:" << what;
        // The result held stays with its flags, beside the error.
        TrialBalanceStateChanges failed;
        failed.isLoading = false;
        failed.error = TrialBalanceState::kError;
        setState(m_state.copyWith(failed));
    }
}

// Like the steps after it, passes one ledger source a context and the window. The amounts go
// straight into map, which lives in the waiting caller's frame; the returned bool says whether the
// source reached its limit.
QCoro::Task<bool> TrialBalanceController::_processSalesForBalance(QString shopId, Timestamp start, Timestamp end,
                                                                  AccountBalances &map)
{
    co_return co_await ledger_sources::sales(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> TrialBalanceController::_processOnlineOrdersForBalance(QString shopId, Timestamp start, Timestamp end,
                                                                         AccountBalances &map)
{
    co_return co_await ledger_sources::onlineOrders(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> TrialBalanceController::_processExpensesForBalance(QString shopId, Timestamp start, Timestamp end,
                                                                     AccountBalances &map)
{
    co_return co_await ledger_sources::expenses(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> TrialBalanceController::_processPurchaseOrdersForBalance(QString shopId, Timestamp start,
                                                                           Timestamp end, AccountBalances &map)
{
    co_return co_await ledger_sources::purchaseOrders(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> TrialBalanceController::_processReturnsForBalance(QString shopId, Timestamp start, Timestamp end,
                                                                    AccountBalances &map)
{
    co_return co_await ledger_sources::returns(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> TrialBalanceController::_processOwnerTransactionsForBalance(QString shopId, Timestamp start,
                                                                              Timestamp end, AccountBalances &map)
{
    co_return co_await ledger_sources::ownerTransactions(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> TrialBalanceController::_processCashDrawerForBalance(QString shopId, Timestamp start, Timestamp end,
                                                                       AccountBalances &map)
{
    // Cash in, cash out and unclassified movements stay out of the trial balance.
    co_return co_await ledger_sources::cashDrawer(sourceContext(), shopId, start, end,
                                                  ledger_journal::CashMovementScope::BetweenAccountsOnly, map);
}

const Provider<TrialBalanceController> trialBalanceControllerProvider{
    "trialBalanceControllerProvider", [](ProviderContainer &c) {
        // Held weakly, so the balance does not keep the rate controller alive.
        const std::weak_ptr<ExchangeRateController> rates = c.read(exchangeRateControllerProvider);
        TrialBalanceController::Services services;
        services.database = c.read(firestoreProvider);
        services.cache = c.read(reportCacheServiceProvider);
        services.clock = c.read(clockProvider);
        // Looks the rate up at each call instead of storing it, so a later run uses the rate then
        // in force. No controller or no rate gives none, and sourceContext falls back.
        services.currentRate = [rates]() -> std::optional<double> {
            const std::shared_ptr<ExchangeRateController> r = rates.lock();
            const std::optional<ExchangeRate> rate = r ? r->currentRate() : std::nullopt;
            return rate ? std::optional<double>(rate->usdToIqdRate) : std::nullopt;
        };
        return std::make_shared<TrialBalanceController>(std::move(services));
    }};

} // namespace norvale
