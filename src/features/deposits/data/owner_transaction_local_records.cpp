/*
 * Saves and lists owner transactions in the local store through one codec and two rules built on
 * it. The codec turns a record into a map and back, and the rules tie it to the box name.
 */
#include "features/deposits/data/owner_transaction_local_records.h"

#include "core/services/local_storage_service.h"

namespace norvale {

using namespace records;

namespace {

QVariantMap storedOwnerTransaction(const OwnerTransaction &transaction)
{
    return transaction.toMap();
}

// The stored map has no id of its own, so the id comes from outside it; a missing one becomes an
// empty string.
OwnerTransaction readOwnerTransaction(QVariantMap stored, const std::optional<QString> &id)
{
    return OwnerTransaction::fromMap(stored, id.value_or(QString()));
}

QString ownerTransactionId(const OwnerTransaction &transaction)
{
    return transaction.id;
}

constexpr QStringView kOwnerTransactions = u"owner_transactions";

} // namespace

// constinit guarantees the codec is set before any dynamic initialiser runs, so the rules below
// can rely on it at start-up.
constinit const RecordCodec<OwnerTransaction> OwnerTransactionForm::codec{storedOwnerTransaction, readOwnerTransaction,
                                                                          ownerTransactionId};

namespace {

const auto kSaveOwnerTransaction = saveRule<OwnerTransactionForm>(kOwnerTransactions);
// One damaged owner transaction is left out (logged); the lists still show every entry after it.
const auto kListOwnerTransactions = skipping(listRule<OwnerTransactionForm>(kOwnerTransactions, Failure::partial));

} // namespace

// The id is checked while the arguments are evaluated, so a transaction without one fails before
// the store is asked to write.
void OwnerTransactionLocalRecords::saveOwnerTransaction(const QString &shopId, const OwnerTransaction &transaction) { m_store.saveWith(kSaveOwnerTransaction, shopId, requiredId(transaction.id, "owner transaction"), transaction); }
QList<OwnerTransaction> OwnerTransactionLocalRecords::getAllOwnerTransactions(const QString &shopId) { return m_store.listWith(kListOwnerTransactions, shopId); }

} // namespace norvale
