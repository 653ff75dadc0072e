/*
 * Gathers the records of one shop and period, has buildCashFlow turn them into a statement and
 * publishes the outcome as observable state. The provider wires the repositories into a
 * CashFlowSources and hands the controller only a compute function and a clock. generateCashFlow
 * opens a numbered run in m_runs, awaits compute and closes that run with its data or as failed.
 * The date setters move the period without computing, so a caller has to ask for the statement
 * separately.
 */
#include "features/reports/application/cash_flow_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/deposits/data/owner_transaction_local_records.h"
#include "features/expenses/data/expense_repository.h"
#include "features/installments/data/installment_repository.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "features/reports/application/statement_periods.h"
#include "features/reports/application/statement_reads.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "features/shop_setup/data/shop_repository.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCashFlow, "norvale.reports.cash_flow")

using namespace Qt::StringLiterals;

namespace norvale {

QCoro::Task<CashFlowInputs> CashFlowSources::load(QString shopId, Timestamp start, Timestamp end) const
{
    CashFlowInputs in;
    in.startDate = start;
    in.endDate = end;
    // Calling an empty std::function throws, so sources without a rate function leave the rate at
    // 0.
    in.currentRate = m_r.currentRate ? m_r.currentRate() : 0;
    const std::optional<Shop> shop = co_await m_r.shops->getShop(shopId);
    // An unknown shop, or one with no primary currency, keeps the default set in CashFlowInputs.
    if (shop && !shop->primaryCurrency.isEmpty())
        in.currency = shop->primaryCurrency;
    in.sales = co_await m_r.sales->getSalesForDateRange(shopId, start.toDateTime(), end.toDateTime());
    in.expenses = co_await m_r.expenses->getExpensesByDateRange(shopId, start, end);
    in.onlineOrders = co_await m_r.onlineOrders(shopId, start, end);
    in.returns = co_await m_r.returns->getReturnsForDateRange(shopId, start.toDateTime(), end.toDateTime());
    // Both lists are read without dates: the opening cash is summed from movements before the
    // start, which a read of the period alone would lose.
    in.ownerTransactions = OwnerTransactionLocalRecords(*m_r.local).getAllOwnerTransactions(shopId);
    in.cashMovements = CashDrawerLocalRecords(*m_r.local).getAllCashMovements(shopId);
    try {
        in.installmentPayments = co_await m_r.installmentPayments(shopId, start, end);
    } catch (...) {
        qCWarning(lcCashFlow).noquote() << "installment payments of" << shopId
                                        << "not read, counted as 0:" << describeException(std::current_exception());
        // A read that throws never reaches the assignment, so the statement goes on with an empty
        // payment list.
        in.installmentPayments.clear();
    }
    co_return in;
}

QCoro::Task<CashFlowData> CashFlowSources::compute(QString shopId, Timestamp start, Timestamp end) const
{
    const CashFlowInputs inputs = co_await load(shopId, start, end);
    co_return buildCashFlow(inputs);
}

namespace {

// The sources live as long as the computation that reads them, whatever becomes of its caller.
QCoro::Task<CashFlowData> computeWith(std::shared_ptr<const CashFlowSources> sources, QString shopId, Timestamp start,
                                      Timestamp end)
{
    // Awaiting here, instead of handing back the inner task, keeps this coroutine's frame and its
    // shared_ptr alive until compute ends; compute itself holds only a bare this.
    co_return co_await sources->compute(std::move(shopId), start, end);
}

} // namespace

CashFlowState CashFlowController::build(const Clock &clock)
{
    const StatementPeriod month = StatementPeriod::thisMonth(StatementPeriod::todayOf(clock));
    CashFlowState s;
    s.startDate = month.start;
    s.endDate = month.end;
    return s;
}

// m_services is declared before m_runs, so the clock is already in place when build reads it.
// Swapping the two members would break that.
CashFlowController::CashFlowController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_runs(build(*m_services.clock), [this] { Q_EMIT stateChanged(); })
{
}

CashFlowController::~CashFlowController() = default;

QCoro::Task<void> CashFlowController::generateCashFlow(QString shopId, Timestamp startDate, Timestamp endDate)
{
    // The controller can be destroyed while the computation is awaited, so self is checked after
    // the await before a member is touched.
    QPointer<CashFlowController> self(this);
    const int load = m_runs.begin(startDate, endDate, true);
    try {
        CashFlowData data = co_await m_services.compute(shopId, startDate, endDate);
        if (!self)
            co_return;
        m_runs.succeed(load, std::move(data));
    } catch (...) {
        const QString what = describeException(std::current_exception());
        if (!self)
            co_return;
        // fail answers whether this run was still the current one. An overtaken run leaves the
        // newer one's state alone and is logged only as information.
        if (m_runs.fail(load))
            qCWarning(lcCashFlow).noquote() << "cash flow of" << shopId << "not computed:" << what;
        else
            qCInfo(lcCashFlow).noquote() << "a superseded cash flow failed:" << what;
    }
}

void CashFlowController::setDateRange(Timestamp startDate, Timestamp endDate)
{
    m_runs.setPeriod(startDate, endDate);
}

void CashFlowController::setThisMonth()
{
    // The clock is asked on each call, so a controller left open into a new month picks the new
    // one.
    const StatementPeriod p = StatementPeriod::thisMonth(StatementPeriod::todayOf(*m_services.clock));
    setDateRange(p.start, p.end);
}

void CashFlowController::setLastMonth()
{
    const StatementPeriod p = StatementPeriod::lastMonth(StatementPeriod::todayOf(*m_services.clock));
    setDateRange(p.start, p.end);
}

void CashFlowController::setThisYear()
{
    const StatementPeriod p = StatementPeriod::thisYear(StatementPeriod::todayOf(*m_services.clock));
    setDateRange(p.start, p.end);
}

const Provider<CashFlowController> cashFlowControllerProvider{
    "cashFlowControllerProvider", [](ProviderContainer &c) {
        CashFlowSources::Repositories r;
        r.shops = c.read(shopRepositoryProvider);
        r.sales = c.read(salesRepositoryProvider);
        r.expenses = c.read(expenseRepositoryProvider);
        r.onlineOrders = onlineOrdersOf(c.read(onlineOrdersRepositoryProvider));
        r.returns = c.read(returnRepositoryProvider);
        r.installmentPayments = installmentPaymentsOf(c.read(installmentRepositoryProvider));
        // The sources hold a bare pointer here, unlike the shared repositories, so the storage
        // service must outlive the computations that use it.
        r.local = c.read(localStorageServiceProvider).get();
        const std::weak_ptr<ExchangeRateController> rates = c.read(exchangeRateControllerProvider);
        // The rate is looked up when a statement is loaded, not when the provider runs. The weak
        // pointer does not keep the rate controller alive; once it is gone, or has no rate, the
        // fallback applies.
        r.currentRate = [rates] {
            const std::shared_ptr<ExchangeRateController> controller = rates.lock();
            const std::optional<ExchangeRate> rate = controller ? controller->currentRate() : std::nullopt;
            return rate ? rate->usdToIqdRate : ExchangeRate::kFallbackRate;
        };
        auto sources = std::make_shared<CashFlowSources>(std::move(r));
        CashFlowController::Services services;
        services.compute = [sources](QString shopId, Timestamp start, Timestamp end) {
            return computeWith(sources, std::move(shopId), start, end);
        };
        services.clock = c.read(clockProvider);
        return std::make_shared<CashFlowController>(std::move(services));
    }};

} // namespace norvale
