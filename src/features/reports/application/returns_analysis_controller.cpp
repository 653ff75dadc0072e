/*
 * Sets a period's returns against its sales and ranks the products returned most. Reading the
 * period, tracking loads and holding the state are left to the shared period analysis member,
 * which calls back into buildReport for the figures and into the signal when the state changes.
 * The public load methods only forward to it, and the first load starts on construction. The
 * figures themselves come from a static function that works on its arguments alone.
 */
#include "features/reports/application/returns_analysis_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/sale_line_shares.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcReturnsAnalysis, "norvale.reports.returns_analysis")

using namespace Qt::StringLiterals;

namespace norvale {

// The callbacks given to the analysis build the report from the period's sales and returns and
// pass its changes on as this object's signal. A constructor cannot await, so the first load is
// started detached, once the member it uses exists.
ReturnsAnalysisController::ReturnsAnalysisController(QString shopId, Sources sources, QObject *parent)
    : QObject(parent),
      m_analysis(
          std::move(shopId), std::move(sources), this,
          [](const SalesPeriodData &period, const QList<Product> &products, double currentRate) {
              return buildReport(period.sales, period.returns, products, currentRate);
          },
          [this] { Q_EMIT stateChanged(); }, lcReturnsAnalysis, u"returns analysis"_s)
{
    startDetached(loadThisMonth(), u"returns analysis: first load"_s);
}

ReturnsAnalysisController::~ReturnsAnalysisController() = default;

QCoro::Task<void> ReturnsAnalysisController::loadThisMonth()
{
    return m_analysis.loadThisMonth();
}

QCoro::Task<void> ReturnsAnalysisController::loadDays(QDate first, QDate last)
{
    return m_analysis.loadDays(first, last);
}

QCoro::Task<void> ReturnsAnalysisController::loadReport(std::optional<QDateTime> start, std::optional<QDateTime> end)
{
    return m_analysis.loadReport(start, end);
}

ReturnsAnalysisReportModel ReturnsAnalysisController::buildReport(const QList<Sale> &sales,
                                                                  const QList<ReturnTransaction> &returns,
                                                                  const QList<Product> &products, double currentRate)
{
    QHash<QString, QString> names;
    for (const Product &product : products) {
        if (product.id)
            names.insert(*product.id, product.name);
    }
    // Holds the number of lines per sale, so each return finds its sale's count without searching
    // the list again.
    QHash<QString, qsizetype> lineCounts;
    for (const Sale &sale : sales)
        lineCounts.insert(sale.id.value_or(QString()), sale.items.size());

    ReturnsAnalysisReportModel report;
    ReturnsSummary &summary = report.summary;
    QList<ProductReturnData> byProduct;
    QHash<QString, qsizetype> productAt;
    for (const ReturnTransaction &r : returns) {
        ++summary.returnsCount;
        summary.totalRefundAmountInPrimaryCurrency += r.refundAmountInPrimaryCurrency;
        // Only the number of lines is compared, as the sale's lines stand.
        const qsizetype saleLines = lineCounts.value(r.originalSaleId, 0);
        // A sale of 3 lines with a return listing 3 counts as full, whatever the quantities; a
        // return listing 2 is partial. A sale that is not in the given list has a count of 0, so
        // its return is partial too.
        if (saleLines > 0 && r.returnedItems.size() >= saleLines)
            ++summary.fullReturnsCount;
        else
            ++summary.partialReturnsCount;
        // The shares stand in the order of the returned lines, so one index serves both lists
        // below.
        const QList<LineShare> shares = SaleLineShares::ofReturn(r, currentRate);
        for (qsizetype n = 0; n < r.returnedItems.size(); ++n) {
            const CartItem &line = r.returnedItems[n];
            auto at = productAt.constFind(line.productId);
            if (at == productAt.cend()) {
                // The map keeps positions, not pointers, since appending may move the entries. The
                // size is read before the append, which makes it the new entry's position.
                at = productAt.insert(line.productId, byProduct.size());
                byProduct.append({line.productId, names.value(line.productId, ProductReturnData::kUnknownName), 0, 0});
            }
            ProductReturnData &entry = byProduct[*at];
            // Fractions are cut line by line: two lines of 1.5 count 2, not 3, and a line of 0.5
            // adds nothing to the count, though its amount is still added.
            entry.count += static_cast<int>(std::trunc(line.quantity));
            entry.amount += shares.value(n).revenue;
        }
    }
    summary.salesCount = static_cast<int>(sales.size());
    // 5 returns against 40 sales give 12.5. Without sales the rate is 0 rather than a division by
    // zero.
    summary.returnRatePercent =
        summary.salesCount > 0 ? static_cast<double>(summary.returnsCount) / summary.salesCount * 100 : 0;
    // Products with equal counts keep the order in which the returns first named them, so the cut
    // at the top ten does not vary between runs.
    std::stable_sort(byProduct.begin(), byProduct.end(),
                     [](const ProductReturnData &a, const ProductReturnData &b) { return a.count > b.count; });
    report.topReturnedProducts = byProduct.mid(0, kTopProducts);
    return report;
}

// Fills the analysis's sources from the container; the product source captures its repository by
// shared pointer, so it stays alive for later loads.
const ProviderFamily<ReturnsAnalysisController, QString> returnsAnalysisControllerProvider{
    "returnsAnalysisControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        ReturnsAnalysisController::Sources s;
        s.facts = c.read(financialFactsServiceProvider);
        const std::shared_ptr<ProductRepository> products = c.read(productRepositoryProvider);
        s.products = [products](QString shop) { return products->readProducts(std::move(shop)); };
        s.clock = c.read(clockProvider);
        return std::make_shared<ReturnsAnalysisController>(shopId, std::move(s));
    }};

} // namespace norvale
