/*
 * Turns a period's product sales figures into ProductStats rows and ranks them by a chosen metric,
 * with a label and a chip order for the metrics. productStatsOf makes the rows once, and applySort
 * then reorders that same list in place.
 */
#include "features/reports/presentation/product_profitability/product_stats.h"

#include "features/reports/application/product_sales_figures.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

QString sortFieldLabel(SortField field)
{
    switch (field) {
    case SortField::profit:
        return u"الربح"_s;
    case SortField::revenue:
        return u"الإيراد"_s;
    case SortField::margin:
        return u"الهامش"_s;
    case SortField::qty:
        break;
    }
    return u"الكمية"_s;
}

const QList<SortField> &sortFieldOrder()
{
    static const QList<SortField> order{SortField::profit, SortField::revenue, SortField::margin, SortField::qty};
    return order;
}

void applySort(QList<ProductStats> &stats, SortField field)
{
    const auto key = [field](const ProductStats &s) {
        switch (field) {
        case SortField::profit:
            return s.profit();
        case SortField::revenue:
            return s.revenue;
        case SortField::margin:
            return s.margin();
        // Quantity uses the return below the switch, so every path gives a value.
        case SortField::qty:
            break;
        }
        return s.qty;
    };
    // Revenue 100 at cost 80 comes before revenue 300 at cost 290 by profit (20 against 10), but
    // after it by revenue.
    std::stable_sort(stats.begin(), stats.end(),
                     [&key](const ProductStats &a, const ProductStats &b) { return key(a) > key(b); });
}

QList<ProductStats> productStatsOf(const ProductSalesFigures &figures)
{
    QList<ProductStats> out;
    out.reserve(figures.products().size());
    for (const ProductSoldFigures &p : figures.products())
        out.append({p.productId, p.name, p.figures.revenue, p.figures.cost, p.figures.quantity});
    return out;
}

} // namespace norvale
