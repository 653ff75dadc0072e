#pragma once

#include "core/base/keyed_lock.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/inventory_count_session.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class DocumentSnapshot;
class InventoryRepository;
class UnifiedArabicIdGenerator;

// Stock counts in the cloud, in the local box "inventory_counts" and in the sync queue.
//
// A count's lines are kept on this machine from the moment they are typed; the cloud receives
// the whole count when it is started, saved or left, and only the fields a completion or a
// cancellation changes after that. A completion applies each counted difference as a recount
// movement (so the stock moves by an increment here and in the cloud, and the valuation's layers
// are reconciled through it) together with its adjustment and stock log documents and the
// count's own progress, one saga per step: a step never holds more queue records than one cloud
// commit takes, and each step records how many lines it applied, so a retry after a failure goes
// on with the rest and applies no line twice.
class InventoryCountRepository : public OfflineBaseRepository {
public:
    static constexpr std::chrono::milliseconds kCloudReadLimit{15000};
    static inline const QString kCollection = QStringLiteral("inventory_counts");
    static constexpr int kListLimit = 50;
    // Room kept free in a count's document for the fields the sync engine adds when it writes it.
    static constexpr qint64 kDocumentReserve = 16 * 1024;
    // The writes one cloud commit takes, the platform's limit.
    static constexpr int kCloudWritesPerCommit = 500;

    InventoryCountRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                             CloudAuth *auth, std::shared_ptr<InventoryRepository> inventory,
                             std::shared_ptr<KeyedLock> stockLock, UnifiedArabicIdGenerator &ids,
                             RepositoryEnvironment environment = {});

    // ---- reads ----
    // The shop's latest counts, newest first: the cloud's 50 latest with this machine's copies
    // over them where those are ahead (unsent entries, a completion or cancellation not sent yet)
    // and the counts only this machine has; offline, this machine's alone. The lines of a paged
    // count are not read here.
    QCoro::Task<QList<InventoryCountSession>> fetchSessions(QString shopId) const;
    // One count with all its lines: this machine's copy while it is ahead of the cloud (or the
    // cloud can't be reached), else the cloud's, which is then kept here. None when neither has it.
    QCoro::Task<std::optional<InventoryCountSession>> fetchSession(QString shopId, QString sessionId) const;
    // Every product document of the shop, in the cloud's document-id order.
    QCoro::Task<QList<DocumentSnapshot>> productDocuments(QString shopId) const;
    QCoro::Task<QList<DocumentSnapshot>> variantDocuments(QString shopId, QString productId) const;
    // The same documents as this machine keeps them, for a count started while the cloud can't be
    // reached: the listed products (deleted ones and strays left out) and a product's variants.
    QList<DocumentSnapshot> localProductDocuments(const QString &shopId) const;
    QList<DocumentSnapshot> localVariantDocuments(const QString &shopId, const QString &productId) const;
    std::optional<InventoryCountSession> localCopy(const QString &shopId, const QString &sessionId) const;
    // Whether `local` knows more of the count than `cloud`: entries not queued or not sent yet, a
    // completion or cancellation the cloud doesn't hold yet.
    bool isAhead(const InventoryCountSession &local, const InventoryCountSession &cloud) const;

    // ---- writes ----
    // Keeps the count here; a failure reaches the caller.
    void keepLocally(const InventoryCountSession &session) const;
    // Keeps a new count here and queues its creation (its pages first when it is paged).
    void queueNewSession(const InventoryCountSession &session) const;
    // Queues the whole count as this machine holds it, then keeps it here as sent.
    virtual void queueProgress(const InventoryCountSession &session) const;
    // Marks the count cancelled here and queues the cancellation; gives the cancelled count.
    InventoryCountSession queueCancellation(const InventoryCountSession &session) const;
    // Queues the soft delete of a stray product.
    void queueGhostDelete(const QString &shopId, const QString &productId) const;

    // ---- completion ----
    // Where the next step from `from` ends: as many whole lines as keep the step's queue records
    // (with the count's own update) within one cloud commit. A line's records count the layer work
    // of its change too: a surplus's new layer, a shortage's takes (at most the layers that hold
    // stock here), and the product's cost and expiry they may refresh.
    qsizetype nextStepEnd(const QString &shopId, const QList<InventoryCountItem> &items, qsizetype from) const;
    // Applies the lines from the count's appliedLineCount to `end` and records the step on the
    // count, here and in the queue, as one saga; with `last` the count is completed in the same
    // saga. Gives the count as the step left it. Throws when anything of the step fails: then
    // nothing of the step is written or queued.
    QCoro::Task<InventoryCountSession> applyStep(InventoryCountSession session, qsizetype end, bool last) const;

    // Whether the lines go to pages: the count's document would not fit the cloud's limit.
    static bool needsPages(const InventoryCountSession &session);

private:
    // Gives the queue id of the count's own record, queued last.
    QString queueWhole(const InventoryCountSession &session, SyncOperation operation) const;
    QCoro::Task<void> ensureVariantHere(QString shopId, QString productId, QString variantId) const;
    InventoryCountSession readDocument(const DocumentSnapshot &doc, const QList<QVariantMap> &pages) const;

    std::shared_ptr<InventoryRepository> m_inventory;
    std::shared_ptr<KeyedLock> m_stockLock;
    UnifiedArabicIdGenerator &m_ids;
};

extern const Provider<InventoryCountRepository> inventoryCountRepositoryProvider;

} // namespace norvale
