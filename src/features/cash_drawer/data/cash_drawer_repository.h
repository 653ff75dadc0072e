#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/data/single_delta_stream.h"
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
#include <optional>
#include <utility>

namespace norvale {

class Box;
struct BoxEvent;
class CashMovementRepository;
class DocumentSnapshot;
class UnifiedArabicIdGenerator;

// Which session the device and the cloud each hold open. `cloudAnswered` tells whether the cloud
// was asked and answered: without an answer (offline, a failed query) an absent remoteId says
// nothing about the cloud.
struct SessionConflictResult {
    bool hasConflict = false;
    std::optional<QString> localId;
    std::optional<QString> remoteId;
    bool cloudAnswered = false;

    // "SessionConflictResult(hasConflict: true, localId: a, remoteId: null)"
    QString toString() const;
    friend bool operator==(const SessionConflictResult &, const SessionConflictResult &) = default;
};

// The cash drawer's sessions and journal. A session is the cashier's shift: opened with a counted
// float, closed against the counted cash. Every movement of money is recorded here, into an open
// session, together with the session's running totals. The device's copy of the session carries
// the totals; the cloud's copy receives each movement's increments, so two machines recording
// into one session while offline add up once both are back.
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
    static constexpr std::chrono::milliseconds kOpenSessionCloudLimit{3000};
    static constexpr std::chrono::milliseconds kSessionRangeCloudLimit{5000};
    static inline const QString kSessionNotFoundForClosing = QStringLiteral("Session not found locally for closing.");
    static inline const QString kInitialReason = QStringLiteral("Initial cash drawer balance");

    // What became of a session the device holds open and the cloud does not list as open.
    enum class UnconfirmedOutcome {
        kept,             // still open here: offline, queued work, or the cloud holds it open
        adoptedClosed,    // the cloud holds it closed: that copy is stored, nothing queued
        closedAndQueued,  // the cloud never got it: closed here with its figures and queued
    };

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

    // ---- sessions ----

    // The shop's open session: the device's when it holds one, else (online) the cloud's open
    // session unless the device holds that one closed, else a new session. A session found is
    // returned unchanged. A new one, its pointer, its queued add (marked "pendingUnique") and its
    // opening movement (even of 0) are one saga: a failure leaves none of them. The cloud query
    // waits at most 3 s; a time-out counts as no session there, any other error fails the call.
    QCoro::Task<CashDrawerSession> openSession(QString shopId, QString openedByUserId, double openingCashIqd);
    // Closes the device's copy against the counted cash: expected cash from the opening float and
    // the running totals, the difference counted minus expected in each currency (none for dollars
    // not counted). The queued update carries the closing fields only, never the running totals,
    // so increments from another till for the same session are not overwritten. Throws
    // kSessionNotFoundForClosing for a session the device doesn't hold.
    CashDrawerSession closeSession(const QString &sessionId, const QString &shopId, const QString &closedByUserId,
                                   double closingCashIqd, std::optional<double> closingCashUsd = std::nullopt);
    // The closed copy of `session` as closeSession computes it; counted cash may be absent.
    static CashDrawerSession closedCopy(const CashDrawerSession &session, const QString &closedByUserId,
                                        const Timestamp &endedAt, std::optional<double> closingCashIqd,
                                        std::optional<double> closingCashUsd);
    // The device's open session; with none, online, the cloud's open session (stored here unless
    // the device holds it closed), within 3 s. A time-out or a document without data answers
    // none; other cloud errors reach the caller.
    QCoro::Task<std::optional<CashDrawerSession>> getCurrentOpenSession(QString shopId);
    QCoro::Task<SessionConflictResult> checkOpenSessionConflict(QString shopId);
    // The device's open session, or none: at once, after every change of the sessions box, and as
    // the cloud reports it. When the cloud reports no open session while the device holds one, that
    // session's own document is read, and a session closed there (on another machine) turns closed
    // here. A cloud copy the device holds closed is never stored over it.
    std::shared_ptr<SingleDeltaStream<CashDrawerSession>> getOpenSessionStream(const QString &shopId);
    // The device's closed session with the latest endedAt strictly before `time`; the cloud is not read.
    std::optional<CashDrawerSession> getLastClosedSessionBefore(const QString &shopId, const Timestamp &time) const;
    // The sessions opened in the range (the device's within a second of either end), newest first;
    // online, the cloud's of the range are stored and added within 5 s, a session held on both
    // sides listed once, as the device's copy.
    QCoro::Task<QList<CashDrawerSession>> getSessionsForDateRange(QString shopId, Timestamp startDate, Timestamp endDate);

    // A session the device holds open that the cloud, having answered, does not list as open. It
    // is left alone while its creation or any of its movements waits in the queue or in a running
    // saga, and offline. Otherwise its own cloud document decides: held closed there, that copy is
    // stored; absent there, it is closed here with the closing computation (counted cash absent)
    // and queued as the add of the closed session, so its figures reach the cloud. Cloud errors
    // reach the caller.
    QCoro::Task<UnconfirmedOutcome> settleUnconfirmedSession(QString shopId, QString sessionId, QString closedByUserId);
    // Whether the session's creation, totals or movements still wait to reach the cloud.
    bool hasPendingCloudWork(const QString &shopId, const QString &sessionId) const;

    CloudPath _sessionsCollection(const QString &shopId) const;
    // The shop's sessions with "status" "open", the latest started first, one document.
    CloudQuery openSessionQuery(const QString &shopId) const;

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
    // Stores a session read from the cloud, unless the device holds changes of it still waiting (the
    // device's copy is newer) or holds it closed while the cloud's copy is open (its close may still
    // be queued: closed stays closed). A closed cloud copy of a session closed here too is stored: its
    // totals sum every till's movements. An open copy takes the pointer only when `takePointer` or the
    // pointer names no other open session. Answers the session as the device now holds it.
    CashDrawerSession storeCloudSession(const CashDrawerSession &cloud, bool takePointer) const;
    // Reads the session's cloud document and, when the cloud holds it closed, stores that copy.
    static QCoro::Task<void> adoptClosedFromCloud(CashDrawerRepository *self, std::shared_ptr<bool> alive,
                                                  QString shopId, QString sessionId);
    // The cloud's open session, within 3 s; a time-out counts as none, other errors reach the caller.
    QCoro::Task<std::optional<DocumentSnapshot>> firstOpenInCloud(QString shopId);
    // The session's own cloud document, within 3 s.
    QCoro::Task<DocumentSnapshot> cloudSessionDocument(QString shopId, QString sessionId);
    static QString pointerKey(const QString &shopId);
    static QCoro::Task<void> refreshSession(const CashDrawerRepository *self, std::shared_ptr<bool> alive,
                                            QString sessionId, QString shopId);

    UnifiedArabicIdGenerator &m_ids;
    std::shared_ptr<CashMovementRepository> m_movements;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<CashDrawerRepository> cashDrawerRepositoryProvider;

} // namespace norvale
