/*
 * Adds up revenue, cost and quantity per product and per variant over a period's sales, delivered
 * online orders and returns. SaleLineShares first spreads each record's money over its lines; the
 * shares are then matched to the lines by position and booked through add, with returns booked
 * negative. A line counts once under its product and, when it names a variant, once more under
 * that variant, so the two tables are views of the same money and must not be summed together.
 */
#include "features/reports/application/product_sales_figures.h"

#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/sale_line_shares.h"

namespace norvale {

namespace {

// A blank id becomes none, so add books the line under its product only instead of collecting
// unrelated lines under an empty variant key.
std::optional<QString> trimmedKey(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

ProductSalesFigures ProductSalesFigures::of(const SalesPeriodData &period, double currentRate)
{
    return of(period.sales, period.orders, period.returns, period.inputs, currentRate);
}

ProductSalesFigures ProductSalesFigures::of(const QList<Sale> &sales, const QList<OnlineOrder> &orders,
                                            const QList<ReturnTransaction> &returns,
                                            const CostResolutionInputs &inputs, double currentRate)
{
    ProductSalesFigures out;
    for (const Sale &sale : sales) {
        const QList<LineShare> shares = SaleLineShares::ofSale(sale, inputs, currentRate);
        for (qsizetype n = 0; n < sale.items.size(); ++n) {
            const CartItem &line = sale.items[n];
            // QList::value gives a default share when the list is shorter than the lines, so the
            // line's quantity is still counted and nothing is read out of range.
            const LineShare share = shares.value(n);
            out.add(line.productId, line.name, line.variantKey(), share.revenue, share.cost, line.quantity);
        }
    }
    for (const OnlineOrder &order : orders) {
        // The fact is worked out before the status is known because it carries the delivered flag;
        // the same fact then feeds the line shares.
        const OnlineOrderFact fact = onlineOrderFactOf(order, inputs, currentRate);
        // An order still on its way, or cancelled, sold nothing yet.
        if (!fact.delivered)
            continue;
        const QList<LineShare> shares = SaleLineShares::ofOrder(order, fact);
        for (qsizetype n = 0; n < order.items.size(); ++n) {
            const OrderItem &item = order.items[n];
            const LineShare share = shares.value(n);
            out.add(item.productId, item.productName, trimmedKey(item.variantId), share.revenue, share.cost,
                    item.quantity);
        }
    }
    for (const ReturnTransaction &record : returns) {
        const QList<LineShare> shares = SaleLineShares::ofReturn(record, currentRate);
        for (qsizetype n = 0; n < record.returnedItems.size(); ++n) {
            const CartItem &line = record.returnedItems[n];
            const LineShare share = shares.value(n);
            // Three sold for 30 and one returned for 10 leave quantity 2 and revenue 20. A return
            // whose sale is not among the given sales can push a product below zero.
            out.add(line.productId, line.name, line.variantKey(), -share.revenue, -share.cost, -line.quantity);
        }
    }
    return out;
}

// The products stay in the order they were first met, and each keeps the name from its first line
// even if later lines carry another.
void ProductSalesFigures::add(const QString &productId, const QString &name, const std::optional<QString> &variantId,
                              double revenue, double cost, double quantity)
{
    auto at = m_productAt.constFind(productId);
    if (at == m_productAt.cend()) {
        // The size is taken before the append, so it is the index the new product is about to get.
        // Products are only ever appended here, which keeps stored indexes valid.
        at = m_productAt.insert(productId, m_products.size());
        m_products.append({productId, name, {}});
    }
    SoldFigures &product = m_products[*at].figures;
    product.revenue += revenue;
    product.cost += cost;
    product.quantity += quantity;
    if (variantId) {
        // Keyed by the variant id alone, so lines of different products sharing an id would add up
        // in one entry.
        SoldFigures &variant = m_variants[*variantId];
        variant.revenue += revenue;
        variant.cost += cost;
        variant.quantity += quantity;
    }
}

// An id that was never booked gives default figures, so callers need no separate check.
SoldFigures ProductSalesFigures::product(const QString &productId) const
{
    const auto at = m_productAt.constFind(productId);
    return at == m_productAt.cend() ? SoldFigures{} : m_products[*at].figures;
}

SoldFigures ProductSalesFigures::variant(const QString &variantId) const
{
    return m_variants.value(variantId);
}

// Sums the products only: they already hold every line, with or without a variant.
SoldFigures ProductSalesFigures::total() const
{
    SoldFigures sum;
    for (const ProductSoldFigures &p : m_products) {
        sum.revenue += p.figures.revenue;
        sum.cost += p.figures.cost;
        sum.quantity += p.figures.quantity;
    }
    return sum;
}

} // namespace norvale
