#include "features/reports/application/general_ledger_controller.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/ledger_journal.h"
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

GeneralLedgerController::GeneralLedgerController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_reader(*m_services.database),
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
    const std::optional<double> rate = m_services.currentRate ? m_services.currentRate() : std::nullopt;
    return rate && std::isfinite(*rate) && *rate > 0 ? *rate : ExchangeRate::kFallbackRate;
}

QCoro::Task<void> GeneralLedgerController::generateLedger(QString shopId, Timestamp startDate, Timestamp endDate)
{
    const quint64 run = ++m_sequence;
    QPointer<GeneralLedgerController> self(this);

    // The ledger on show stays only while it answers the same question: another shop's or another
    // period's figures never stand under the requested period.
    const bool sameQuestion = m_state.ledger && m_ledgerShopId == shopId && m_state.startDate == startDate
                              && m_state.endDate == endDate;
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
            limit = limit || reached;
        }
        GeneralLedger ledger = map.merge(startDate, endDate);
        try {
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

namespace {

CloudPath returnPath(const QString &shopId, const QString &id)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"returns"_s, id});
}

CloudQuery returnsFrom(const QString &shopId, Timestamp start)
{
    return CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, shopId, u"returns"_s}))
        .where(u"createdAt", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
        .limit(LedgerSourceReader::kDocumentLimit);
}

QList<QueryFilter> deliveredOnly()
{
    return {QueryFilter{FieldPath::parse(u"status"), FilterOp::Equal, u"delivered"_s}};
}

} // namespace

QCoro::Task<QHash<QString, double>> GeneralLedgerController::returnedCosts(QString shopId, Timestamp start,
                                                                           QStringList returnIds)
{
    QHash<QString, double> costs;
    if (returnIds.isEmpty())
        co_return costs;
    QPointer<GeneralLedgerController> self(this);
    // A sale's returns come after it, so one query from the period's start finds them; one that
    // escaped it (a till's clock set back, the query's limit) is read by its id.
    const CloudQuery later = returnsFrom(shopId, start);
    const SourceDocuments found = co_await m_reader.read(later);
    if (!self)
        co_return costs;
    const QSet<QString> wanted(returnIds.begin(), returnIds.end());
    for (const DocumentSnapshot &ret : found.docs) {
        if (wanted.contains(ret.id()))
            costs.insert(ret.id(), ledger_journal::returnedCostOf(ret));
    }
    for (const QString &id : std::as_const(returnIds)) {
        if (costs.contains(id))
            continue;
        const CloudPath path = returnPath(shopId, id);
        const DocumentSnapshot ret = co_await m_services.database->get(path);
        if (!self)
            co_return costs;
        costs.insert(id, ret.exists() ? ledger_journal::returnedCostOf(ret) : 0.0);
    }
    co_return costs;
}

QCoro::Task<bool> GeneralLedgerController::_processSales(QString shopId, Timestamp start, Timestamp end,
                                                         LedgerWorkingMap &map)
{
    QPointer<GeneralLedgerController> self(this);
    const SourceDocuments sales = co_await m_reader.readPeriod(shopId, u"sales"_s, u"createdAt"_s, start, end);
    if (!self)
        co_return false;
    QStringList returnIds;
    for (const DocumentSnapshot &sale : sales.docs)
        returnIds += ledger_journal::returnIdsOf(sale);
    const QHash<QString, double> returned = co_await returnedCosts(shopId, start, returnIds);
    if (!self)
        co_return false;
    for (const DocumentSnapshot &sale : sales.docs) {
        double returnedCost = 0;
        for (const QString &id : ledger_journal::returnIdsOf(sale))
            returnedCost += returned.value(id);
        ledger_journal::postSale(sale, returnedCost, map);
    }
    co_return sales.limitReached;
}

QCoro::Task<bool> GeneralLedgerController::_processOnlineOrders(QString shopId, Timestamp start, Timestamp end,
                                                                LedgerWorkingMap &map)
{
    QPointer<GeneralLedgerController> self(this);
    const QList<QueryFilter> delivered = deliveredOnly();
    const SourceDocuments orders =
        co_await m_reader.readPeriod(shopId, u"online_orders"_s, u"createdAt"_s, start, end, delivered);
    if (!self)
        co_return false;
    const double rate = rateForDollars();
    for (const DocumentSnapshot &order : orders.docs)
        ledger_journal::postOnlineOrder(order, rate, map);
    co_return orders.limitReached;
}

QCoro::Task<bool> GeneralLedgerController::_processReturns(QString shopId, Timestamp start, Timestamp end,
                                                           LedgerWorkingMap &map)
{
    QPointer<GeneralLedgerController> self(this);
    const SourceDocuments returns = co_await m_reader.readPeriod(shopId, u"returns"_s, u"createdAt"_s, start, end);
    if (!self)
        co_return false;
    for (const DocumentSnapshot &ret : returns.docs)
        ledger_journal::postReturn(ret, map);
    co_return returns.limitReached;
}

// Expenses, purchase orders, the cash drawer, the owner's transactions and the clients' opening
// debts post no lines yet: their rules read documents this ledger does not read so far.
QCoro::Task<bool> GeneralLedgerController::_processExpenses(QString, Timestamp, Timestamp, LedgerWorkingMap &)
{
    co_return false;
}

QCoro::Task<bool> GeneralLedgerController::_processPurchaseOrders(QString, Timestamp, Timestamp, LedgerWorkingMap &)
{
    co_return false;
}

QCoro::Task<bool> GeneralLedgerController::_processCashDrawer(QString, Timestamp, Timestamp, LedgerWorkingMap &)
{
    co_return false;
}

QCoro::Task<bool> GeneralLedgerController::_processOwnerTransactions(QString, Timestamp, Timestamp, LedgerWorkingMap &)
{
    co_return false;
}

QCoro::Task<bool> GeneralLedgerController::_processOpeningBalances(QString, Timestamp, Timestamp, LedgerWorkingMap &)
{
    co_return false;
}

const Provider<GeneralLedgerController> generalLedgerControllerProvider{
    "generalLedgerControllerProvider", [](ProviderContainer &c) {
        const std::weak_ptr<ExchangeRateController> rates = c.read(exchangeRateControllerProvider);
        GeneralLedgerController::Services services;
        services.database = c.read(firestoreProvider);
        services.cache = c.read(reportCacheServiceProvider);
        services.clock = c.read(clockProvider);
        services.currentRate = [rates]() -> std::optional<double> {
            const std::shared_ptr<ExchangeRateController> r = rates.lock();
            const std::optional<ExchangeRate> rate = r ? r->currentRate() : std::nullopt;
            return rate ? std::optional<double>(rate->usdToIqdRate) : std::nullopt;
        };
        return std::make_shared<GeneralLedgerController>(std::move(services));
    }};

} // namespace norvale
