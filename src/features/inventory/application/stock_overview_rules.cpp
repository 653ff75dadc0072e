/*
 * Classes products by stock level, sums them up, and narrows them by a typed search and a stock
 * chip. The narrowing works on positions in the product list: searchRows gives the matching
 * positions, chipCounts counts them by stock, and applyChip narrows them further. The overloads
 * without positions wrap these for callers that hold whole product lists. No result is kept
 * between calls, so positions and a SearchIndex have a meaning only together with the list they
 * were made from.
 */
#include "features/inventory/application/stock_overview_rules.h"

#include <QStringMatcher>

using namespace Qt::StringLiterals;

namespace norvale {

// Goes by the fixed bound, whatever the product's own threshold: 0 is out, 10 is low, 11 is
// available.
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

// A product without a cost price adds nothing to the value but still counts in the average. Stocks
// of 5 at cost 2, -1 at cost 4 and 10 with no cost give a value of 6, a quantity of 14, one out,
// two low and an average of 2. A total of zero or less gives an average of 0.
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

namespace {

// Meant for the out and low chips: Chip::all would be treated as low here, so applyChip returns
// before calling this for it.
bool matchesStock(const Product &p, StockOverviewRules::Chip chip)
{
    return chip == StockOverviewRules::Chip::out ? StockOverviewRules::isOut(p.stock)
                                                 : StockOverviewRules::isLowByThreshold(p);
}

// The rows must be valid positions in this same list; the result follows the order of the rows.
QList<Product> pick(const QList<Product> &products, const QList<int> &rows)
{
    QList<Product> out;
    out.reserve(rows.size());
    for (int row : rows)
        out.append(products.at(row));
    return out;
}

QList<int> everyRow(const QList<Product> &products)
{
    QList<int> rows(products.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    return rows;
}

} // namespace

StockOverviewRules::SearchIndex StockOverviewRules::searchIndex(const QList<Product> &products)
{
    SearchIndex index;
    index.names.reserve(products.size());
    index.brands.reserve(products.size());
    for (const Product &p : products) {
        index.names.append(p.name.toLower());
        // A product without a brand still gets an entry, so that position i in both lists stays
        // product i. The empty string can't match, because searchRows handles an empty text before
        // it looks at the index.
        index.brands.append(p.brand ? p.brand->toLower() : QString());
    }
    return index;
}

QList<int> StockOverviewRules::searchRows(const QList<Product> &products, const QString &text, const SearchIndex *index)
{
    if (text.isEmpty())
        return everyRow(products);
    const QString lowered = text.toLower();
    QList<int> out;
    const qsizetype n = products.size();
    if (lowered == kOutKeyword || lowered == kLowKeyword) {
        const bool out_ = lowered == kOutKeyword;
        for (qsizetype i = 0; i < n; ++i) {
            const int stock = products.at(i).stock;
            if (out_ ? isOut(stock) : isLowFixed(stock))
                out.append(int(i));
        }
        return out;
    }
    const QStringMatcher exact(lowered, Qt::CaseSensitive);
    // The length is the one thing compared, so the caller must make a new index whenever the list
    // changes.
    if (index && index->names.size() == n) {
        for (qsizetype i = 0; i < n; ++i) {
            const Product &p = products.at(i);
            if (index->names.at(i).contains(lowered) || (p.barcode && p.barcode->contains(lowered))
                || index->brands.at(i).contains(lowered))
                out.append(int(i));
        }
        return out;
    }
    // The name and the brand compared without letter case, the barcode as stored.
    const QStringMatcher folded(lowered, Qt::CaseInsensitive);
    for (qsizetype i = 0; i < n; ++i) {
        const Product &p = products.at(i);
        if (folded.indexIn(p.name) >= 0 || (p.barcode && exact.indexIn(*p.barcode) >= 0)
            || (p.brand && folded.indexIn(*p.brand) >= 0))
            out.append(int(i));
    }
    return out;
}

QList<Product> StockOverviewRules::search(const QList<Product> &products, const QString &text)
{
    if (text.isEmpty())
        return products;
    return pick(products, searchRows(products, text));
}

// Stock above the product's threshold counts in `all` alone, so low and out needn't add up to it.
// With a threshold of 20, a stock of 15 is low here although statusLabel calls it available.
StockOverviewRules::ChipCounts StockOverviewRules::chipCounts(const QList<Product> &products, const QList<int> &rows)
{
    ChipCounts c;
    c.all = int(rows.size());
    for (int row : rows) {
        const Product &p = products.at(row);
        if (isOut(p.stock))
            ++c.out;
        else if (isLowByThreshold(p))
            ++c.low;
    }
    return c;
}

StockOverviewRules::ChipCounts StockOverviewRules::chipCounts(const QList<Product> &searched)
{
    return chipCounts(searched, everyRow(searched));
}

QList<int> StockOverviewRules::applyChip(const QList<Product> &products, const QList<int> &rows, Chip chip)
{
    if (chip == Chip::all)
        return rows;
    QList<int> out;
    for (int row : rows)
        if (matchesStock(products.at(row), chip))
            out.append(row);
    return out;
}

QList<Product> StockOverviewRules::applyChip(const QList<Product> &searched, Chip chip)
{
    if (chip == Chip::all)
        return searched;
    return pick(searched, applyChip(searched, everyRow(searched), chip));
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
