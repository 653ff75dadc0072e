/*
 * Records owner deposits and withdrawals together with their cash drawer movement, and streams
 * them back by type or as a recent list. A recording builds both objects from the same values,
 * puts them into one saga and commits once. Reading pairs a cloud query with a filter over the
 * local box, and cloud records are copied into that box unless the device already has them. The
 * two sides of each pair must select and order alike, or the list would differ by where it came
 * from.
 */
#include "features/deposits/data/owner_transaction_repository.h"

#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/deposits/data/owner_transaction_local_records.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOwnerTransactions, "norvale.deposits.repository")

namespace norvale {

namespace {

// Shop s1 and transaction t9 give "s1_t9". The form must match the keys
// OwnerTransactionLocalRecords writes, since the duplicate check and the staged entry look records
// up by it.
QString entryKey(const QString &shopId, const QString &id)
{
    return shopId + u'_' + id;
}

// The sort is stable, so records with equal dates keep the order they came in. Dates 5, 9, 5
// become 9, 5, 5, with the first 5 still ahead of the second.
QList<OwnerTransaction> newestFirst(QList<OwnerTransaction> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const OwnerTransaction &a, const OwnerTransaction &b) { return a.date > b.date; });
    return records;
}

// This is the local counterpart of typeQuery: the same type and the same newest-first order,
// applied to a list that holds both types.
OwnerTransactionRepository::LocalFilter ofType(const QString &type)
{
    return [type](QList<OwnerTransaction> records) {
        records.removeIf([&](const OwnerTransaction &t) { return t.type != type; });
        return newestFirst(std::move(records));
    };
}

OwnerTransactionRepository::QueryBuilder typeQuery(const QString &type)
{
    return [type](const CloudQuery &collection) {
        return collection.where(u"type", FilterOp::Equal, type).orderBy(u"date", Direction::Descending);
    };
}

} // namespace

OwnerTransactionRepository::OwnerTransactionRepository(CloudAuth *auth, std::shared_ptr<CashDrawerRepository> cash,
                                                       CloudDatabase &database, LocalStorageService &localStorage,
                                                       SyncService &sync, UnifiedArabicIdGenerator &ids,
                                                       RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_cash(std::move(cash)), m_ids(ids)
{
}

OwnerTransaction OwnerTransactionRepository::recordDeposit(const QString &shopId, const QString &sessionId,
                                                           const QString &userId, double amountIqd,
                                                           double amountInPrimaryCurrency,
                                                           const std::optional<QString> &note)
{
    return _recordTransaction(shopId, sessionId, userId, amountIqd, amountInPrimaryCurrency, note,
                              OwnerTransaction::kDeposit);
}

OwnerTransaction OwnerTransactionRepository::recordWithdrawal(const QString &shopId, const QString &sessionId,
                                                              const QString &userId, double amountIqd,
                                                              double amountInPrimaryCurrency,
                                                              const std::optional<QString> &note)
{
    return _recordTransaction(shopId, sessionId, userId, amountIqd, amountInPrimaryCurrency, note,
                              OwnerTransaction::kWithdrawal);
}

// Everything is prepared first and committed last, so an exception while the record or the
// movement is being built leaves the commit unreached.
OwnerTransaction OwnerTransactionRepository::_recordTransaction(const QString &shopId, const QString &sessionId,
                                                                const QString &userId, double amountIqd,
                                                                double amountInPrimaryCurrency,
                                                                const std::optional<QString> &note, const QString &type)
{
    OwnerTransaction record;
    // The id is generated once and then used for the cloud document, the box key and the saga's
    // name, so all three refer to the same transaction.
    record.id = m_ids.generateId(DocumentType::ownerTransaction);
    record.shopId = shopId;
    record.userId = userId;
    record.amountIqd = amountIqd;
    record.amountUsd = 0;
    record.amountInPrimaryCurrency = amountInPrimaryCurrency;
    // Kept to the microsecond the stored text holds, so the record reads back as written.
    record.date = Timestamp::fromMicros(clock().now().toMicros());
    record.type = type;
    record.note = note;

    // The movement repeats the record's shop, user, amounts and date, so the drawer and the
    // transaction list agree. Any type other than kDeposit is booked as a withdrawal. Without a
    // note the reason is "Owner " followed by the type; a note that is present but empty is kept
    // as it is.
    const CashMovement movement =
        CashMovement::create({.shopId = shopId,
                              .sessionId = sessionId,
                              .employeeId = userId,
                              .type = type == OwnerTransaction::kDeposit ? CashMovementType::ownerDeposit
                                                                         : CashMovementType::ownerWithdrawal,
                              .amountIqd = amountIqd,
                              .amountUsd = 0,
                              .amountInPrimaryCurrency = amountInPrimaryCurrency,
                              .reason = note ? *note : u"Owner "_s + type,
                              .createdAt = record.date});

    // The map is made once and used for both the cloud write and the box entry, so the two hold
    // the same content.
    const QVariantMap stored = record.toMap();
    (void)localStorage().box(kBox);  // opened now: the commit writes inside a write group
    SagaScope saga = beginSaga(u"owner_transaction_"_s + record.id);
    // The local save captures shopId and the record by value, so it does not depend on the
    // caller's arguments. The last argument names the box entry that save produces; its key has to
    // be the one the save uses, because storeCloudTransactions asks for staged entries by that
    // key.
    saga.write(SyncOperation::add, shopId, kCollection, record.id, stored,
               [this, shopId, record] { OwnerTransactionLocalRecords(localStorage()).saveOwnerTransaction(shopId, record); }, {},
               {{kBox, entryKey(shopId, record.id), stored}});
    // Passing the saga makes the drawer movement part of the same unit as the transaction, so this
    // call must come before the commit.
    m_cash->recordCashMovement(movement, sessionId, shopId, &saga);
    saga.commit();
    return record;
}

CloudPath OwnerTransactionRepository::_transactionsCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

// If the cloud sends t1 and t2 and the box already has t1, only t2 is written. A record without an
// id is passed over, since each such record of a shop would share the key "s1_".
void OwnerTransactionRepository::storeCloudTransactions(const QString &shopId,
                                                        const QList<OwnerTransaction> &records) const
{
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    QMap<QString, QVariant> entries;
    for (const OwnerTransaction &record : records) {
        const QString key = entryKey(shopId, record.id);
        // Written once: the device's copy (maybe still queued) stands.
        if (record.id.isEmpty() || box->containsKey(key) || SagaScope::isStagedAnywhere(kBox, key))
            continue;
        entries.insert(key, record.toMap());
    }
    // The new entries go to the box in one call, and nothing is written when every record was
    // skipped.
    if (!entries.isEmpty())
        box->putAll(entries);
}

// The three public lists differ only in the limit, the filter and the query they pass in. The
// filter works on the local records and the builder on the cloud collection.
std::shared_ptr<OwnerTransactionRepository::Stream> OwnerTransactionRepository::_getTransactions(
    const QString &shopId, int bootstrapLimit, LocalFilter filter, QueryBuilder build) const
{
    DeltaStreamArgs<OwnerTransaction> args;
    args.label = u"OwnerTransactions_"_s + shopId;
    args.boxName = kBox;
    // The limit is applied after the builder has set the descending date order, so it keeps the
    // newest documents.
    args.query = build(CloudQuery::collection(_transactionsCollection(shopId))).limit(kLiveLimit);
    args.bootstrapLimit = bootstrapLimit;
    args.fillWholeQuery = false;
    // The box holds both types: a list of one type is filled whenever it has none of its own.
    args.fillWhenListEmpty = true;
    // The save step below leaves its second list unnamed and unused, as storeCloudTransactions
    // checks the box itself. A save that needed that list would have to revisit this flag.
    args.mergeReadsLocal = false;
    args.timestampField = u"date"_s;
    args.idOf = [](const OwnerTransaction &t) { return t.id; };
    // For shop s1 the key "s1_t9" yields "t9", while "s2_t9" yields nothing, because the box holds
    // the transactions of more than one shop.
    args.idOfKey = [prefix = QString(shopId + u'_')](const QString &key) -> std::optional<QString> {
        if (!key.startsWith(prefix))
            return std::nullopt;
        return key.mid(prefix.size());
    };
    args.timestampOf = [](const OwnerTransaction &t) { return std::optional<Timestamp>(t.date); };
    args.fromDoc = [](const DocumentSnapshot &doc) { return OwnerTransaction::fromFirestore(doc); };
    // Each load reads all of the shop's transactions and then filters them. The closure holds a
    // bare pointer to this repository, which must outlive the streams it hands out.
    args.loadLocal = [this, shopId, filter] { return filter(OwnerTransactionLocalRecords(localStorage()).getAllOwnerTransactions(shopId)); };
    // Nothing is awaited here; the co_return makes the lambda the coroutine that its return type
    // asks for.
    args.saveLocal = [this, shopId](QList<OwnerTransaction> remote, QList<OwnerTransaction>) -> QCoro::Task<void> {
        storeCloudTransactions(shopId, remote);
        co_return;
    };
    return deltaStream(std::move(args));
}

std::shared_ptr<OwnerTransactionRepository::Stream> OwnerTransactionRepository::getWithdrawals(
    const QString &shopId) const
{
    return _getTransactions(shopId, kTypeBootstrapLimit, ofType(OwnerTransaction::kWithdrawal),
                            typeQuery(OwnerTransaction::kWithdrawal));
}

std::shared_ptr<OwnerTransactionRepository::Stream> OwnerTransactionRepository::getDeposits(const QString &shopId) const
{
    return _getTransactions(shopId, kTypeBootstrapLimit, ofType(OwnerTransaction::kDeposit),
                            typeQuery(OwnerTransaction::kDeposit));
}

std::shared_ptr<OwnerTransactionRepository::Stream> OwnerTransactionRepository::getRecentTransactions(
    const QString &shopId) const
{
    return _getTransactions(
        shopId, kRecentCount,
        [](QList<OwnerTransaction> records) {
            QList<OwnerTransaction> newest = newestFirst(std::move(records));
            // The cut comes after the sort, so it drops the oldest records. It is needed because
            // the box may hold more than the cloud query would return, and a shorter list stays
            // whole.
            if (newest.size() > kRecentCount)
                newest.resize(kRecentCount);
            return newest;
        },
        [](const CloudQuery &collection) { return collection.orderBy(u"date", Direction::Descending); });
}

const Provider<OwnerTransactionRepository> ownerTransactionRepositoryProvider{
    "ownerTransactionRepositoryProvider", [](ProviderContainer &c) {
        std::shared_ptr<AuthRepository> auth = c.read(authRepositoryProvider);
        // Apart from the cash repository, which is shared, the constructor gets bare references
        // and pointers. The objects behind these providers must therefore outlive the repository.
        return std::make_shared<OwnerTransactionRepository>(
            &auth->auth(), c.read(cashDrawerRepositoryProvider), *c.read(firestoreProvider),
            *c.read(localStorageServiceProvider), *c.read(syncServiceProvider), *c.read(unifiedArabicIdGeneratorProvider),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
