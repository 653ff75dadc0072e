/*
 * Decides which products the list shows and derives the figures, texts and order lines that go
 * with it. Search and filter yield a view of positions into the catalogue; the size of that view
 * goes to applyPagination(), and the page it returns is the one to give to the summary. The
 * low-stock test is shared by the filter, the stock figures and the reorder lines, so a change to
 * it moves all three. No state is kept between calls.
 */
#include "features/products/application/product_list_rules.h"

#include "features/products/application/part_number_matcher.h"
#include "shared/utils/arabic_text_utils.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A missing text never matches. The comparison ignores case, so the query need not be lower-cased
// first.
bool containsLowered(const std::optional<QString> &text, QStringView lowered)
{
    return text && text->contains(lowered, Qt::CaseInsensitive);
}

// A case-blind test is a lower-case one without a lower-cased copy of every field. Only the part
// numbers get the normalised query; the other fields are compared as typed.
bool matches(const Product &p, QStringView query, bool partNumbers, const QString &normalized)
{
    if (p.name.contains(query, Qt::CaseInsensitive) || containsLowered(p.barcode, query)
        || containsLowered(p.category, query) || containsLowered(p.brand, query))
        return true;
    // Reached only when the four plain fields have missed, so the part numbers are not examined
    // for a product already matched.
    return partNumbers && productMatchesPartIdentifiers(p, normalized, query);
}

} // namespace

// Only a missing threshold becomes 10. A stored 0 stays 0, and such a product is low only once its
// stock is 0 or less.
int ProductListRules::lowStockThreshold(const Product &product)
{
    return product.lowStockThreshold.value_or(kDefaultLowStockThreshold);
}

bool ProductListRules::isLowStock(const Product &product)
{
    return !product.hasVariants && product.stock <= lowStockThreshold(product);
}

bool ProductListRules::matchesSearch(const Product &product, const Search &search)
{
    if (search.query.isEmpty())
        return true;
    // Normalised only for the part numbers, the one place that reads it. For a whole list use
    // applySmartFilter(), which does this once instead of per product.
    const QString normalized = search.partNumbers ? normalizeArabicText(search.query).toLower() : QString();
    return matches(product, search.query, search.partNumbers, normalized);
}

bool ProductListRules::passesFilter(const Product &product, QStringView filter)
{
    if (filter == kLowStock)
        return isLowStock(product);
    if (filter == kNoImage)
        return product.imageUrls.isEmpty();
    if (filter == kNoCategory)
        return !product.category || product.category->isEmpty();
    if (filter == kOnSale)
        return product.isOnSale;
    return true;
}

ProductListView ProductListRules::applySmartFilter(const QList<Product> &products, const Search &search)
{
    const bool filters = search.filter == kLowStock || search.filter == kNoImage || search.filter == kNoCategory
                         || search.filter == kOnSale;
    // With nothing to narrow, the view takes the shared list without positions and no product is
    // visited. An unknown filter key counts as no filter, as it does in passesFilter().
    if (search.query.isEmpty() && !filters)
        return ProductListView(products);
    // The normalised query is the same for every product: made once, not per product.
    const QString normalized = search.partNumbers ? normalizeArabicText(search.query).toLower() : QString();
    QList<qsizetype> kept;
    for (qsizetype i = 0; i < products.size(); ++i) {
        const Product &p = products.at(i);
        if (!passesFilter(p, search.filter))
            continue;
        if (!search.query.isEmpty() && !matches(p, search.query, search.partNumbers, normalized))
            continue;
        kept.append(i);
    }
    // When nothing passed, the view holds an empty position list, which is not the same as holding
    // none: it shows no products instead of all of them.
    return ProductListView(products, std::move(kept));
}

ProductListRules::Page ProductListRules::applyPagination(qsizetype count, int page)
{
    // Up to 100 products fit one range, whatever page is asked for, and the page number comes back
    // unchanged.
    if (count <= kPageSize)
        return {0, count, page};
    // Widened before multiplying, so a large page number does not overflow int. Of 101 products,
    // page 2 gives [100, 101); page 3 would start at 200 and falls through to page 1.
    if (page >= 1 && qsizetype(page - 1) * kPageSize < count)
        return {qsizetype(page - 1) * kPageSize, std::min(count, qsizetype(page) * kPageSize), page};
    // The end needs no clamping, as count is above kPageSize here.
    return {0, kPageSize, 1};
}

int ProductListRules::pageCount(qsizetype count)
{
    // Rounds up: 100 products make 1 page, 101 make 2, and none make 0.
    return int((count + kPageSize - 1) / kPageSize);
}

QString ProductListRules::paginationSummary(qsizetype count, int page)
{
    // Positions are counted from 1: page 2 starts at 200 - 99 = 101. The end is cut to the count,
    // so page 2 of 101 products reads 101-101.
    const qsizetype start = qsizetype(page) * kPageSize - (kPageSize - 1);
    const qsizetype end = std::clamp<qsizetype>(qsizetype(page) * kPageSize, 0, count);
    return u"عرض "_s + QString::number(start) + u"-"_s + QString::number(end) + u" من أصل "_s
           + QString::number(count) + u" منتج"_s;
}

QString ProductListRules::pageLabel(int page, int pages)
{
    return u"صفحة "_s + QString::number(page) + u" من "_s + QString::number(pages);
}

ProductListRules::StockFigures ProductListRules::stockFigures(const QList<Product> &products)
{
    StockFigures f;
    f.count = products.size();
    for (const Product &p : products) {
        // Products with variants are only counted; their own stock and cost enter neither the
        // value nor the low count. So count is always simple plus withVariants.
        if (p.hasVariants) {
            ++f.withVariants;
            continue;
        }
        ++f.simple;
        // A product without a cost adds nothing to the value but still counts as simple.
        f.stockValue += p.costPriceInPrimaryCurrency.value_or(0) * p.stock;
        if (isLowStock(p))
            ++f.low;
    }
    return f;
}

QString ProductListRules::stockValueText(double value, bool wide)
{
    // Rounded to tenths of a thousand, halves away from zero: 1,234,567 becomes 12345.67, then
    // 12346, then 1234.6.
    const double thousands = std::round(value / 1000.0 * 10.0) / 10.0;
    return QString::number(thousands, 'f', 1) + (wide ? u"K د.ع"_s : u"K"_s);
}

int ProductListRules::reorderQuantity(const Product &product)
{
    // Computed in 64 bits so that doubling a large threshold cannot overflow. Threshold 10 and
    // stock 3 give 17; threshold 0 and stock 0 give 0, which the clamp raises to 1.
    const qint64 wanted = 2 * qint64(lowStockThreshold(product)) - product.stock;
    return int(std::clamp<qint64>(wanted, 1, kMaxReorderQuantity));
}

double ProductListRules::reorderUnitCost(const Product &product)
{
    // A stored cost of 0 or less counts as no cost, so the price entry is tried next.
    if (product.costPriceInPrimaryCurrency && *product.costPriceInPrimaryCurrency > 0)
        return *product.costPriceInPrimaryCurrency;
    return product.pricesIqd.value(u"cost"_s, 0.0);
}

QList<PurchaseOrderItem> ProductListRules::reorderItems(const QList<Product> &products)
{
    QList<PurchaseOrderItem> items;
    for (const Product &p : products) {
        // This leaves out products with variants too, whatever their stock.
        if (!isLowStock(p))
            continue;
        PurchaseOrderItem item;
        item.productId = p.id.value_or(QString());
        item.productName = p.name;
        item.quantity = reorderQuantity(p);
        item.receivedQuantity = 0;
        // A dinar line: both costs hold the same dinar figure until the order picks its currency.
        item.costPriceInTransactionCurrency = reorderUnitCost(p);
        item.costPriceInPrimaryCurrency = item.costPriceInTransactionCurrency;
        item.unit = p.purchaseUnit ? p.purchaseUnit : p.unit;
        items.append(item);
    }
    return items;
}

Product ProductListRules::duplicateForForm(const Product &product)
{
    Product copy = product;
    // The new name and the cleared barcode keep the copy from clashing with its source:
    // ProductEntryService skips a draft whose name or barcode the shop already has.
    copy.name = product.name + u" (نسخة)"_s;
    copy.stock = 0;
    copy.id.reset();
    copy.barcode.reset();
    return copy;
}

QString ProductListRules::deleteConfirmation(const Product &product, int variantCount)
{
    // Both conditions are needed: a product marked as having variants but with a count of 0 gets
    // the plain question with its name.
    if (product.hasVariants && variantCount >= 1)
        return u"سيتم حذف هذا المنتج و"_s + QString::number(variantCount) + u" متغير مرتبط به. هل أنت متأكد؟"_s;
    return u"هل أنت متأكد من حذف \""_s + product.name + u"\"؟"_s;
}

} // namespace norvale
