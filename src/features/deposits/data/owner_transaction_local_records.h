#pragma once

#include "core/services/local_records.h"
#include "features/deposits/domain/owner_transaction.h"

#include <QList>
#include <QString>

namespace norvale {

class LocalStorageService;

struct OwnerTransactionForm {
    using Record = OwnerTransaction;  // OwnerTransaction.toMap: no "id"; read with the key's id
    static const RecordCodec<Record> codec;
};

// The owner's deposits and withdrawals in the local store (box "owner_transactions", keys
// <shop id>_<transaction id>). All of them throw LocalStoreError (NotInitialized) before the store
// is open.
class OwnerTransactionLocalRecords {
public:
    explicit OwnerTransactionLocalRecords(LocalStorageService &store) : m_store(store) {}

    // A transaction without an id is a FormatError; a failed write reaches the caller.
    void saveOwnerTransaction(const QString &shopId, const OwnerTransaction &transaction);
    // In key order; a damaged transaction is left out (logged).
    QList<OwnerTransaction> getAllOwnerTransactions(const QString &shopId);

private:
    LocalStorageService &m_store;
};

} // namespace norvale
