/*
 * Turns the records of a period into a profit and loss statement. buildIncomeStatement copies the
 * sales facts as they are, then adds up expenses, stock losses and installment payments from the
 * raw lists; the profits and margins are worked out from those sums on demand. It reads no storage
 * and changes no input.
 */
#include "features/reports/application/income_statement.h"

#include "features/expenses/domain/expense_category.h"
#include "shared/utils/shop_date_utils.h"

#include <QHashFunctions>

#include <cmath>

namespace norvale {

double IncomeStatementData::averageTransactionValue() const
{
    const int count = transactionCount();
    // Zero transactions give 0, not a division by zero. Revenue of 300,000 from 2 sales and 1
    // delivered order gives 100,000.
    return count == 0 ? 0 : totalRevenue() / count;
}

bool operator==(const IncomeStatementData &a, const IncomeStatementData &b)
{
    return a.netPosRevenue == b.netPosRevenue && a.onlineRevenue == b.onlineRevenue && a.posCogs == b.posCogs
           && a.onlineCogs == b.onlineCogs && a.operatingExpenses == b.operatingExpenses
           && a.inventoryLosses == b.inventoryLosses && a.posSaleCount == b.posSaleCount
           && a.onlineOrderCount == b.onlineOrderCount && a.currency == b.currency && a.startDate == b.startDate
           && a.endDate == b.endDate;
}

// Must cover no field that operator== ignores, or equal statements could hash apart; both now use
// the same fields.
std::size_t qHash(const IncomeStatementData &d, std::size_t seed)
{
    // 0.0 and -0.0 compare equal, so they must hash alike.
    auto number = [](double v) { return v == 0 ? 0.0 : v; };
    QtPrivate::QHashCombine combine;
    seed = combine(seed, number(d.netPosRevenue));
    seed = combine(seed, number(d.onlineRevenue));
    seed = combine(seed, number(d.posCogs));
    seed = combine(seed, number(d.onlineCogs));
    seed = combine(seed, number(d.operatingExpenses));
    seed = combine(seed, number(d.inventoryLosses));
    seed = combine(seed, d.posSaleCount);
    seed = combine(seed, d.onlineOrderCount);
    seed = combine(seed, d.currency);
    seed = combine(seed, d.startDate.seconds());
    seed = combine(seed, d.startDate.nanos());
    seed = combine(seed, d.endDate.seconds());
    seed = combine(seed, d.endDate.nanos());
    return seed;
}

bool isInventoryLoss(const InventoryMovement &movement)
{
    // Counts whatever the sign of its change; a recount is a loss only below zero, so +2 or 0 is
    // none.
    if (movement.type == InventoryMovementType::adjustmentOut)
        return true;
    return movement.type == InventoryMovementType::recount && movement.quantityChange < 0;
}

IncomeStatementData buildIncomeStatement(const IncomeStatementInputs &in)
{
    IncomeStatementData d;
    d.currency = in.currency;
    d.startDate = in.startDate;
    d.endDate = in.endDate;
    d.netPosRevenue = in.facts.netPosRevenue;
    d.onlineRevenue = in.facts.onlineRevenue;
    d.posCogs = in.facts.posCogs;
    d.onlineCogs = in.facts.onlineCogs;
    d.posSaleCount = in.facts.posSaleCount;
    d.onlineOrderCount = in.facts.deliveredOnlineOrderCount;

    for (const ExpenseRecord &e : in.expenses) {
        // Skipped before both the total and the categories, so the categories add up to
        // operatingExpenses.
        if (e.expenseType == ExpenseType::purchasePayment)
            continue;
        d.operatingExpenses += e.amountInPrimaryCurrency;
        const QString label = expenseCategoryLabel(e.category);
        // Searched by label, so categories sharing a label become one entry: A 100, B 50, A 30
        // gives A 130, B 50.
        auto entry = std::find_if(d.expensesByCategory.begin(), d.expensesByCategory.end(),
                                  [&](const auto &p) { return p.first == label; });
        if (entry == d.expensesByCategory.end())
            d.expensesByCategory.append({label, e.amountInPrimaryCurrency});
        else
            entry->second += e.amountInPrimaryCurrency;
    }

    // Up to the Iraq midnight after the period's last day, as the stock reads count a day.
    const Timestamp lossesEnd =
        Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(in.endDate.toDateTime()));
    for (const InventoryMovement &m : in.movements) {
        // The start is included and lossesEnd is not: a movement late on the last day counts, one
        // at exactly the following Iraq midnight does not.
        if (!isInventoryLoss(m) || m.timestamp < in.startDate || !(m.timestamp < lossesEnd))
            continue;
        // A shortage has a negative change, hence the absolute value: a recount of -3 at a cost of
        // 2,000 adds 6,000.
        d.inventoryLosses += std::abs(m.quantityChange) * in.productCosts.value(m.productId, 0.0);
    }

    for (const InstallmentPayment &p : in.installmentPayments)
        d.installmentCollections += p.amount;
    d.installmentPaymentCount = int(in.installmentPayments.size());
    return d;
}

} // namespace norvale
