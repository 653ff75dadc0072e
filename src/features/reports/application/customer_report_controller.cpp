/*
 * Keeps one shop's customer report loaded, filtered and sorted for a screen. setDateRange opens a
 * stream for a period, the lists it delivers go to _onReportData, and _sortAndFilterReports
 * derives the shown rows from the full list. A change of sort, text or category repeats just that
 * last step, with no new load. Listeners hear of changes through setState alone, so code that
 * edits m_state directly has to end in a call that reaches it. The provider builds the controller
 * per shop, and the release function lets it go with its last holder.
 */
#include "features/reports/application/customer_report_controller.h"

#include "core/providers/clock_provider.h"
#include "features/reports/data/customer_report_repository.h"
#include "features/reports/domain/report_contact_search.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// UTF-16 code unit order, no collation.
int codeOrder(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace

const QList<CustomerSortOption> &customerSortOptions()
{
    // A new enum value has to be added here by hand as well as to the three switches below, or the
    // menu will not offer it.
    static const QList<CustomerSortOption> options{
        CustomerSortOption::nameAsc,          CustomerSortOption::nameDesc,          CustomerSortOption::salesDesc,
        CustomerSortOption::salesAsc,         CustomerSortOption::profitDesc,        CustomerSortOption::profitMarginDesc,
        CustomerSortOption::purchaseCountDesc, CustomerSortOption::avgPurchaseDesc, CustomerSortOption::lifeTimeValueDesc,
        CustomerSortOption::longevityDesc};
    return options;
}

QString customerSortKey(CustomerSortOption option)
{
    switch (option) {
    case CustomerSortOption::nameAsc: return u"nameAsc"_s;
    case CustomerSortOption::nameDesc: return u"nameDesc"_s;
    case CustomerSortOption::salesDesc: return u"salesDesc"_s;
    case CustomerSortOption::salesAsc: return u"salesAsc"_s;
    case CustomerSortOption::profitDesc: return u"profitDesc"_s;
    case CustomerSortOption::profitMarginDesc: return u"profitMarginDesc"_s;
    case CustomerSortOption::purchaseCountDesc: return u"purchaseCountDesc"_s;
    case CustomerSortOption::avgPurchaseDesc: return u"avgPurchaseDesc"_s;
    case CustomerSortOption::lifeTimeValueDesc: return u"lifeTimeValueDesc"_s;
    case CustomerSortOption::longevityDesc: return u"longevityDesc"_s;
    }
    return {};
}

QString customerSortLabel(CustomerSortOption option)
{
    switch (option) {
    case CustomerSortOption::nameAsc: return u"اسم العميل (تصاعدي)"_s;
    case CustomerSortOption::nameDesc: return u"اسم العميل (تنازلي)"_s;
    case CustomerSortOption::salesDesc: return u"المبيعات (تنازلي)"_s;
    case CustomerSortOption::salesAsc: return u"المبيعات (تصاعدي)"_s;
    case CustomerSortOption::profitDesc: return u"الربح (تنازلي)"_s;
    case CustomerSortOption::profitMarginDesc: return u"هامش الربح (تنازلي)"_s;
    case CustomerSortOption::purchaseCountDesc: return u"عدد المشتريات (تنازلي)"_s;
    case CustomerSortOption::avgPurchaseDesc: return u"متوسط المشتريات (تنازلي)"_s;
    case CustomerSortOption::lifeTimeValueDesc: return u"القيمة المستقبلية (تنازلي)"_s;
    case CustomerSortOption::longevityDesc: return u"عمر العميل (تنازلي)"_s;
    }
    return {};
}

bool customerSortBefore(CustomerSortOption option, const CustomerReportModel &a, const CustomerReportModel &b)
{
    // The comparisons are strict, so equal rows answer false in both directions. std::stable_sort
    // requires that; a >= here would break its ordering contract.
    switch (option) {
    case CustomerSortOption::nameAsc: return codeOrder(a.client.name, b.client.name) < 0;
    case CustomerSortOption::nameDesc: return codeOrder(a.client.name, b.client.name) > 0;
    case CustomerSortOption::salesDesc: return a.totalSalesInPrimaryCurrency > b.totalSalesInPrimaryCurrency;
    case CustomerSortOption::salesAsc: return a.totalSalesInPrimaryCurrency < b.totalSalesInPrimaryCurrency;
    case CustomerSortOption::profitDesc: return a.profitInPrimaryCurrency > b.profitInPrimaryCurrency;
    case CustomerSortOption::profitMarginDesc: return a.profitMarginPercentage > b.profitMarginPercentage;
    case CustomerSortOption::purchaseCountDesc: return a.salesCount > b.salesCount;
    case CustomerSortOption::avgPurchaseDesc:
        return a.averagePurchaseValueInPrimaryCurrency > b.averagePurchaseValueInPrimaryCurrency;
    case CustomerSortOption::lifeTimeValueDesc:
        return a.customerLifetimeValueInPrimaryCurrency > b.customerLifetimeValueInPrimaryCurrency;
    case CustomerSortOption::longevityDesc: return a.daysSinceFirstPurchase > b.daysSinceFirstPurchase;
    }
    return false;
}

CustomerReportController::CustomerReportController(QString shopId, Open open, std::shared_ptr<const Clock> clock,
                                                   QObject *parent)
    : QObject(parent), m_shopId(std::move(shopId)), m_open(std::move(open)), m_clock(std::move(clock))
{
    // The signals sent during this first load start fire before anyone can have connected, so a
    // new holder reads state() first and then listens.
    const auto [start, end] = defaultPeriod(*m_clock);
    setDateRange(start, end);
}

CustomerReportController::~CustomerReportController()
{
    // The stream callbacks capture this, so the subscription is ended before the members they use
    // are destroyed.
    m_subscription.cancel();
}

std::pair<Timestamp, Timestamp> CustomerReportController::defaultPeriod(const Clock &clock)
{
    const Timestamp now = clock.now();
    // 2,592,000 seconds is 30 × 86,400. The start therefore falls at the present time of day, not
    // at midnight.
    return {now.addSeconds(-2'592'000), now};
}

void CustomerReportController::setState(CustomerReportState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void CustomerReportController::setDateRange(Timestamp start, Timestamp end)
{
    // Stored before the stream is opened, so that retry has the period even when opening it fails.
    m_period = std::make_pair(start, end);
    // The copy carries the rows already on show into the loading state; they stay until the new
    // period's list replaces them.
    CustomerReportState s = m_state;
    s.status = CustomerReportStatus::loading;
    setState(std::move(s));
    m_subscription.cancel();
    m_stream.reset();
    if (!m_open)
        return;
    std::shared_ptr<ReportStream> stream;
    try {
        stream = m_open(start, end);
    } catch (const std::exception &) {
        // A throw while opening and a null stream take the same path to the error state below.
        stream.reset();
    }
    if (!stream) {
        CustomerReportState failed = m_state;
        failed.status = CustomerReportStatus::error;
        failed.error = kLoadError;
        setState(std::move(failed));
        return;
    }
    m_stream = stream;
    m_subscription = stream->listen(
        this, [this](const QList<CustomerReportModel> &reports) { _onReportData(reports); },
        [this](std::exception_ptr) {
            // Built from the state at the time of the failure, so rows received earlier remain in
            // it beside the error.
            CustomerReportState failed = m_state;
            failed.status = CustomerReportStatus::error;
            failed.error = kLoadError;
            setState(std::move(failed));
        });
}

void CustomerReportController::retry()
{
    if (m_period)
        setDateRange(m_period->first, m_period->second);
}

void CustomerReportController::setSortOption(CustomerSortOption option)
{
    m_sort = option;
    _sortAndFilterReports();
}

void CustomerReportController::setFilterText(const QString &text)
{
    m_filterText = text;
    _sortAndFilterReports();
}

void CustomerReportController::setCategoryFilter(std::optional<QString> type)
{
    m_category = std::move(type);
    _sortAndFilterReports();
}

void CustomerReportController::_onReportData(const QList<CustomerReportModel> &reports)
{
    // These edits send no signal. The call below publishes them together with the matching rows,
    // so listeners never see the new full list paired with rows of the old one.
    m_state.status = CustomerReportStatus::loaded;
    m_state.allReports = reports;
    m_state.error.reset();
    _sortAndFilterReports();
}

void CustomerReportController::_sortAndFilterReports()
{
    CustomerReportState s = m_state;
    // An empty list still has to be published: the loaded status set by _onReportData reaches
    // listeners only through this setState.
    if (s.allReports.isEmpty()) {
        s.reports.clear();
        setState(std::move(s));
        return;
    }
    QList<CustomerReportModel> rows;
    const ReportContactSearch search(m_filterText);
    // An empty category text, like none at all, lets every client type through.
    const bool byType = m_category && !m_category->isEmpty();
    // Filtering starts from allReports and not from the rows on show, so clearing a search brings
    // back the rows it had hidden.
    for (const CustomerReportModel &row : s.allReports) {
        const Client &c = row.client;
        if (!search.matches(c.name, c.address, c.phoneNumber))
            continue;
        if (byType && clientTypeName(c.clientType) != *m_category)
            continue;
        rows.append(row);
    }
    const CustomerSortOption option = m_sort;
    // A stable sort keeps rows with equal keys in the order the stream delivered them, as
    // customerSortBefore has no second key: two customers with sales of 500 do not swap places
    // when the list is sorted again.
    std::stable_sort(rows.begin(), rows.end(), [option](const CustomerReportModel &a, const CustomerReportModel &b) {
        return customerSortBefore(option, a, b);
    });
    s.reports = std::move(rows);
    setState(std::move(s));
}

const ProviderFamily<CustomerReportController, QString> customerReportControllerProvider{
    "customerReportControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        // The lambda below holds the repository by shared pointer, so it lives at least as long as
        // the controller that may open further periods from it.
        const std::shared_ptr<CustomerReportRepository> repository = c.read(customerReportRepositoryProvider, shopId);
        return std::make_shared<CustomerReportController>(
            shopId,
            [repository](Timestamp start, Timestamp end) -> std::shared_ptr<CustomerReportController::ReportStream> {
                return repository->getCustomerReport(start, end);
            },
            c.read(clockProvider));
    }};

void releaseCustomerReportController(ProviderContainer &container, const QString &shopId,
                                     std::shared_ptr<CustomerReportController> &held)
{
    // The container's own hold and `held`.
    const bool last = held && held.use_count() <= 2;
    // The holders are counted before this reset. With one screen the count is 2 and the controller
    // goes; with a second holder it is 3 and it stays. Resetting before invalidate leaves the
    // container's hold as the last one, so dropping it there can destroy the controller and cancel
    // its stream.
    held.reset();
    if (last)
        container.invalidate(customerReportControllerProvider, shopId);
}

} // namespace norvale
