/*
 * Builds a per-client report of sales, cost, profit and payment behaviour over a date range, from
 * sales and delivered online orders. getCustomerReport returns a stream at once and leaves the
 * work to run, which pushes the kept copy or, without one, a report built from local records. When
 * online, run then follows the shop's sales stream, and each list it delivers is rebuilt into a
 * full report that replaces the kept copy. The arithmetic is all in _generateCustomerReport.
 * Failed reads of local records are logged and give empty lists. Code that resumes after a wait
 * must test the `alive` flag before it uses the repository.
 */
#include "features/reports/data/customer_report_repository.h"

#include "core/base/async.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/clients/data/client_local_records.h"
#include "features/reports/application/report_currency.h"
#include "features/reports/domain/report_id.h"
#include "features/reports/domain/supplier_report_model.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QVariantList>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCustomerReport, "norvale.reports.customer")

namespace norvale {

namespace {

// What is gathered for one client while the records are read; the ratios become a percentage at
// the end and are not part of the report.
struct Entry {
    CustomerReportModel model;
    // One paid share per sale. Online orders add none.
    QList<double> ratios;
};

} // namespace

CustomerReportRepository::CustomerReportRepository(QString shopId, CloudDatabase &database,
                                                   LocalStorageService &localStorage, SyncService &sync,
                                                   RepositoryEnvironment environment,
                                                   std::function<double()> currentRate)
    : OfflineBaseRepository(database, localStorage, sync, nullptr, environment), m_shopId(std::move(shopId)),
      m_currentRate(std::move(currentRate))
{
}

// The range is part of the id, together with the shop, so each period is looked up and kept under
// its own entry.
QString CustomerReportRepository::_generateReportId(Timestamp start, Timestamp end) const
{
    return cachedReportId(kIdPrefix, m_shopId, start, end);
}

// An exclusive bound that takes in the whole Iraq day of `end`: for any moment of 10 March it is
// the start of 11 March, so a sale at 23:59 on the 10th still counts. Compare with `<`, not `<=`.
Timestamp CustomerReportRepository::upperBound(Timestamp end)
{
    return Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end.toDateTime()));
}

// None means that no usable copy exists and the report has to be built. An empty list is a valid
// kept report, and run pushes it as it is.
std::optional<QList<CustomerReportModel>> CustomerReportRepository::_getCachedReport(const QString &reportId) const
{
    try {
        const std::optional<QVariantMap> entry = localStorage().getCustomerReport(m_shopId, reportId);
        if (!entry)
            return std::nullopt;
        const QVariant stamp = entry->value(u"timestamp"_s);
        if (stamp.typeId() == qMetaTypeId<Timestamp>()) {
            // Whole minutes, rounded down: 119,999 ms is 1 minute. A copy aged exactly
            // kFreshMinutes is still used, up to the next full minute.
            const qint64 minutes = clock().now().millisSince(stamp.value<Timestamp>()) / 60'000;
            if (minutes > kFreshMinutes)
                return std::nullopt;
        }
        const QVariant reports = entry->value(u"reports"_s);
        if (reports.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QList<CustomerReportModel> rows;
        for (const QVariant &r : reports.toList()) {
            // One unreadable row rejects the whole copy, since a shortened list would pass for a
            // complete report with clients missing.
            if (r.typeId() != QMetaType::QVariantMap)
                return std::nullopt;
            rows.append(customerReportFromMap(r.toMap(), clock()));
        }
        return rows;
    } catch (const std::exception &e) {
        // A copy that cannot be read is treated like one that does not exist, so run goes on to
        // build the report from local records.
        qCWarning(lcCustomerReport) << "the kept customer report is not used:" << e.what();
        return std::nullopt;
    }
}

void CustomerReportRepository::_cacheReport(const QString &reportId, const QList<CustomerReportModel> &reports) const
{
    QVariantList maps;
    maps.reserve(reports.size());
    for (const CustomerReportModel &r : reports)
        maps.append(CustomerReportModelSerialization::toMap(r));
    // A failed save is only logged: the caller still has the rows and pushes them. The stamp comes
    // from the same clock that _getCachedReport measures the age with.
    try {
        localStorage().saveCustomerReport(m_shopId, reportId,
                                          {{u"reports"_s, maps}, {u"timestamp"_s, QVariant::fromValue(clock().now())}});
    } catch (const std::exception &e) {
        qCWarning(lcCustomerReport) << "the customer report was not kept:" << e.what();
    }
}

QList<OnlineOrder> CustomerReportRepository::_deliveredOnlineOrdersInRange(Timestamp start, Timestamp end) const
{
    QList<OnlineOrder> out;
    try {
        const Timestamp upper = upperBound(end);
        for (const QVariantMap &record : localStorage().getAllOnlineOrders(m_shopId)) {
            const OnlineOrder order = OnlineOrder::fromMap(record, OnlineOrderForm::id(record), clock());
            // The lower bound is inclusive and the upper one exclusive. An order without a client
            // id has nobody to be reported under.
            if (order.status == OrderStatus::delivered && order.clientId && order.createdAt >= start
                && order.createdAt < upper)
                out.append(order);
        }
    } catch (const std::exception &e) {
        qCWarning(lcCustomerReport) << "the online orders were not read:" << e.what();
        // Orders already collected are dropped too, so after a failure the report rests on the
        // sales alone rather than on part of the orders.
        return {};
    }
    return out;
}

QList<CustomerReportModel> CustomerReportRepository::_generateReportFromLocalData(Timestamp start, Timestamp end) const
{
    try {
        const Timestamp upper = upperBound(end);
        QList<Sale> sales;
        for (const Sale &sale : SaleLocalRecords(localStorage()).getAllSales(m_shopId)) {
            if (sale.createdAt >= start && sale.createdAt < upper)
                sales.append(sale);
        }
        // The original `end` is passed on, not `upper`: the orders apply upperBound themselves,
        // and applying it twice would add a day.
        return buildFromSales(sales, start, end);
    } catch (const std::exception &e) {
        qCWarning(lcCustomerReport) << "the customer report was not built from this machine's records:" << e.what();
        return {};
    }
}

// Shared by the local build and the live sales stream. The caller has already limited `sales` to
// the range; `start` and `end` serve only to select the online orders, which are read again at
// each call.
QList<CustomerReportModel> CustomerReportRepository::buildFromSales(const QList<Sale> &sales, Timestamp start,
                                                                    Timestamp end) const
{
    try {
        const QList<OnlineOrder> orders = _deliveredOnlineOrdersInRange(start, end);
        // With nothing to report, the client records are not read.
        if (sales.isEmpty() && orders.isEmpty())
            return {};
        QHash<QString, Client> clients;
        for (const Client &c : ClientLocalRecords(localStorage()).getAllClients(m_shopId)) {
            if (c.id)
                clients.insert(*c.id, c);
        }
        // A rate of 0 is handed on when no rate function was given.
        return _generateCustomerReport(sales, clients, orders, clock().now(), m_currentRate ? m_currentRate() : 0);
    } catch (const std::exception &e) {
        qCWarning(lcCustomerReport) << "the customer report was not built:" << e.what();
        return {};
    }
}

// Gives the report stream ownership of its source and of the subscription, so both last as long as
// it does or until stopFollowing.
void CustomerReportStream::follow(std::shared_ptr<DeltaStreamBase> sales, DeltaSubscription subscription)
{
    m_sales = std::move(sales);
    m_subscription = std::move(subscription);
}

void CustomerReportStream::stopFollowing()
{
    // Cancelled first, while the sales stream is still held; releasing it earlier could destroy
    // the source under a live subscription.
    m_subscription.cancel();
    m_sales.reset();
}

std::shared_ptr<CustomerReportStream> CustomerReportRepository::getCustomerReport(Timestamp start, Timestamp end)
{
    auto stream = std::make_shared<CustomerReportStream>();
    // run gets only a weak pointer to the stream, so the caller is its owner: if the caller drops
    // it, run finds it gone after the wait and stops.
    startDetached(run(this, m_alive, stream, start, end), u"customer report"_s);
    return stream;
}

// The parameters live in the coroutine's frame, so `alive` can still be read after the repository
// is destroyed, when `self` can no longer be used.
QCoro::Task<void> CustomerReportRepository::run(CustomerReportRepository *self, std::shared_ptr<bool> alive,
                                                std::weak_ptr<CustomerReportStream> weak, Timestamp start,
                                                Timestamp end)
{
    const QString reportId = self->_generateReportId(start, end);
    const std::optional<QList<CustomerReportModel>> cached = self->_getCachedReport(reportId);
    const bool online = co_await self->isOnlineQuick();
    std::shared_ptr<CustomerReportStream> stream = weak.lock();
    // `*alive` guards every later use of `self`, and the stream may have been dropped or closed
    // during the connectivity check.
    if (!*alive || !stream || stream->isClosed())
        co_return;
    if (cached) {
        stream->push(*cached);
        if (!online)
            co_return;
    } else {
        const QList<CustomerReportModel> local = self->_generateReportFromLocalData(start, end);
        // An empty local result is shown but not kept, so the next request builds it anew instead
        // of finding an empty copy.
        if (!local.isEmpty())
            self->_cacheReport(reportId, local);
        stream->push(local);
        if (!online)
            co_return;
    }
    // Without a sales source the report already pushed is the last one. The stream is tested again
    // because it may have been closed since the pushes above.
    if (!self->m_sales || stream->isClosed())
        co_return;
    std::shared_ptr<SalesRepository::SalesStream> sales =
        self->m_sales->getSalesForDateRangeStream(self->m_shopId, start.toDateTime(), end.toDateTime());
    // A plain pointer on purpose of ownership: the report stream holds the sales stream through
    // follow(), so handlers that held it by shared pointer would form a cycle and neither would be
    // freed.
    CustomerReportStream *target = stream.get();
    DeltaSubscription subscription = sales->listen(
        target,
        [self, alive, target, reportId, start, end](const QList<Sale> &list) {
            if (!*alive)
                return;
            // Each list is taken as the full set of sales for the range: the report is computed
            // from scratch, not added to the previous one.
            const QList<CustomerReportModel> rows = self->buildFromSales(list, start, end);
            self->_cacheReport(reportId, rows);
            target->push(rows);
        },
        [target](std::exception_ptr error) { target->pushError(error); });
    // Without this the sales stream and the subscription would be released when the coroutine
    // ends, right after listening began.
    stream->follow(sales, std::move(subscription));
}

// Sales are gathered first, then online orders, both into one entry per client; profit, margin and
// averages are derived only once both are in. Records whose client is missing from `clients` are
// skipped.
QList<CustomerReportModel> CustomerReportRepository::_generateCustomerReport(const QList<Sale> &sales,
                                                                             const QHash<QString, Client> &clients,
                                                                             const QList<OnlineOrder> &orders,
                                                                             Timestamp now, double currentRate)
{
    QHash<QString, Entry> entries;
    // Client ids in the order first met. The hash has no dependable order, and this list gives
    // clients with equal totals a stable place in the result.
    QList<QString> met;
    // The client must be in `clients`, as the lookup is dereferenced unchecked; both loops test
    // this first. The reference holds only until the next insertion, so it is fetched anew for
    // each record.
    const auto entryOf = [&](const QString &clientId) -> Entry & {
        auto it = entries.find(clientId);
        if (it == entries.end()) {
            met.append(clientId);
            it = entries.insert(clientId, Entry{});
            it->model.client = *clients.constFind(clientId);
        }
        return *it;
    };
    const auto later = [](std::optional<Timestamp> &kept, Timestamp date) {
        if (!kept || date > *kept)
            kept = date;
    };
    for (const Sale &sale : sales) {
        if (!sale.clientId || !clients.contains(*sale.clientId))
            continue;
        Entry &e = entryOf(*sale.clientId);
        const QString month = SupplierReportModel::monthKey(sale.createdAt);
        e.model.monthlySalesInPrimaryCurrency[month] += sale.totalInPrimaryCurrency;
        e.model.monthlySalesCount[month] += 1;
        // Refunds reduce the overall total but not the month's figure: a sale of 100,000 with
        // 20,000 refunded adds 100,000 to its month and 80,000 here.
        e.model.totalSalesInPrimaryCurrency += sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency;
        e.model.salesCount += 1;
        e.model.totalCostInPrimaryCurrency += sale.costInPrimaryCurrency;
        later(e.model.lastPurchaseDate, sale.createdAt);
        if (!e.model.firstPurchaseDate || sale.createdAt < *e.model.firstPurchaseDate)
            e.model.firstPurchaseDate = sale.createdAt;
        // A sale with nothing due counts as fully paid, even at a total of 0. Otherwise it is the
        // paid share: 45,000 of 50,000 gives 0.9. With an amount due and no positive total it
        // stays 0.
        double ratio = 0;
        if (!(sale.dueInPrimaryCurrency > 0))
            ratio = 1;
        else if (sale.totalInPrimaryCurrency > 0)
            ratio = sale.paidInPrimaryCurrency / sale.totalInPrimaryCurrency;
        e.ratios.append(ratio);
    }
    for (const OnlineOrder &order : orders) {
        if (order.status != OrderStatus::delivered || !order.clientId || !clients.contains(*order.clientId))
            continue;
        Entry &e = entryOf(*order.clientId);
        // A dollar order counts in dinars at the shop's rate now: it carries no rate of its own.
        const double total = ReportCurrency::orderAmountInPrimaryCurrency(order, order.total, currentRate);
        const QString month = SupplierReportModel::monthKey(order.createdAt);
        e.model.monthlySalesInPrimaryCurrency[month] += total;
        e.model.monthlySalesCount[month] += 1;
        e.model.totalSalesInPrimaryCurrency += total;
        e.model.salesCount += 1;
        e.model.totalCostInPrimaryCurrency += order.costInPrimaryCurrency;
        later(e.model.lastPurchaseDate, order.createdAt);
    }
    QList<CustomerReportModel> rows;
    rows.reserve(met.size());
    for (const QString &id : std::as_const(met)) {
        Entry &e = entries[id];
        CustomerReportModel &m = e.model;
        // For sales of 200,000 and costs of 150,000 over 4 purchases: profit 50,000, margin 25,
        // average purchase 50,000 and lifetime value 75,000. Refunds can bring the sales to zero
        // or below, and the margin is then 0. A loss gives a negative lifetime value.
        m.profitInPrimaryCurrency = m.totalSalesInPrimaryCurrency - m.totalCostInPrimaryCurrency;
        m.profitMarginPercentage =
            m.totalSalesInPrimaryCurrency > 0 ? m.profitInPrimaryCurrency / m.totalSalesInPrimaryCurrency * 100 : 0;
        m.averagePurchaseValueInPrimaryCurrency = m.salesCount >= 1 ? m.totalSalesInPrimaryCurrency / m.salesCount : 0;
        m.customerLifetimeValueInPrimaryCurrency = 1.5 * m.profitInPrimaryCurrency;
        // Full days only: 36 hours count as 1.
        m.daysSinceFirstPurchase =
            m.firstPurchaseDate ? static_cast<int>(now.millisSince(*m.firstPurchaseDate) / 86'400'000) : 0;
        // A client with online orders alone has no ratios, and the percentage keeps its default.
        // Otherwise a sale counts from a paid share of 0.9 upwards: ratios 1, 0.9, 0.8 and 1 give
        // 3 of 4, or 75.
        if (!e.ratios.isEmpty()) {
            const auto onTime = std::count_if(e.ratios.cbegin(), e.ratios.cend(), [](double r) { return r >= 0.9; });
            m.percentPaidOnTime = static_cast<double>(onTime) / static_cast<double>(e.ratios.size()) * 100;
        }
        rows.append(m);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CustomerReportModel &a, const CustomerReportModel &b) {
        return a.totalSalesInPrimaryCurrency > b.totalSalesInPrimaryCurrency;
    });
    return rows;
}

const ProviderFamily<CustomerReportRepository, QString> customerReportRepositoryProvider{
    "customerReportRepositoryProvider", [](ProviderContainer &c, const QString &shopId) {
        // Held weakly so that the repository does not keep the rate controller alive. The rate is
        // asked for at each build, and is 0 once the controller is gone or while it has no rate.
        const std::weak_ptr<ExchangeRateController> rates = c.read(exchangeRateControllerProvider);
        auto repository = std::make_shared<CustomerReportRepository>(
            shopId, *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()},
            [rates]() -> double {
                const std::shared_ptr<ExchangeRateController> r = rates.lock();
                const std::optional<ExchangeRate> rate = r ? r->currentRate() : std::nullopt;
                return rate ? rate->usdToIqdRate : 0;
            });
        // run follows live sales only when this source is set; it has to be in place before the
        // first report is requested.
        repository->setSalesSource(c.read(salesRepositoryProvider));
        return repository;
    }};

} // namespace norvale
