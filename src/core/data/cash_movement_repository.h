#pragma once

#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_transaction.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

namespace norvale {

class SyncQueue;
class UnifiedArabicIdGenerator;

// The cash drawer's movements. A movement is saved local first: its entry in `cash_movements`
// (under the bare movement id) and the `add` record that carries it to the cloud are one commit,
// so a movement is never saved without its queue record, nor the reverse. When the network is
// there, the movement is then written to the cloud at once and its queue record dropped; otherwise
// (or when that write fails) the sync engine carries it.
class CashMovementRepository : public OfflineBaseRepository {
public:
    CashMovementRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                           SyncQueue &queue, UnifiedArabicIdGenerator &ids, CloudAuth *auth = nullptr,
                           RepositoryEnvironment environment = {});

    // `movement` is CashMovement.toMap (createdAt as integer milliseconds) with its "id", which
    // may be absent or empty: a new cash-movement id is taken then. Answers the movement with its
    // id. A failure of the local write or of the queue record reaches the caller, with nothing
    // written; the immediate cloud write runs afterwards and is never reported.
    QVariantMap saveCashMovement(QVariantMap movement);

    // The local entry and the queue record of one movement, in one write group.
    SyncTransaction _queueCashMovementForSync(const QString &id, const QVariantMap &stored);
    // Sets shops/<shop>/cashDrawerSessions/<session>/cashMovements/<id> to the stored movement,
    // with createdAt as a timestamp of the movement's creation. Errors are passed on.
    QCoro::Task<void> _syncCashMovementToFirestore(QString id, QVariantMap stored);
    // The quick online test: connection kinds within 200 ms, none of them "none".
    QCoro::Task<bool> _isOnline() const { return isOnlineQuick(); }

    static QString collectionOf(const QString &sessionId);

private:
    QCoro::Task<void> pushNow(QString id, QVariantMap stored, SyncTransaction queued);

    SyncQueue &m_queue;
    UnifiedArabicIdGenerator &m_ids;
};

extern const Provider<CashMovementRepository> cashMovementRepositoryProvider;

} // namespace norvale
