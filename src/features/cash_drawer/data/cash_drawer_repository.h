#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/cash_drawer/domain/cash_movement.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace norvale {

class Box;
struct BoxEvent;
class CashMovementRepository;
class DocumentSnapshot;
class UnifiedArabicIdGenerator;

// The cash drawer's journal: every movement of money is recorded here, into an open session,
// together with the session's running totals. The device's copy of the session carries the
// totals; the cloud's copy receives each movement's increments, so two machines recording into
// one session while offline add up once both are back.
//
// Movements read from the cloud are stored on the device as the cloud holds them: they are never
// queued nor written back.
class CashDrawerRepository : public OfflineBaseRepository {
public:
    static inline const QString kSessionsBox = QStringLiteral("cash_drawer_sessions");
    static inline const QString kSessionsCollection = QStringLiteral("cashDrawerSessions");
    // It holds "جلسة درج", so the payment prompt offers to open a new session.
    static inline const QString kClosedSessionMessage = QStringLiteral("جلسة درج النقود مغلقة — افتح جلسة جديدة");
    static constexpr int kRefreshLimit = 50;
    static constexpr int kLiveLimit = 100;
    static constexpr std::chrono::milliseconds kRangeCloudLimit{3000};

    CashDrawerRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth *auth,
                         UnifiedArabicIdGenerator &ids, std::shared_ptr<CashMovementRepository> movements,
                         RepositoryEnvironment environment = {});
    ~CashDrawerRepository() override;

    // Stores the movement (a new id when it has none) and raises the session's totals on the
    // device, and queues the totals' increments for the cloud under
    // "cashsess_<session>_<movement>_totals": one saga, the caller's when given (then nothing is
    // written before its commit, and its discard takes the movement too). A type without a total
    // leaves the session alone and queues no increments. Throws "Session not found for cash
    // movement: <id>" for a session the device doesn't hold and kClosedSessionMessage for one it
    // holds closed; nothing is stored then. Answers the movement as saved.
    CashMovement recordCashMovement(const CashMovement &movement, const QString &sessionId, const QString &shopId,
                                    SagaScope *saga = nullptr);
    // The session with the movement's pair of totals raised: the dinar total by |amountIqd|, the
    // dollar total by |amountUsd| (the type gives the direction, never the sign).
    static CashDrawerSession _calculateUpdatedSession(const CashDrawerSession &session, const CashMovement &movement);
    // The cloud increments of the same rule, by stored key; empty for a type without a total.
    static QVariantMap _totalsIncrements(const CashMovement &movement);
    static QString totalsQueueId(const QString &sessionId, const QString &movementId);

    // The device's movements of the session, in the store's key order. None there: an empty answer
    // at once, and the session's 50 newest cloud movements are brought to the device behind it,
    // for the next call.
    QList<CashMovement> getSessionCashMovements(const QString &sessionId, const QString &shopId) const;
    // The session's movements, newest first: the device's at once and after each change, the
    // cloud's merged into the device.
    std::shared_ptr<ListDeltaStream<CashMovement>> getSessionCashMovementsStream(const QString &sessionId,
                                                                                 const QString &shopId) const;
    // The shop's movements of the given types (none given: every type) created from `start` to
    // `end`, both included, newest first. Online, the cloud's movements of the range are merged
    // in by id (the device's copy wins), when the cloud answers within 3 s; otherwise, and
    // offline, the device answers alone. A failed local read answers an empty list.
    QCoro::Task<QList<CashMovement>> getCashMovementsByTypesForDateRange(QString shopId, Timestamp start, Timestamp end,
                                                                         QList<CashMovementType> types) const;

    CloudPath _cashMovementsCollection(const QString &shopId, const QString &sessionId) const;

private:
    // A movement as read from the cloud, with its "createdAt" as stored there when the reader
    // could not read it (invalid otherwise).
    struct CloudMovement {
        CashMovement movement;
        QVariant unreadCreatedAt;
    };
    CloudMovement readCloudMovement(const DocumentSnapshot &document) const;
    static QString sessionKey(const QString &shopId, const QString &sessionId);
    // Writes the cloud's movements to the box in one commit, skipping those the device holds or a
    // running saga has staged; an unread "createdAt" is kept as the cloud holds it, never replaced
    // by the time of reading.
    void storeCloudMovements(const QList<CloudMovement> &movements) const;
    // The range as milliseconds and as timestamps.
    static std::pair<CloudQuery, CloudQuery> rangeQueries(const QString &shopId, const Timestamp &start,
                                                          const Timestamp &end, const QList<CashMovementType> &types);
    QCoro::Task<QList<DocumentSnapshot>> cloudRange(QString shopId, Timestamp start, Timestamp end,
                                                    QList<CashMovementType> types) const;
    // The session's newest movements in the cloud.
    CloudQuery newestOfSession(const QString &shopId, const QString &sessionId, int limit) const;
    std::function<QCoro::Task<QuerySnapshot>()> newestReader(const QString &shopId, const QString &sessionId) const;
    static QCoro::Task<void> refreshSession(const CashDrawerRepository *self, std::shared_ptr<bool> alive,
                                            QString sessionId, QString shopId);

    // Every movement of the box, decoded once and then kept in step with the box one entry at a
    // time: a dashboard asks for ranges of a journal of hundreds of thousands of movements, and
    // decoding the whole box costs about a second. Unreadable entries are left out, as the store's
    // listing leaves them out.
    const QHash<QString, CashMovement> &localMovements() const;
    void applyBoxChange(const BoxEvent &event) const;

    UnifiedArabicIdGenerator &m_ids;
    mutable QHash<QString, CashMovement> m_byId;
    mutable std::weak_ptr<Box> m_watchedBox;
    mutable std::unique_ptr<QObject> m_watchContext = std::make_unique<QObject>();
    std::shared_ptr<CashMovementRepository> m_movements;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<CashDrawerRepository> cashDrawerRepositoryProvider;

} // namespace norvale
