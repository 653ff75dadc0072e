/*
 * Turns a period's sales, delivered online orders and returns into one tax report and publishes it
 * as state. The month, quarter and day-range requests all end in loadReport, which settles on
 * whole Iraq days, raises the loading flag, awaits the sources and hands what it gathered to
 * buildReport. That function is static and waits for nothing, so its figures depend on its inputs
 * alone. Instalment payments are read last and apart from those figures. Since the controller may
 * vanish or get a newer request during a wait, its existence and the load number are checked
 * before a result is published.
 */
#include "features/reports/application/tax_report_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "features/categories/data/category_local_records.h"
#include "features/installments/data/installment_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/payment_split.h"
#include "features/reports/application/report_currency.h"
#include "features/reports/application/sale_line_shares.h"
#include "features/reports/domain/report_date_range.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/utils/shop_date_utils.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(lcTaxReport, "norvale.reports.tax")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr qint64 kDayMillis = 86'400'000;
constexpr qint64 kIraqOffsetMillis = Timestamp::kIraqOffsetSeconds * 1000;
// The Julian day of 1 January 1970, the first day of the Iraq day numbers below.
constexpr qint64 kEpochJulianDay = 2'440'588;

// The Iraq calendar day of an instant, as a day number from 1 January 1970.
qint64 iraqDayOf(const Timestamp &at)
{
    const qint64 local = at.toMillis() + kIraqOffsetMillis;
    // Division truncates towards zero, which would put the last day of 1969 into day 0. The shift
    // rounds down instead: local -1 gives -86,400,000 / 86,400,000 = -1, and local -86,400,000
    // also gives -1.
    return local >= 0 ? local / kDayMillis : (local - kDayMillis + 1) / kDayMillis;
}

// One day's sums. Only sales raise the count, so a day with nothing but returns has count 0.
struct DayRow {
    qint64 day = 0;
    int count = 0;
    double sales = 0;
    double returns = 0;
};

// Day rows found by day number. The index stores positions rather than pointers, because the
// vector may move its rows as it grows.
class DayRows {
public:
    // Finds the day's row or adds a zeroed one. The reference holds only until a later call adds
    // another day, so use it at once.
    DayRow &at(qint64 day)
    {
        auto found = m_index.constFind(day);
        if (found == m_index.cend()) {
            // The size before the push is the position the new row is about to take.
            found = m_index.insert(day, m_rows.size());
            m_rows.push_back({day, 0, 0, 0});
        }
        return m_rows[*found];
    }

    // Sorts a copy, since reordering m_rows would break the positions in the index. Days on which
    // nothing was recorded have no row.
    QList<DailyTaxSummary> newestFirst() const
    {
        std::vector<DayRow> rows = m_rows;
        std::sort(rows.begin(), rows.end(), [](const DayRow &a, const DayRow &b) { return a.day > b.day; });
        QList<DailyTaxSummary> out;
        out.reserve(static_cast<qsizetype>(rows.size()));
        for (const DayRow &r : rows)
            out.append({QDate::fromJulianDay(r.day + kEpochJulianDay), r.count, r.sales, r.returns});
        return out;
    }

private:
    QHash<qint64, std::size_t> m_index;
    std::vector<DayRow> m_rows;
};

} // namespace

TaxReportController::TaxReportController(QString shopId, Sources sources, QObject *parent)
    : QObject(parent), m_shopId(std::move(shopId)), m_sources(std::move(sources))
{
    // today() reads the clock from m_sources, so it can run only once the members are initialised.
    // The dates are set directly, without a signal.
    const QDate now = today();
    m_state.startDate = ShopDateUtils::startOfDayIraq(now.addDays(-30));
    m_state.endDate = ShopDateUtils::endOfDayIraq(now);
}

TaxReportController::~TaxReportController() = default;

QDate TaxReportController::today() const
{
    // The date in Iraq, which can differ from the date on a machine set to another time zone.
    return ShopDateUtils::iraqDate(m_sources.clock->now().toDateTime());
}

void TaxReportController::setState(TaxReportState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

double TaxReportController::taxPartOf(double amount, double rate)
{
    // The amount already contains the tax, so the rate is taken out of rate + 100: at 15 percent,
    // 115 holds 115 * 15 / 115 = 15.
    return rate > 0 ? amount * rate / (rate + 100) : 0;
}

QCoro::Task<void> TaxReportController::loadThisMonth()
{
    const QDate now = today();
    co_await loadDays(QDate(now.year(), now.month(), 1), now);
}

QCoro::Task<void> TaxReportController::loadThisQuarter()
{
    const QDate now = today();
    // The integer division has to come first, as it drops the month's place within the quarter:
    // August gives 7 / 3 = 2, then 2 * 3 + 1 = 7, July.
    co_await loadDays(QDate(now.year(), (now.month() - 1) / 3 * 3 + 1, 1), now);
}

QCoro::Task<void> TaxReportController::loadDays(QDate first, QDate last)
{
    co_await loadReport(ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(last));
}

QCoro::Task<void> TaxReportController::loadReport(std::optional<QDateTime> startDate, std::optional<QDateTime> endDate)
{
    // The controller can be destroyed during a wait; this pointer then turns null, and no member
    // may be touched.
    QPointer<TaxReportController> self(this);
    // Whole Iraq days, so a picked last day counts to its last instant in every read.
    const QDateTime to = ShopDateUtils::endOfDayIraq(ShopDateUtils::iraqDate(endDate.value_or(m_state.endDate)));
    const QDateTime asked = ShopDateUtils::startOfDayIraq(ShopDateUtils::iraqDate(startDate.value_or(m_state.startDate)));
    // The cap is measured back from the end, which is why the end is settled first.
    const QDateTime from = ReportDateRange::cappedStart(asked, to);
    if (from != asked)
        qCDebug(lcTaxReport) << "period start" << asked << "capped to" << from;
    const int load = m_loads.begin();
    {
        TaxReportStateChanges loading;
        loading.isLoading = true;
        loading.startDate = from;
        loading.endDate = to;
        setState(m_state.copyWith(loading));
    }
    // Copies in the coroutine's own frame, which stay usable after a wait even if the controller
    // is gone, and keep the shared services alive.
    const QString shopId = m_shopId;
    const Sources sources = m_sources;
    Inputs inputs;
    TaxReportModel report;
    try {
        SalesPeriodData period = co_await sources.facts->loadSalesPeriod(shopId, from, to);
        if (!self)
            co_return;
        inputs.products = co_await sources.products(shopId);
        if (!self)
            co_return;
        inputs.sales = std::move(period.sales);
        inputs.orders = std::move(period.orders);
        inputs.returns = std::move(period.returns);
        inputs.fromThisMachineOnly = period.fromThisMachineOnly;
        // An inner try, because the outer one would give up the whole report over missing names.
        try {
            inputs.categories = sources.categories(shopId);
        } catch (...) {
            // The rows of unnamed categories then show their ids.
            qCWarning(lcTaxReport).noquote() << "the categories of" << shopId
                                             << "could not be read:" << describeException(std::current_exception());
        }
        // A missing source and a missing rate both end as 0, which yields a report without tax.
        const std::optional<double> rate = sources.taxRate ? sources.taxRate(shopId) : std::nullopt;
        inputs.taxRate = rate.value_or(0);
        inputs.currentRate = sources.facts->currentRate();
        report = buildReport(inputs);
    } catch (...) {
        const QString what = describeException(std::current_exception());
        // The pointer is tested first, since m_loads belongs to the controller. A superseded load
        // ends without publishing its failure.
        if (!self || !m_loads.finish(load))
            co_return;
        qCWarning(lcTaxReport).noquote() << "the tax report of" << shopId << "was not loaded:" << what;
        TaxReportStateChanges failed;
        failed.errorMessage = TaxReportState::kError;
        setState(m_state.copyWith(failed));
        co_return;
    }

    // Instalment payments are reported beside the sales: a failure to read them hides their note
    // and touches no other figure.
    double collected = 0;
    int payments = 0;
    try {
        const QList<InstallmentPayment> paid =
            co_await sources.installmentPayments(shopId, Timestamp::fromDateTime(from), Timestamp::fromDateTime(to));
        for (const InstallmentPayment &p : paid)
            collected += p.amount;
        payments = static_cast<int>(paid.size());
    } catch (...) {
        qCWarning(lcTaxReport).noquote() << "the instalment payments of" << shopId
                                         << "could not be read:" << describeException(std::current_exception());
        // Sum and count go back to 0 together, so the two never disagree.
        collected = 0;
        payments = 0;
    }
    // The catch above uses only locals, so this check can serve both the successful and the failed
    // read.
    if (!self || !m_loads.finish(load))
        co_return;
#ifndef NDEBUG
    qCDebug(lcTaxReport).noquote() << u"Tax Report generated: "_s + QString::number(report.summary.invoiceCount)
                                          + u" transactions, "_s + QString::number(std::llround(report.summary.netTax))
                                          + u" IQD tax owed"_s;
#endif
    TaxReportStateChanges done;
    // The report is moved away here, so the log line above has to come first.
    done.report.emplace(std::move(report));
    done.totalInstallmentPaymentsInPrimaryCurrency = collected;
    done.installmentPaymentCount = payments;
    setState(m_state.copyWith(done));
}

// Resolves category keys first, then adds up sales, orders and refunds, and takes the tax from the
// finished sums. Orders enter only the summary; category rows are built from sale lines, and day
// rows from sales and returns.
TaxReportModel TaxReportController::buildReport(const Inputs &in)
{
    // Each product's category key: its category id, else the category name it carries, else none.
    QHash<QString, QString> categoryOf;
    categoryOf.reserve(in.products.size());
    for (const Product &product : in.products) {
        // Sale lines find their product by id, so a product without one could never be matched.
        if (!product.id)
            continue;
        QString key = product.categoryId.value_or(QString());
        if (key.isEmpty())
            key = product.category.value_or(QString());
        categoryOf.insert(*product.id, key.isEmpty() ? TaxByCategory::kUncategorisedKey : key);
    }
    QHash<QString, QString> nameOf;
    for (const Category &category : in.categories)
        nameOf.insert(category.id, category.name);

    TaxReportModel report;
    // A negative rate is reported as 0, in line with the tax computed from it.
    report.taxRate = in.taxRate > 0 ? in.taxRate : 0;
    report.fromThisMachineOnly = in.fromThisMachineOnly;
    TaxSummary &s = report.summary;
    // From category key to position in rows; positions stay right while the list grows.
    QHash<QString, qsizetype> rowOf;
    // Each product's row once met: one look-up per line.
    QHash<QString, qsizetype> productRow;
    productRow.reserve(in.products.size());
    QList<TaxByCategory> rows;
    DayRows days;
    std::vector<double> shares;
    // Gives the row for a product, adding it when its category is first met. Products of one
    // category share a row, and an id missing from the product list goes to the uncategorised one.
    const auto rowOfProduct = [&](const QString &productId) {
        auto known = productRow.constFind(productId);
        if (known != productRow.cend())
            return *known;
        const QString key = categoryOf.value(productId, TaxByCategory::kUncategorisedKey);
        auto found = rowOf.constFind(key);
        if (found == rowOf.cend()) {
            QString name = nameOf.value(key);
            // A key that is itself a category name, or the id of an unknown category, is shown as
            // it stands.
            if (name.isEmpty())
                name = key == TaxByCategory::kUncategorisedKey ? TaxByCategory::kUncategorisedName : key;
            found = rowOf.insert(key, rows.size());
            rows.append({name, 0, 0});
        }
        productRow.insert(productId, *found);
        return *found;
    };

    const auto addSplit = [&s](const PaymentSplit &split) {
        const double cash = split.cash();
        s.cashSales += cash;
        s.creditSales += split.credit();
        // Whatever was paid other than in cash counts as card: with 80 paid, 50 of it cash, and 20
        // on credit, the sums grow by 50 cash, 30 card and 20 credit.
        s.cardSales += split.paid() - cash;
    };

    for (const Sale &sale : in.sales) {
        const double net = sale.totalInPrimaryCurrency;
        const double discounts =
            sale.cartLevelDiscountInPrimaryCurrency.value_or(0) + sale.itemLevelDiscountInPrimaryCurrency.value_or(0);
        ++s.invoiceCount;
        s.netSales += net;
        // The sale's total is after discounts, so both kinds are added back: 90 net with 5 off the
        // cart and 5 off the items is 100 gross.
        s.grossSales += net + discounts;
        addSplit(paymentSplitOf(sale));

        // The shares are appended, so without the clear, index i would read an earlier sale's
        // share. The loop below relies on one share per item, in item order.
        shares.clear();
        SaleLineShares::appendRevenueShares(sale, in.currentRate, shares);
        const qsizetype lines = sale.items.size();
        for (qsizetype i = 0; i < lines; ++i) {
            TaxByCategory &row = rows[rowOfProduct(sale.items[i].productId)];
            // Counts lines, not sales: two lines of one category in one sale add 2.
            ++row.transactionCount;
            row.sales += shares[static_cast<std::size_t>(i)];
        }

        DayRow &day = days.at(iraqDayOf(sale.createdAt));
        ++day.count;
        day.sales += net;
    }

    for (const OnlineOrder &order : in.orders) {
        // Undelivered orders must not reach the invoice count or the tax.
        if (order.status != OrderStatus::delivered)
            continue;
        const double total = ReportCurrency::orderAmountInPrimaryCurrency(order, order.total, in.currentRate);
        ++s.invoiceCount;
        s.netSales += total;
        s.grossSales += total
                        + ReportCurrency::orderAmountInPrimaryCurrency(order, order.discount + order.itemDiscountTotal,
                                                                       in.currentRate);
        addSplit(paymentSplitOf(order, in.currentRate));
    }

    // A refund belongs to the day the goods came back, as in every report of a period.
    double refunds = 0;
    // Refunds leave the net sales as they are and lower only the tax owed, further down. A refund
    // on a day without sales creates that day's row.
    for (const ReturnTransaction &r : in.returns) {
        refunds += r.refundAmountInPrimaryCurrency;
        days.at(iraqDayOf(r.createdAt)).returns += r.refundAmountInPrimaryCurrency;
    }

    // With 1,150 net sales, 115 refunded and a rate of 15, this gives 150 collected, 15 refunded
    // and 135 owed. Refunds above the sales make the result negative.
    s.taxCollected = taxPartOf(s.netSales, report.taxRate);
    s.taxRefunded = taxPartOf(refunds, report.taxRate);
    s.netTax = s.taxCollected - s.taxRefunded;

    // Sorting makes the positions in rowOf and productRow stale, so it waits until the last line
    // is booked. Equal categories stay in the order they were first met.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TaxByCategory &a, const TaxByCategory &b) { return a.sales > b.sales; });
    report.categories = std::move(rows);
    report.dailyBreakdown = days.newestFirst();
    return report;
}

const ProviderFamily<TaxReportController, QString> taxReportControllerProvider{
    "taxReportControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        TaxReportController::Sources s;
        s.facts = c.read(financialFactsServiceProvider);
        const std::shared_ptr<ProductRepository> products = c.read(productRepositoryProvider);
        s.products = [products](QString shop) { return products->readProducts(std::move(shop)); };
        LocalStorageService *local = c.read(localStorageServiceProvider).get();
        s.categories = [local](QString shop) { return CategoryLocalRecords(*local).getAllCategories(shop); };
        const std::shared_ptr<InstallmentRepository> installments = c.read(installmentRepositoryProvider);
        s.installmentPayments = [installments](QString shop, Timestamp start, Timestamp end) {
            return installments->getPaymentsForDateRange(std::move(shop), start, end);
        };
        // A weak pointer, so this report does not keep the shop controller alive.
        const std::weak_ptr<ShopController> shops = c.read(shopControllerProvider);
        s.taxRate = [shops](const QString &shop) -> std::optional<double> {
            const std::shared_ptr<ShopController> controller = shops.lock();
            // The shop loaded may be another one, whose rate must not be applied to this report.
            if (!controller || !controller->state().shop || controller->state().shop->id != shop)
                return std::nullopt;
            return controller->state().shop->taxRate;
        };
        s.clock = c.read(clockProvider);
        return std::make_shared<TaxReportController>(shopId, std::move(s));
    }};

} // namespace norvale
