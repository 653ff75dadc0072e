// The session operations of the cash drawer repository: opening, closing, the open session and
// its stream, the conflict check, and the lists of past sessions.

#include "features/cash_drawer/data/cash_drawer_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/listener_registration.h"
#include "core/data/delta_stream_config.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

// Opens, closes, looks up and reconciles cashier sessions that live both on the device and in the
// cloud. Lookups of the open session answer from the device when it holds one and turn to the
// cloud only after the quick online check passes. A session fetched that way goes through
// storeCloudSession, which may keep the device's copy instead, so callers go on with the session
// it answers. Opening and closing write to the device and queue the cloud's change in the same
// step. hasPendingCloudWork is the common gate that keeps a cloud copy from replacing local
// figures still on their way out.
Q_LOGGING_CATEGORY(lcCashSessions, "norvale.cash_drawer.sessions")

namespace norvale {

namespace {

const QString kStatus = u"status"_s;
const QString kStartedAt = u"startedAt"_s;
// The pointer to the open session shares the box with the sessions themselves; for shop "s1" its
// key is "s1_current_session".
const QString kCurrentSessionSuffix = u"_current_session"_s;

// The fields a close sets, the only ones its queued update carries.
const QStringList &closingKeys()
{
    // closeSession looks each of these names up in the closed session's JSON, so they must match
    // its keys exactly: a name not found there would be queued as an invalid value.
    static const QStringList keys{u"closedByUserId"_s,  u"endedAt"_s,         u"closingCashIqd"_s,
                                  u"closingCashUsd"_s,  u"expectedCashIqd"_s, u"expectedCashUsd"_s,
                                  u"differenceIqd"_s,   u"differenceUsd"_s,   kStatus};
    return keys;
}

// Tells a missed deadline from every other cloud error, because firstOpenInCloud turns only the
// former into "no session".
bool timedOut(const CloudError &error)
{
    return error.code() == cloud_codes::deadlineExceeded;
}

// An absent id prints as null, while an empty one prints as nothing, so the two stay apart in a
// log.
QString shownId(const std::optional<QString> &id)
{
    return id ? *id : u"null"_s;
}

// Keeps the repository's cloud listener of the open-session query for as long as the stream it
// belongs to lives.
class OpenSessionWatch final : public QObject {
public:
    // The stream becomes the QObject parent and so the owner: destroying it destroys this watch,
    // and no other code has to delete it.
    OpenSessionWatch(std::unique_ptr<ListenerRegistration> registration, QObject *stream)
        : QObject(stream), m_registration(std::move(registration))
    {
    }
    ~OpenSessionWatch() override
    {
        // The registration may be null, in which case there is no listener to take off.
        if (m_registration)
            m_registration->remove();
    }

private:
    std::unique_ptr<ListenerRegistration> m_registration;
};

} // namespace

QString SessionConflictResult::toString() const
{
    return u"SessionConflictResult(hasConflict: "_s + (hasConflict ? u"true"_s : u"false"_s) + u", localId: "_s
           + shownId(localId) + u", remoteId: "_s + shownId(remoteId) + u')';
}

QString CashDrawerRepository::pointerKey(const QString &shopId)
{
    return shopId + kCurrentSessionSuffix;
}

// For shop "s1" the path is shops/s1/cashDrawerSessions.
CloudPath CashDrawerRepository::_sessionsCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kSessionsCollection});
}

// The open lookup, the conflict check, the stream and its extra listener share this query, so they
// agree on which session counts as the cloud's open one. If several are open there, only the
// latest started is seen.
CloudQuery CashDrawerRepository::openSessionQuery(const QString &shopId) const
{
    return CloudQuery::collection(_sessionsCollection(shopId))
        .where(kStatus, FilterOp::Equal, u"open"_s)
        .orderBy(kStartedAt, Direction::Descending)
        .limit(1);
}

bool CashDrawerRepository::hasPendingCloudWork(const QString &shopId, const QString &sessionId) const
{
    // Writes staged in a saga that has not committed are not in the queue yet, so the queue
    // lookups below would miss them.
    if (SagaScope::isStagedAnywhere(kSessionsBox, sessionKey(shopId, sessionId)))
        return true;
    // Entries for the session document itself are matched by its id within the sessions
    // collection.
    if (delta_streams::queuedDocumentIds(localStorage(), kSessionsCollection).contains(sessionId))
        return true;
    // Movements queue under a path that contains the session id, such as
    // cashDrawerSessions/a1/cashMovements, so one entry of that path is enough and its document id
    // doesn't matter.
    return !delta_streams::queuedDocumentIds(localStorage(), kSessionsCollection + u'/' + sessionId + u"/cashMovements"_s)
                .isEmpty();
}

CashDrawerSession CashDrawerRepository::storeCloudSession(const CashDrawerSession &cloud, bool takePointer) const
{
    const QString sessionId = cloud.id.value_or(QString());
    const std::optional<CashDrawerSession> held = CashDrawerLocalRecords(localStorage()).getCashDrawerSession(cloud.shopId, sessionId);
    if (held && !held->isOpen()) {
        // Closed stays closed: an open cloud copy is older than this device's close, still on its
        // way. A closed one, once nothing of the session waits here, holds the totals of every
        // till's movements, this device's among them.
        if (cloud.isOpen() || hasPendingCloudWork(cloud.shopId, sessionId))
            return *held;
        CashDrawerLocalRecords(localStorage()).saveCashDrawerSession(cloud);
        return cloud;
    }
    // The held copy is open here and has changes the cloud lacks. If the device's total is 150 and
    // the cloud's is 100 with an increment of 50 still queued, storing the cloud's copy would drop
    // the device back to 100.
    if (held && hasPendingCloudWork(cloud.shopId, sessionId))
        return *held;
    // Lookups of the open session pass takePointer as true and skip this check; the list of past
    // sessions passes false, since listing a session must not change which one the till works in.
    if (cloud.isOpen() && !takePointer) {
        // With the pointer on open session A and the cloud listing open session B, B is written
        // under its own key only and A stays the current session. When the pointer is absent,
        // closed or already names this session, the normal save below applies.
        const std::optional<CashDrawerSession> pointer = CashDrawerLocalRecords(localStorage()).getCurrentOpenSession(cloud.shopId);
        if (pointer && pointer->isOpen() && pointer->id != cloud.id) {
            // Another session is this device's open one: the listed copy must not replace it.
            localStorage().box(kSessionsBox)->put(sessionKey(cloud.shopId, sessionId), cloud.toJson());
            return cloud;
        }
    }
    CashDrawerLocalRecords(localStorage()).saveCashDrawerSession(cloud);
    return cloud;
}

// The shop id is taken by value because the coroutine can outlive the caller's string while it is
// suspended; the other coroutines here do the same.
QCoro::Task<std::optional<DocumentSnapshot>> CashDrawerRepository::firstOpenInCloud(QString shopId)
{
    std::optional<QuerySnapshot> snapshot;
    try {
        snapshot = co_await withDeadline<QuerySnapshot>(clock(), kOpenSessionCloudLimit,
                                                        database().get(openSessionQuery(shopId)), u"open cash session"_s);
    } catch (const CloudError &e) {
        // Errors other than a time-out go on to the caller. If they were swallowed too,
        // openSession would take a refused query for "no open session" and start a second one.
        if (!timedOut(e))
            throw;
        qCInfo(lcCashSessions) << "no cloud answer on the open session of" << shopId << "in time";
    }
    // A time-out leaves the snapshot unset, so it takes the same exit as an answer without
    // documents.
    if (!snapshot || snapshot->docs().isEmpty())
        co_return std::nullopt;
    co_return snapshot->docs().first();
}

// A time-out is thrown here, unlike in firstOpenInCloud. settleUnconfirmedSession reads a missing
// document as "the cloud never got it" and closes the session, so a slow answer must not look like
// a missing one.
QCoro::Task<DocumentSnapshot> CashDrawerRepository::cloudSessionDocument(QString shopId, QString sessionId)
{
    const CloudPath path = _sessionsCollection(shopId).child(sessionId);
    co_return co_await withDeadline<DocumentSnapshot>(clock(), kOpenSessionCloudLimit, database().get(path),
                                                      u"cash session"_s);
}

// ---- opening and closing ----

QCoro::Task<CashDrawerSession> CashDrawerRepository::openSession(QString shopId, QString openedByUserId,
                                                                 double openingCashIqd)
{
    const std::optional<CashDrawerSession> local = CashDrawerLocalRecords(localStorage()).getCurrentOpenSession(shopId);
    // The pointer alone is not enough: the session it yields is also checked for being open, and a
    // closed one falls through to the cloud lookup.
    if (local && local->isOpen())
        co_return *local;

    if (co_await isOnlineQuick()) {
        const std::optional<DocumentSnapshot> document = co_await firstOpenInCloud(shopId);
        if (document) {
            const CashDrawerSession cloud = CashDrawerSession::fromFirestore(*document, clock());
            // The pointer is taken because this session becomes the one the device works in. What
            // comes back can still be the device's own closed copy, hence the check that follows.
            const CashDrawerSession held = storeCloudSession(cloud, true);
            // A session the device holds closed is stale in the cloud: its close is still queued.
            if (held.isOpen())
                co_return held;
        }
    }

    // Reached offline, when the cloud lists no open session or doesn't answer in time, and when
    // the one it lists is already closed here.
    CashDrawerSession session;
    // The id is generated before any write because the box key, the queue entry, the saga's name
    // and the opening movement all need it.
    session.id = m_ids.generateId(DocumentType::cashSession);
    session.shopId = shopId;
    session.openedByUserId = openedByUserId;
    session.openedAt = clock().now();
    session.openingBalanceIqd = openingCashIqd;
    const QString sessionId = *session.id;
    const QVariantMap json = session.toJson();
    // The mark goes into a second map, so it travels with the queued add while the rows stored on
    // the device stay without it.
    QVariantMap data = json;
    data.insert(u"pendingUnique"_s, true);

    // The opening float is journalled as a dinar movement: an opening cash of 250000 gives
    // amountIqd 250000 and amountUsd 0. It reuses the session's openedAt, so both records bear the
    // same instant.
    CashMovement initial = CashMovement::create({.id = m_ids.generateId(DocumentType::receipt),
                                                 .shopId = shopId,
                                                 .sessionId = sessionId,
                                                 .employeeId = openedByUserId,
                                                 .type = CashMovementType::initial,
                                                 .amountIqd = openingCashIqd,
                                                 .amountUsd = 0,
                                                 .amountInPrimaryCurrency = openingCashIqd,
                                                 .reason = kInitialReason,
                                                 .createdAt = session.openedAt});

    (void)localStorage().box(kSessionsBox);  // opened now: the commit writes inside a write group
    SagaScope saga = beginSaga(u"cash_session_open_"_s + sessionId);
    // The same JSON is staged under the session's key and under the pointer's key, so the session
    // and its standing as the current one appear together.
    saga.write(SyncOperation::add, shopId, kSessionsCollection, sessionId, data,
               [this, session] { CashDrawerLocalRecords(localStorage()).saveCashDrawerSession(session); }, {},
               {{kSessionsBox, sessionKey(shopId, sessionId), json}, {kSessionsBox, pointerKey(shopId), json}});
    // Must follow the staging of the session, since recordCashMovement throws for a session the
    // device doesn't hold. Passing the saga makes the movement wait for the commit below.
    recordCashMovement(initial, sessionId, shopId, &saga);
    saga.commit();
    co_return session;
}

// Works on a copy and touches neither storage nor clock, so closeSession and
// settleUnconfirmedSession get the same figures from the same input.
CashDrawerSession CashDrawerRepository::closedCopy(const CashDrawerSession &session, const QString &closedByUserId,
                                                   const Timestamp &endedAt, std::optional<double> closingCashIqd,
                                                   std::optional<double> closingCashUsd)
{
    CashDrawerSession closed = session;
    closed.closedByUserId = closedByUserId;
    closed.endedAt = endedAt;
    closed.closingCashIqd = closingCashIqd;
    closed.closingCashUsd = closingCashUsd;
    // The counted amounts have to be set before this call, which derives the expected cash and the
    // differences from them: 95 counted against 100 expected gives a difference of -5.
    closed.settleClosingFigures();
    closed.status = CashDrawerStatus::closed;
    return closed;
}

CashDrawerSession CashDrawerRepository::closeSession(const QString &sessionId, const QString &shopId,
                                                     const QString &closedByUserId, double closingCashIqd,
                                                     std::optional<double> closingCashUsd)
{
    // The device's copy is the base of the closing because it carries the running totals from
    // which the expected cash is worked out.
    const std::optional<CashDrawerSession> held = CashDrawerLocalRecords(localStorage()).getCashDrawerSession(shopId, sessionId);
    if (!held)
        throw AppError(kSessionNotFoundForClosing);
    const CashDrawerSession closed = closedCopy(*held, closedByUserId, clock().now(), closingCashIqd, closingCashUsd);
    // Two payloads part ways here: the queue receives just the closing fields picked below, while
    // the device stores the whole closed session with its totals.
    const QVariantMap json = closed.toJsonWithoutRunningTotals();
    QVariantMap update;
    for (const QString &key : closingKeys())
        update.insert(key, json.value(key));
    (void)localStorage().box(kSessionsBox);
    localFirstUpdate(kSessionsCollection, update, sessionId, [this, closed] { CashDrawerLocalRecords(localStorage()).saveCashDrawerSession(closed); },
                     shopId);
    return closed;
}

// ---- the open session ----

QCoro::Task<std::optional<CashDrawerSession>> CashDrawerRepository::getCurrentOpenSession(QString shopId)
{
    const std::optional<CashDrawerSession> local = CashDrawerLocalRecords(localStorage()).getCurrentOpenSession(shopId);
    if (local && local->isOpen())
        co_return local;
    if (!co_await isOnlineQuick())
        co_return std::nullopt;
    const std::optional<DocumentSnapshot> document = co_await firstOpenInCloud(shopId);
    // A document can come back without data; it is turned away before fromFirestore would have to
    // build a session from it.
    if (!document || !document->data())
        co_return std::nullopt;
    const CashDrawerSession held = storeCloudSession(CashDrawerSession::fromFirestore(*document, clock()), true);
    // storeCloudSession answers the device's copy when that one is already closed, so an open
    // document in the cloud doesn't guarantee an open session here.
    if (!held.isOpen())
        co_return std::nullopt;
    co_return held;
}

// Only reads the two sides and reports; neither session is stored, closed or given the pointer.
QCoro::Task<SessionConflictResult> CashDrawerRepository::checkOpenSessionConflict(QString shopId)
{
    SessionConflictResult result;
    if (const std::optional<CashDrawerSession> local = CashDrawerLocalRecords(localStorage()).getCurrentOpenSession(shopId))
        result.localId = local->id;
    if (co_await isOnlineQuick()) {
        try {
            const QuerySnapshot snapshot = co_await database().get(openSessionQuery(shopId));
            // Set before the documents are looked at, so an empty result still counts as an
            // answer. A failed query skips it, and the caller can tell "none open" from "not
            // known".
            result.cloudAnswered = true;
            if (!snapshot.docs().isEmpty())
                result.remoteId = snapshot.docs().first().id();
        } catch (const std::exception &e) {
            qCInfo(lcCashSessions) << "open-session query of" << shopId << "failed:" << e.what();
        }
    }
    // Needs both ids: device A and cloud B conflict, while device A with no session in the cloud
    // doesn't, nor do equal ids.
    result.hasConflict = result.localId && result.remoteId && *result.localId != *result.remoteId;
    co_return result;
}

// Runs detached, so the repository may be gone when an await resumes. The shared flag outlives it
// and is checked after each await here, before self is used again.
QCoro::Task<void> CashDrawerRepository::adoptClosedFromCloud(CashDrawerRepository *self, std::shared_ptr<bool> alive,
                                                             QString shopId, QString sessionId)
{
    try {
        if (!co_await self->isOnlineQuick() || !*alive)
            co_return;
        const DocumentSnapshot document = co_await self->cloudSessionDocument(shopId, sessionId);
        if (!*alive || !document.data())
            co_return;
        const CashDrawerSession cloud = CashDrawerSession::fromFirestore(document, self->clock());
        // Read again after the waits, because the session may have been closed on this device in
        // the meantime; that close then stands.
        const std::optional<CashDrawerSession> held = CashDrawerLocalRecords(self->localStorage()).getCashDrawerSession(shopId, sessionId);
        if (cloud.isOpen() || !held || !held->isOpen())
            co_return;
        CashDrawerLocalRecords(self->localStorage()).saveCashDrawerSession(cloud);
        qCInfo(lcCashSessions) << "session" << sessionId << "was closed on another machine";
    } catch (const std::exception &e) {
        // Nobody awaits this task, so a failure ends in the log and the device's copy stays as it
        // was.
        qCInfo(lcCashSessions) << "closed copy of session" << sessionId << "not read:" << e.what();
    }
}

std::shared_ptr<SingleDeltaStream<CashDrawerSession>> CashDrawerRepository::getOpenSessionStream(const QString &shopId)
{
    DeltaStreamArgs<CashDrawerSession> args;
    args.label = u"CashDrawerOpen_"_s + shopId;
    args.query = openSessionQuery(shopId);
    // The fill asks the cloud whenever the device holds no open session, whatever closed ones it
    // keeps: no key of the box begins with the pointer's key and "_", so nothing counts as held.
    args.shopId = pointerKey(shopId);
    args.mergeReadsLocal = false;
    args.idOf = [](const CashDrawerSession &s) { return s.id.value_or(QString()); };
    args.fromDoc = [this](const DocumentSnapshot &document) {
        CashDrawerSession cloud = CashDrawerSession::fromFirestore(document, clock());
        // A stale open copy of a session closed here must neither be stored nor be shown: the
        // stream leaves the snapshot out.
        const std::optional<CashDrawerSession> held = CashDrawerLocalRecords(localStorage()).getCashDrawerSession(cloud.shopId, document.id());
        if (held && !held->isOpen())
            throw AppError(u"session "_s + document.id() + u" is closed on this device"_s);
        return cloud;
    };
    // The local side is the pointer's session alone, giving a list of one or none; a pointer whose
    // session is closed counts as none.
    args.loadLocal = [this, shopId] {
        QList<CashDrawerSession> open;
        const std::optional<CashDrawerSession> pointer = CashDrawerLocalRecords(localStorage()).getCurrentOpenSession(shopId);
        if (pointer && pointer->isOpen())
            open.append(*pointer);
        return open;
    };
    // An empty list clears the shop's pointer. Otherwise the first entry is enough, since the
    // query is limited to one document, and it passes through the usual storing rules with the
    // right to take the pointer.
    args.saveLocal = [this, shopId](QList<CashDrawerSession> remote, QList<CashDrawerSession>) -> QCoro::Task<void> {
        if (remote.isEmpty())
            CashDrawerLocalRecords(localStorage()).clearCurrentOpenSession(shopId);
        else
            storeCloudSession(remote.first(), true);
        // Nothing is awaited here; this statement is what makes the lambda a coroutine, as its
        // Task return type requires.
        co_return;
    };
    std::shared_ptr<SingleDeltaStream<CashDrawerSession>> stream = singleDeltaStream(std::move(args));

    // The list stream merges only sessions the cloud lists; a session closed on another machine
    // simply leaves the query. When the cloud lists none while the device holds one open, the
    // session's own document says whether it was closed there.
    std::shared_ptr<bool> alive = m_alive;
    auto registration = database().listen(
        openSessionQuery(shopId),
        [this, alive, shopId](const QuerySnapshot &snapshot) {
            // The flag comes first because the callback holds a bare pointer to the repository. An
            // empty snapshot from the cache is passed over: it only shows that nothing is cached,
            // not that the cloud has no open session.
            if (!*alive || !snapshot.docs().isEmpty() || snapshot.metadata().fromCache)
                return;
            const std::optional<CashDrawerSession> held = CashDrawerLocalRecords(localStorage()).getCurrentOpenSession(shopId);
            if (held && held->isOpen() && held->id)
                startDetached(adoptClosedFromCloud(this, alive, shopId, *held->id), u"closed session adoption"_s);
        },
        [shopId](const CloudError &error) {
            // Losing this watch is only logged: it serves to notice closes made elsewhere, and the
            // stream has its own arguments and query.
            qCInfo(lcCashSessions) << "open-session watch of" << shopId << "failed:" << error.what();
        });
    // Not leaked: the stream is its parent and deletes it, which also removes the listener.
    new OpenSessionWatch(std::move(registration), stream.get());
    return stream;
}

QCoro::Task<CashDrawerRepository::UnconfirmedOutcome> CashDrawerRepository::settleUnconfirmedSession(
    QString shopId, QString sessionId, QString closedByUserId)
{
    const std::optional<CashDrawerSession> held = CashDrawerLocalRecords(localStorage()).getCashDrawerSession(shopId, sessionId);
    // The checks that need no network come first. Queued or staged work means the cloud's view is
    // simply behind, so its silence about the session proves nothing.
    if (!held || !held->isOpen() || hasPendingCloudWork(shopId, sessionId))
        co_return UnconfirmedOutcome::kept;
    if (!co_await isOnlineQuick())
        co_return UnconfirmedOutcome::kept;
    // A time-out or other error leaves through here as an exception, before anything is closed or
    // stored.
    const DocumentSnapshot document = co_await cloudSessionDocument(shopId, sessionId);
    if (document.data()) {
        const CashDrawerSession cloud = CashDrawerSession::fromFirestore(document, clock());
        if (cloud.isOpen())
            co_return UnconfirmedOutcome::kept;
        CashDrawerLocalRecords(localStorage()).saveCashDrawerSession(cloud);
        co_return UnconfirmedOutcome::adoptedClosed;
    }
    // The cloud never received it: its figures go there as the add of the closed session.
    const CashDrawerSession closed = closedCopy(*held, closedByUserId, clock().now(), std::nullopt, std::nullopt);
    (void)localStorage().box(kSessionsBox);
    // The full JSON goes out, running totals included, unlike in closeSession: the cloud has no
    // document of this session, so there are no increments from another till to overwrite.
    localFirstAdd(kSessionsCollection, closed.toJson(), sessionId,
                  [this, closed] { CashDrawerLocalRecords(localStorage()).saveCashDrawerSession(closed); }, shopId);
    qCInfo(lcCashSessions) << "session" << sessionId << "was unknown to the cloud; closed here and queued";
    co_return UnconfirmedOutcome::closedAndQueued;
}

// ---- past sessions ----

std::optional<CashDrawerSession> CashDrawerRepository::getLastClosedSessionBefore(const QString &shopId,
                                                                                 const Timestamp &time) const
{
    std::optional<CashDrawerSession> last;
    for (const CashDrawerSession &session : CashDrawerLocalRecords(localStorage()).getAllCashDrawerSessions(shopId)) {
        // A session that ended exactly at the given time is left out. With ends at 10:00, 12:00
        // and 14:00 and a time of 14:00, the one from 12:00 is answered.
        if (session.isOpen() || !session.endedAt || !(*session.endedAt < time))
            continue;
        // Only sessions with an endedAt get this far, so the stored candidate's can be
        // dereferenced. On equal ends the first one met stays.
        if (!last || *last->endedAt < *session.endedAt)
            last = session;
    }
    return last;
}

QCoro::Task<QList<CashDrawerSession>> CashDrawerRepository::getSessionsForDateRange(QString shopId, Timestamp startDate,
                                                                                    Timestamp endDate)
{
    // Both bounds are compared exclusively: a start of 08:00:00 admits sessions opened later than
    // 07:59:59. The cloud query below uses the exact range instead.
    const Timestamp after = startDate.addSeconds(-1);
    const Timestamp before = endDate.addSeconds(1);
    QList<CashDrawerSession> result;
    QSet<QString> held;
    for (const CashDrawerSession &session : CashDrawerLocalRecords(localStorage()).getAllCashDrawerSessions(shopId)) {
        if (after < session.openedAt && session.openedAt < before) {
            result.append(session);
            held.insert(session.id.value_or(QString()));
        }
    }
    if (co_await isOnlineQuick()) {
        const CloudQuery query = CloudQuery::collection(_sessionsCollection(shopId))
                                     .where(kStartedAt, FilterOp::GreaterOrEqual, QVariant::fromValue(startDate))
                                     .where(kStartedAt, FilterOp::LessOrEqual, QVariant::fromValue(endDate))
                                     .orderBy(kStartedAt, Direction::Descending);
        try {
            const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(
                clock(), kSessionRangeCloudLimit, database().get(query), u"cash sessions of a range"_s);
            for (const DocumentSnapshot &document : snapshot.docs()) {
                // Every document is offered for storing, even one already in the list, which
                // brings the box up to date. The list itself keeps the copy read before the query.
                const CashDrawerSession stored = storeCloudSession(CashDrawerSession::fromFirestore(document, clock()), false);
                if (!held.contains(document.id())) {
                    held.insert(document.id());
                    // This is the copy storeCloudSession settled on, which may be the device's,
                    // for instance when that one has changes waiting.
                    result.append(stored);
                }
            }
        } catch (const std::exception &e) {
            // Any failure, a time-out included, leaves the result with what has been gathered so
            // far instead of failing the call.
            qCInfo(lcCashSessions) << "cloud sessions of" << shopId << "not merged; the device answers:" << e.what();
        }
    }
    // Cloud sessions were appended after the device's, so the whole list is put in order again.
    // The comparison is reversed to get newest first, and equal opening times keep the device's
    // entries ahead.
    std::stable_sort(result.begin(), result.end(),
                     [](const CashDrawerSession &a, const CashDrawerSession &b) { return b.openedAt < a.openedAt; });
    co_return result;
}

} // namespace norvale
