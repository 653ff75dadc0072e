/*
 * Draws up a balance sheet from records already in memory, without reading or storing anything
 * itself. Cash and owner transactions are summed up to the as-of instant, stock is valued from
 * cost layers, and debts are added up from the clients and suppliers. Retained earnings are
 * computed last, as whatever makes both sides equal.
 */
#include "features/reports/application/balance_sheet.h"

#include "features/reports/application/signed_movement_amount.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace norvale {

// The bound is strict, and a NaN anywhere in the sums also makes this false.
bool BalanceSheetData::isBalanced() const
{
    return std::abs(balanceCheck()) < 0.01;
}

// Takes the layers by value because it sorts them. With a stock of 10, a newest layer of 4 at 5,
// an older one of 3 at 4 and a cost price of 3, the value is 20 + 12 + 9 = 41.
double stockValueOf(const Product &product, QList<CostLayer> layers)
{
    if (product.stock <= 0)
        return 0;
    std::stable_sort(layers.begin(), layers.end(),
                     [](const CostLayer &a, const CostLayer &b) { return b.createdAt < a.createdAt; });
    int left = product.stock;
    double value = 0;
    for (const CostLayer &layer : layers) {
        if (left == 0)
            break;
        // A negative quantity would otherwise raise `left` and lower the value.
        if (layer.remainingQuantity <= 0)
            continue;
        const int taken = std::min(left, layer.remainingQuantity);
        value += taken * layer.costInPrimaryCurrency;
        left -= taken;
    }
    // Without a cost price, the units beyond the layers count as 0.
    return value + left * product.costPriceInPrimaryCurrency.value_or(0);
}

double inventoryValueOf(const QList<Product> &products, const std::optional<QList<CostLayer>> &layers)
{
    // Variants' layers belong to their product.
    QHash<QString, QList<CostLayer>> byProduct;
    if (layers) {
        for (const CostLayer &layer : *layers)
            byProduct[layer.productId].append(layer);
    }
    double value = 0;
    // A product without an id cannot be matched to layers, so its whole stock is valued at cost
    // price.
    for (const Product &product : products)
        value += stockValueOf(product, product.id ? byProduct.value(*product.id) : QList<CostLayer>());
    return value;
}

BalanceSheetData buildBalanceSheet(const BalanceSheetInputs &in)
{
    BalanceSheetData d;
    d.currency = in.currency;
    d.isPastDate = in.isPastDate;
    for (const CashMovement &m : in.cashMovements) {
        // Written so that a movement exactly at the as-of instant still counts.
        if (!(in.asOfDate < m.createdAt))
            d.cash += signedMovementAmount(m);
    }
    d.inventoryValue = inventoryValueOf(in.products, in.costLayers);
    // Credits are cut to 0 for each client before summing: balances of 100 and -50 give 100, not
    // 50.
    for (const Client &client : in.clients)
        d.accountsReceivable += std::max(0.0, client.debtInPrimaryCurrency);
    for (const Supplier &supplier : in.suppliers)
        d.accountsPayable += std::max(0.0, supplier.debtInPrimaryCurrency);

    double loans = 0;
    for (const OwnerTransaction &t : in.ownerTransactions) {
        if (in.asOfDate < t.date)
            continue;
        // A type that matches none of these branches changes neither capital nor loans.
        if (t.type == u"deposit" || t.type == u"investment")
            d.ownerCapital += t.amountInPrimaryCurrency;
        else if (t.type == u"withdrawal")
            d.ownerCapital -= t.amountInPrimaryCurrency;
        else if (t.type == u"loan_received")
            loans += t.amountInPrimaryCurrency;
        else if (t.type == u"loan_payment")
            loans -= t.amountInPrimaryCurrency;
    }
    // Repayments beyond the loans received give 0 rather than a negative liability.
    d.shortTermLoans = loans > 0 ? loans : 0;
    // Has to come last, since the totals read the fields filled above. Assets of 1000, liabilities
    // of 300 and capital of 500 leave 200.
    d.retainedEarnings = d.totalAssets() - d.totalLiabilities() - d.ownerCapital;
    return d;
}

} // namespace norvale
