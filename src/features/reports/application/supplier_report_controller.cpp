/*
 * Holds one shop's supplier report as a single state value and derives the table's rows from it on
 * request. Each change copies the state, edits the copy and passes it to setState, which stores it
 * and emits stateChanged. A period load publishes once with the new dates and the loading flag,
 * and again after the wait with rows or an error, provided the load sequence still accepts its
 * number. Search and sort change only the state and start no request.
 */
#include "features/reports/application/supplier_report_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/data/supplier_report_repository.h"
#include "features/reports/domain/report_contact_search.h"
#include "shared/utils/error_mapper.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

const QList<SupplierSortOption> &supplierSortOptions()
{
    // Built on the first call and kept for the run, so the returned reference stays valid.
    static const QList<SupplierSortOption> options{SupplierSortOption::purchaseValue, SupplierSortOption::purchaseCount,
                                                   SupplierSortOption::productCount, SupplierSortOption::lastPurchase,
                                                   SupplierSortOption::outstandingAmount};
    return options;
}

QString supplierSortLabel(SupplierSortOption option)
{
    switch (option) {
    case SupplierSortOption::purchaseValue:
        return u"قيمة المشتريات"_s;
    case SupplierSortOption::purchaseCount:
        return u"عدد طلبات الشراء"_s;
    case SupplierSortOption::productCount:
        return u"عدد المنتجات"_s;
    case SupplierSortOption::lastPurchase:
        return u"آخر عملية شراء"_s;
    case SupplierSortOption::outstandingAmount:
        return u"المبالغ المستحقة"_s;
    }
    // Reached only by a value outside the enumerators; a new sort needs a case here and an entry
    // in the list above.
    return {};
}

QList<SupplierReportModel> SupplierReportState::filteredAndSortedReportData() const
{
    QList<SupplierReportModel> rows;
    const ReportContactSearch search(filterText.value_or(QString()));
    if (!search.isEmpty()) {
        for (const SupplierReportModel &row : reportData) {
            const Supplier &s = row.supplier;
            if (search.matches(s.name, s.address, s.phoneNumber))
                rows.append(row);
        }
    } else {
        rows = reportData;
    }
    const auto by = [](auto key) {
        // The strict comparison leaves equal keys unordered, and the stable sort then keeps them
        // as loaded: totals 500, 900, 500 become 900, the first 500, the second 500.
        return [key](const SupplierReportModel &a, const SupplierReportModel &b) { return key(a) > key(b); };
    };
    switch (currentSortOption) {
    case SupplierSortOption::purchaseValue:
        std::stable_sort(rows.begin(), rows.end(), by([](const SupplierReportModel &r) { return r.totalPurchasesInPrimaryCurrency; }));
        break;
    case SupplierSortOption::purchaseCount:
        std::stable_sort(rows.begin(), rows.end(), by([](const SupplierReportModel &r) { return r.purchaseOrderCount; }));
        break;
    case SupplierSortOption::productCount:
        std::stable_sort(rows.begin(), rows.end(), by([](const SupplierReportModel &r) { return r.productCount; }));
        break;
    case SupplierSortOption::lastPurchase:
        std::stable_sort(rows.begin(), rows.end(), [](const SupplierReportModel &a, const SupplierReportModel &b) {
            // Both dates must exist before they are dereferenced below. A dated row goes before an
            // undated one, and two undated rows count as equal, so they keep their loaded order.
            if (!a.lastPurchaseDate || !b.lastPurchaseDate)
                return a.lastPurchaseDate.has_value() && !b.lastPurchaseDate.has_value();
            return *a.lastPurchaseDate > *b.lastPurchaseDate;
        });
        break;
    case SupplierSortOption::outstandingAmount:
        std::stable_sort(rows.begin(), rows.end(),
                         by([](const SupplierReportModel &r) { return r.outstandingAmountInPrimaryCurrency; }));
        break;
    }
    return rows;
}

SupplierReportController::SupplierReportController(QString shopId, Load load, std::shared_ptr<const Clock> clock,
                                                   QObject *parent)
    : QObject(parent), m_shopId(std::move(shopId)), m_load(std::move(load)), m_clock(std::move(clock))
{
    // The clock parameter has been moved from, so the member is read. The task runs up to its
    // first wait right here, so the first stateChanged fires before anyone can connect; a listener
    // has to read state() itself.
    const auto [start, end] = defaultPeriod(*m_clock);
    startDetached(setDateRange(start, end), u"supplier report"_s);
}

std::pair<Timestamp, Timestamp> SupplierReportController::defaultPeriod(const Clock &clock)
{
    const Timestamp now = clock.now();
    // 365 days of 86,400 seconds make 31,536,000. Both ends come from one clock reading, so the
    // span is exact.
    return {now.addSeconds(-31'536'000), now};
}

void SupplierReportController::setState(SupplierReportState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> SupplierReportController::setDateRange(Timestamp start, Timestamp end)
{
    const int load = m_loads.begin();
    {
        SupplierReportState s = m_state;
        s.startDate = start;
        s.endDate = end;
        s.isLoading = true;
        s.error.reset();
        setState(std::move(s));
    }
    std::optional<QList<SupplierReportModel>> rows;
    std::optional<QString> error;
    try {
        rows = co_await m_load(m_shopId, start, end);
    } catch (const std::exception &e) {
        error = ErrorMapper::getFriendlyMessage(e);
    }
    // A superseded load stops here and drops its rows or its error alike.
    if (!m_loads.finish(load))
        co_return;
    // Copied afresh after the wait, because the search or the sort may have changed meanwhile and
    // the earlier copy would undo that.
    SupplierReportState s = m_state;
    s.isLoading = false;
    if (rows)
        s.reportData = std::move(*rows);
    s.error = error;
    setState(std::move(s));
}

QCoro::Task<void> SupplierReportController::startAfresh(Timestamp start, Timestamp end)
{
    // Published before the load, so the old rows already show unfiltered and in the default order
    // while the new ones are awaited.
    SupplierReportState s = m_state;
    s.filterText.reset();
    s.currentSortOption = SupplierSortOption::purchaseValue;
    setState(std::move(s));
    co_await setDateRange(start, end);
}

void SupplierReportController::setSortOption(SupplierSortOption option)
{
    SupplierReportState s = m_state;
    s.currentSortOption = option;
    s.error.reset();
    setState(std::move(s));
}

void SupplierReportController::setFilterText(std::optional<QString> text)
{
    SupplierReportState s = m_state;
    // Cleared text is stored as no text, so the state never holds an empty filter set through
    // here.
    if (text && text->isEmpty())
        text.reset();
    s.filterText = std::move(text);
    s.error.reset();
    setState(std::move(s));
}

const ProviderFamily<SupplierReportController, QString> supplierReportControllerProvider{
    "supplierReportControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        // The load function shares ownership of the repository, which therefore lives at least as
        // long as the controller.
        const std::shared_ptr<SupplierReportRepository> repository = c.read(supplierReportRepositoryProvider);
        return std::make_shared<SupplierReportController>(
            shopId,
            [repository](QString shop, Timestamp start, Timestamp end) {
                return repository->getSupplierReport(std::move(shop), start, end);
            },
            c.read(clockProvider));
    }};

} // namespace norvale
