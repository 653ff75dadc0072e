/*
 * Translates expense categories and types to and from the names they are stored under, and gives a
 * category's Arabic label. Constant tables serve both directions: a value is the index of its row,
 * and a name is looked up by comparing the rows in turn. A name found in no row becomes a default
 * value, not an error.
 */
#include "features/expenses/domain/expense_category.h"

#include <array>
#include <cstddef>

namespace norvale {

namespace {

struct CategoryRow {
    QStringView name;
    QStringView label;
};

// In the enumeration's order: the index is the value.
constexpr std::array<CategoryRow, 11> kCategories{{
    {u"rent", u"إيجار"},
    {u"utilities", u"مرافق"},
    {u"salaries", u"رواتب"},
    {u"inventory", u"دفع للمورد"},
    {u"marketing", u"تسويق"},
    {u"maintenance", u"صيانة"},
    {u"insurance", u"تأمين"},
    {u"taxes", u"ضرائب"},
    {u"supplies", u"لوازم"},
    {u"transportation", u"نقل"},
    {u"other", u"أخرى"},
}};
// Stops the build when a row is missing or extra, provided other stays the last value. Two swapped
// rows pass unnoticed and would change what stored names mean.
static_assert(kCategories.size() == static_cast<std::size_t>(ExpenseCategory::other) + 1);

constexpr std::array<QStringView, 2> kTypes{u"general", u"purchasePayment"};
static_assert(kTypes.size() == static_cast<std::size_t>(ExpenseType::purchasePayment) + 1);

} // namespace

QString expenseCategoryName(ExpenseCategory category)
{
    // at() throws std::out_of_range for a value outside the table instead of reading past its end.
    return kCategories.at(static_cast<std::size_t>(category)).name.toString();
}

QString expenseCategoryLabel(ExpenseCategory category)
{
    return kCategories.at(static_cast<std::size_t>(category)).label.toString();
}

ExpenseCategory expenseCategoryFromName(QStringView name)
{
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        if (kCategories[i].name == name)
            return static_cast<ExpenseCategory>(i);
    }
    return ExpenseCategory::other;
}

QString expenseTypeName(ExpenseType type)
{
    return kTypes.at(static_cast<std::size_t>(type)).toString();
}

ExpenseType expenseTypeFromName(QStringView name)
{
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
        if (kTypes[i] == name)
            return static_cast<ExpenseType>(i);
    }
    return ExpenseType::general;
}

} // namespace norvale
