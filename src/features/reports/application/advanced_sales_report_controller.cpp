/*
 * Loads one shop's sales, returns, products, clients and delivered online orders for a date range
 * and answers the report's lists, groups and totals from them. A load copies what it needs, awaits
 * the reads, then swaps the data in together under a new data generation. The getters build their
 * results when asked, and several keep them under that generation, some also under the filters,
 * search and sort. Filtering and sorting yield positions into the loaded sales, which paging,
 * grouping and totals share. Controllers are handed out through a slot that shares one per shop
 * for as long as somebody holds it.
 */
#include "features/reports/application/advanced_sales_report_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/clients/data/client_repository.h"
#include "features/installments/data/installment_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/domain/report_date_range.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/payment_method_matcher.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

Q_LOGGING_CATEGORY(lcAdvancedSales, "norvale.reports.advanced_sales")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr qint64 kDayMillis = 86'400'000;
// Iraq keeps UTC+3 all year, so a fixed shift of 10,800,000 ms is enough to find a local day by
// integer division.
constexpr qint64 kIraqOffsetMillis = 3LL * 3600 * 1000;

// These three serve as group keys as well as labels: records without a known product, category or
// client gather under them.
const QString kUnknownProduct = u"Unknown Product"_s;
const QString kUncategorised = u"غير مصنف"_s;
const QString kWalkIn = u"Walk-in Customer"_s;

// The Iraq calendar day of an instant.
QDate iraqDay(const Timestamp &at)
{
    // Day 0 is the epoch day in Iraq time. An instant 75,600,000 ms after the epoch (21:00 UTC)
    // becomes 86,400,000 locally and so falls on day 1.
    const qint64 local = at.toMillis() + kIraqOffsetMillis;
    // Integer division rounds towards zero, so negative values are rounded down by hand: a local
    // value of -1 gives day -1, where plain division would give 0 and merge two days.
    const qint64 day = local >= 0 ? local / kDayMillis : -((-local + kDayMillis - 1) / kDayMillis);
    return QDate::fromJulianDay(day + 2'440'588);
}

// Tells whether a sale passes the payment filter. One matching entry is enough, so a sale paid
// part in cash and part by card is kept under either filter. `all` and `credit` are settled before
// the entries are looked at.
bool paymentKeeps(const Sale &sale, PaymentMethodFilter filter)
{
    if (filter == PaymentMethodFilter::all)
        return true;
    // A sale with a part on credit is a credit sale, whatever its entries say.
    if (filter == PaymentMethodFilter::credit)
        return sale.dueInPrimaryCurrency > 0;
    const QString name = paymentMethodFilterName(filter).toLower();
    // A sale without recorded payment entries counts as cash and is dropped by the other
    // entry-based filters.
    if (sale.paymentMethods.isEmpty())
        return filter == PaymentMethodFilter::cash;
    for (const QVariantMap &entry : sale.paymentMethods) {
        const QString m = PaymentMethodMatcher::extractMethod(entry);
        switch (filter) {
        case PaymentMethodFilter::cash:
            // An entry that names no method is taken for cash, in line with a sale that has no
            // entries.
            if (PaymentMethodMatcher::isCash(m) || m.isEmpty() || m == u"null"_s)
                return true;
            break;
        case PaymentMethodFilter::card:
            if (PaymentMethodMatcher::isCard(m))
                return true;
            break;
        case PaymentMethodFilter::qr:
            if (PaymentMethodMatcher::isQr(m))
                return true;
            break;
        // Filters without a matcher of their own look for their lower-case name inside the entry's
        // method text.
        default:
            if (m.contains(name))
                return true;
        }
    }
    return false;
}

} // namespace

AdvancedSalesReportController::AdvancedSalesReportController(QString shopId, Sources sources, QObject *parent)
    : QObject(parent), m_shopId(std::move(shopId)), m_sources(std::move(sources))
{
    // "Today" is the Iraq date of the injected clock. The opening range runs from 30 days back to
    // the end of today, which is 31 calendar days.
    const QDate today = ShopDateUtils::iraqDate(m_sources.clock->now().toDateTime());
    m_state.shopId = m_shopId;
    m_state.startDate = ShopDateUtils::startOfDayIraq(today.addDays(-30));
    m_state.endDate = ShopDateUtils::endOfDayIraq(today);
    // The dates must be in the state before this call: a QCoro task starts running at once, and
    // the load reads its range from m_state.
    startDetached(fetchSalesReport(), u"advanced sales report: first load"_s);
}

AdvancedSalesReportController::~AdvancedSalesReportController() = default;

// Replaces the whole state and then signals, so listeners read the new values from within the
// signal.
void AdvancedSalesReportController::setState(AdvancedSalesReportState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// Applies a partial change. Fields left unset in `changes` keep their present value, which lets
// each setter name just what it alters.
void AdvancedSalesReportController::change(const AdvancedSalesReportStateChanges &changes)
{
    setState(m_state.copyWith(changes));
}

QDateTime AdvancedSalesReportController::cappedPeriodStart(const QDateTime &start, const QDateTime &end)
{
    return ReportDateRange::cappedStart(start, end);
}

// Reads the period's data and publishes it in one step. Sales, products and clients are required,
// and a failure there ends the load with an error; installment payments are optional. Each load
// takes a number from m_loads, so when a newer one has started meanwhile, the older one's result
// or error is dropped.
QCoro::Task<void> AdvancedSalesReportController::fetchSalesReport()
{
    // Becomes null when the controller is destroyed. It is tested after an await before a member
    // is touched, because the coroutine can outlive the object.
    QPointer<AdvancedSalesReportController> self(this);
    const int load = m_loads.begin();
    {
        AdvancedSalesReportStateChanges loading;
        loading.isLoading = true;
        // The error is an optional inside an optional: emplacing nullopt means "clear it", while
        // leaving the outer one unset would mean "leave it as it is".
        loading.error.emplace(std::nullopt);
        change(loading);
    }
    // Copies: the controller may go while the reads are on their way.
    const QString shopId = m_shopId;
    const Sources sources = m_sources;
    const QDateTime end = m_state.endDate;
    // The start is capped against the end here as well as in setDateRange(), since the range set
    // by the constructor has not been capped.
    const QDateTime start = cappedPeriodStart(m_state.startDate, end);

    SalesPeriodData data;
    QList<Product> products;
    QList<Client> clients;
    try {
        data = co_await sources.facts->loadSalesPeriod(shopId, start, end);
        if (!self)
            co_return;
        products = co_await sources.products(shopId);
        if (!self)
            co_return;
        // This read is synchronous, so the controller cannot go away across a suspension here and
        // no test of `self` follows.
        clients = sources.clients(shopId);
    } catch (...) {
        const QString what = describeException(std::current_exception());
        if (!self)
            co_return;
        // An overtaken load must not put its error over the newer load's state, so it is logged at
        // info level and leaves the state alone.
        if (!m_loads.finish(load)) {
            qCInfo(lcAdvancedSales).noquote() << "a superseded load failed:" << what;
            co_return;
        }
        qCWarning(lcAdvancedSales).noquote() << "the advanced sales report of" << shopId << "was not loaded:" << what;
        // Only the loading flag and the error are set: the figures of an earlier successful load
        // stay in the state beside the error.
        AdvancedSalesReportStateChanges failed;
        failed.isLoading = false;
        failed.error.emplace(AdvancedSalesReportState::kError);
        change(failed);
        co_return;
    }

    double installmentTotal = 0;
    int installmentCount = 0;
    // A block of its own, so that a failure here does not reach the error path above. The handler
    // uses local copies alone and therefore works even when the controller is already gone.
    try {
        const QList<InstallmentPayment> payments =
            co_await sources.installmentPayments(shopId, Timestamp::fromDateTime(start), Timestamp::fromDateTime(end));
        for (const InstallmentPayment &payment : payments)
            installmentTotal += payment.amount;
        installmentCount = static_cast<int>(payments.size());
    } catch (...) {
        // The installment figures are an aside of the report: it shows without them.
        qCWarning(lcAdvancedSales).noquote() << "installment payments of" << shopId
                                             << "not read:" << describeException(std::current_exception());
        // Both are reset together, so a failure part of the way never leaves a sum without its
        // count.
        installmentTotal = 0;
        installmentCount = 0;
    }
    // From here to the signal nothing is awaited, so the members below change together and no
    // other load can slip in between.
    if (!self || !m_loads.finish(load))
        co_return;

    // One rate is kept for the whole load. The order facts, the line shares and the payment split
    // all use it, so they agree with each other even if the current rate moves later.
    m_rate = sources.facts->currentRate();
    // The two lists run in parallel: the fact at position k belongs to the order at position k.
    // timeGroupFigures() relies on this when it takes the date from one and the amounts from the
    // other.
    _deliveredOrders.clear();
    m_deliveredOrderFacts.clear();
    for (const OnlineOrder &order : std::as_const(data.orders)) {
        if (order.status != OrderStatus::delivered)
            continue;
        _deliveredOrders.append(order);
        m_deliveredOrderFacts.append(onlineOrderFactOf(order, data.inputs, m_rate));
    }
    // Moved only after the loop above, which still reads data.inputs for the order facts.
    m_inputs = std::move(data.inputs);
    // Records without an id cannot be looked up from a sale and are left out. Should an id occur
    // twice, the later record replaces the earlier.
    QHash<QString, Product> productMap;
    productMap.reserve(products.size());
    for (const Product &product : std::as_const(products)) {
        if (product.id)
            productMap.insert(*product.id, product);
    }
    QHash<QString, Client> clientMap;
    clientMap.reserve(clients.size());
    for (const Client &client : std::as_const(clients)) {
        if (client.id)
            clientMap.insert(*client.id, client);
    }

    AdvancedSalesReportStateChanges done;
    done.isLoading = false;
    done.sales = std::move(data.sales);
    done.returns = std::move(data.returns);
    done.products = std::move(productMap);
    done.clients = std::move(clientMap);
    done.totalInstallmentPaymentsInPrimaryCurrency = installmentTotal;
    done.installmentPaymentCount = installmentCount;
    done.fromThisMachineOnly = data.fromThisMachineOnly;
    // Written without a signal: the caches, the lookups and the page still belong to the old data,
    // and listeners must not see that mixture. The signal follows once they are in step.
    m_state = m_state.copyWith(done);
    // Makes everything cached under the former generation stale. It has to change before
    // heldPage() below, which would otherwise count pages from the old order.
    ++m_dataGeneration;
    // The views of the data before go with them.
    m_list = {};
    m_listKey.reset();
    m_lineIndex = {};
    // Must run after the new products and clients are in the state and before the page is held:
    // counting the pages applies the search, which reads these lower-case names, and the resulting
    // order is then cached.
    rebuildLookups();
    // The page chosen before stays while the new data still reach it.
    m_state.currentPage = heldPage(m_state.currentPage);
    Q_EMIT stateChanged();

    // Runs after the signal, so the main figures show without waiting for the previous period.
    if (m_state.showComparison)
        co_await _fetchComparisonData();
}

// Publishes the new range first and then loads it, since fetchSalesReport() takes its dates from
// the state. The capped start is what gets stored, so the range on show is the range that is read.
QCoro::Task<void> AdvancedSalesReportController::setDateRange(QDate first, QDate last)
{
    const QDateTime end = ShopDateUtils::endOfDayIraq(last);
    AdvancedSalesReportStateChanges period;
    period.startDate = cappedPeriodStart(ShopDateUtils::startOfDayIraq(first), end);
    period.endDate = end;
    change(period);
    co_await fetchSalesReport();
}

// Reads the sales and returns of the stretch just before the chosen period. Its runs are numbered
// by m_comparisons, apart from the main loads, so neither kind cancels the other.
QCoro::Task<void> AdvancedSalesReportController::_fetchComparisonData()
{
    QPointer<AdvancedSalesReportController> self(this);
    const int run = m_comparisons.begin();
    {
        AdvancedSalesReportStateChanges computing;
        computing.isComputingComparison = true;
        change(computing);
    }
    const QString shopId = m_shopId;
    const Sources sources = m_sources;
    // Kept to compare with the state after the reads, because the user may choose another range
    // while they are under way.
    const QDateTime start = m_state.startDate;
    const QDateTime end = m_state.endDate;
    // As long as the period, from its first to its last millisecond, and ending right before it.
    const QDateTime previousEnd = start.addMSecs(-kComparisonGapMillis);
    const QDateTime previousStart = previousEnd.addMSecs(-start.msecsTo(end));

    QList<Sale> sales;
    QList<ReturnTransaction> returns;
    // Failure is carried in a flag instead of leaving from the handler, so that both outcomes pass
    // the same staleness test and both clear the computing flag.
    bool failed = false;
    try {
        sales = co_await sources.salesForRange(shopId, previousStart, previousEnd);
        if (!self)
            co_return;
        returns = co_await sources.returnsForRange(shopId, previousStart, previousEnd);
    } catch (...) {
        failed = true;
        if (self)
            qCWarning(lcAdvancedSales).noquote() << "the previous period of" << shopId
                                                 << "was not loaded:" << describeException(std::current_exception());
    }
    if (!self || !m_comparisons.finish(run))
        co_return;
    AdvancedSalesReportStateChanges done;
    done.isComputingComparison = false;
    if (failed) {
        // A failed read empties both lists, so figures from an earlier comparison do not pass for
        // this one.
        done.previousPeriodSales = QList<Sale>();
        done.previousPeriodReturns = QList<ReturnTransaction>();
    } else if (m_state.startDate == start && m_state.endDate == end) {
        done.previousPeriodStartDate.emplace(previousStart);
        done.previousPeriodEndDate.emplace(previousEnd);
        done.previousPeriodSales = std::move(sales);
        done.previousPeriodReturns = std::move(returns);
    }
    // A comparison of a period no longer chosen publishes nothing.
    change(done);
}

void AdvancedSalesReportController::toggleComparison(bool show)
{
    // The switch is published before a read is started, so the view reacts at once; the read then
    // runs detached and signals when its result is in.
    AdvancedSalesReportStateChanges c;
    c.showComparison = show;
    change(c);
    if (show && m_state.previousPeriodSales.isEmpty())
        startDetached(_fetchComparisonData(), u"advanced sales report: previous period"_s);
}

void AdvancedSalesReportController::setProductFilter(std::optional<QString> productId)
{
    AdvancedSalesReportStateChanges c;
    // Passing nullopt clears the filter, because it sets the inner optional to empty. The other
    // optional filters work the same way.
    c.selectedProductId = std::move(productId);
    // The page goes back to 1 with a filter change, as the old page number may lie beyond the end
    // of a shorter list.
    c.currentPage = 1;
    change(c);
}

void AdvancedSalesReportController::setClientFilter(std::optional<QString> clientId)
{
    AdvancedSalesReportStateChanges c;
    c.selectedClientId = std::move(clientId);
    c.currentPage = 1;
    change(c);
}

void AdvancedSalesReportController::setCategoryFilter(std::optional<QString> category)
{
    AdvancedSalesReportStateChanges c;
    c.selectedCategoryId = std::move(category);
    c.currentPage = 1;
    change(c);
}

void AdvancedSalesReportController::setBrandFilter(std::optional<QString> brand)
{
    AdvancedSalesReportStateChanges c;
    c.selectedBrandId = std::move(brand);
    c.currentPage = 1;
    change(c);
}

void AdvancedSalesReportController::setPaymentMethodFilter(PaymentMethodFilter filter)
{
    AdvancedSalesReportStateChanges c;
    // Not an optional like the other filters: PaymentMethodFilter::all stands for no filter.
    c.paymentMethodFilter = filter;
    c.currentPage = 1;
    change(c);
}

void AdvancedSalesReportController::setSearchQuery(QString query)
{
    AdvancedSalesReportStateChanges c;
    c.searchQuery = std::move(query);
    c.currentPage = 1;
    change(c);
}

void AdvancedSalesReportController::resetFilters()
{
    AdvancedSalesReportStateChanges c;
    // Assigning plain nullopt would leave the outer optional unset and so keep the old filter;
    // emplace states that the filter is to be emptied.
    c.selectedProductId.emplace(std::nullopt);
    c.selectedClientId.emplace(std::nullopt);
    c.selectedCategoryId.emplace(std::nullopt);
    c.selectedBrandId.emplace(std::nullopt);
    c.paymentMethodFilter = PaymentMethodFilter::all;
    c.searchQuery = QString();
    c.currentPage = 1;
    change(c);
}

// Choosing the present field again flips the direction, and a different field starts ascending.
// The page number is kept, since sorting does not change how many sales there are.
void AdvancedSalesReportController::setSortField(SortableField field)
{
    if (field == m_state.sortField) {
        toggleSortDirection();
        return;
    }
    AdvancedSalesReportStateChanges c;
    c.sortField = field;
    c.sortAscending = true;
    change(c);
}

void AdvancedSalesReportController::toggleSortDirection()
{
    AdvancedSalesReportStateChanges c;
    c.sortAscending = !m_state.sortAscending;
    change(c);
}

void AdvancedSalesReportController::setGroupBy(GroupByOption option)
{
    // The grouping is not part of the view key, so the filtered and sorted positions are reused
    // and only the groups are worked out again.
    AdvancedSalesReportStateChanges c;
    c.groupBy = option;
    change(c);
}

void AdvancedSalesReportController::setCurrentPage(int page)
{
    AdvancedSalesReportStateChanges c;
    c.currentPage = heldPage(page);
    change(c);
}

void AdvancedSalesReportController::setPageSize(int size)
{
    AdvancedSalesReportStateChanges c;
    // At least 1, because the size is a divisor in totalPages(). The page returns to 1, as the
    // same number would now show other sales.
    c.pageSize = std::max(1, size);
    c.currentPage = 1;
    change(c);
}

// Brings a page number into the existing range. With three pages, 0 becomes 1 and 9 becomes 3. An
// empty list has zero pages but still answers 1, which also keeps the upper bound of std::clamp
// from falling below the lower one.
int AdvancedSalesReportController::heldPage(int page) const
{
    return std::clamp(page, 1, std::max(1, totalPages()));
}

// Lowers the product and client names once per load, so that a search over many sales does not
// repeat it for each line.
void AdvancedSalesReportController::rebuildLookups()
{
    m_productNamesLower.clear();
    m_productNamesLower.reserve(m_state.products.size());
    for (auto it = m_state.products.cbegin(); it != m_state.products.cend(); ++it)
        m_productNamesLower.insert(it.key(), it.value().name.toLower());
    m_clientNamesLower.clear();
    m_clientNamesLower.reserve(m_state.clients.size());
    for (auto it = m_state.clients.cbegin(); it != m_state.clients.cend(); ++it)
        m_clientNamesLower.insert(it.key(), it.value().name.toLower());
}

// The search text is not counted here; callers that need to know whether the view is narrowed in
// whatever way test it as well.
bool AdvancedSalesReportController::hasActiveFilters() const
{
    return m_state.selectedProductId || m_state.selectedClientId || m_state.selectedCategoryId
           || m_state.selectedBrandId || m_state.paymentMethodFilter != PaymentMethodFilter::all;
}

// Tells whether a sale passes all filters and the search. The product and category tests, like the
// brand test, need just one fitting line, possibly a different line for each, and the sale is then
// kept whole with its other lines.
bool AdvancedSalesReportController::keeps(const Sale &sale) const
{
    const AdvancedSalesReportState &s = m_state;
    const auto anyLine = [&sale](const auto &test) {
        return std::any_of(sale.items.cbegin(), sale.items.cend(), test);
    };
    if (s.selectedProductId
        && !anyLine([&](const CartItem &line) { return line.productId == *s.selectedProductId; }))
        return false;
    // Both sides are optionals: a sale without a client differs from a set filter and is dropped.
    if (s.selectedClientId && sale.clientId != s.selectedClientId)
        return false;
    // The chosen value may be the category's name or its id, so both are compared. A line whose
    // product is not among the loaded products cannot match.
    if (s.selectedCategoryId && !anyLine([&](const CartItem &line) {
            const auto product = s.products.constFind(line.productId);
            return product != s.products.cend()
                   && (product->category == s.selectedCategoryId || product->categoryId == s.selectedCategoryId);
        }))
        return false;
    if (s.selectedBrandId && !anyLine([&](const CartItem &line) {
            const auto product = s.products.constFind(line.productId);
            return product != s.products.cend() && product->brand == s.selectedBrandId;
        }))
        return false;
    if (!paymentKeeps(sale, s.paymentMethodFilter))
        return false;
    if (!s.searchQuery.isEmpty()) {
        // The text is looked for, ignoring case, in the client's name, the sale's id and the names
        // of the products sold. One hit is enough.
        const QString q = s.searchQuery.toLower();
        const bool found =
            (sale.clientId && m_clientNamesLower.value(*sale.clientId).contains(q))
            || sale.id.value_or(QString()).toLower().contains(q) || anyLine([&](const CartItem &line) {
                   const auto name = m_productNamesLower.constFind(line.productId);
                   return name != m_productNamesLower.cend() && name->contains(q);
               });
        if (!found)
            return false;
    }
    return true;
}

// Empty for a sale without a client and for a client that is not loaded. Such sales come first
// when sorting by client in ascending order.
QString AdvancedSalesReportController::clientName(const Sale &sale) const
{
    if (!sale.clientId)
        return QString();
    const auto client = m_state.clients.constFind(*sale.clientId);
    return client != m_state.clients.cend() ? client->name : QString();
}

// Returned goods no longer burden the sale: goods that cost 80 when sold, of which 30 came back,
// leave an own cost of 50.
double AdvancedSalesReportController::ownCost(const Sale &sale) const
{
    const QString id = sale.id.value_or(QString());
    // The cost as sold less what the sale's returns gave back: its cost after them.
    return saleCostAsSold(id, sale.costInPrimaryCurrency, m_inputs) - m_inputs.returnedCostBySaleId.value(id, 0);
}

// With a total of 200, refunds of 60 and an own cost of 50 the profit is 90. Refund and returned
// cost are both taken off, so a return lowers both sides.
double AdvancedSalesReportController::saleProfit(const Sale &sale) const
{
    return sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency - ownCost(sale);
}

// A fraction, not a percentage: a profit of 90 on 140 kept gives about 0.643. A fully refunded
// sale has nothing kept and answers 0 instead of dividing by zero.
double AdvancedSalesReportController::saleMargin(const Sale &sale) const
{
    const double kept = sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency;
    return kept > 0 ? saleProfit(sale) / kept : 0;
}

// Holds what decides which sales are kept and in what order. Page, page size and grouping are left
// out on purpose, so changing them does not discard the cached order. A new filter has to be added
// here too, or stale results would be answered.
AdvancedSalesReportController::ViewKey AdvancedSalesReportController::viewKey() const
{
    const AdvancedSalesReportState &s = m_state;
    return {m_dataGeneration, s.selectedProductId, s.selectedClientId, s.selectedCategoryId, s.selectedBrandId,
            s.paymentMethodFilter, s.searchQuery, s.sortField, s.sortAscending};
}

// Answers the positions in m_state.sales of the kept sales, in sorted order. The result is a
// reference to the cache and is overwritten by the next call under another key, so it must not be
// held across a state change.
const QList<qsizetype> &AdvancedSalesReportController::filteredOrder() const
{
    const ViewKey key = viewKey();
    if (m_orderKey && *m_orderKey == key)
        return m_order;
    const QList<Sale> &sales = m_state.sales;
    QList<qsizetype> order;
    order.reserve(sales.size());
    for (qsizetype i = 0; i < sales.size(); ++i) {
        if (keeps(sales[i]))
            order.append(i);
    }
    const bool ascending = m_state.sortAscending;
    // Keys are indexed by position in the loaded sales, not in `order`. Descending swaps the
    // operands instead of reversing the result, so sales with equal keys stay in loaded order
    // either way.
    const auto sortBy = [&order, ascending](const auto &keys) {
        std::stable_sort(order.begin(), order.end(), [&keys, ascending](qsizetype a, qsizetype b) {
            return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
        });
    };
    switch (m_state.sortField) {
    case SortableField::date: {
        // Sized for all sales but filled for the kept ones alone; the others are never compared.
        // Preparing the keys saves deriving them again in each comparison.
        std::vector<Timestamp> keys(sales.size());
        for (const qsizetype i : std::as_const(order))
            keys[i] = sales[i].createdAt;
        sortBy(keys);
        break;
    }
    case SortableField::invoiceNumber:
    case SortableField::client: {
        std::vector<QString> keys(sales.size());
        const bool invoice = m_state.sortField == SortableField::invoiceNumber;
        for (const qsizetype i : std::as_const(order))
            keys[i] = invoice ? sales[i].invoiceNumber() : clientName(sales[i]);
        sortBy(keys);
        break;
    }
    case SortableField::total:
    case SortableField::profit:
    case SortableField::margin: {
        std::vector<double> keys(sales.size());
        const std::vector<double> &costs = ownCosts();
        for (const qsizetype i : std::as_const(order)) {
            const Sale &sale = sales[i];
            const double kept = sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency;
            // The same sums as saleProfit() and saleMargin(), but with the cost taken from the
            // cached list.
            const double profit = kept - costs[i];
            keys[i] = m_state.sortField == SortableField::total    ? sale.totalInPrimaryCurrency
                      : m_state.sortField == SortableField::profit ? profit
                                                                   : (kept > 0 ? profit / kept : 0);
        }
        sortBy(keys);
        break;
    }
    }
    m_order = std::move(order);
    m_orderKey = key;
    return m_order;
}

QList<Sale> AdvancedSalesReportController::filteredAndSortedSales() const
{
    const ViewKey key = viewKey();
    if (m_listKey && *m_listKey == key)
        return m_list;
    const QList<qsizetype> &order = filteredOrder();
    // True when nothing was dropped and the sort left each sale in its place, for example with
    // positions 0, 1, 2 for three sales. Equal counts alone would not show a changed order.
    bool whole = order.size() == m_state.sales.size();
    for (qsizetype i = 0; whole && i < order.size(); ++i)
        whole = order[i] == i;
    if (whole) {
        // The loaded list as it stands: shared, not copied.
        m_list = m_state.sales;
    } else {
        QList<Sale> out;
        out.reserve(order.size());
        for (const qsizetype i : order)
            out.append(m_state.sales[i]);
        m_list = std::move(out);
    }
    m_listKey = key;
    return m_list;
}

// The own cost of each loaded sale, at the same position as in m_state.sales. It depends on the
// loaded data alone, so filters and sorting do not rebuild it.
const std::vector<double> &AdvancedSalesReportController::ownCosts() const
{
    if (m_costsGeneration == m_dataGeneration)
        return m_ownCosts;
    std::vector<double> costs;
    costs.reserve(m_state.sales.size());
    for (const Sale &sale : m_state.sales)
        costs.push_back(ownCost(sale));
    m_ownCosts = std::move(costs);
    m_costsGeneration = m_dataGeneration;
    return m_ownCosts;
}

// Flattens the lines of all loaded sales into parallel arrays of revenue share and product slot.
// firstLine marks where each sale begins: sales of 2, 0 and 3 lines give 0, 2, 2, 5, so sale i
// owns the lines from firstLine[i] up to but not including firstLine[i + 1].
const AdvancedSalesReportController::LineIndex &AdvancedSalesReportController::lineIndex() const
{
    if (m_linesGeneration == m_dataGeneration)
        return m_lineIndex;
    LineIndex index;
    const QList<Sale> &sales = m_state.sales;
    index.firstLine.reserve(static_cast<std::size_t>(sales.size()) + 1);
    QHash<QString, int> slots;
    slots.reserve(m_state.products.size());
    for (const Sale &sale : sales) {
        index.firstLine.push_back(static_cast<qsizetype>(index.revenue.size()));
        SaleLineShares::appendRevenueShares(sale, m_rate, index.revenue);
        for (const CartItem &line : sale.items) {
            // Each product id is resolved at its first line and remembered, including the answer
            // -1 for a product that is not loaded.
            auto slot = slots.constFind(line.productId);
            if (slot == slots.cend()) {
                const auto product = m_state.products.constFind(line.productId);
                int made = -1;
                if (product != m_state.products.cend()) {
                    made = static_cast<int>(index.productNames.size());
                    index.productNames.append(product->name);
                    const QString category = product->category.value_or(QString());
                    index.productCategories.append(category.isEmpty() ? kUncategorised : category);
                }
                slot = slots.insert(line.productId, made);
            }
            index.productSlot.push_back(*slot);
        }
        // A sale whose lines gave no shares (none) keeps the positions aligned.
        index.revenue.resize(index.productSlot.size(), 0.0);
    }
    // The closing entry gives the last sale an end, so readers need no special case for it.
    index.firstLine.push_back(static_cast<qsizetype>(index.revenue.size()));
    m_lineIndex = std::move(index);
    m_linesGeneration = m_dataGeneration;
    return m_lineIndex;
}

// Copies the group's sales out of the list it was built from, in the order in which their
// positions were added.
QList<Sale> SaleGroup::sales() const
{
    QList<Sale> out;
    out.reserve(m_positions.size());
    for (const qsizetype i : m_positions)
        out.append(m_source[i]);
    return out;
}

int AdvancedSalesReportController::totalPages() const
{
    // Rounds up: 45 sales at 20 a page give 64 / 20 = 3 pages, 40 sales give 59 / 20 = 2, and no
    // sales give 0.
    const qsizetype count = filteredOrder().size();
    const qsizetype size = std::max(1, m_state.pageSize);
    return static_cast<int>((count + size - 1) / size);
}

QList<Sale> AdvancedSalesReportController::paginatedSales() const
{
    const QList<qsizetype> &order = filteredOrder();
    const qsizetype size = std::max(1, m_state.pageSize);
    // Page 3 at 20 a page starts at position 40 and, with 45 sales, holds the last five. A start
    // beyond the end yields an empty page.
    const qsizetype start = static_cast<qsizetype>(std::max(1, m_state.currentPage) - 1) * size;
    QList<Sale> page;
    for (qsizetype i = start; i < std::min(start + size, order.size()); ++i)
        page.append(m_state.sales[order[i]]);
    return page;
}

// Makes the period's key from the Iraq day. With four-digit years the keys of one grouping sort as
// text in time order, which timeGroupFigures() depends on.
QString AdvancedSalesReportController::timeGroupKey(GroupByOption option, const Timestamp &at)
{
    const QDate d = iraqDay(at);
    switch (option) {
    case GroupByOption::week:
        // Qt counts Monday as 1, so a Thursday (4) moves back three days: a week is named by its
        // Monday, even if that lies in the previous month or year.
        return d.addDays(1 - d.dayOfWeek()).toString(u"yyyy-MM-dd"_s);
    case GroupByOption::month:
        return d.toString(u"yyyy-MM"_s);
    case GroupByOption::quarter:
        // May gives 1 + 4 / 3 = 2, hence "-Q2" after the year.
        return QString::number(d.year()) + u"-Q"_s + QString::number(1 + (d.month() - 1) / 3);
    default:
        return d.toString(u"yyyy-MM-dd"_s);
    }
}

namespace {

// Builds the groups in the order their keys are first met.
class GroupBuilder {
public:
    // With `withSales` false only the totals are gathered, which spares the position lists. The
    // source list is shared by Qt's implicit sharing, not copied element by element.
    GroupBuilder(bool withSales, QList<Sale> source) : m_withSales(withSales), m_source(std::move(source)) {}

    // The group of the key, made when first met.
    qsizetype groupOf(const QString &key)
    {
        if (const auto it = m_index.constFind(key); it != m_index.cend())
            return *it;
        const qsizetype at = m_totals.size();
        m_index.insert(key, at);
        m_totals.append({key, 0, 0});
        // No sale has position -1, so the first sale added to a new group is counted.
        m_lastSale.push_back(-1);
        if (m_withSales)
            m_groups.append(SaleGroup(key, m_source));
        return at;
    }

    // Adds an amount to a group and counts the sale once. Remembering just the last sale suffices
    // because walkGroups() finishes one sale's lines before the next: two lines of 10 and 15 in
    // one group add 25 and one sale.
    void add(qsizetype group, qsizetype saleIndex, double amount)
    {
        SaleGroupTotal &total = m_totals[group];
        total.amount += amount;
        if (m_lastSale[static_cast<std::size_t>(group)] != saleIndex) {
            ++total.count;
            m_lastSale[static_cast<std::size_t>(group)] = saleIndex;
        }
        if (m_withSales)
            m_groups[group].append(saleIndex);
    }

    // Gives the lists away, so each of these two is to be called once, after the walk.
    QList<SaleGroup> groups() { return std::move(m_groups); }
    QList<SaleGroupTotal> totals() { return std::move(m_totals); }

private:
    bool m_withSales;
    QList<Sale> m_source;
    QHash<QString, qsizetype> m_index;
    QList<SaleGroupTotal> m_totals;
    QList<SaleGroup> m_groups;
    // The last sale counted in each group: a sale of two lines of one product counts once.
    std::vector<qsizetype> m_lastSale;
};

} // namespace

// Feeds the filtered sales to the builder in their sorted order, so the groups appear in the order
// in which that sort first meets them. Time and client groupings add a sale's full total to one
// group; product and category groupings add each line's revenue share, so one sale can count in
// several groups. An option without a case yields no groups.
template<typename Builder>
void AdvancedSalesReportController::walkGroups(Builder &builder) const
{
    const AdvancedSalesReportState &s = m_state;
    const bool byLine = s.groupBy == GroupByOption::product || s.groupBy == GroupByOption::category;
    // The line index covers all loaded sales and is costly to build, so it is asked for only when
    // grouping by line.
    const LineIndex *lines = byLine ? &lineIndex() : nullptr;
    // Each product slot's group once met; the last entry stands for the unknown products.
    std::vector<qsizetype> slotGroup(lines ? static_cast<std::size_t>(lines->productNames.size()) + 1 : 0, -1);
    QHash<qint64, qsizetype> dayGroups;
    for (const qsizetype i : filteredOrder()) {
        const Sale &sale = s.sales[i];
        switch (s.groupBy) {
        case GroupByOption::day:
        case GroupByOption::week:
        case GroupByOption::month:
        case GroupByOption::quarter: {
            // Sales of one Iraq day share one key: it is made once.
            const qint64 day = (sale.createdAt.toMillis() + kIraqOffsetMillis) / kDayMillis;
            auto group = dayGroups.constFind(day);
            if (group == dayGroups.cend())
                group = dayGroups.insert(day, builder.groupOf(timeGroupKey(s.groupBy, sale.createdAt)));
            builder.add(*group, i, sale.totalInPrimaryCurrency);
            break;
        }
        case GroupByOption::client: {
            // A sale without a client and one whose client is not loaded both fall under the
            // walk-in group.
            const auto client = sale.clientId ? s.clients.constFind(*sale.clientId) : s.clients.cend();
            builder.add(builder.groupOf(client != s.clients.cend() ? client->name : kWalkIn), i,
                        sale.totalInPrimaryCurrency);
            break;
        }
        case GroupByOption::product:
        case GroupByOption::category: {
            const bool product = s.groupBy == GroupByOption::product;
            const qsizetype unknown = static_cast<qsizetype>(slotGroup.size()) - 1;
            for (qsizetype n = lines->firstLine[static_cast<std::size_t>(i)];
                 n < lines->firstLine[static_cast<std::size_t>(i) + 1]; ++n) {
                const int slot = lines->productSlot[static_cast<std::size_t>(n)];
                // Under a category the lines of unknown products are left out.
                if (slot < 0 && !product)
                    continue;
                // A reference, so the group found below is stored for the following lines of the
                // same product. Under a category several slots can lead to the same group, since
                // the builder looks it up by category name.
                qsizetype &group = slotGroup[static_cast<std::size_t>(slot < 0 ? unknown : slot)];
                if (group < 0) {
                    group = builder.groupOf(slot < 0 ? kUnknownProduct
                                            : product ? lines->productNames[slot]
                                                      : lines->productCategories[slot]);
                }
                builder.add(group, i, lines->revenue[static_cast<std::size_t>(n)]);
            }
            break;
        }
        }
    }
}

QList<SaleGroup> AdvancedSalesReportController::groupedSales() const
{
    GroupBuilder builder(true, m_state.sales);
    walkGroups(builder);
    return builder.groups();
}

// The same walk as groupedSales(), so the groups come in the same order with the same keys, but
// without their lists of sales.
QList<SaleGroupTotal> AdvancedSalesReportController::groupTotals() const
{
    GroupBuilder builder(false, m_state.sales);
    walkGroups(builder);
    return builder.totals();
}

bool AdvancedSalesReportController::isTimeGrouping(GroupByOption option)
{
    return option == GroupByOption::day || option == GroupByOption::week || option == GroupByOption::month
           || option == GroupByOption::quarter;
}

// Works out sales, revenue and cost per period, ascending by key; other groupings answer an empty
// list. An unfiltered view includes online orders and books returns in the period in which they
// were made. A narrowed view leaves orders out and takes each sale's own refunds and cost in the
// period of the sale.
QList<TimeGroupFigures> AdvancedSalesReportController::timeGroupFigures() const
{
    const GroupByOption by = m_state.groupBy;
    if (!isTimeGrouping(by))
        return {};
    const bool narrowed = hasActiveFilters() || !m_state.searchQuery.isEmpty();
    // The lists, refunds and returned cost are filled for the unfiltered view alone and are turned
    // into revenue and cost at the end; a narrowed view adds straight into the figures.
    struct Period {
        QList<PosSaleFact> sales;
        QList<OnlineOrderFact> orders;
        double refunds = 0;
        double returnedCogs = 0;
        TimeGroupFigures figures;
    };
    // std::map keeps the periods sorted by key and does not move its elements on insertion. The
    // pointers kept in byDay rely on the latter.
    std::map<QString, Period> periods;
    // Records of one Iraq day share one key: it is made once.
    QHash<qint64, Period *> byDay;
    const auto periodOf = [&](const Timestamp &at) -> Period & {
        const qint64 local = at.toMillis() + kIraqOffsetMillis;
        const qint64 day = local >= 0 ? local / kDayMillis : -((-local + kDayMillis - 1) / kDayMillis);
        if (Period *known = byDay.value(day))
            return *known;
        Period &made = periods[timeGroupKey(by, at)];
        byDay.insert(day, &made);
        return made;
    };
    static const std::vector<double> kNoCosts;
    // The costs are worked out only for a narrowed view, the one case that reads them.
    const std::vector<double> &costs = narrowed ? ownCosts() : kNoCosts;
    for (const qsizetype i : filteredOrder()) {
        const Sale &sale = m_state.sales[i];
        Period &p = periodOf(sale.createdAt);
        p.figures.sales += sale.totalInPrimaryCurrency;
        if (narrowed) {
            p.figures.revenue += sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency;
            p.figures.cost += costs[static_cast<std::size_t>(i)];
        } else {
            p.sales.append(posSaleFactOf(sale, m_inputs));
        }
    }
    if (!narrowed) {
        for (qsizetype k = 0; k < _deliveredOrders.size(); ++k) {
            Period &p = periodOf(_deliveredOrders[k].createdAt);
            p.orders.append(m_deliveredOrderFacts[k]);
            p.figures.sales += m_deliveredOrderFacts[k].total;
        }
        // A return can open a period of its own when nothing was sold in it. One recorded without
        // a cost counts as 0 on the cost side.
        for (const ReturnTransaction &r : m_state.returns) {
            Period &p = periodOf(r.createdAt);
            p.refunds += r.refundAmountInPrimaryCurrency;
            p.returnedCogs += r.refundedCogsInPrimaryCurrency.value_or(0);
        }
    }
    QList<TimeGroupFigures> out;
    out.reserve(static_cast<qsizetype>(periods.size()));
    for (auto &[key, p] : periods) {
        p.figures.key = key;
        if (!narrowed) {
            const CoreSalesFacts facts = computeCoreSalesFacts(p.orders, p.sales, p.refunds, p.returnedCogs);
            p.figures.revenue = facts.netRevenue;
            p.figures.cost = facts.totalCogs;
        }
        out.append(p.figures);
    }
    return out;
}

// The figures of the present view, kept until the view key changes, so the getters below can each
// ask for them without summing again.
AdvancedSalesReportController::Totals AdvancedSalesReportController::totals() const
{
    const ViewKey key = viewKey();
    if (m_totalsKey && *m_totalsKey == key)
        return m_totals;
    const QList<qsizetype> &order = filteredOrder();
    // A filter or a search narrows the figures to the kept sales: their own returns, no order.
    const bool narrowed = hasActiveFilters() || !m_state.searchQuery.isEmpty();
    QList<PosSaleFact> posFacts;
    posFacts.reserve(order.size());
    QSet<QString> keptIds;
    if (narrowed)
        keptIds.reserve(order.size());
    for (const qsizetype i : order) {
        const Sale &sale = m_state.sales[i];
        posFacts.append(posSaleFactOf(sale, m_inputs));
        if (narrowed && sale.id)
            keptIds.insert(*sale.id);
    }
    double refunds = 0;
    double returnedCogs = 0;
    for (const ReturnTransaction &r : m_state.returns) {
        // A narrowed view takes only the returns of sales it keeps. Otherwise each loaded return
        // counts, whether or not its sale is in the list.
        if (narrowed && !keptIds.contains(r.originalSaleId))
            continue;
        refunds += r.refundAmountInPrimaryCurrency;
        returnedCogs += r.refundedCogsInPrimaryCurrency.value_or(0);
    }
    Totals totals;
    totals.facts = computeCoreSalesFacts(narrowed ? QList<OnlineOrderFact>() : m_deliveredOrderFacts, posFacts, refunds,
                                         returnedCogs);
    totals.facts.fromThisMachineOnly = m_state.fromThisMachineOnly;
    // An unfiltered view of 40 sales and 5 delivered orders counts 45 transactions; once narrowed,
    // only the kept sales count.
    totals.transactions = static_cast<int>(order.size()) + (narrowed ? 0 : static_cast<int>(_deliveredOrders.size()));
    m_totals = totals;
    m_totalsKey = key;
    return totals;
}

CoreSalesFacts AdvancedSalesReportController::_coreSalesFacts() const
{
    return totals().facts;
}

double AdvancedSalesReportController::totalGrossInPrimaryCurrency() const
{
    const CoreSalesFacts f = _coreSalesFacts();
    return f.grossPosRevenue + f.onlineRevenue;
}

double AdvancedSalesReportController::totalNetInPrimaryCurrency() const
{
    return _coreSalesFacts().netRevenue;
}

double AdvancedSalesReportController::totalCogsInPrimaryCurrency() const
{
    return _coreSalesFacts().totalCogs;
}

double AdvancedSalesReportController::totalProfitInPrimaryCurrency() const
{
    return _coreSalesFacts().grossProfit;
}

int AdvancedSalesReportController::totalTransactionCount() const
{
    return totals().transactions;
}

// Net revenue over the number of transactions: 900 over 6 gives 150, and no transactions give 0.
// In an unfiltered view both sides include the delivered orders.
double AdvancedSalesReportController::averageInvoiceInPrimaryCurrency() const
{
    const int count = totalTransactionCount();
    return count > 0 ? totalNetInPrimaryCurrency() / count : 0;
}

// Sums the payment parts of all loaded sales and delivered orders. Filters and search play no
// part, which is why the result is cached by data generation and not by view key.
PaymentSplit AdvancedSalesReportController::periodPaymentSplit() const
{
    if (m_splitGeneration == m_dataGeneration)
        return m_split;
    PaymentSplit sum;
    // Merges parts by kind: the first of a kind is appended as it is, and later ones add their
    // amount and entries to it.
    const auto addAll = [&sum](const PaymentSplit &one) {
        for (const PaymentSplit::Part &part : one.parts) {
            auto it = std::find_if(sum.parts.begin(), sum.parts.end(),
                                   [&part](const PaymentSplit::Part &p) { return p.kind == part.kind; });
            if (it == sum.parts.end()) {
                sum.parts.append(part);
            } else {
                it->amount += part.amount;
                it->entries += part.entries;
            }
        }
    };
    for (const Sale &sale : m_state.sales)
        addAll(paymentSplitOf(sale));
    for (const OnlineOrder &order : _deliveredOrders)
        addAll(paymentSplitOf(order, m_rate));
    m_split = sum;
    m_splitGeneration = m_dataGeneration;
    return m_split;
}

// The slot keeps just a weak reference, so it does not prolong the controller's life. Callers that
// overlap share one controller with its state; once the last has let go, the next call makes a new
// one, which loads afresh.
std::shared_ptr<AdvancedSalesReportController> AdvancedSalesReportSlot::acquire()
{
    if (std::shared_ptr<AdvancedSalesReportController> current = m_current.lock())
        return current;
    std::shared_ptr<AdvancedSalesReportController> made = m_factory();
    m_current = made;
    return made;
}

// Takes a share of the shop's controller on construction, so the controller lives at least as long
// as this share is kept.
AdvancedSalesReportHold::AdvancedSalesReportHold(ProviderContainer &container, const QString &shopId)
    : m_controller(container.read(advancedSalesReportControllerProvider, shopId)->acquire())
{
}

// Gives each shop id a slot and wires the data sources. The lambdas hold the repositories by
// shared pointer, so these stay alive as long as the slot or a controller holds a copy of the
// sources.
const ProviderFamily<AdvancedSalesReportSlot, QString> advancedSalesReportControllerProvider{
    "advancedSalesReportControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        AdvancedSalesReportController::Sources s;
        s.facts = c.read(financialFactsServiceProvider);
        const std::shared_ptr<SalesRepository> sales = c.read(salesRepositoryProvider);
        s.salesForRange = [sales](QString shop, QDateTime start, QDateTime end) {
            return sales->getSalesForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        const std::shared_ptr<ReturnRepository> returns = c.read(returnRepositoryProvider);
        s.returnsForRange = [returns](QString shop, QDateTime start, QDateTime end) {
            return returns->getReturnsForDateRange(std::move(shop), std::move(start), std::move(end));
        };
        const std::shared_ptr<ProductRepository> products = c.read(productRepositoryProvider);
        // The read that fails instead of answering an empty catalogue.
        s.products = [products](QString shop) { return products->readProducts(std::move(shop)); };
        const std::shared_ptr<ClientRepository> clients = c.read(clientRepositoryProvider);
        s.clients = [clients](QString shop) { return clients->getClients(shop); };
        const std::shared_ptr<InstallmentRepository> installments = c.read(installmentRepositoryProvider);
        s.installmentPayments = [installments](QString shop, Timestamp start, Timestamp end) {
            return installments->getPaymentsForDateRange(std::move(shop), start, end);
        };
        s.clock = c.read(clockProvider);
        // Making the slot loads nothing: the factory runs, and the first load starts, when
        // acquire() finds no living controller.
        return std::make_shared<AdvancedSalesReportSlot>(
            [shopId, s] { return std::make_shared<AdvancedSalesReportController>(shopId, s); });
    }};

} // namespace norvale
