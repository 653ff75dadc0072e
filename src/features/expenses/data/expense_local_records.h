#pragma once

#include "core/services/local_records.h"
#include "features/expenses/domain/expense_record.h"

#include <QList>
#include <QString>

namespace norvale {

class LocalStorageService;

struct ExpenseForm {
    using Record = ExpenseRecord;  // ExpenseRecord.toMap, read with the key's id
    static const RecordCodec<Record> codec;
};

// The expenses of the local store (box "expenses", keys <shop id>_<expense id>). All of them throw
// LocalStoreError (NotInitialized) before the store is open.
class ExpenseLocalRecords {
public:
    explicit ExpenseLocalRecords(LocalStorageService &store) : m_store(store) {}

    // An expense without an id is a FormatError; a failed write reaches the caller.
    void saveExpense(const QString &shopId, const ExpenseRecord &expense);
    // In key order; a damaged expense is left out (logged), and the reports and the lists still
    // show every entry after it.
    QList<ExpenseRecord> getAllExpenses(const QString &shopId);

private:
    LocalStorageService &m_store;
};

} // namespace norvale
