/*
 * Turns the debts of a shop's clients or suppliers into ageing buckets and publishes the outcome
 * as one state value. A run takes a number, marks the state as loading, awaits the shop's currency
 * and one of two calculations, and publishes only if no newer run has begun. The calculations
 * fetch the records; the static ageing functions then group documents by account, sort them by
 * date and hand each positive debt to a common spreading step. After construction the state is
 * replaced only through setState, which signals once the new value is in place.
 */
#include "features/reports/application/aged_report_controller.h"

#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "features/clients/data/client_local_records.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/sales/data/sales_repository.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAgedReport, "norvale.reports.aged")

namespace norvale {

namespace {

// One document of an account: when it was made and what of it is unpaid.
struct Document {
    QDateTime date;
    double unpaid = 0;
    bool explainsFallback = false;  // the kind the leftover goes to
};

// Spreads `balance` over the documents (oldest first), newest first; the leftover goes to the
// bucket of `fallback`, current without one.
AgingEntry spread(const QString &name, double balance, const QList<Document> &oldestFirst,
                  const std::optional<QDateTime> &fallback, const QDateTime &asOf)
{
    // With unpaid parts of 80 (older) and 50 (newer), a balance of 100 puts 50 in the newer
    // document's bucket and 50 in the older one's. A balance of 150 uses up both, and the
    // remaining 20 goes to the fallback's bucket. The entry's total therefore equals the balance,
    // apart from rounding.
    AgingEntry entry;
    entry.name = name;
    double left = balance;
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend() && left > 0; ++it) {
        const double part = std::min(it->unpaid, left);
        // A settled document has an unpaid part of 0: it takes no share, and the walk goes on to
        // the next older one.
        if (part <= 0)
            continue;
        entry.add(AgingEntry::bucketOf(AgedReportController::daysBetween(it->date, asOf)), part);
        left -= part;
    }
    // Reached with something left when the balance exceeds the sum of the unpaid parts, or when
    // there are no documents at all.
    if (left > 0)
        entry.add(fallback ? AgingEntry::bucketOf(AgedReportController::daysBetween(*fallback, asOf))
                           : AgingBucket::current,
                  left);
    return entry;
}

void largestFirst(QList<AgingEntry> &entries)
{
    // Stable, so accounts with equal totals keep the order in which their records were read.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AgingEntry &a, const AgingEntry &b) { return a.total() > b.total(); });
}

} // namespace

// The initial state is built from the clock in m_sources, because the parameter has already been
// moved from. This needs a non-null clock, and m_sources has to stay declared before m_state,
// since members are initialised in declaration order.
AgedReportController::AgedReportController(Sources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_state(build(*m_sources.clock))
{
}

AgedReportState AgedReportController::build(const Clock &clock)
{
    AgedReportState s;
    // The end of the day rather than the present moment, so that documents made later today still
    // pass the "not after the as-of instant" tests.
    s.asOfDate = ShopDateUtils::endOfDayIraq(ShopDateUtils::todayInIraq(clock));
    return s;
}

void AgedReportController::setState(AgedReportState state)
{
    // The new value is stored before the signal, so a slot that reads state() sees it.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// Changes only the date and clears the error: it starts no run, and a report already in the state
// stays there until generateAgedReport publishes another.
void AgedReportController::setAsOfDate(QDateTime date)
{
    AgedReportState s = m_state;
    s.asOfDate = std::move(date);
    s.errorMessage.reset();
    setState(std::move(s));
}

void AgedReportController::setReportType(QString type)
{
    AgedReportState s = m_state;
    s.reportType = std::move(type);
    s.errorMessage.reset();
    setState(std::move(s));
}

qint64 AgedReportController::daysBetween(const QDateTime &document, const QDateTime &asOf)
{
    // Integer division drops the part day: 36 hours give 1 and 23 hours give 0. A document 12
    // hours after the as-of instant also gives 0, not -1.
    return document.msecsTo(asOf) / (24LL * 3600 * 1000);
}

// The parameters are taken by value because they are used after suspensions, when a caller's
// temporaries may be gone; the coroutine keeps its own copies.
QCoro::Task<void> AgedReportController::generateAgedReport(QDateTime asOfDate, QString reportType, QString shopId)
{
    // Numbered before the loading state is signalled, so a run started by a listener of that
    // signal counts as the newer one.
    const int run = m_runs.begin();
    {
        AgedReportState s = m_state;
        s.isLoading = true;
        s.errorMessage.reset();
        s.reportType = reportType;
        s.asOfDate = asOfDate;
        setState(std::move(s));
    }
    // Stays empty if a read throws; the code after the try block takes that as the sign of
    // failure.
    std::optional<AgedReportData> data;
    try {
        const std::optional<QString> currency = co_await m_sources.shopCurrency(shopId);
        // Two plain awaits: GCC 12 mangles the value of a co_await inside a conditional expression.
        QList<AgingEntry> entries;
        // Any type other than kReceivables is computed as payables.
        if (reportType == AgedReportState::kReceivables)
            entries = co_await _calculateReceivables(shopId, asOfDate);
        else
            entries = co_await _calculatePayables(shopId, asOfDate);
        data = AgedReportData{entries, currency.value_or(u"IQD"_s)};
    } catch (const std::exception &e) {
        qCWarning(lcAgedReport) << "the aged report failed:" << reportType << shopId << e.what();
    }
    // Tested for failed runs too, so an outdated error is not shown either. A superseded run also
    // leaves isLoading as it is, because the newer run clears it.
    if (!m_runs.finish(run))
        co_return;  // a newer run owns the state
    // Copied afresh after the awaits: the copy made at the start would undo whatever the setters
    // changed in the meantime.
    AgedReportState s = m_state;
    s.isLoading = false;
    if (data) {
        // Logged here because the next step moves the report into the state.
        qCDebug(lcAgedReport) << reportType << shopId << asOfDate << data->entries.size() << "entries,"
                              << data->percentCurrent() << "% current," << data->percentOverdue() << "% overdue";
        s.data = std::move(data);
        s.errorMessage.reset();
    } else {
        s.errorMessage = kFailed;
    }
    setState(std::move(s));
}

QCoro::Task<QList<AgingEntry>> AgedReportController::_calculateReceivables(QString shopId, QDateTime asOfDate)
{
    const QList<Client> clients = m_sources.clients(shopId);
    // Sales before this start are not read. Debt that stems from them is left over in the
    // spreading and lands in the bucket of the client's fallback sale, or in current if the client
    // has no sale in the window.
    const QDateTime start = asOfDate.addSecs(-kWindowDays * 24 * 3600);
    const QList<Sale> sales = co_await m_sources.sales(shopId, start, asOfDate);
    co_return ageReceivables(clients, sales, asOfDate);
}

QCoro::Task<QList<AgingEntry>> AgedReportController::_calculatePayables(QString shopId, QDateTime asOfDate)
{
    const QList<Supplier> suppliers = co_await m_sources.suppliers(shopId);
    // Orders are read without a start date, so unlike sales they can explain debt of any age.
    const QList<PurchaseOrder> orders = m_sources.purchaseOrders(shopId);
    co_return agePayables(suppliers, orders, asOfDate);
}

QList<AgingEntry> AgedReportController::ageReceivables(const QList<Client> &clients, const QList<Sale> &sales,
                                                       const QDateTime &asOfDate)
{
    // Holds pointers into `sales`, which works because the list is neither changed nor released
    // while this function runs. Sales without a client are left out.
    QHash<QString, QList<const Sale *>> byClient;
    for (const Sale &sale : sales) {
        if (sale.clientId && sale.createdAt.toDateTime() <= asOfDate)
            byClient[*sale.clientId].append(&sale);
    }
    QList<AgingEntry> entries;
    for (const Client &client : clients) {
        // A balance of 0 or a credit has nothing to age: its entry would be all zeros.
        const double debt = client.debtInPrimaryCurrency;
        // Written as a negated comparison so that a NaN balance is skipped as well.
        if (!(debt > 0))
            continue;
        // A copy of the client's list, so sorting it leaves the map alone. A client without sales
        // gets an empty list, and the whole debt ends up in current.
        QList<const Sale *> own = byClient.value(client.id.value_or(QString()));
        std::stable_sort(own.begin(), own.end(),
                         [](const Sale *a, const Sale *b) { return a->createdAt < b->createdAt; });
        QList<Document> documents;
        std::optional<QDateTime> fallback;
        for (const Sale *sale : own) {
            const QDateTime at = sale->createdAt.toDateTime();
            // Clamped at 0: a sale with 100 due and 120 refunded explains nothing, rather than
            // counting as -20.
            documents.append({at, std::max(sale->dueInPrimaryCurrency - sale->refundedInPrimaryCurrency, 0.0)});
            // Looks at the due amount alone, before refunds. The oldest sale with 100 due and 100
            // refunded has an unpaid part of 0 but still becomes the fallback.
            if (!fallback && sale->dueInPrimaryCurrency > 0)
                fallback = at;
        }
        // The list is sorted oldest first, so last() is the newest sale.
        if (!fallback && !own.isEmpty())
            fallback = own.last()->createdAt.toDateTime();
        entries.append(spread(client.name, debt, documents, fallback, asOfDate));
    }
    largestFirst(entries);
    return entries;
}

QList<AgingEntry> AgedReportController::agePayables(const QList<Supplier> &suppliers,
                                                    const QList<PurchaseOrder> &orders, const QDateTime &asOfDate)
{
    // Groups pointers into `orders`, so that list must stay unchanged until the function returns.
    QHash<QString, QList<const PurchaseOrder *>> bySupplier;
    for (const PurchaseOrder &order : orders) {
        // A cancelled order bought nothing, so it explains no debt.
        if (order.status != PurchaseOrderStatus::cancelled && order.orderDate.toDateTime() <= asOfDate)
            bySupplier[order.supplierId].append(&order);
    }
    QList<AgingEntry> entries;
    for (const Supplier &supplier : suppliers) {
        const double debt = supplier.debtInPrimaryCurrency;
        if (!(debt > 0))
            continue;
        QList<const PurchaseOrder *> own = bySupplier.value(supplier.id.value_or(QString()));
        // The spreading step walks this list backwards and the fallback search walks it forwards,
        // so both depend on ascending dates.
        std::stable_sort(own.begin(), own.end(),
                         [](const PurchaseOrder *a, const PurchaseOrder *b) { return a->orderDate < b->orderDate; });
        QList<Document> documents;
        std::optional<QDateTime> fallback;
        for (const PurchaseOrder *order : own) {
            const QDateTime at = order->orderDate.toDateTime();
            // Take a debt of 300, an old order of 200 with 50 paid and a newer unpaid one of 100.
            // The newer explains 100, the older 150, and the remaining 50 also goes to the older
            // one's bucket, making 200 there.
            documents.append({at, std::max(order->totalInPrimaryCurrency - order->paidInPrimaryCurrency, 0.0)});
            if (!fallback && order->paidInPrimaryCurrency < order->totalInPrimaryCurrency)
                fallback = at;
        }
        // Reached when every order is fully paid. It picks the oldest order, whereas receivables
        // pick the newest sale.
        if (!fallback && !own.isEmpty())
            fallback = own.first()->orderDate.toDateTime();
        entries.append(spread(supplier.name, debt, documents, fallback, asOfDate));
    }
    largestFirst(entries);
    return entries;
}

// The source functions capture shared pointers by value, so the controller keeps the repositories
// and the local storage alive for as long as it holds its sources.
const Provider<AgedReportController> agedReportControllerProvider{
    "agedReportControllerProvider", [](ProviderContainer &c) {
        AgedReportController::Sources s;
        s.clock = c.read(clockProvider);
        const std::shared_ptr<ShopRepository> shops = c.read(shopRepositoryProvider);
        // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame.
        // `shops` is used only to start the await; afterwards only the local `shop` is read.
        s.shopCurrency = [shops](QString shopId) -> QCoro::Task<std::optional<QString>> {
            const std::optional<Shop> shop = co_await shops->getShop(shopId);
            if (!shop)
                co_return std::nullopt;
            co_return shop->primaryCurrency;
        };
        const std::shared_ptr<LocalStorageService> local = c.read(localStorageServiceProvider);
        s.clients = [local](QString shopId) { return ClientLocalRecords(*local).getAllClients(shopId); };
        const std::shared_ptr<SalesRepository> sales = c.read(salesRepositoryProvider);
        s.sales = [sales](QString shopId, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shopId), std::move(start), std::move(end));
        };
        const std::shared_ptr<SupplierRepository> suppliers = c.read(supplierRepositoryProvider);
        s.suppliers = [suppliers](QString shopId) { return suppliers->readAllSuppliers(std::move(shopId)); };
        const std::shared_ptr<PurchaseOrderRepository> orders = c.read(purchaseOrderRepositoryProvider);
        s.purchaseOrders = [orders](QString shopId) { return orders->storedOrders(shopId); };
        return std::make_shared<AgedReportController>(std::move(s));
    }};

} // namespace norvale
