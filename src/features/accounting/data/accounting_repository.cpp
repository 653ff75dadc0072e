/*
 * Loads a shop's chart of accounts by combining the local box, the cloud collection and the queue
 * of unsent changes. loadAccounts() drives it: it reads the box as a fallback, asks the cloud,
 * then either merges the cloud's answer into the box or seeds the default chart, and normally
 * answers by reading the box again. Documents with queued changes are left alone by the merge, so
 * local edits survive until they are sent. Box keys join shop id and document id, which lets one
 * box serve several shops.
 */
#include "features/accounting/data/accounting_repository.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "features/accounting/domain/default_chart_of_accounts.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAccounting, "norvale.accounting.repository")

namespace norvale {

namespace {

// The underscore closes the shop id, so the prefix "s1_" does not match the key "s10_1000".
QString keyPrefix(const QString &shopId)
{
    return shopId + u'_';
}

// Codes compare as text, not as numbers: "1100" comes before "200". Accounts with equal codes keep
// the order they had.
void sortByCode(QList<Account> &accounts)
{
    std::stable_sort(accounts.begin(), accounts.end(), [](const Account &a, const Account &b) { return a.code < b.code; });
}

} // namespace

AccountingRepository::AccountingRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                           SyncService &sync, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, nullptr, environment)
{
}

CloudPath AccountingRepository::accountsCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

QList<Account> AccountingRepository::localAccounts(const QString &shopId) const
{
    QList<Account> accounts;
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    const QString prefix = keyPrefix(shopId);
    const QDateTime now = clock().now().toDateTime();
    const QMap<QString, QVariant> &entries = box->entries();
    // The map is sorted by key, so lowerBound() jumps to the shop's first entry and the loop ends
    // at the first key without the prefix. For shop "s1", the key "s1_1000" yields the id "1000".
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
        // The try sits inside the loop so that one unreadable entry costs only itself and not the
        // whole chart.
        try {
            accounts.append(Account::fromMap(it.value().toMap(), it.key().mid(prefix.size()), now));
        } catch (const std::exception &e) {
            qCWarning(lcAccounting) << "left out unreadable account" << it.key() << ":" << e.what();
        }
    }
    sortByCode(accounts);
    return accounts;
}

void AccountingRepository::mergeRemote(const QString &shopId, const QList<Account> &remote) const
{
    // A change made here and still queued is newer here than in the cloud.
    const QSet<QString> queued = delta_streams::queuedDocumentIds(localStorage(), kCollection);
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    const QString prefix = keyPrefix(shopId);
    QSet<QString> inCloud;
    QMap<QString, QVariant> puts;
    for (const Account &account : remote) {
        // The id is dereferenced unchecked: accounts passed here must have one, as those made by
        // fromFirestore() do. Queued documents count as present in the cloud too, although their
        // cloud version is not written.
        inCloud.insert(*account.id);
        if (!queued.contains(*account.id))
            puts.insert(prefix + *account.id, account.toFirestore());
    }
    // Accounts deleted in the cloud leave this machine too.
    QStringList removes;
    for (const QString &key : box->keys()) {
        if (!key.startsWith(prefix))
            continue;
        const QString id = key.mid(prefix.size());
        // With 1000 and 1100 in the cloud and 1000, 1100 and 1200 in the box, 1200 goes, unless it
        // is queued: then it may be an account the cloud has not received yet.
        if (!inCloud.contains(id) && !queued.contains(id))
            removes.append(key);
    }
    WriteGroup group(*localStorage().store());
    box->putAll(puts);
    box->removeAll(removes);
    group.commit();
}

void AccountingRepository::_seedDefaults(const QString &shopId, const QList<Account> &accounts) const
{
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    const QString prefix = keyPrefix(shopId);
    // The shop's present keys are gathered before any write, so the list holds what was there
    // before the seed and none of the new entries.
    QStringList stale;
    for (const QString &key : box->keys()) {
        if (key.startsWith(prefix))
            stale.append(key);
    }
    SagaScope seed = beginSaga(u"accounts_seed_"_s + shopId);
    bool first = true;
    for (const Account &account : accounts) {
        // Only the first write carries the stale keys. A later one removing them as well could
        // erase an account just put, since an old key may equal a new one, such as the shop's
        // entry for code 1000.
        const QVariantMap document = account.toFirestore();
        // The code is the document id: a seed written again, here or on another machine, lands on
        // the same documents. The queued change carries the whole record, so the cloud makes the
        // document when it is missing and rewrites it when it is there.
        seed.write(SyncOperation::update, shopId, kCollection, account.code, document,
                   [box, prefix, document, code = account.code, stale = first ? stale : QStringList()] {
                       box->removeAll(stale);
                       box->put(prefix + code, document);
                   });
        first = false;
    }
    seed.commit();
}

// The shop id is taken by value because the coroutine can outlive the caller's string across its
// suspensions.
QCoro::Task<QList<Account>> AccountingRepository::loadAccounts(QString shopId) const
{
    if (!CloudPath::isValidSegment(shopId))
        throw AppError(kLoadFailed);
    // The guard lives until the coroutine ends, across each co_await. A second load of the same
    // shop therefore starts only after the first has merged or seeded, and reads the box it left
    // behind.
    KeyedLock::Guard guard = co_await m_loads.acquire(shopId);

    // Read before the network is asked, because both the offline answer and the answer after a
    // failed cloud read come from this list.
    QList<Account> local = localAccounts(shopId);
    if (!co_await isOnlineQuick()) {
        if (!local.isEmpty())
            co_return local;
        throw AppError(kOfflineEmpty);
    }

    QList<Account> remote;
    try {
        const CloudQuery query = CloudQuery::collection(accountsCollection(shopId)).orderBy(u"code");
        CloudDatabase &cloud = database();
        // The read is wrapped in a function so that executeWithRetry() can start it afresh; the
        // query is captured by value for that reason.
        const std::function<QCoro::Task<QuerySnapshot>()> read = [&cloud, query]() { return cloud.get(query); };
        const QuerySnapshot snapshot = co_await executeWithRetry<QuerySnapshot>(read);
        const QDateTime now = clock().now().toDateTime();
        // One unreadable document throws out of this loop and fails the whole read. Skipping it
        // instead would make mergeRemote() take the account for deleted and remove it from the
        // box.
        for (const DocumentSnapshot &doc : snapshot.docs())
            remote.append(Account::fromFirestore(doc, now));
    } catch (const std::exception &e) {
        qCWarning(lcAccounting) << "the chart of accounts was not read from the cloud:" << e.what();
        // The copy here is the shop's own chart as last read or written; without one there is
        // nothing true to show.
        if (!local.isEmpty())
            co_return local;
        throw AppError(kLoadFailed);
    }

    if (!remote.isEmpty()) {
        try {
            mergeRemote(shopId, remote);
        } catch (const std::exception &e) {
            qCWarning(lcAccounting) << "the cloud's chart was not kept locally:" << e.what();
            sortByCode(remote);
            co_return remote;
        }
        // The box is read again instead of returning the cloud's list, because it still holds the
        // queued local versions that the merge kept.
        co_return localAccounts(shopId);
    }

    // The cloud holds no account. A seed of this machine still on its way keeps the box as it is.
    const QSet<QString> queued = delta_streams::queuedDocumentIds(localStorage(), kCollection);
    // One queued account is enough to keep the whole box. An empty box gives false and is seeded;
    // so is a box whose entries have nothing queued, and those entries are replaced by the
    // defaults.
    const bool seedQueued = std::any_of(local.cbegin(), local.cend(),
                                        [&queued](const Account &a) { return a.id && queued.contains(*a.id); });
    if (seedQueued)
        co_return local;

    QList<Account> defaults = DefaultChartOfAccounts::getDefaultAccounts(shopId, clock());
    try {
        _seedDefaults(shopId, defaults);
    } catch (const std::exception &e) {
        // The chart is really empty, so the defaults are the shop's; the next load seeds again.
        qCWarning(lcAccounting) << "the default chart was not stored:" << e.what();
        co_return defaults;
    }
    co_return localAccounts(shopId);
}

// ---- providers ----

const Provider<AccountingRepository> accountingRepositoryProvider{
    "accountingRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<AccountingRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
