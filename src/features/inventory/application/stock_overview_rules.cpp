#include "features/inventory/application/stock_overview_rules.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString StockOverviewRules::statusLabel(int stock)
{
    switch (classOf(stock)) {
    case StockClass::out:
        return u"نفد"_s;
    case StockClass::low:
        return u"منخفض"_s;
    case StockClass::available:
        break;
    }
    return u"متوفر"_s;
}

StockOverviewRules::Metrics StockOverviewRules::metrics(const QList<Product> &products)
{
    Metrics m;
    m.productCount = int(products.size());
    for (const Product &p : products) {
        m.totalValue += double(p.stock) * p.costPriceInPrimaryCurrency.value_or(0);
        m.totalQuantity += p.stock;
        if (isOut(p.stock))
            ++m.outCount;
        else if (isLowFixed(p.stock))
            ++m.lowFixedCount;
    }
    m.averageValue = m.productCount > 0 && m.totalValue > 0 ? m.totalValue / m.productCount : 0;
    return m;
}

QList<Product> StockOverviewRules::search(const QList<Product> &products, const QString &text)
{
    if (text.isEmpty())
        return products;
    const QString lowered = text.toLower();
    QList<Product> out;
    if (lowered == kOutKeyword) {
        for (const Product &p : products)
            if (isOut(p.stock))
                out.append(p);
        return out;
    }
    if (lowered == kLowKeyword) {
        for (const Product &p : products)
            if (isLowFixed(p.stock))
                out.append(p);
        return out;
    }
    for (const Product &p : products) {
        if (p.name.toLower().contains(lowered) || (p.barcode && p.barcode->contains(lowered))
            || (p.brand && p.brand->toLower().contains(lowered)))
            out.append(p);
    }
    return out;
}

StockOverviewRules::ChipCounts StockOverviewRules::chipCounts(const QList<Product> &searched)
{
    ChipCounts c;
    c.all = int(searched.size());
    for (const Product &p : searched) {
        if (isOut(p.stock))
            ++c.out;
        else if (isLowByThreshold(p))
            ++c.low;
    }
    return c;
}

QList<Product> StockOverviewRules::applyChip(const QList<Product> &searched, Chip chip)
{
    if (chip == Chip::all)
        return searched;
    QList<Product> out;
    for (const Product &p : searched) {
        if (chip == Chip::out ? isOut(p.stock) : isLowByThreshold(p))
            out.append(p);
    }
    return out;
}

QString StockOverviewRules::chipKey(Chip chip)
{
    switch (chip) {
    case Chip::low:
        return u"low"_s;
    case Chip::out:
        return u"out"_s;
    case Chip::all:
        break;
    }
    return u"all"_s;
}

QString StockOverviewRules::emptyTitle(Chip chip)
{
    switch (chip) {
    case Chip::low:
        return u"ما في منتجات وطية المخزون"_s;
    case Chip::out:
        return u"ما في منتجات نفد مخزونها"_s;
    case Chip::all:
        break;
    }
    return u"ما في منتجات"_s;
}

} // namespace norvale
