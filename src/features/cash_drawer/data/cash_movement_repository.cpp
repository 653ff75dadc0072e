#include "features/cash_drawer/data/cash_movement_repository.h"

#include "core/base/async.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/data/saga_scope.h"
#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/utils/unified_arabic_id_generator.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCashMovements, "norvale.data.cash_movements")

namespace norvale {

namespace {
const QString kShopId = u"shopId"_s;
const QString kSessionId = u"sessionId"_s;
const QString kCreatedAt = u"createdAt"_s;
} // namespace

CashMovementRepository::CashMovementRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                               SyncService &sync, SyncQueue &queue, UnifiedArabicIdGenerator &ids,
                                               CloudAuth *auth, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_queue(queue), m_ids(ids)
{
}

QString CashMovementRepository::collectionOf(const QString &sessionId)
{
    return u"cashDrawerSessions/"_s + sessionId + u"/cashMovements"_s;
}

CashMovement CashMovementRepository::saveCashMovement(CashMovement movement, SagaScope *saga)
{
    if (movement.id.value_or(QString()).isEmpty())
        movement.id = m_ids.generateId(DocumentType::cashMovement);
    const QString id = *movement.id;
    const QVariantMap stored = movement.toMap();
    if (saga) {
        // Opened now: the saga's commit writes inside a write group, where boxes can't open.
        const std::shared_ptr<Box> box = localStorage().box(kBox);
        saga->write(SyncOperation::add, movement.shopId, collectionOf(movement.sessionId), id, stored,
                    [box, id, stored] { box->put(id, stored); }, {}, {{kBox, id, stored}});
        return movement;
    }
    const SyncTransaction queued = _queueCashMovementForSync(id, stored);
    startDetached(pushNow(id, stored, queued), u"cash movement push"_s);
    return movement;
}

SyncTransaction CashMovementRepository::_queueCashMovementForSync(const QString &id, const QVariantMap &stored)
{
    // Opened before the group: boxes open only outside one.
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    return localFirstAdd(collectionOf(stored.value(kSessionId).toString()), stored, id,
                         [&] { box->put(id, stored); }, stored.value(kShopId).toString());
}

QCoro::Task<void> CashMovementRepository::_syncCashMovementToFirestore(QString id, QVariantMap stored)
{
    QVariantMap document = stored;
    document.insert(kCreatedAt, QVariant::fromValue(Timestamp::fromMillis(stored.value(kCreatedAt).toLongLong())));
    const CloudPath path = CloudPath::fromSegments(
        {u"shops"_s, stored.value(kShopId).toString(), u"cashDrawerSessions"_s, stored.value(kSessionId).toString(),
         u"cashMovements"_s, id});
    co_await database().set(path, document);
}

QCoro::Task<void> CashMovementRepository::pushNow(QString id, QVariantMap stored, SyncTransaction queued)
{
    try {
        if (!co_await _isOnline())
            co_return;
        co_await _syncCashMovementToFirestore(id, stored);
        // Only the record this save queued: a later change of the movement queued meanwhile stays.
        m_queue.removeIfUnchanged(queued);
    } catch (const std::exception &e) {
        qCInfo(lcCashMovements) << "cash movement" << id << "left to the sync engine:" << e.what();
    }
}

const DecodedBoxIndex<CashMovement> &CashMovementRepository::decodedMovements() const
{
    if (!m_decoded) {
        m_decoded = std::make_unique<DecodedBoxIndex<CashMovement>>(
            [this] { return localStorage().box(kBox); },
            [this](const QString &key, const QVariant &stored) -> std::optional<CashMovement> {
                if (stored.typeId() != QMetaType::QVariantMap)
                    throw FormatError(u"not a map"_s);
                return CashMovement::fromMap(stored.toMap(), key, clock());
            },
            [](const CashMovement &movement) { return movement.createdAt; },
            // A movement without a readable time is read whole at once (its time is then the
            // time of reading, as its reader gives it).
            [](const QVariant &stored) { return CashMovement::_dateTimeFromMap(stored.toMap().value(u"createdAt"_s)); },
            // What the order and the selections read: a window decodes its own shop's and
            // employee's movements alone, a session's list its own, a client's statement its
            // payments, a supplier's records the movements related to him or named by his
            // payment reason.
            QStringList{kCreatedAt, kShopId, u"employeeId"_s, kSessionId, u"type"_s, u"relatedDocumentId"_s,
                        u"reason"_s});
    }
    return *m_decoded;
}

QList<CashMovement> CashMovementRepository::movementsInWindow(const QString &shopId, const Timestamp &start,
                                                              const Timestamp &until,
                                                              const std::optional<QString> &employeeId) const
{
    // The shop and the employee are text fields of every stored movement: a stored value whose
    // field differs is another shop's or another employee's, whatever its reader would make of it.
    const auto select = [&](const QString &, const QVariant &stored, const CashMovement *movement) {
        if (movement)
            return movement->shopId == shopId && (!employeeId || movement->employeeId == *employeeId);
        const QVariantMap map = stored.toMap();
        return map.value(u"shopId"_s).toString() == shopId
               && (!employeeId || map.value(u"employeeId"_s).toString() == *employeeId);
    };
    QList<CashMovement> found;
    decodedMovements().forEachInWindow(start, until, select, [&](const QString &, const CashMovement &movement) {
        if (movement.shopId == shopId && (!employeeId || movement.employeeId == *employeeId))
            found.append(movement);
    });
    return found;
}

const Provider<CashMovementRepository> cashMovementRepositoryProvider{
    "cashMovementRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<CashMovementRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                        *c.read(syncServiceProvider), *c.read(syncQueueProvider),
                                                        *c.read(unifiedArabicIdGeneratorProvider),
                                                        c.read(firebaseAuthProvider).get());
    }};

} // namespace norvale
