/*
 * Tells the generic local store how an expense becomes a stored map and back, and under which
 * rules a shop's expenses are saved and listed. The codec joins the small functions below, the
 * rules are built on it and the box name, and the class methods hand a rule to the store.
 */
#include "features/expenses/data/expense_local_records.h"

#include "core/services/local_storage_service.h"

namespace norvale {

using namespace records;

namespace {

QVariantMap storedExpense(const ExpenseRecord &expense)
{
    return expense.toMap();
}

ExpenseRecord readExpense(QVariantMap stored, const std::optional<QString> &id)
{
    return ExpenseRecord::fromMap(stored, id.value_or(QString()));
}

QString expenseId(const ExpenseRecord &expense)
{
    return expense.id;
}

constexpr QStringView kExpenses = u"expenses";

} // namespace

// Initialised at compile time, so static objects in other files can use it whatever order they are
// set up in.
constinit const RecordCodec<ExpenseRecord> ExpenseForm::codec{storedExpense, readExpense, expenseId};

namespace {

const auto kSaveExpense = saveRule<ExpenseForm>(kExpenses);
// One damaged expense is left out (logged); the reports and the lists still show every entry
// after it.
const auto kListExpenses = [] {
    auto rule = skipping(listRule<ExpenseForm>(kExpenses, Failure::partial));
    rule.skipNonMaps = true;
    return rule;
}();

} // namespace

// The id is checked while the arguments are evaluated, so a missing one fails before the store is
// called.
void ExpenseLocalRecords::saveExpense(const QString &shopId, const ExpenseRecord &expense) { m_store.saveWith(kSaveExpense, shopId, requiredId(expense.id, "expense"), expense); }
QList<ExpenseRecord> ExpenseLocalRecords::getAllExpenses(const QString &shopId) { return m_store.listWith(kListExpenses, shopId); }

} // namespace norvale
