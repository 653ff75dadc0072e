#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// What an expense paid for. Stored by the bare name; every expense screen shows the Arabic label.
enum class ExpenseCategory {
    rent,
    utilities,
    salaries,
    inventory,  // a payment to a supplier, not stock: its label says so
    marketing,
    maintenance,
    insurance,
    taxes,
    supplies,
    transportation,
    other,
};

QString expenseCategoryName(ExpenseCategory category);
QString expenseCategoryLabel(ExpenseCategory category);
// The category whose name equals the text exactly (letter case counts); anything else is `other`.
ExpenseCategory expenseCategoryFromName(QStringView name);

// `general` for every expense this system records; `purchasePayment` is only ever read back from
// older data, and reports keep it apart from the shop's running costs.
enum class ExpenseType {
    general,
    purchasePayment,
};

QString expenseTypeName(ExpenseType type);
// The type whose name equals the text exactly; anything else is `general`.
ExpenseType expenseTypeFromName(QStringView name);

} // namespace norvale
