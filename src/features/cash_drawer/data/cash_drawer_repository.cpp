/*
 * Records cash movements against a drawer session and reads them back from the device and the
 * cloud. Recording runs inside a saga: the session is checked, the movement saved, and the
 * session's running totals raised by a change worked out on the stored record at commit, while the
 * cloud is sent increments. Reads start from the device and use the cloud to fill it, through a
 * detached refresh, a live stream or a merged date range. Cloud movements from all three go
 * through one store step that leaves existing device copies alone.
 */
#include "features/cash_drawer/data/cash_drawer_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCashDrawer, "norvale.cash_drawer.repository")

namespace norvale {

namespace {

const QString kMovementsBox = CashMovementRepository::kBox;
const QString kCreatedAt = u"createdAt"_s;
const QString kCurrentSessionSuffix = u"_current_session"_s;

// An increment adds to whatever total the cloud holds at that moment, so movements queued on two
// devices both count instead of one overwriting the other.
QVariantMap increment(double amount)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, amount}};
}

// Ties by id, so a list comes out the same whatever order the index holds them in.
bool newestFirst(const CashMovement &a, const CashMovement &b)
{
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return a.id < b.id;
}

} // namespace

CashDrawerRepository::CashDrawerRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                           CloudAuth *auth, UnifiedArabicIdGenerator &ids,
                                           std::shared_ptr<CashMovementRepository> movements,
                                           RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_ids(ids), m_movements(std::move(movements))
{
}

// Detached refreshes share this flag and test it after each wait, before they touch the repository
// again.
CashDrawerRepository::~CashDrawerRepository()
{
    *m_alive = false;
}

QString CashDrawerRepository::sessionKey(const QString &shopId, const QString &sessionId)
{
    return shopId + u'_' + sessionId;
}

// Session a and movement m1 give cashsess_a_m1_totals. With the movement in the name, two
// movements of one session get separate queue ids, and neither's increments take the place of the
// other's.
QString CashDrawerRepository::totalsQueueId(const QString &sessionId, const QString &movementId)
{
    return u"cashsess_"_s + sessionId + u'_' + movementId + u"_totals"_s;
}

CloudPath CashDrawerRepository::_cashMovementsCollection(const QString &shopId, const QString &sessionId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kSessionsCollection, sessionId, u"cashMovements"_s});
}

// ---- recording ----

CashDrawerSession CashDrawerRepository::_calculateUpdatedSession(const CashDrawerSession &session,
                                                                 const CashMovement &movement)
{
    CashDrawerSession updated = session;
    // Amounts count by size, whatever their sign: -5000 dinars raises the total of its type by
    // 5000. A type without a running total leaves the session as it is. The increments for the
    // cloud are built by the same rule, and the two must change together.
    if (const auto total = CashDrawerSession::runningTotalOf(movement.type)) {
        updated.*total->iqd += std::fabs(movement.amountIqd);
        updated.*total->usd += std::fabs(movement.amountUsd);
    }
    return updated;
}

QVariantMap CashDrawerRepository::_totalsIncrements(const CashMovement &movement)
{
    QVariantMap increments;
    const auto total = CashDrawerSession::runningTotalOf(movement.type);
    if (!total)
        return increments;
    // A zero amount gets no entry, so 25000 dinars and 0 dollars give one increment. With both at
    // zero the map stays empty, and the caller then leaves the session alone.
    if (movement.amountIqd != 0)
        increments.insert(total->iqdKey, increment(std::fabs(movement.amountIqd)));
    if (movement.amountUsd != 0)
        increments.insert(total->usdKey, increment(std::fabs(movement.amountUsd)));
    return increments;
}

CashMovement CashDrawerRepository::recordCashMovement(const CashMovement &movement, const QString &sessionId,
                                                      const QString &shopId, SagaScope *saga)
{
    // Without a caller's saga the method opens one, calls itself with it and commits. With one
    // given, the commit is left to the caller, who must not count on the totals being raised on
    // return.
    if (!saga) {
        CashMovement named = movement;
        if (named.id.value_or(QString()).isEmpty())
            named.id = m_ids.generateId(DocumentType::cashMovement);
        SagaScope own = beginSaga(u"cash_movement_"_s + *named.id);
        const CashMovement saved = recordCashMovement(named, sessionId, shopId, &own);
        own.commit();
        return saved;
    }

    // As the saga leaves it: a second movement of the same saga adds to the first one's totals.
    const QString key = sessionKey(shopId, sessionId);
    const QVariant stored = saga->read(kSessionsBox, key);
    // Both checks come before the movement is saved, so a missing or closed session leaves no
    // movement behind in the saga.
    if (!stored.isValid())
        throw AppError(u"Session not found for cash movement: "_s + sessionId);
    const CashDrawerSession session = CashDrawerSession::fromJson(stored.toMap(), clock());
    // Its expected cash is frozen: money taken now belongs to a session that is still open.
    if (!session.isOpen())
        throw AppError(kClosedSessionMessage);

    const CashMovement saved = m_movements->saveCashMovement(movement, saga);
    const QVariantMap increments = _totalsIncrements(saved);
    if (increments.isEmpty())
        return saved;

    (void)localStorage().box(kSessionsBox);  // opened now: the commit writes inside a write group
    QueueOptions options;
    options.queueIdOverride = totalsQueueId(sessionId, *saved.id);
    options.firestoreDocumentId = sessionId;
    // The totals are raised on the session as stored when the saga commits: an expense recorded
    // or a close made while the saga waited stays.
    SagaScope::RecordChange change;
    change.box = kSessionsBox;
    change.key = key;
    change.copies = {shopId + kCurrentSessionSuffix};
    // Runs at commit, after this method has returned, so the movement is captured by value and the
    // repository must still be alive. A session gone from the box by then gives an empty value
    // instead of a new record.
    change.apply = [this, saved](const QVariant &record) -> QVariant {
        if (!record.isValid())
            return {};
        return _calculateUpdatedSession(CashDrawerSession::fromJson(record.toMap(), clock()), saved).toJson();
    };
    // Saving through the session records keeps the pointer right: an open session is written there
    // too, and one closed meanwhile drops a pointer that names it.
    change.save = [this](const QVariant &changed) {
        CashDrawerLocalRecords(localStorage()).saveCashDrawerSession(CashDrawerSession::fromJson(changed.toMap(), clock()));
    };
    saga->writeChange(SyncOperation::update, shopId, kSessionsCollection, sessionId, increments, std::move(change), options);
    return saved;
}

// ---- reads ----

CashDrawerRepository::CloudMovement CashDrawerRepository::readCloudMovement(const DocumentSnapshot &document) const
{
    // A movement always has a date, even when the document's own could not be read, so the raw
    // value is kept beside it. An invalid variant means the date was read; a null one stands for a
    // document with no createdAt.
    CloudMovement read{CashMovement::fromFirestore(document, clock()), {}};
    const QVariant createdAt = document.data()->value(kCreatedAt);
    if (!CashMovement::_dateTimeFromMap(createdAt))
        read.unreadCreatedAt = createdAt.isValid() ? createdAt : QVariant::fromValue(nullptr);
    return read;
}

void CashDrawerRepository::storeCloudMovements(const QList<CloudMovement> &movements) const
{
    const std::shared_ptr<Box> box = localStorage().box(kMovementsBox);
    QMap<QString, QVariant> entries;
    for (const CloudMovement &read : movements) {
        const QString id = read.movement.id.value_or(QString());
        // A movement is written once: the device's copy (maybe still queued) stands.
        if (id.isEmpty() || box->containsKey(id) || SagaScope::isStagedAnywhere(kMovementsBox, id))
            continue;
        QVariantMap stored = read.movement.toMap();
        // The raw value replaces the date in the stored map, so the device keeps what the cloud
        // holds and not the date the movement object was given.
        if (read.unreadCreatedAt.isValid())
            stored.insert(kCreatedAt, read.unreadCreatedAt);
        entries.insert(id, stored);
    }
    box->putAll(entries);
}

QList<CashMovement> CashDrawerRepository::getSessionCashMovements(const QString &sessionId, const QString &shopId) const
{
    QList<CashMovement> local = CashDrawerLocalRecords(localStorage()).getSessionCashMovements(shopId, sessionId);
    // The caller gets the empty list at once; movements the refresh brings in show up on a later
    // call. One local movement is enough to keep the refresh from starting.
    if (local.isEmpty())
        startDetached(refreshSession(this, m_alive, sessionId, shopId), u"cash movements refresh"_s);
    return local;
}

CloudQuery CashDrawerRepository::newestOfSession(const QString &shopId, const QString &sessionId, int limit) const
{
    return CloudQuery::collection(_cashMovementsCollection(shopId, sessionId))
        .orderBy(kCreatedAt, Direction::Descending)
        .limit(limit);
}

std::function<QCoro::Task<QuerySnapshot>()> CashDrawerRepository::newestReader(const QString &shopId,
                                                                             const QString &sessionId) const
{
    // Made outside the coroutine that retries it: GCC 12 destroys a query captured by a lambda
    // inside a coroutine twice.
    return [this, query = newestOfSession(shopId, sessionId, kRefreshLimit)]() { return database().get(query); };
}

// Runs on after its caller has returned, so the ids are taken by value; references could dangle
// after the first wait.
QCoro::Task<void> CashDrawerRepository::refreshSession(const CashDrawerRepository *self, std::shared_ptr<bool> alive,
                                                       QString sessionId, QString shopId)
{
    try {
        // The flag is read after the wait, not before: the repository may be destroyed while the
        // network check is pending.
        if (!co_await self->isOnlineQuick() || !*alive)
            co_return;
        const QuerySnapshot snapshot =
            co_await self->executeWithRetry<QuerySnapshot>(self->newestReader(shopId, sessionId));
        if (!*alive)
            co_return;
        QList<CloudMovement> read;
        for (const DocumentSnapshot &document : snapshot.docs())
            read.append(self->readCloudMovement(document));
        self->storeCloudMovements(read);
    } catch (const std::exception &e) {
        qCInfo(lcCashDrawer) << "refresh of the movements of session" << sessionId << "failed:" << e.what();
    }
}

std::shared_ptr<ListDeltaStream<CashMovement>> CashDrawerRepository::getSessionCashMovementsStream(
    const QString &sessionId, const QString &shopId) const
{
    // The stream hands its saver items, not documents: the dates its reader could not read wait
    // here for the saver, by movement id.
    auto unread = std::make_shared<QHash<QString, QVariant>>();
    DeltaStreamArgs<CashMovement> args;
    args.label = u"CashMovements_"_s + shopId + u'_' + sessionId;
    args.boxName = kMovementsBox;
    args.query = newestOfSession(shopId, sessionId, kLiveLimit);
    args.bootstrapLimit = kRefreshLimit;
    args.fillWholeQuery = false;
    // The box is keyed by bare movement ids, so no entry counts as the shop's: the stream fills
    // from the cloud whenever the session has no movement on the device.
    args.shopId = shopId;
    args.mergeReadsLocal = false;
    args.timestampField = kCreatedAt;
    args.timestampOf = [](const CashMovement &m) { return std::optional<Timestamp>(m.createdAt); };
    args.idOf = [](const CashMovement &m) { return m.id.value_or(QString()); };
    // Parked under the document's id and taken out under the movement's, so the two ids must be
    // equal for the saver to find the raw date.
    args.fromDoc = [this, unread](const DocumentSnapshot &document) {
        CloudMovement read = readCloudMovement(document);
        if (read.unreadCreatedAt.isValid())
            unread->insert(document.id(), read.unreadCreatedAt);
        return read.movement;
    };
    args.loadLocal = [this, sessionId, shopId] {
        QList<CashMovement> mine;
        // The shop and the session are text fields of every stored movement: the others are
        // passed over before they are read.
        const auto ofSession = [&](const QString &, const QVariant &stored, const CashMovement *movement) {
            if (movement)
                return movement->shopId == shopId && movement->sessionId == sessionId;
            const QVariantMap fields = stored.toMap();
            return fields.value(u"shopId"_s).toString() == shopId && fields.value(u"sessionId"_s).toString() == sessionId;
        };
        // The window spans all that a Timestamp can hold, so no movement is dropped for its date.
        // The extra 999999 reaches the last microsecond of the last second: a maximum of 10
        // seconds would give 10999999.
        const Timestamp earliest = Timestamp::fromMicros(Timestamp::kMinSeconds * 1'000'000);
        const Timestamp latest = Timestamp::fromMicros(Timestamp::kMaxSeconds * 1'000'000 + 999'999);
        m_movements->decodedMovements().forEachInWindow(earliest, latest, ofSession,
                                                        [&](const QString &, const CashMovement &movement) {
            if (movement.shopId == shopId && movement.sessionId == sessionId)
                mine.append(movement);
        });
        std::stable_sort(mine.begin(), mine.end(), newestFirst);
        return mine;
    };
    args.saveLocal = [this, unread](QList<CashMovement> remote, QList<CashMovement>) -> QCoro::Task<void> {
        // Taking from the table gives an invalid value when nothing was parked, which means the
        // date was readable, and it removes the entry so the table does not keep raw dates already
        // saved.
        QList<CloudMovement> read;
        for (const CashMovement &movement : remote)
            read.append({movement, unread->take(movement.id.value_or(QString()))});
        storeCloudMovements(read);
        co_return;
    };
    return deltaStream(std::move(args));
}

std::pair<CloudQuery, CloudQuery> CashDrawerRepository::rangeQueries(const QString &shopId, const Timestamp &start,
                                                                    const Timestamp &end,
                                                                    const QList<CashMovementType> &types)
{
    // The group spans the sessions of every shop, so the shop filter is what keeps other shops'
    // movements out. No types given means no type filter; one becomes an equality and several an
    // In filter.
    CloudQuery base = CloudQuery::collectionGroup(u"cashMovements").where(u"shopId", FilterOp::Equal, shopId);
    if (types.size() == 1) {
        base = base.where(u"type", FilterOp::Equal, cashMovementTypeToString(types.first()));
    } else if (!types.isEmpty()) {
        QVariantList names;
        for (CashMovementType type : types)
            names.append(cashMovementTypeToString(type));
        base = base.where(u"type", FilterOp::In, names);
    }
    // The queue writes "createdAt" as milliseconds and the direct write as a timestamp; a range
    // matches only values of its own type, so both are asked.
    return {base.where(kCreatedAt, FilterOp::GreaterOrEqual, QVariant::fromValue<qint64>(start.toMillis()))
                .where(kCreatedAt, FilterOp::LessOrEqual, QVariant::fromValue<qint64>(end.toMillis())),
            base.where(kCreatedAt, FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                .where(kCreatedAt, FilterOp::LessOrEqual, QVariant::fromValue(end))};
}

// The two queries run one after the other, and a failure of either loses both answers; the caller
// then falls back on the device's movements.
QCoro::Task<QList<DocumentSnapshot>> CashDrawerRepository::cloudRange(QString shopId, Timestamp start, Timestamp end,
                                                                      QList<CashMovementType> types) const
{
    const std::pair<CloudQuery, CloudQuery> queries = rangeQueries(shopId, start, end, types);
    const QuerySnapshot asMillis = co_await database().get(queries.first);
    const QuerySnapshot asTimestamps = co_await database().get(queries.second);
    co_return asMillis.docs() + asTimestamps.docs();
}

QCoro::Task<QList<CashMovement>> CashDrawerRepository::getCashMovementsByTypesForDateRange(
    QString shopId, Timestamp start, Timestamp end, QList<CashMovementType> types) const
{
    const QSet<CashMovementType> asked(types.cbegin(), types.cend());
    const auto wanted = [&](const CashMovement &m) {
        // Both ends are included. The same test is put to cloud documents, so both sources answer
        // by one rule.
        return (asked.isEmpty() || asked.contains(m.type)) && !(m.createdAt < start) && !(m.createdAt > end);
    };
    QList<CashMovement> result;
    QSet<QString> held;
    try {
        // The window runs to the end's own millisecond, which the range includes.
        for (const CashMovement &movement : m_movements->movementsInWindow(shopId, start, end.addMillis(1))) {
            // The widened window can bring in movements past the end: with an end at exactly 1000
            // ms, one at 1000.5 ms lies in the window but is dropped here.
            if (wanted(movement)) {
                result.append(movement);
                held.insert(movement.id.value_or(QString()));
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcCashDrawer) << "local movements of" << shopId << "unreadable:" << e.what();
        // An unreadable device store ends the call with an empty list, without asking the cloud.
        co_return QList<CashMovement>();
    }
    std::stable_sort(result.begin(), result.end(), newestFirst);
    if (!co_await isOnlineQuick())
        co_return result;
    try {
        const QList<DocumentSnapshot> documents = co_await withDeadline<QList<DocumentSnapshot>>(
            clock(), kRangeCloudLimit, cloudRange(shopId, start, end, types), u"cash movements of a range"_s);
        QList<CloudMovement> fresh;
        for (const DocumentSnapshot &document : documents) {
            CloudMovement read = readCloudMovement(document);
            // A movement the device already gave is skipped, so its copy wins over the cloud's,
            // and one returned by both queries is added once.
            if (held.contains(document.id()) || !wanted(read.movement))
                continue;
            held.insert(document.id());
            fresh.append(read);
            result.append(read.movement);
        }
        storeCloudMovements(fresh);
    } catch (const std::exception &e) {
        qCInfo(lcCashDrawer) << "cloud movements of" << shopId << "not merged; the device answers:" << e.what();
    }
    // Cloud movements were appended after the sorted local ones, so the order has to be made anew.
    std::stable_sort(result.begin(), result.end(), newestFirst);
    co_return result;
}

const Provider<CashDrawerRepository> cashDrawerRepositoryProvider{
    "cashDrawerRepositoryProvider", [](ProviderContainer &c) {
        // The movement repository goes in as a shared pointer that is kept; the others go in as
        // references or raw pointers, so they must outlive the repository.
        return std::make_shared<CashDrawerRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(), *c.read(unifiedArabicIdGeneratorProvider),
            c.read(cashMovementRepositoryProvider),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
