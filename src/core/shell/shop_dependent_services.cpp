/*
 * Runs the shop's background work: presence, session entry, broadcast notices and the two optional
 * hooks. Initialization starts the steps in order, and a standard exception in one is logged so
 * that the next still runs. Cloud writes are detached through a wrapper that swallows their
 * errors. Broadcast snapshots from two queries meet in one handler, which picks a notice,
 * remembers it, marks it read in the cloud and emits it later through the event loop. The stop
 * flag silences callbacks that are already on their way.
 */
#include "core/shell/shop_dependent_services.h"

#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/field_value.h"
#include "core/cloud/listener_registration.h"
#include "core/config/preferences_store.h"
#include "core/shell/crash_log.h"
#include "core/shell/fcm_service.h"

#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopServices, "norvale.shopservices")

namespace norvale {

namespace {

const QString kBroadcasts = u"admin_broadcasts"_s;

// A write nobody waits for and whose failure (offline, missing document, refused) changes
// nothing for the user.
QCoro::Task<void> quietly(QCoro::Task<void> write, QString what)
{
    // Catches what the write's task delivers when awaited. An exception thrown while the path or
    // the task is still being made happens before this coroutine runs, which is why the callers
    // have a try of their own.
    try {
        co_await std::move(write);
    } catch (...) {
        qCDebug(lcShopServices).noquote() << what << "not written:" << describeException(std::current_exception());
    }
}

QCoro::Task<void> discardPath(QCoro::Task<CloudPath> task)
{
    // Drops the new document's path so that an add fits the wrapper above; its errors still pass
    // through.
    co_await std::move(task);
}

} // namespace

ShopDependentServices::ShopDependentServices(CloudDatabase &database, Clock &clock, PreferencesStore *preferences,
                                             CrashLog *crashLog, Hooks hooks, QObject *parent)
    : QObject(parent), m_database(database), m_clock(clock), m_preferences(preferences), m_crashLog(crashLog),
      m_hooks(std::move(hooks))
{
}

ShopDependentServices::~ShopDependentServices()
{
    // Ends the timer and the subscriptions, whose callbacks hold a bare this, while the members
    // they use are still alive.
    stop();
}

void ShopDependentServices::initializeShopDependentServices(const QString &shopId)
{
    // An empty id leaves the started flag unset, so a later call with a real id still starts the
    // services. stop() doesn't reset the flag, so a stopped object isn't started again.
    if (m_shopServicesStarted || shopId.isEmpty())
        return;
    m_shopServicesStarted = true;
    m_stopped = false;
    m_shopId = shopId;

    if (m_hooks.warmProducts) {
        try {
            m_hooks.warmProducts(shopId);
        } catch (const std::exception &e) {
            qCWarning(lcShopServices) << "product list not warmed:" << e.what();
        }
    }
    if (m_crashLog)
        m_crashLog->setCrashShopId(shopId);

    _updatePresence(shopId);
    schedulePresence();
    _logSessionStart(shopId);
    // Must come before the listener: a snapshot handled without the stored ids could offer a
    // broadcast that was shown in an earlier run.
    _loadShownBroadcastIds();
    _startBroadcastListener(shopId);
    FcmService::saveFcmToken(shopId);

    if (m_hooks.preloadImages) {
        try {
            m_hooks.preloadImages(shopId);
        } catch (const std::exception &e) {
            qCWarning(lcShopServices) << "image preloading not started:" << e.what();
        }
    }
}

void ShopDependentServices::stop()
{
    // Resetting the subscriptions can't recall a notice already queued in the event loop, so its
    // lambda tests this flag before emitting.
    m_stopped = true;
    m_presenceTimer.cancel();
    m_globalBroadcastSubscription.reset();
    m_shopBroadcastSubscription.reset();
}

void ShopDependentServices::_updatePresence(const QString &shopId)
{
    try {
        const CloudPath shop = CloudPath::fromSegments({u"shops"_s, shopId});
        QVariantMap fields{{u"lastSeen"_s, FieldValue::serverTimestamp()}};
        startDetached(quietly(m_database.update(shop, std::move(fields)), u"presence"_s), u"presence"_s);
    } catch (const std::exception &e) {
        qCDebug(lcShopServices) << "presence not written:" << e.what();
    }
}

void ShopDependentServices::schedulePresence()
{
    // Each firing writes and then arms the next one, so the interval runs from firing to firing
    // and doesn't wait for the write to end. Storing the new handle lets stop() cancel the pending
    // round.
    m_presenceTimer = m_clock.callAfter(kPresenceInterval, this, [this] {
        if (m_stopped)
            return;
        _updatePresence(m_shopId);
        schedulePresence();
    });
}

void ShopDependentServices::_logSessionStart(const QString &shopId)
{
    try {
        const CloudPath logs = CloudPath::fromSegments({u"shops"_s, shopId, u"app_logs"_s});
        QVariantMap entry{
            {u"type"_s, u"info"_s},
            {u"message"_s, kSessionMessage},
            {u"platform"_s, u"windows"_s},
            {u"timestamp"_s, FieldValue::serverTimestamp()},
        };
        startDetached(quietly(discardPath(m_database.add(logs, std::move(entry))), u"session entry"_s),
                      u"session entry"_s);
    } catch (const std::exception &e) {
        qCWarning(lcShopServices) << "session entry not written:" << e.what();
    }
}

void ShopDependentServices::_loadShownBroadcastIds()
{
    if (!m_preferences)
        return;
    try {
        const QStringList stored = m_preferences->getStringList(kShownBroadcastIdsKey).value_or(QStringList());
        for (const QString &id : stored) {
            // The set answers lookups and the list keeps the order, so both are filled together.
            // Stored ids a, b, a give the list a, b.
            if (m_shownBroadcastIds.contains(id))
                continue;
            m_shownBroadcastIds.insert(id);
            m_storedBroadcastIds.append(id);
        }
    } catch (const std::exception &e) {
        qCWarning(lcShopServices) << "shown broadcasts not read:" << e.what();
    }
}

void ShopDependentServices::_startBroadcastListener(const QString &shopId)
{
    // Newest first with the limit: without the order a query of five could keep returning old
    // broadcasts and never deliver a new one once more than five exist.
    const auto base = CloudQuery::collection(kBroadcasts);
    try {
        // Broadcasts for all shops have a null shopId. They need a query of their own because an
        // equality filter matches one value, and the limit of five applies to each query
        // separately.
        const CloudQuery global = base.where(u"shopId"_s, FilterOp::Equal, QVariant::fromValue(nullptr))
                                      .orderBy(u"createdAt"_s, Direction::Descending)
                                      .limit(kBroadcastQueryLimit);
        const CloudQuery own = base.where(u"shopId"_s, FilterOp::Equal, shopId)
                                   .orderBy(u"createdAt"_s, Direction::Descending)
                                   .limit(kBroadcastQueryLimit);
        const auto onSnapshot = [this](const QuerySnapshot &snapshot) { handleBroadcastSnapshot(snapshot); };
        const auto onError = [](const CloudError &) {};
        // Both listeners feed the same handler and the same set of shown ids. If the second call
        // throws, the first subscription is already stored and goes on working.
        m_globalBroadcastSubscription = m_database.listen(global, onSnapshot, onError);
        m_shopBroadcastSubscription = m_database.listen(own, onSnapshot, onError);
    } catch (const std::exception &e) {
        qCWarning(lcShopServices) << "broadcast listener not started:" << e.what();
    }
}

std::optional<qsizetype> ShopDependentServices::pickBroadcast(const QList<DocumentSnapshot> &docs, const QString &shopId,
                                                              const Timestamp &now, QSet<QString> &shownIds)
{
    for (qsizetype i = 0; i < docs.size(); ++i) {
        const DocumentSnapshot &doc = docs.at(i);
        if (shownIds.contains(doc.id()))
            continue;
        const QVariant readBy = doc.get(u"readBy"_s);
        // A readBy that is missing or not a list counts as read by nobody.
        if (readBy.metaType().id() == QMetaType::QVariantList || readBy.metaType().id() == QMetaType::QStringList) {
            const QStringList readers = readBy.toStringList();
            if (readers.contains(shopId)) {
                // Remembered in the caller's set, so later snapshots skip this broadcast at the
                // first test.
                shownIds.insert(doc.id());
                continue;
            }
        }
        const QVariant createdAt = doc.get(u"createdAt"_s);
        if (createdAt.metaType().id() != qMetaTypeId<Timestamp>())
            continue;
        // Integer division drops the started hour: 48 h 59 min is 176,340,000 ms, which gives 48
        // and is still offered, while 49 h is passed over. A creation time ahead of the local
        // clock gives zero or less and is offered too.
        const qint64 hours = now.millisSince(createdAt.value<Timestamp>()) / 3'600'000;
        if (hours <= kMaxBroadcastAgeHours)
            return i;
    }
    return std::nullopt;
}

void ShopDependentServices::handleBroadcastSnapshot(const QuerySnapshot &snapshot)
{
    if (m_stopped)
        return;
    const auto picked = pickBroadcast(snapshot.docs(), m_shopId, m_clock.now(), m_shownBroadcastIds);
    if (!picked)
        return;
    // One snapshot yields at most one notice. Other eligible broadcasts stay unmarked and can be
    // picked from a later snapshot.
    const DocumentSnapshot &doc = snapshot.docs().at(*picked);
    const QString id = doc.id();
    const QVariantMap data = doc.data().value_or(QVariantMap());
    // Goes before the cloud write, since that write changes the broadcast document and may bring a
    // new snapshot, which must already find the id among the shown ones.
    _persistBroadcastId(id);
    markBroadcastRead(id);
    // The lambda copies the id and the data because the snapshot is gone by the time it runs. With
    // this as the context object, Qt drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, id, data] {
            if (!m_stopped)
                Q_EMIT broadcastNoticeRequested(id, data);
        },
        Qt::QueuedConnection);
}

void ShopDependentServices::_persistBroadcastId(const QString &id)
{
    m_shownBroadcastIds.insert(id);
    // Only shown broadcasts are stored; those another device of the shop has read stay in memory.
    m_storedBroadcastIds.removeAll(id);
    // Removing and appending moves a repeated id to the newest end instead of storing it twice.
    m_storedBroadcastIds.append(id);
    // With 50 ids stored, a new one pushes out the oldest. The set isn't trimmed, so the dropped
    // id is still skipped for as long as this object lives.
    while (m_storedBroadcastIds.size() > kMaxStoredBroadcastIds)
        m_storedBroadcastIds.removeFirst();
    if (!m_preferences)
        return;
    try {
        m_preferences->setStringList(kShownBroadcastIdsKey, m_storedBroadcastIds);
    } catch (const std::exception &e) {
        qCWarning(lcShopServices) << "shown broadcast not stored:" << e.what();
    }
}

void ShopDependentServices::markBroadcastRead(const QString &id)
{
    // The one platform write a shop makes: its own entry in the broadcast's readers, as an array
    // union so other shops' entries stay.
    try {
        const CloudPath doc = CloudPath::fromSegments({kBroadcasts, id});
        QVariantMap fields{{u"readBy"_s, FieldValue::arrayUnion({m_shopId})}};
        startDetached(quietly(m_database.update(doc, std::move(fields)), u"broadcast readBy"_s), u"broadcast readBy"_s);
    } catch (const std::exception &e) {
        qCDebug(lcShopServices) << "broadcast readBy not written:" << e.what();
    }
}

} // namespace norvale
