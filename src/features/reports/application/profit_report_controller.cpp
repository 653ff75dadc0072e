/*
 * Works out a period's profit and loss from awaited reads and publishes it as a state. A load
 * takes a number, shows itself as loading, then awaits the sales facts, the expenses and the stock
 * movements in turn, and the instalment payments last and on their own. Results gather in a local
 * set of changes, and the load number decides whether they may reach the shared state, since a
 * newer load can begin during an await. The provider at the end binds these reads to the
 * container's services, and its holder hands out one live controller at a time.
 */
#include "features/reports/application/profit_report_controller.h"

#include "core/services/local_storage_service_provider.h"
#include "features/expenses/data/expense_repository.h"
#include "features/installments/data/installment_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/stock_losses.h"
#include "features/reports/domain/report_date_range.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfitReport, "norvale.reports.profit")

namespace norvale {

namespace {

// Answers 0 when revenue is zero or negative, so a margin is never a division by zero. A loss on
// positive revenue stays negative: -50 of 200 gives -25.
double percentOf(double part, double revenue)
{
    return revenue > 0 ? part / revenue * 100 : 0;
}

} // namespace

ProfitReportController::ProfitReportController(Sources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
}

// Every change of the state goes through here. An equal state is dropped without a signal, so
// listeners run only when something differs.
void ProfitReportController::setState(ProfitReportState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> ProfitReportController::generateReport(QString shopId, QDateTime startDate, QDateTime endDate)
{
    // The capped start, not the requested one, goes into the state and into every read below, so
    // the period shown is the period counted.
    const QDateTime start = ReportDateRange::cappedStart(startDate, endDate);
    if (start != startDate)
        qCDebug(lcProfitReport) << "period start" << startDate << "capped to" << start;
    const QDateTime end = endDate;
    // Taken before the first co_await: a later call raises the number, and this load's finish then
    // answers false wherever it resumes.
    const int load = m_loads.begin();
    {
        // These changes set the period, the loading flag and the error only; the figures are left
        // for the end of the load.
        ProfitReportState::Changes loading;
        loading.startDate = std::optional<QDateTime>(start);
        loading.endDate = std::optional<QDateTime>(end);
        loading.isLoading = true;
        loading.errorMessage = std::optional<QString>();
        setState(m_state.copyWith(loading));
    }

    ProfitReportState::Changes figures;
    try {
        // The three reads run one after another inside one try, because profit needs them all: a
        // throw from any one abandons the whole report.
        const CoreSalesFacts facts = co_await m_sources.facts(shopId, start, end);
        const QList<ExpenseRecord> expenses =
            co_await m_sources.expenses(shopId, Timestamp::fromDateTime(start), Timestamp::fromDateTime(end));
        const QList<InventoryMovement> movements = co_await m_sources.movements(shopId, start, end);

        double operating = 0;
        for (const ExpenseRecord &e : expenses) {
            // A supplier payment buys stock, whose cost reaches the report as cost of goods.
            if (e.expenseType != ExpenseType::purchasePayment)
                operating += e.amountInPrimaryCurrency;
        }
        // The losses run up to the start of the Iraq day after the end's day, so the whole last
        // day is covered even when `end` falls inside it.
        const QDateTime lossesUntil = ShopDateUtils::startOfNextDayIraq(end);
        // Looked for first because the cost source walks all the shop's local products, which a
        // period without losses can spare.
        const bool anyLoss = std::any_of(movements.begin(), movements.end(), [](const InventoryMovement &m) {
            return isStockLoss(m);
        });
        const StockLosses losses =
            anyLoss ? stockLossesOf(movements, m_sources.productCosts(shopId), start, lossesUntil) : StockLosses{};

        const double revenue = facts.netRevenue;
        // With revenue 1000, cost of goods 600, expenses 150 and losses 50, gross is 400 (margin
        // 40) and net is 200 (margin 20). Losses lower net profit only, never the gross.
        const double gross = revenue - facts.totalCogs;
        const double net = gross - operating - losses.cost;
        figures.numberOfSales = facts.posSaleCount + facts.deliveredOnlineOrderCount;
        figures.totalRevenueInPrimaryCurrency = revenue;
        figures.totalCogsInPrimaryCurrency = facts.totalCogs;
        figures.grossProfitInPrimaryCurrency = gross;
        figures.grossMargin = percentOf(gross, revenue);
        figures.totalExpensesInPrimaryCurrency = operating;
        figures.totalDamageCostInPrimaryCurrency = losses.cost;
        figures.netProfitInPrimaryCurrency = net;
        figures.netMargin = percentOf(net, revenue);
        figures.numberOfExpenses = int(expenses.size());
        figures.numberOfDamageIncidents = losses.incidents;
    } catch (const std::exception &e) {
        qCWarning(lcProfitReport) << "the profit report of" << shopId << "failed:" << e.what();
        // An overtaken load still logs its failure above, but leaves the state to the newer load.
        if (!m_loads.finish(load))
            co_return;
        // The figures gathered so far are dropped rather than shown in part. The state gets the
        // general message, while the exception's own text goes to the log only.
        ProfitReportState::Changes failed;
        failed.isLoading = false;
        failed.errorMessage = std::optional<QString>(kError);
        setState(m_state.copyWith(failed));
        co_return;
    }

    // Instalment payments are cash, not revenue: a failure to read them hides their section and
    // touches no other figure.
    double collected = 0;
    int payments = 0;
    try {
        const QList<InstallmentPayment> paid = co_await m_sources.installmentPayments(
            shopId, Timestamp::fromDateTime(start), Timestamp::fromDateTime(end));
        for (const InstallmentPayment &p : paid)
            collected += p.amount;
        payments = int(paid.size());
    } catch (const std::exception &e) {
        qCWarning(lcProfitReport) << "the instalment payments of" << shopId << "could not be read:" << e.what();
        collected = 0;
        payments = 0;
    }
    // Asked after the last co_await, so no other load can begin between this answer and the
    // publishing below. An overtaken load drops its complete figures here.
    if (!m_loads.finish(load))
        co_return;
    figures.totalInstallmentPaymentsInPrimaryCurrency = collected;
    figures.installmentPaymentCount = payments;
    figures.isLoading = false;
    setState(m_state.copyWith(figures));
}

// Holds the controller weakly, so the caller must keep the returned pointer: once the last holder
// lets go, the lock fails and the next call builds a new controller with newly made sources.
std::shared_ptr<ProfitReportController> ProfitReportControllers::watch()
{
    if (std::shared_ptr<ProfitReportController> live = m_live.lock())
        return live;
    auto made = std::make_shared<ProfitReportController>(m_sources());
    m_live = made;
    return made;
}

const Provider<ProfitReportControllers> profitReportControllerProvider{
    "profitReportControllerProvider", [](ProviderContainer &c) {
        // The factory below runs at each new controller, not once here, so it keeps the
        // container's address, and the container must outlive it.
        ProviderContainer *container = &c;
        return std::make_shared<ProfitReportControllers>([container] {
            const std::shared_ptr<FinancialFactsService> facts = container->read(financialFactsServiceProvider);
            const std::shared_ptr<ExpenseRepository> expenses = container->read(expenseRepositoryProvider);
            const std::shared_ptr<InventoryRepository> inventory = container->read(inventoryRepositoryProvider);
            const std::shared_ptr<InstallmentRepository> installments = container->read(installmentRepositoryProvider);
            const std::shared_ptr<LocalStorageService> local = container->read(localStorageServiceProvider);
            ProfitReportController::Sources s;
            // Each source captures its service by shared pointer, which keeps the service alive as
            // long as the controller holds the source.
            s.facts = [facts](QString shopId, QDateTime start, QDateTime end) {
                return facts->coreSalesFacts(std::move(shopId), std::move(start), std::move(end));
            };
            s.expenses = [expenses](QString shopId, Timestamp start, Timestamp end) {
                return expenses->getExpensesByDateRange(std::move(shopId), start, end);
            };
            s.movements = [inventory](QString shopId, QDateTime start, QDateTime end) {
                return inventory->getInventoryMovements(std::move(shopId), std::move(start), std::move(end));
            };
            s.productCosts = [local](QString shopId) {
                QHash<QString, double> costs;
                for (const Product &p : ProductLocalRecords(*local).getAllProducts(shopId)) {
                    // A product without an id has no key to be found by and is left out; one
                    // without a cost price enters at 0.
                    if (p.id)
                        costs.insert(*p.id, p.costPriceInPrimaryCurrency.value_or(0));
                }
                return costs;
            };
            s.installmentPayments = [installments](QString shopId, Timestamp start, Timestamp end) {
                return installments->getPaymentsForDateRange(std::move(shopId), start, end);
            };
            return s;
        });
    }};

} // namespace norvale
