/*
 * Builds one shop's discount report for a period: totals, a split by type and channel, and the
 * most discounted products. The constructor gives m_analysis a builder and a notifier and starts
 * the first load; the load methods only forward to it. The builder passes the period's records to
 * buildReport, which uses no controller state. There, sales and online orders feed the same
 * totals, while lineDiscounts spreads each sale's discounts over its lines for the product
 * ranking.
 */
#include "features/reports/application/discount_analysis_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_currency.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcDiscountAnalysis, "norvale.reports.discount_analysis")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Plain UTF-16 literals let the rows below be constexpr; buildReport makes the QStrings. The cart
// and item rows split the discounts one way, the till and online rows split the same money a
// second way.
struct Kind {
    const char16_t *type;
    const char16_t *label;
};

constexpr Kind kCart{u"cart_level", u"خصم على الفاتورة"};
constexpr Kind kItem{u"item_level", u"خصم على المنتجات"};
constexpr Kind kPos{u"pos_source", u"خصومات المبيعات المحلية"};
constexpr Kind kOnline{u"online_source", u"خصومات المتجر الإلكتروني"};

struct Tally {
    double amount = 0;
    int count = 0;

    void add(double value)
    {
        // Zero and negative values are skipped, so count is the number of records that really had
        // this discount.
        if (value > 0) {
            amount += value;
            ++count;
        }
    }
};

// Each line's part of the sale's discounts: its own (or, when the sale recorded an item discount
// its lines don't carry, that discount spread by the lines' grosses) and its share of the cart
// discount by its net value.
QList<double> lineDiscounts(const Sale &sale, double currentRate)
{
    const double cart = sale.cartLevelDiscountInPrimaryCurrency.value_or(0);
    const double item = sale.itemLevelDiscountInPrimaryCurrency.value_or(0);
    const qsizetype n = sale.items.size();
    std::vector<double> rate(n), gross(n), own(n), net(n);
    double cartGross = 0;
    double ownSum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const CartItem &line = sale.items[i];
        // Lines may need different rates, so each line's amounts are converted before any are
        // summed or compared.
        rate[i] = ReportCurrency::lineRateToPrimary(line, sale.exchangeRateUsed, currentRate);
        gross[i] = line.unitPrice() * line.quantity * rate[i];
        own[i] = line.discountAmount() * rate[i];
        cartGross += gross[i];
        ownSum += own[i];
    }
    // The recorded item discount is spread only when the lines' own discounts sum to zero;
    // otherwise it would be counted on top of them. With grosses of 30,000 and 10,000 and an item
    // discount of 4,000, the lines get 3,000 and 1,000.
    const bool spread = ownSum == 0 && item > 0;
    double netTotal = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const CartItem &line = sale.items[i];
        if (spread)
            own[i] = cartGross > 0 ? gross[i] / cartGross * item : 0;
        const double perUnit = line.quantity > 0 ? own[i] / line.quantity : 0;
        // A line discounted by more than its price nets 0 rather than less, so it takes no part of
        // the cart discount.
        net[i] = line.quantity * std::max(0.0, line.unitPrice() * rate[i] - perUnit);
        netTotal += net[i];
    }
    QList<double> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // Following the example above with one unit per line, the nets are 27,000 and 9,000, so a
        // cart discount of 3,600 splits into 2,700 and 900. The clamp holds back a negative net,
        // which a negative quantity gives. When the nets sum to zero, the cart discount goes to no
        // line.
        const double share = cart > 0 && netTotal > 0 ? std::clamp(net[i] / netTotal, 0.0, 1.0) * cart : 0;
        out.append(own[i] + share);
    }
    return out;
}

} // namespace

DiscountAnalysisController::DiscountAnalysisController(QString shopId, Sources sources, QObject *parent)
    : QObject(parent),
      m_analysis(
          std::move(shopId), std::move(sources), this,
          [](const SalesPeriodData &period, const QList<Product> &products, double currentRate) {
              DiscountAnalysisReportModel report = buildReport(period.sales, period.orders, products, currentRate);
#ifndef NDEBUG
              qCDebug(lcDiscountAnalysis).noquote()
                  << u"Discount Analysis: "_s + QString::number(report.summary.discountedSalesCount)
                         + u" discounted sales, "_s + QString::number(report.summary.discountRate, 'f', 1)
                         + u"% impact"_s;
#endif
              return report;
          },
          [this] { Q_EMIT stateChanged(); }, lcDiscountAnalysis, u"discount analysis"_s)
{
    // Started last, once m_analysis is fully built. Nothing can be connected to stateChanged yet,
    // so a new listener should also read state() for what is already there.
    startDetached(loadThisMonth(), u"discount analysis: first load"_s);
}

DiscountAnalysisController::~DiscountAnalysisController() = default;

QCoro::Task<void> DiscountAnalysisController::loadThisMonth()
{
    return m_analysis.loadThisMonth();
}

QCoro::Task<void> DiscountAnalysisController::loadDays(QDate first, QDate last)
{
    return m_analysis.loadDays(first, last);
}

QCoro::Task<void> DiscountAnalysisController::loadReport(std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    return m_analysis.loadReport(start, end);
}

DiscountAnalysisReportModel DiscountAnalysisController::buildReport(const QList<Sale> &sales,
                                                                    const QList<OnlineOrder> &orders,
                                                                    const QList<Product> &products, double currentRate)
{
    QHash<QString, QString> names;
    for (const Product &product : products) {
        if (product.id)
            names.insert(*product.id, product.name);
    }
    DiscountAnalysisReportModel report;
    DiscountSummary &summary = report.summary;
    Tally cartTally, itemTally, posTally, onlineTally;
    QList<TopDiscountedProduct> byProduct;
    QHash<QString, qsizetype> productAt;
    // Takes one sale or order in dinars. A till sale with 2,000 off the cart and 3,000 off items
    // adds 5,000 to the total and to the till tally, 2,000 to cart and 3,000 to item. Each
    // discount thus lands in both splits, and the shares of the rows add up to 200%, not 100%.
    const auto count = [&](double cart, double item, bool online, double net) {
        const double discount = cart + item;
        if (discount > 0) {
            ++summary.discountedSalesCount;
            summary.totalDiscount += discount;
            cartTally.add(cart);
            itemTally.add(item);
            (online ? onlineTally : posTally).add(discount);
        }
        // Records without a discount count here too, so the rate below is measured against all
        // sales.
        ++summary.totalSalesCount;
        summary.netSales += net;
    };
    for (const Sale &sale : sales) {
        count(sale.cartLevelDiscountInPrimaryCurrency.value_or(0), sale.itemLevelDiscountInPrimaryCurrency.value_or(0),
              sale.saleType == u"online"_s, sale.totalInPrimaryCurrency);
        // Every sale's lines are looked at: a line's own discount counts for its product even when
        // the sale recorded none.
        const QList<double> discounts = lineDiscounts(sale, currentRate);
        for (qsizetype i = 0; i < sale.items.size(); ++i) {
            if (!(discounts[i] > 0))
                continue;
            const QString &productId = sale.items[i].productId;
            auto at = productAt.constFind(productId);
            if (at == productAt.cend()) {
                // The hash stores a position in byProduct, not a pointer, because append may move
                // the elements. The size is read before the append and so is the new entry's
                // index.
                at = productAt.insert(productId, byProduct.size());
                byProduct.append({productId, names.value(productId, TopDiscountedProduct::kUnknownName), 0, 0});
            }
            // Counts lines, not sales: a product on two discounted lines of one sale counts twice.
            ++byProduct[*at].count;
            byProduct[*at].totalDiscount += discounts[i];
        }
    }
    // Orders feed the summary and the type rows only; topProducts comes from the sales' lines
    // alone.
    for (const OnlineOrder &order : orders) {
        if (order.status != OrderStatus::delivered)
            continue;
        count(ReportCurrency::orderAmountInPrimaryCurrency(order, order.discount, currentRate),
              ReportCurrency::orderAmountInPrimaryCurrency(order, order.itemDiscountTotal, currentRate), true,
              ReportCurrency::orderAmountInPrimaryCurrency(order, order.total, currentRate));
    }
    // The rate is relative to net sales, not gross: a 10,000 discount on 90,000 net gives 11.1%,
    // with gross sales of 100,000.
    summary.discountRate = summary.netSales > 0 ? summary.totalDiscount / summary.netSales * 100 : 0;
    summary.averageDiscount = summary.discountedSalesCount > 0 ? summary.totalDiscount / summary.discountedSalesCount : 0;
    summary.grossSales = summary.netSales + summary.totalDiscount;
    const std::pair<Kind, Tally> rows[] = {{kCart, cartTally}, {kItem, itemTally}, {kPos, posTally}, {kOnline, onlineTally}};
    for (const auto &[kind, tally] : rows) {
        if (!(tally.amount > 0))
            continue;
        report.byType.append({QString::fromUtf16(kind.type), QString::fromUtf16(kind.label), tally.count, tally.amount,
                              summary.totalDiscount > 0 ? tally.amount / summary.totalDiscount * 100 : 0});
    }
    // The stable sort keeps products with equal totals in the order they first appeared in the
    // sales.
    std::stable_sort(byProduct.begin(), byProduct.end(), [](const TopDiscountedProduct &a, const TopDiscountedProduct &b) {
        return a.totalDiscount > b.totalDiscount;
    });
    report.topProducts = byProduct.mid(0, kTopProducts);
    return report;
}

const ProviderFamily<DiscountAnalysisController, QString> discountAnalysisControllerProvider{
    "discountAnalysisControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        DiscountAnalysisController::Sources s;
        s.facts = c.read(financialFactsServiceProvider);
        const std::shared_ptr<ProductRepository> products = c.read(productRepositoryProvider);
        // The lambda holds the shared pointer, so the repository lives as long as these sources.
        s.products = [products](QString shop) { return products->readProducts(std::move(shop)); };
        s.clock = c.read(clockProvider);
        return std::make_shared<DiscountAnalysisController>(shopId, std::move(s));
    }};

} // namespace norvale
