/*
 * Loads what a shop's product variants sold in a period against their stock, and publishes it as
 * one state. loadReport widens the dates to whole Iraq days, fetches products, sales and variants
 * through the Sources functions, and passes them to buildReport, which only computes. The
 * controller can be destroyed while a load waits, so a QPointer is tested after the waits and
 * before members are touched. The number taken from m_loads then decides whether the load may
 * still publish. The provider at the end binds Sources to the repositories and the facts service.
 */
#include "features/reports/application/variant_performance_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/product_sales_figures.h"
#include "shared/utils/shop_date_utils.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcVariantPerformance, "norvale.reports.variant_performance")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Counted back from today, with today included as well: on 31 March the first period runs from the
// start of 1 March to the end of 31 March.
constexpr int kDefaultDays = 30;

// The Arabic name is tried over all attributes before the English one, so it wins when a variant
// carries both, whatever their order. An empty value counts as absent, and the search goes on to
// the other name.
std::optional<QString> attributeOf(const ProductVariant &variant, const QString &arabic, const QString &english)
{
    for (const QString &key : {arabic, english}) {
        for (const auto &[name, value] : variant.attributes) {
            if (name == key && !value.isEmpty())
                return value;
        }
    }
    return std::nullopt;
}

// The running sums of one size or colour over all products. Groups are told apart by the exact
// text of `value`.
struct Group {
    QString value;
    int sold = 0;
    int stock = 0;
    double revenue = 0;
};

// `at` maps a value to its position in `groups`, not to an address, because appending can move the
// list's elements. The position is taken before the append: the first value gets 0, the second 1.
// Both containers must be changed together.
void addTo(QList<Group> &groups, QHash<QString, qsizetype> &at, const QString &value, const VariantSalesData &v)
{
    auto found = at.constFind(value);
    if (found == at.cend()) {
        found = at.insert(value, groups.size());
        groups.append({value});
    }
    Group &g = groups[*found];
    g.sold += v.soldQuantity;
    g.stock += v.stock;
    g.revenue += v.revenue;
}

// The share is a percentage of the units sold by the whole report: 3 of 12 gives 25. Variants
// without the attribute are still in `totalSold`, so the shares of one list can add up to less
// than 100. With nothing sold the share is 0, which avoids dividing by zero.
QList<AttributePerformance> performanceOf(const QList<Group> &groups, int totalSold)
{
    QList<AttributePerformance> out;
    out.reserve(groups.size());
    for (const Group &g : groups)
        out.append({g.value, g.sold, g.stock, g.revenue, totalSold >= 1 ? g.sold * 100.0 / totalSold : 0});
    // Groups with equal sales stay in the order in which they were first met.
    std::stable_sort(out.begin(), out.end(), [](const AttributePerformance &a, const AttributePerformance &b) {
        return a.soldQuantity > b.soldQuantity;
    });
    return out;
}

} // namespace

VariantPerformanceController::VariantPerformanceController(QString shopId, Sources sources, QObject *parent)
    : QObject(parent), m_shopId(std::move(shopId)), m_sources(std::move(sources))
{
    // Whole Iraq days: a shifted wall-clock time is no instant to read a period from.
    const QDate today = ShopDateUtils::iraqDate(m_sources.clock->now().toDateTime());
    m_state.startDate = ShopDateUtils::startOfDayIraq(today.addDays(-kDefaultDays));
    m_state.endDate = ShopDateUtils::endOfDayIraq(today);
}

VariantPerformanceController::~VariantPerformanceController() = default;

void VariantPerformanceController::setState(VariantPerformanceState state)
{
    // Stored before the signal goes out, so a slot that calls state() reads the new value.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> VariantPerformanceController::loadDays(QDate first, QDate last)
{
    co_await loadReport(ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(last));
}

QCoro::Task<void> VariantPerformanceController::loadReport(std::optional<QDateTime> startDate,
                                                           std::optional<QDateTime> endDate)
{
    // Becomes null when the controller is destroyed during a wait; the coroutine itself goes on
    // and must not use `this` after that.
    QPointer<VariantPerformanceController> self(this);
    const QDateTime from =
        ShopDateUtils::startOfDayIraq(ShopDateUtils::iraqDate(startDate.value_or(m_state.startDate)));
    const QDateTime to = ShopDateUtils::endOfDayIraq(ShopDateUtils::iraqDate(endDate.value_or(m_state.endDate)));
    // This number goes to finish() on both the success and the failure path; when finish() answers
    // false, the load ends without touching the state.
    const int load = m_loads.begin();
    {
        VariantPerformanceStateChanges loading;
        loading.isLoading = true;
        loading.startDate = from;
        loading.endDate = to;
        setState(m_state.copyWith(loading));
    }
    // Copies in the coroutine's own frame: the source functions stay valid across the waits even
    // if the controller, and its members with it, is gone.
    const QString shopId = m_shopId;
    const Sources sources = m_sources;
    try {
        const QList<Product> all = co_await sources.products(shopId);
        QList<Product> withVariants;
        for (const Product &p : all) {
            // Variants and their figures are looked up by id, so a product without one cannot be
            // reported.
            if (p.hasVariants && p.id)
                withVariants.append(p);
        }
        if (!self)
            co_return;
        VariantPerformanceReportModel report;
        // Without such products the sales period is not read at all, and the empty report is
        // published as the result.
        if (!withVariants.isEmpty()) {
            const SalesPeriodData period = co_await sources.period(shopId, from, to);
            if (!self)
                co_return;
            report.fromThisMachineOnly = period.fromThisMachineOnly;
            // The variants come from this machine; only a product with none here is asked of the
            // cloud, and not at all while the cloud could not be reached for the period.
            QHash<QString, QList<ProductVariant>> variants;
            for (const Product &p : std::as_const(withVariants)) {
                QList<ProductVariant> local = sources.localVariants(*p.id, shopId);
                if (local.isEmpty()) {
                    // The product gets no entry in `variants`, and buildReport then leaves it out
                    // of the report.
                    if (period.fromThisMachineOnly)
                        continue;
                    local = co_await sources.variants(*p.id, shopId);
                    if (!self)
                        co_return;
                }
                variants.insert(*p.id, std::move(local));
            }
            // Set aside because the assignment below replaces the whole report, including this
            // flag.
            const bool offline = report.fromThisMachineOnly;
            report = buildReport(withVariants, variants,
                                 ProductSalesFigures::of(period, sources.currentRate ? sources.currentRate() : 0));
            report.fromThisMachineOnly = offline;
        }
        if (!m_loads.finish(load))
            co_return;
        VariantPerformanceStateChanges done;
        done.report = std::move(report);
        setState(m_state.copyWith(done));
    } catch (...) {
        const QString what = describeException(std::current_exception());
        if (!self || !m_loads.finish(load))
            co_return;
        qCWarning(lcVariantPerformance).noquote() << "the variant performance of" << shopId << "was not loaded:" << what;
        VariantPerformanceStateChanges failed;
        failed.errorMessage = VariantPerformanceState::kError;
        setState(m_state.copyWith(failed));
    }
}

// Works in one pass over the variants: each adds to its product's row and to its size and colour
// groups. The totals are then summed from the finished rows, and the groups' shares come last
// because they divide by the total sold.
VariantPerformanceReportModel VariantPerformanceController::buildReport(
    const QList<Product> &products, const QHash<QString, QList<ProductVariant>> &variants,
    const ProductSalesFigures &figures)
{
    VariantPerformanceReportModel report;
    QList<Group> sizes;
    QList<Group> colours;
    QHash<QString, qsizetype> sizeAt;
    QHash<QString, qsizetype> colourAt;
    for (const Product &product : products) {
        if (!product.hasVariants || !product.id)
            continue;
        const QList<ProductVariant> of = variants.value(*product.id);
        // A product whose variants are not known gets no row, and so counts in neither
        // productCount nor the average.
        if (of.isEmpty())
            continue;
        ProductVariantPerformance row;
        row.productId = *product.id;
        row.productName = product.name;
        for (const ProductVariant &variant : of) {
            // A variant without an id cannot be matched to sales: it shows zero sold, but its
            // stock still counts.
            const SoldFigures sold = variant.id ? figures.variant(*variant.id) : SoldFigures{};
            VariantSalesData data;
            data.displayName = variant.displayName();
            // Halves away from zero.
            data.soldQuantity = static_cast<int>(std::round(sold.quantity));
            data.stock = variant.stock;
            data.revenue = sold.revenue;
            data.price = variant.price();
            // A variant with both attributes is added once to each list, so sizes and colours are
            // two separate splits of the same sales and must not be added together.
            if (const std::optional<QString> size = attributeOf(variant, u"المقاس"_s, u"size"_s))
                addTo(sizes, sizeAt, *size, data);
            if (const std::optional<QString> colour = attributeOf(variant, u"اللون"_s, u"color"_s))
                addTo(colours, colourAt, *colour, data);
            // The rows add up the rounded quantities, so a row's total matches the variants listed
            // under it: 1.5 and 1.5 are shown as 2 and 2 and total 4.
            row.totalSold += data.soldQuantity;
            row.totalStock += data.stock;
            row.revenue += data.revenue;
            row.profit += sold.revenue - sold.cost;
            row.variants.append(data);
        }
        row.variantCount = static_cast<int>(row.variants.size());
        row.sellThroughRate = ProductVariantPerformance::sellThroughOf(row.totalSold, row.totalStock);
        report.products.append(std::move(row));
    }
    std::stable_sort(report.products.begin(), report.products.end(),
                     [](const ProductVariantPerformance &a, const ProductVariantPerformance &b) {
                         return a.revenue > b.revenue;
                     });
    VariantPerformanceTotals &t = report.totals;
    t.productCount = static_cast<int>(report.products.size());
    double sellThrough = 0;
    for (const ProductVariantPerformance &row : std::as_const(report.products)) {
        t.variantCount += row.variantCount;
        t.totalSold += row.totalSold;
        t.totalStock += row.totalStock;
        t.totalRevenue += row.revenue;
        sellThrough += row.sellThroughRate;
    }
    // A plain mean of the product rates, not weighted by units: rates of 20 and 60 average 40 even
    // if one product sold far more.
    t.averageSellThrough = t.productCount > 0 ? sellThrough / t.productCount : 0;
    report.sizePerformance = performanceOf(sizes, t.totalSold);
    report.colorPerformance = performanceOf(colours, t.totalSold);
    return report;
}

const ProviderFamily<VariantPerformanceController, QString> variantPerformanceControllerProvider{
    "variantPerformanceControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        VariantPerformanceController::Sources s;
        // The functions share ownership of the repository and the service, so the copy that a
        // waiting load holds keeps both alive.
        const std::shared_ptr<ProductRepository> products = c.read(productRepositoryProvider);
        s.products = [products](QString shop) { return products->readProducts(std::move(shop)); };
        const std::shared_ptr<const FinancialFactsService> facts = c.read(financialFactsServiceProvider);
        s.period = [facts](QString shop, QDateTime start, QDateTime end) {
            return facts->loadSalesPeriod(std::move(shop), std::move(start), std::move(end));
        };
        s.currentRate = [facts] { return facts->currentRate(); };
        // The variant repository is read at each load, as the container holds it then.
        ProviderContainer *container = &c;
        s.localVariants = [container](QString productId, QString shop) {
            return container->read(productVariantRepositoryProvider)->getLocalVariantsByProduct(productId, shop);
        };
        s.variants = [container](QString productId, QString shop) {
            return container->read(productVariantRepositoryProvider)->getVariantsByProduct(std::move(productId),
                                                                                          std::move(shop));
        };
        s.clock = c.read(clockProvider);
        return std::make_shared<VariantPerformanceController>(shopId, std::move(s));
    }};

} // namespace norvale
