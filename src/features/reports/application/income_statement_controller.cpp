/*
 * Reads a shop's records for a period, has them turned into a statement, and computes it again
 * when the shop's data changes. The controller reaches the sources through its compute callback
 * and tells m_runs how each run ended. A data change sets m_rerunAsked, which is acted on at once
 * when idle, else when the current run ends. Data changes have no effect until
 * generateIncomeStatement has named a shop.
 */
#include "features/reports/application/income_statement_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "features/expenses/data/expense_repository.h"
#include "features/installments/data/installment_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/data_change_tracker.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/statement_periods.h"
#include "features/reports/application/statement_reads.h"
#include "features/shop_setup/data/shop_repository.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcIncomeStatement, "norvale.reports.income_statement")

using namespace Qt::StringLiterals;

namespace norvale {

// The reads run one after another, and a failure of any but the installment payments leaves this
// function and fails the statement.
QCoro::Task<IncomeStatementInputs> IncomeStatementSources::load(QString shopId, Timestamp start, Timestamp end) const
{
    IncomeStatementInputs in;
    in.startDate = start;
    in.endDate = end;
    const std::optional<Shop> shop = co_await m_r.shops->getShop(shopId);
    // An unknown shop or an empty currency keeps the default IQD of IncomeStatementInputs.
    if (shop && !shop->primaryCurrency.isEmpty())
        in.currency = shop->primaryCurrency;
    in.facts = co_await m_r.facts->coreSalesFacts(shopId, start.toDateTime(), end.toDateTime());
    in.expenses = co_await m_r.expenses->getExpensesByDateRange(shopId, start, end);
    in.movements = co_await m_r.inventory->getInventoryMovements(shopId, start.toDateTime(), end.toDateTime());
    for (const Product &p : ProductLocalRecords(*m_r.local).getAllProducts(shopId)) {
        if (p.id && !p.isDeleted)
            in.productCosts.insert(*p.id, p.costPriceInPrimaryCurrency.value_or(0));
    }
    // Installments enter no profit, so failing to read them need not cost the caller the whole
    // statement; the collected sum and the count are then 0.
    try {
        in.installmentPayments = co_await m_r.installmentPayments(shopId, start, end);
    } catch (...) {
        qCWarning(lcIncomeStatement).noquote()
            << "installment payments of" << shopId << "not read, shown as 0:" << describeException(std::current_exception());
        in.installmentPayments.clear();
    }
    co_return in;
}

QCoro::Task<IncomeStatementData> IncomeStatementSources::compute(QString shopId, Timestamp start, Timestamp end) const
{
    const IncomeStatementInputs inputs = co_await load(shopId, start, end);
    co_return buildIncomeStatement(inputs);
}

namespace {

// The sources live as long as the computation that reads them, whatever becomes of its caller.
QCoro::Task<IncomeStatementData> computeWith(std::shared_ptr<const IncomeStatementSources> sources, QString shopId,
                                             Timestamp start, Timestamp end)
{
    co_return co_await sources->compute(std::move(shopId), start, end);
}

} // namespace

IncomeStatementState IncomeStatementController::build(const Clock &clock)
{
    const StatementPeriod month = StatementPeriod::thisMonth(StatementPeriod::todayOf(clock));
    IncomeStatementState s;
    s.startDate = month.start;
    s.endDate = month.end;
    return s;
}

// m_runs is built from the clock in m_services, so m_services has to be declared before it.
IncomeStatementController::IncomeStatementController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_runs(build(*m_services.clock), [this] { Q_EMIT stateChanged(); })
{
    // Passing `this` as context ends the connection with the controller. Without a dataVersion the
    // statement is computed only on request.
    if (m_services.dataVersion)
        connect(m_services.dataVersion.get(), &DataVersion::moved, this, [this] { dataChanged(); });
}

IncomeStatementController::~IncomeStatementController() = default;

QCoro::Task<void> IncomeStatementController::generateIncomeStatement(QString shopId, Timestamp startDate,
                                                                     Timestamp endDate)
{
    // Kept before the run starts, so that a data change arriving during it knows which shop to
    // compute again. It is copied because shopId is moved on the next line.
    m_shopId = shopId;
    co_await run(std::move(shopId), startDate, endDate, true);
}

QCoro::Task<void> IncomeStatementController::run(QString shopId, Timestamp startDate, Timestamp endDate, bool shown)
{
    QPointer<IncomeStatementController> self(this);
    // The number ties the outcome to this run: when fail answers false, a later run has taken over
    // and the error is only logged as information.
    const int load = m_runs.begin(startDate, endDate, shown);
    try {
        IncomeStatementData data = co_await m_services.compute(shopId, startDate, endDate);
        if (!self)
            co_return;
        m_runs.succeed(load, std::move(data));
    } catch (...) {
        const QString what = describeException(std::current_exception());
        if (!self)
            co_return;
        if (m_runs.fail(load))
            qCWarning(lcIncomeStatement).noquote() << "income statement of" << shopId << "not computed:" << what;
        else
            qCInfo(lcIncomeStatement).noquote() << "a superseded income statement failed:" << what;
    }
    // Reached after success and failure alike, so a change that came in during the run is not
    // lost.
    rerunIfAsked();
}

void IncomeStatementController::dataChanged()
{
    if (!m_shopId)
        return;
    // A flag, not a queue: three changes during one run lead to a single further run.
    m_rerunAsked = true;
    rerunIfAsked();
}

void IncomeStatementController::rerunIfAsked()
{
    if (!m_rerunAsked || m_runs.isRunning() || !m_shopId)
        return;
    // Cleared before the run starts; a change arriving while it works sets it again and leads to
    // another run.
    m_rerunAsked = false;
    // The statement on show stays while the same period is computed again.
    startDetached(run(*m_shopId, state().startDate, state().endDate, false), u"income statement refresh"_s);
}

void IncomeStatementController::setDateRange(Timestamp startDate, Timestamp endDate)
{
    m_runs.setPeriod(startDate, endDate);
}

void IncomeStatementController::setThisMonth()
{
    // Today is taken from the clock at each call, here and in the three presets below, so they
    // follow the calendar while the controller lives.
    const StatementPeriod p = StatementPeriod::thisMonth(StatementPeriod::todayOf(*m_services.clock));
    setDateRange(p.start, p.end);
}

void IncomeStatementController::setLastMonth()
{
    const StatementPeriod p = StatementPeriod::lastMonth(StatementPeriod::todayOf(*m_services.clock));
    setDateRange(p.start, p.end);
}

void IncomeStatementController::setThisYear()
{
    const StatementPeriod p = StatementPeriod::thisYear(StatementPeriod::todayOf(*m_services.clock));
    setDateRange(p.start, p.end);
}

void IncomeStatementController::setLastYear()
{
    const StatementPeriod p = StatementPeriod::lastYear(StatementPeriod::todayOf(*m_services.clock));
    setDateRange(p.start, p.end);
}

const Provider<IncomeStatementController> incomeStatementControllerProvider{
    "incomeStatementControllerProvider", [](ProviderContainer &c) {
        IncomeStatementSources::Repositories r;
        r.shops = c.read(shopRepositoryProvider);
        r.facts = c.read(financialFactsServiceProvider);
        r.expenses = c.read(expenseRepositoryProvider);
        r.inventory = c.read(inventoryRepositoryProvider);
        r.installmentPayments = installmentPaymentsOf(c.read(installmentRepositoryProvider));
        // A plain pointer: the storage service must outlive the sources, which do not keep it
        // alive.
        r.local = c.read(localStorageServiceProvider).get();
        auto sources = std::make_shared<IncomeStatementSources>(std::move(r));
        IncomeStatementController::Services services;
        // The lambda is no coroutine itself. It copies the shared pointer into computeWith's
        // parameter, which lives in that coroutine's frame; a coroutine lambda would read its
        // capture through the closure, which may be gone after a suspension.
        services.compute = [sources](QString shopId, Timestamp start, Timestamp end) {
            return computeWith(sources, std::move(shopId), start, end);
        };
        services.clock = c.read(clockProvider);
        services.dataVersion = c.read(dataVersionProvider);
        return std::make_shared<IncomeStatementController>(std::move(services));
    }};

} // namespace norvale
