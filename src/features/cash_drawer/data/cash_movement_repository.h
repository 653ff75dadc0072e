#pragma once

#include "core/data/decoded_box_index.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_transaction.h"
#include "features/cash_drawer/domain/cash_movement.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace norvale {

class SagaScope;
class SyncQueue;
class UnifiedArabicIdGenerator;

// The cash drawer's movements. A movement is saved local first: its entry in `cash_movements`
// (under the bare movement id) and the `add` record that carries it to the cloud are one commit,
// so a movement is never saved without its queue record, nor the reverse. When the network is
// there, the movement is then written to the cloud at once and its queue record dropped; otherwise
// (or when that write fails) the sync engine carries it. Inside a caller's saga the movement and
// its queue record are steps of the saga: written by its commit, gone with its discard, and sent
// to the cloud only with its batch.
class CashMovementRepository : public OfflineBaseRepository {
public:
    CashMovementRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                           SyncQueue &queue, UnifiedArabicIdGenerator &ids, CloudAuth *auth = nullptr,
                           RepositoryEnvironment environment = {});

    // A movement whose id is absent or empty gets a new cash-movement id; answers the movement
    // with its id. A failure of the local write or of the queue record reaches the caller, with
    // nothing written; the immediate cloud write runs afterwards and is never reported. With a
    // saga, only staged: nothing is written before the saga's commit, and nothing is pushed.
    CashMovement saveCashMovement(CashMovement movement, SagaScope *saga = nullptr);

    // The local entry and the queue record of one movement, in one write group.
    SyncTransaction _queueCashMovementForSync(const QString &id, const QVariantMap &stored);
    // Sets shops/<shop>/cashDrawerSessions/<session>/cashMovements/<id> to the stored movement,
    // with createdAt as a timestamp of the movement's creation. Errors are passed on.
    QCoro::Task<void> _syncCashMovementToFirestore(QString id, QVariantMap stored);
    // The quick online test: connection kinds within 200 ms, none of them "none".
    QCoro::Task<bool> _isOnline() const { return isOnlineQuick(); }

    static QString collectionOf(const QString &sessionId);
    static inline const QString kBox = QStringLiteral("cash_movements");

    // Every movement of the box, read once and then kept in step with it, ordered by creation
    // time: a dashboard or a report asks for ranges of a journal of hundreds of thousands of
    // movements. Unreadable entries are left out, as the store's listing leaves them out. A
    // window's selection sees a movement not read yet as a map of its createdAt, shopId,
    // employeeId, sessionId, type, relatedDocumentId and reason.
    const DecodedBoxIndex<CashMovement> &decodedMovements() const;
    // The shop's movements created at or after `start` and before `until`, oldest first (equal
    // times by id); only one employee's with `employeeId`, the others passed over unread.
    QList<CashMovement> movementsInWindow(const QString &shopId, const Timestamp &start, const Timestamp &until,
                                          const std::optional<QString> &employeeId = std::nullopt) const;

private:
    QCoro::Task<void> pushNow(QString id, QVariantMap stored, SyncTransaction queued);

    SyncQueue &m_queue;
    UnifiedArabicIdGenerator &m_ids;
    mutable std::unique_ptr<DecodedBoxIndex<CashMovement>> m_decoded;
};

extern const Provider<CashMovementRepository> cashMovementRepositoryProvider;

} // namespace norvale
