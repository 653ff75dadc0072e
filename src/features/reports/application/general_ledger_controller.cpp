/*
 * Builds a shop's ledger for a period and publishes it through one state object and its signal.
 * generateLedger first shows a cached copy when one can be read, then passes a working map through
 * the processors, merges it, stores the result and shows it. The processors are thin wrappers over
 * ledger_sources, to which they hand the database and a usable dollar rate. A run can be suspended
 * in each processor, so its number and a guarded pointer decide afterwards whether it may still
 * touch the state.
 */
#include "features/reports/application/general_ledger_controller.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/ledger_journal.h"
#include "features/reports/application/ledger_sources.h"
#include "features/reports/data/report_cache_service.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

Q_LOGGING_CATEGORY(lcGeneralLedger, "norvale.reports.general_ledger")

using namespace Qt::StringLiterals;

namespace norvale {

// The first state is read from the clock during construction, so `clock` must be set and
// m_services must stay declared before m_state, since members are initialised in declaration
// order.
GeneralLedgerController::GeneralLedgerController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_state(GeneralLedgerState::initial(Timestamp::fromDateTime(ShopDateUtils::todayInIraq(*m_services.clock))))
{
}

GeneralLedgerController::~GeneralLedgerController() = default;

void GeneralLedgerController::setState(GeneralLedgerState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

double GeneralLedgerController::rateForDollars() const
{
    // A missing callback, an unknown rate, NaN, infinity, zero and negative numbers all end in the
    // fallback, so none of them reaches an amount. A rate of 1450 passes through; 0 or -5 gives
    // kFallbackRate.
    const std::optional<double> rate = m_services.currentRate ? m_services.currentRate() : std::nullopt;
    return rate && std::isfinite(*rate) && *rate > 0 ? *rate : ExchangeRate::kFallbackRate;
}

QCoro::Task<void> GeneralLedgerController::generateLedger(QString shopId, Timestamp startDate, Timestamp endDate)
{
    // Taken before the first suspension: from here on isCurrent is false for any earlier run. With
    // run 1 still waiting, a second call makes m_sequence 2, and run 1 stops at its next check.
    const quint64 run = ++m_sequence;
    // Becomes null if the controller is destroyed while this coroutine is suspended, so it is
    // tested before any member is used after a co_await.
    QPointer<GeneralLedgerController> self(this);

    // The ledger on show stays only while it answers the same question: another shop's or another
    // period's figures never stand under the requested period.
    const bool sameQuestion = m_state.ledger && m_ledgerShopId == shopId && m_state.startDate == startDate
                              && m_state.endDate == endDate;
    // No error is given here, so copyWith clears the one left by the previous run.
    GeneralLedgerStateChanges loading;
    loading.isLoading = true;
    loading.startDate = startDate;
    loading.endDate = endDate;
    loading.servedFromCache = false;
    loading.limitExceeded = false;
    if (!sameQuestion) {
        loading.ledger.emplace(std::nullopt);
        loading.fetchedAt.emplace(std::nullopt);
    }
    setState(m_state.copyWith(loading));

    const QString key = ReportCacheService::generalLedgerKey(shopId, startDate, endDate);
    if (const std::optional<CachedReportText> cached = m_services.cache->readText(key)) {
        try {
            GeneralLedgerStateChanges shown;
            shown.isLoading = true;
            // Parsing comes before m_ledgerShopId and the state are touched, so a payload that
            // throws leaves both as they were and the run goes on to compute.
            shown.ledger.emplace(GeneralLedger::fromJsonText(cached->payloadJson));
            shown.fetchedAt.emplace(cached->fetchedAt);
            shown.servedFromCache = true;
            shown.limitExceeded = cached->limitExceeded;
            m_ledgerShopId = shopId;
            setState(m_state.copyWith(shown));
        } catch (const std::exception &e) {
            qCWarning(lcGeneralLedger).noquote() << "cached ledger" << key << "not readable, computing afresh:" << e.what();
        }
    }

    try {
        // Lives in the coroutine's frame, so the reference given to each processor stays valid
        // across suspensions. A run that fails or is superseded drops its partial lines with it.
        LedgerWorkingMap map;
        bool limit = false;
        using Processor = QCoro::Task<bool> (GeneralLedgerController::*)(QString, Timestamp, Timestamp, LedgerWorkingMap &);
        static constexpr Processor kProcessors[] = {
            &GeneralLedgerController::_processSales,          &GeneralLedgerController::_processOnlineOrders,
            &GeneralLedgerController::_processExpenses,       &GeneralLedgerController::_processPurchaseOrders,
            &GeneralLedgerController::_processReturns,        &GeneralLedgerController::_processCashDrawer,
            &GeneralLedgerController::_processOwnerTransactions, &GeneralLedgerController::_processOpeningBalances,
        };
        for (const Processor processor : kProcessors) {
            const bool reached = co_await (this->*processor)(shopId, startDate, endDate, map);
            // A newer request owns the state now; this run's work would only be overwritten.
            if (!self || !isCurrent(run))
                co_return;
            // Once true it stays true: answers of false, true, false still mark the whole ledger
            // as limited.
            limit = limit || reached;
        }
        GeneralLedger ledger = map.merge(startDate, endDate);
        try {
            // Serialised before the ledger is moved into the state below. The limit flag is stored
            // with it, so a later showing from the cache carries the same flag.
            m_services.cache->writeText(key, ledger.toJsonText(), limit);
        } catch (const std::exception &e) {
            // The cache never fails a computation; the ledger is shown all the same.
            qCWarning(lcGeneralLedger).noquote() << "ledger" << key << "not cached:" << e.what();
        }

        GeneralLedgerStateChanges done;
        done.isLoading = false;
        done.ledger.emplace(std::move(ledger));
        done.fetchedAt.emplace(m_services.clock->now());
        done.servedFromCache = false;
        done.limitExceeded = limit;
        m_ledgerShopId = shopId;
        setState(m_state.copyWith(done));
    } catch (...) {
        const QString what = describeException(std::current_exception());
        if (!self)
            co_return;
        // An outdated failure goes to the log alone; the state now belongs to a newer run, which
        // must not be shown this error.
        if (!isCurrent(run)) {
            qCInfo(lcGeneralLedger).noquote() << "a superseded ledger run failed:" << what;
            co_return;
        }
        qCWarning(lcGeneralLedger).noquote() << "ledger of" << shopId << "not computed:" << what;
        // The ledger held (the cached copy of this key) stays with its flags, beside the error.
        GeneralLedgerStateChanges failed;
        failed.isLoading = false;
        failed.error = GeneralLedgerState::kError;
        setState(m_state.copyWith(failed));
    }
}

ledger_sources::Context GeneralLedgerController::sourceContext() const
{
    return {m_services.database, rateForDollars()};
}

CashMovementType GeneralLedgerController::_classifyCashMovement(QStringView stored)
{
    return ledger_journal::classifyCashMovement(stored);
}

// This wrapper and the seven below share one signature so that generateLedger can list them. They
// catch nothing: an error in a source reaches generateLedger's handler and ends the run before
// anything is merged or cached. `map` is a reference, so the caller must keep it alive until the
// task completes.
QCoro::Task<bool> GeneralLedgerController::_processSales(QString shopId, Timestamp start, Timestamp end,
                                                         LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::sales(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> GeneralLedgerController::_processOnlineOrders(QString shopId, Timestamp start, Timestamp end,
                                                                LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::onlineOrders(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> GeneralLedgerController::_processExpenses(QString shopId, Timestamp start, Timestamp end,
                                                            LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::expenses(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> GeneralLedgerController::_processPurchaseOrders(QString shopId, Timestamp start, Timestamp end,
                                                                  LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::purchaseOrders(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> GeneralLedgerController::_processReturns(QString shopId, Timestamp start, Timestamp end,
                                                           LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::returns(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> GeneralLedgerController::_processCashDrawer(QString shopId, Timestamp start, Timestamp end,
                                                              LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::cashDrawer(sourceContext(), shopId, start, end,
                                                  ledger_journal::CashMovementScope::AllKinds, map);
}

QCoro::Task<bool> GeneralLedgerController::_processOwnerTransactions(QString shopId, Timestamp start, Timestamp end,
                                                                     LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::ownerTransactions(sourceContext(), shopId, start, end, map);
}

QCoro::Task<bool> GeneralLedgerController::_processOpeningBalances(QString shopId, Timestamp start, Timestamp end,
                                                                   LedgerWorkingMap &map)
{
    co_return co_await ledger_sources::openingBalances(sourceContext(), shopId, start, end, map);
}

const Provider<GeneralLedgerController> generalLedgerControllerProvider{
    "generalLedgerControllerProvider", [](ProviderContainer &c) {
        // Held weakly, so the ledger controller does not keep the rate controller alive. Once that
        // is gone, the callback gives none and rateForDollars falls back.
        const std::weak_ptr<ExchangeRateController> rates = c.read(exchangeRateControllerProvider);
        GeneralLedgerController::Services services;
        services.database = c.read(firestoreProvider);
        services.cache = c.read(reportCacheServiceProvider);
        services.clock = c.read(clockProvider);
        // Asked at each use, not once here, so a rate changed later takes effect without building
        // the controller again.
        services.currentRate = [rates]() -> std::optional<double> {
            const std::shared_ptr<ExchangeRateController> r = rates.lock();
            const std::optional<ExchangeRate> rate = r ? r->currentRate() : std::nullopt;
            return rate ? std::optional<double>(rate->usdToIqdRate) : std::nullopt;
        };
        return std::make_shared<GeneralLedgerController>(std::move(services));
    }};

} // namespace norvale
