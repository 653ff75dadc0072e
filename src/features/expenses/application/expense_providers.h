#pragma once

#include "core/base/timestamp.h"
#include "core/providers/async_provider_value.h"
#include "core/providers/provider_container.h"
#include "features/expenses/application/expense_service.h"

#include <QList>
#include <QString>

#include <compare>
#include <tuple>

namespace norvale {

// A date window of one shop.
struct ExpenseRangeKey {
    Timestamp endDate;
    QString shopId;
    Timestamp startDate;
    friend bool operator==(const ExpenseRangeKey &, const ExpenseRangeKey &) = default;
    friend bool operator<(const ExpenseRangeKey &a, const ExpenseRangeKey &b)
    {
        return std::tie(a.endDate, a.shopId, a.startDate) < std::tie(b.endDate, b.shopId, b.startDate);
    }
};

// A calendar year of one shop.
struct ExpenseYearKey {
    QString shopId;
    int year = 0;
    friend bool operator==(const ExpenseYearKey &, const ExpenseYearKey &) = default;
    friend bool operator<(const ExpenseYearKey &a, const ExpenseYearKey &b)
    {
        return std::tie(a.shopId, a.year) < std::tie(b.shopId, b.year);
    }
};

// Over the container's expense and drawer repositories, the authentication repository's sign-in,
// the shop controller and the account's employee record. Each recording drops the three families'
// answers for its shop, so the list, the totals and the monthly chart show it at once.
extern const Provider<ExpenseService> expenseServiceProvider;

// Each answers once per key and keeps the answer until an expense of the key's shop is recorded.
extern const ProviderFamily<AsyncProviderValue<QList<ExpenseRecord>>, ExpenseRangeKey> expensesByDateRangeProvider;
extern const ProviderFamily<AsyncProviderValue<ExpenseRepository::CategoryTotals>, ExpenseRangeKey>
    expenseAnalyticsByCategoryProvider;
extern const ProviderFamily<AsyncProviderValue<ExpenseRepository::MonthTotals>, ExpenseYearKey>
    monthlyExpenseTotalsProvider;

// Drops the three families' answers, so those of the shop read anew.
void invalidateExpenseViews(ProviderContainer &container, const QString &shopId);

} // namespace norvale
