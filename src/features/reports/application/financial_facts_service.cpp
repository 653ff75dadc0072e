/*
 * Loads a shop's sales, online orders and returns for a period and turns them into the facts that
 * computeCoreSalesFacts totals. loadSalesPeriod awaits the repositories one after another, then
 * reads the cost inputs from the local store, converts each record to a fact and sums the returns.
 * coreSalesFacts runs the same load and keeps only the totals. The provider at the end ties the
 * service to the app's repositories, local store and exchange rate.
 */
#include "features/reports/application/financial_facts_service.h"

#include "core/data/read_report.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/products/data/product_local_records.h"
#include "features/reports/application/consumed_cost_index.h"
#include "features/reports/application/report_currency.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"

namespace norvale {

PosSaleFact posSaleFactOf(const Sale &sale, const CostResolutionInputs &inputs)
{
    return {sale.totalInPrimaryCurrency, saleCostAsSold(sale.id.value_or(QString()), sale.costInPrimaryCurrency, inputs),
            sale.refundedInPrimaryCurrency};
}

OnlineOrderFact onlineOrderFactOf(const OnlineOrder &order, const CostResolutionInputs &inputs, double rate)
{
    OnlineOrderFact fact;
    fact.total = ReportCurrency::orderAmountInPrimaryCurrency(order, order.total, rate);
    fact.delivered = order.status == OrderStatus::delivered;
    if (!fact.delivered)
        return fact;
    // The booked cost and the product costs are dinars already.
    const double rows = inputs.consumedCostBySaleId.value(order.id, 0);
    // The order's cost is the first found of its consumed rows, its booked cost and its products'
    // cost prices; saleCostAsSold instead tries the recorded cost first. With neither rows nor a
    // booked cost, two units at 5,000 and one at 3,000 give 13,000. A product missing from the
    // inputs adds 0.
    if (rows > 0) {
        fact.cost = rows;
    } else if (order.costInPrimaryCurrency > 0) {
        fact.cost = order.costInPrimaryCurrency;
    } else {
        for (const OrderItem &item : order.items)
            fact.cost += inputs.productCostById.value(item.productId, 0) * item.quantity;
    }
    return fact;
}

FinancialFactsService::FinancialFactsService(Sources sources) : m_sources(std::move(sources)) {}

double FinancialFactsService::currentRate() const
{
    // A missing rate source is passed on as 0, so usableRate has the final say on the rate used.
    return ReportCurrency::usableRate(m_sources.currentRate ? m_sources.currentRate() : 0);
}

CostResolutionInputs FinancialFactsService::localCostResolutionInputs(const QString &shopId) const
{
    CostResolutionInputs inputs;
    // A supplied consumedCostBySale replaces the index built from the local store; the products
    // are read from that store either way.
    inputs.consumedCostBySaleId = m_sources.consumedCostBySale
                                      ? m_sources.consumedCostBySale(shopId)
                                      : ConsumedCostIndex::of(*m_sources.local).costBySale(shopId);
    const QList<Product> products = ProductLocalRecords(*m_sources.local).getAllProducts(shopId);
    inputs.productCostById.reserve(products.size());
    for (const Product &product : products) {
        if (product.id)
            inputs.productCostById.insert(*product.id, product.costPriceInPrimaryCurrency.value_or(0));
    }
    inputs.returnedCostBySaleId = m_sources.returns->returnedCostBySaleId(shopId);
    return inputs;
}

// The two dates are left unnamed because the inputs cover the whole shop, not a period.
QCoro::Task<CostResolutionInputs> FinancialFactsService::costResolutionInputs(QString shopId, QDateTime, QDateTime) const
{
    co_return localCostResolutionInputs(shopId);
}

QCoro::Task<SalesPeriodData> FinancialFactsService::loadSalesPeriod(QString shopId, QDateTime start,
                                                                    QDateTime end) const
{
    SalesPeriodData data;
    data.sales = co_await m_sources.sales->getSalesForDateRange(shopId, start, end);
    ReadReport orders;
    data.orders = co_await m_sources.orders->getOrdersByDateRange(shopId, Timestamp::fromDateTime(start),
                                                                  Timestamp::fromDateTime(end), &orders);
    ReadReport returns;
    data.returns = co_await m_sources.returns->getReturnsForDateRange(shopId, start, end, &returns);
    const bool online = co_await m_sources.sales->isOnlineQuick();
    // One doubt is enough to set the flag: being offline, or an undecided read of the orders or of
    // the returns.
    data.fromThisMachineOnly = !online || orders.undecided || returns.undecided;
    // Read after the returns: those the cloud just brought count in the sales' cost as sold.
    data.inputs = localCostResolutionInputs(shopId);

    QList<PosSaleFact> posFacts;
    posFacts.reserve(data.sales.size());
    for (const Sale &sale : std::as_const(data.sales))
        posFacts.append(posSaleFactOf(sale, data.inputs));
    // Read once, after the awaits, so every order of this load is converted at the same rate.
    const double rate = currentRate();
    QList<OnlineOrderFact> orderFacts;
    orderFacts.reserve(data.orders.size());
    for (const OnlineOrder &order : std::as_const(data.orders))
        orderFacts.append(onlineOrderFactOf(order, data.inputs, rate));
    double refunds = 0;
    double returnedCogs = 0;
    for (const ReturnTransaction &r : std::as_const(data.returns)) {
        refunds += r.refundAmountInPrimaryCurrency;
        returnedCogs += r.refundedCogsInPrimaryCurrency.value_or(0);
    }
    data.facts = computeCoreSalesFacts(orderFacts, posFacts, refunds, returnedCogs);
    // computeCoreSalesFacts starts from fresh facts with this flag false, so it has to be set
    // after the call.
    data.facts.fromThisMachineOnly = data.fromThisMachineOnly;
    co_return data;
}

QCoro::Task<CoreSalesFacts> FinancialFactsService::coreSalesFacts(QString shopId, QDateTime start, QDateTime end) const
{
    const SalesPeriodData data = co_await loadSalesPeriod(shopId, start, end);
    co_return data.facts;
}

const Provider<FinancialFactsService> financialFactsServiceProvider{
    "financialFactsServiceProvider", [](ProviderContainer &c) {
        FinancialFactsService::Sources s;
        s.sales = c.read(salesRepositoryProvider);
        s.orders = c.read(onlineOrdersRepositoryProvider);
        s.returns = c.read(returnRepositoryProvider);
        // Only a raw pointer is kept, so the container's local store must outlive the service.
        s.local = c.read(localStorageServiceProvider).get();
        ProviderContainer *container = &c;
        // The controller is asked at every call, so a rate changed later is picked up without a
        // new service. The container is held by pointer and must outlive the service too. When the
        // controller has no rate, kFallbackRate is used.
        s.currentRate = [container] {
            const std::optional<ExchangeRate> rate = container->read(exchangeRateControllerProvider)->currentRate();
            return rate ? rate->usdToIqdRate : ExchangeRate::kFallbackRate;
        };
        return std::make_shared<FinancialFactsService>(std::move(s));
    }};

} // namespace norvale
