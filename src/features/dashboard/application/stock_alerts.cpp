/*
 * Sorts a product list in one pass into an out-of-stock and a low-stock group, each keeping its
 * full count but only the first few names, which namesText joins for display.
 */
#include "features/dashboard/application/stock_alerts.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

void add(StockAlerts::Group &group, const Product &product)
{
    // The count rises on every call, so five products give a count of 5 and the names of the first
    // three.
    if (group.count++ < StockAlerts::kNamesShown)
        group.firstNames.append(product.name);
}

} // namespace

QString StockAlerts::Group::namesText() const
{
    QString text = firstNames.join(u"، "_s);
    if (count > kNamesShown)
        text += u"..."_s;
    return text;
}

StockAlerts StockAlerts::of(const QList<Product> &products)
{
    StockAlerts alerts;
    for (const Product &product : products) {
        if (product.hasVariants)
            continue;
        if (product.stock <= 0)
            add(alerts.outOfStock, product);
        else if (product.stock <= product.lowStockThreshold.value_or(kDefaultLowStock))
            add(alerts.lowStock, product);
    }
    return alerts;
}

} // namespace norvale
