#include "features/reports/application/sale_line_shares.h"

#include "features/reports/application/report_currency.h"

#include <cmath>

namespace norvale {

namespace {

double sum(const QList<double> &values)
{
    double total = 0;
    for (const double v : values)
        total += v;
    return total;
}

QList<LineShare> combine(const QList<double> &revenue, const QList<double> &cost)
{
    QList<LineShare> shares;
    shares.reserve(revenue.size());
    for (qsizetype i = 0; i < revenue.size(); ++i)
        shares.append({revenue[i], cost.value(i, 0)});
    return shares;
}

// The cost shared by the lines' own costs; by the revenue shares when no line carries a cost.
QList<double> costShares(double cost, const QList<double> &lineCosts, const QList<double> &revenueShares)
{
    if (std::abs(sum(lineCosts)) > 0)
        return SaleLineShares::shareBy(cost, lineCosts);
    return SaleLineShares::shareBy(cost, revenueShares);
}

} // namespace

QList<double> SaleLineShares::shareBy(double amount, const QList<double> &weights)
{
    QList<double> shares;
    shares.reserve(weights.size());
    if (weights.isEmpty())
        return shares;
    const double total = sum(weights);
    for (const double weight : weights)
        shares.append(total != 0 ? amount * weight / total : amount / static_cast<double>(weights.size()));
    return shares;
}

void SaleLineShares::appendRevenueShares(const Sale &sale, double currentRate, std::vector<double> &out)
{
    const qsizetype count = sale.items.size();
    if (count == 0)
        return;
    const std::size_t first = out.size();
    if (sale.totalInPrimaryCurrency == 0) {
        out.resize(first + static_cast<std::size_t>(count), 0.0);
        return;
    }
    double sum = 0;
    for (const CartItem &line : sale.items) {
        const double value = ReportCurrency::lineValueInPrimaryCurrency(line, sale.exchangeRateUsed, currentRate);
        out.push_back(value);
        sum += value;
    }
    // The total is the lines' values less the cart discount: sharing the total by the values
    // takes each line's part of the discount off it, and the parts add up to the total exactly.
    for (std::size_t i = first; i < out.size(); ++i)
        out[i] = sum != 0 ? sale.totalInPrimaryCurrency * out[i] / sum
                          : sale.totalInPrimaryCurrency / static_cast<double>(count);
}

QList<LineShare> SaleLineShares::ofSale(const Sale &sale, double costAsSold, double currentRate)
{
    const qsizetype count = sale.items.size();
    if (count == 0)
        return {};
    // One pass and one list: reports split every sale of a year this way. The list holds each
    // line's value and own cost first, then their shares.
    QList<LineShare> shares;
    shares.reserve(count);
    const double total = sale.totalInPrimaryCurrency;
    double values = 0;
    double costs = 0;
    for (const CartItem &line : sale.items) {
        // Goods given away still cost the shop what they cost: a sale of no total shares no
        // revenue, but its cost.
        const double value =
            total != 0 ? ReportCurrency::lineValueInPrimaryCurrency(line, sale.exchangeRateUsed, currentRate) : 0;
        const double cost = line.totalCostPriceInPrimaryCurrency();
        shares.append({value, cost});
        values += value;
        costs += cost;
    }
    const double evenly = 1.0 / static_cast<double>(count);
    // The total is the lines' values less the cart discount: sharing the total by the values
    // takes each line's part of the discount off it, and the parts add up to the total exactly.
    double revenues = 0;
    for (LineShare &share : shares) {
        share.revenue = total == 0 ? 0 : values != 0 ? total * share.revenue / values : total * evenly;
        revenues += share.revenue;
    }
    // The cost by the lines' own costs; by the revenue shares when no line carries a cost.
    const bool byOwnCost = std::abs(costs) > 0;
    for (LineShare &share : shares) {
        if (byOwnCost)
            share.cost = costAsSold * share.cost / costs;
        else
            share.cost = revenues != 0 ? costAsSold * share.revenue / revenues : costAsSold * evenly;
    }
    return shares;
}

QList<LineShare> SaleLineShares::ofSale(const Sale &sale, const CostResolutionInputs &inputs, double currentRate)
{
    return ofSale(sale, saleCostAsSold(sale.id.value_or(QString()), sale.costInPrimaryCurrency, inputs), currentRate);
}

QList<LineShare> SaleLineShares::ofReturn(const ReturnTransaction &record, double currentRate)
{
    if (record.returnedItems.isEmpty())
        return {};
    if (record.refundAmountInPrimaryCurrency == 0 && record.refundedCogsInPrimaryCurrency.value_or(0) == 0)
        return QList<LineShare>(record.returnedItems.size());
    QList<double> values;
    QList<double> lineCosts;
    for (const CartItem &line : record.returnedItems) {
        values.append(ReportCurrency::lineValueInPrimaryCurrency(line, record.exchangeRateUsedForRefund, currentRate));
        lineCosts.append(line.totalCostPriceInPrimaryCurrency());
    }
    const QList<double> revenue = shareBy(record.refundAmountInPrimaryCurrency, values);
    return combine(revenue, costShares(record.refundedCogsInPrimaryCurrency.value_or(0), lineCosts, values));
}

QList<LineShare> SaleLineShares::ofOrder(const OnlineOrder &order, const OnlineOrderFact &fact)
{
    if (order.items.isEmpty())
        return {};
    if (fact.total == 0 && fact.cost == 0)
        return QList<LineShare>(order.items.size());
    QList<double> values;
    for (const OrderItem &item : order.items)
        values.append(item.price * item.quantity);
    return combine(shareBy(fact.total, values), shareBy(fact.cost, values));
}

} // namespace norvale
