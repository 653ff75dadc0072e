// The buyer's side of the online orders: the queue on the device, the one creation of each
// order with the shop's next number, and the buyer's own reads.

#include "features/online_store/data/online_orders_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/cloud_transaction.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/listener_registration.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/utils/hive_map_converter.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOrderQueue, "norvale.online_store.queue")

namespace norvale {

namespace {

CloudPath ordersOf(const QString &shopId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, OnlineOrdersRepository::kCollection});
}

CloudPath counterOf(const QString &shopId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"shop_counter"_s, u"counter"_s});
}

// The client order id wins when it is set and not empty; otherwise the order's own id is used,
// which may itself be empty, so callers must handle an empty result. enqueueOrder files the queue
// entry under this key and createOrder names the cloud document by the same rule, which ties every
// attempt to one document.
QString queueKeyOf(const OnlineOrder &order)
{
    if (order.clientOrderId && !order.clientOrderId->isEmpty())
        return *order.clientOrderId;
    return order.id;
}

} // namespace

QString OnlineOrdersRepository::enqueueOrder(const OnlineOrder &order)
{
    OnlineOrder queued = order;
    QString key = queueKeyOf(order);
    if (key.isEmpty()) {
        // An order with neither key gets its document id now, so every later attempt writes the
        // same document.
        key = CloudDatabase::newDocumentId();
        queued.id = key;
    }
    // Throws when the entry can't be written: the buyer must not be told the order is on its way.
    localStorage().savePendingOnlineOrder(key, queued.toLocalStorageMap());
    // Comes after the save, because the pass reads its work from local storage and not from this
    // call. The key goes back to the caller while the order may still be waiting.
    startFlush("an order was queued");
    return key;
}

// Expects the key that enqueueOrder returned, which is the document id for an order without a
// client id. flushPass removes an entry only after createOrder has given back an id.
bool OnlineOrdersRepository::isOrderPending(const QString &clientOrderId) const
{
    return localStorage().isPendingOnlineOrder(clientOrderId);
}

void OnlineOrdersRepository::startFlush(const char *why)
{
    qCDebug(lcOrderQueue) << "queue pass:" << why;
    startDetached(flushPendingOrders(), u"sending the queued online orders"_s);
}

// Lets one pass run at a time and repeats it while requests keep coming in. If a pass is sleeping
// between retries when a second order is queued, that order's call only sets m_flushAgain and
// returns, and the loop then runs another pass that reads the new entry.
QCoro::Task<void> OnlineOrdersRepository::flushPendingOrders()
{
    if (m_busy) {
        // Remembered: the running pass may already have read the queue without this entry.
        m_flushAgain = true;
        co_return;
    }
    m_busy = true;
    // This copy keeps the flag readable after the repository is gone. After each wait it must be
    // checked before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    do {
        // Cleared before the pass, not after it, or a request made during the pass would be lost.
        m_flushAgain = false;
        try {
            co_await flushPass();
        } catch (const std::exception &e) {
            qCWarning(lcOrderQueue) << "a pass over the queued orders stopped:" << e.what();
        }
        if (!*alive)
            co_return;
    } while (m_flushAgain);
    m_busy = false;
    schedulePass();
}

// Works on a copy of the queue taken at the start, in key order rather than the order of placing.
// An entry that can't be sent stays queued and doesn't hold up the ones after it.
QCoro::Task<void> OnlineOrdersRepository::flushPass()
{
    const std::shared_ptr<bool> alive = m_alive;
    const QMap<QString, QVariantMap> entries = localStorage().getPendingOnlineOrders();
    if (entries.isEmpty())
        co_return;
    const std::optional<QString> signedIn = currentUserId();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString key = it.key();
        OnlineOrder order;
        try {
            order = OnlineOrder::fromMap(HiveMapConverter::deepConvert(it.value()), key, clock());
        } catch (const std::exception &e) {
            // Passes repeat while the entry stays in the queue, so each unreadable key is logged
            // once.
            if (!m_reportedUnreadable.contains(key)) {
                m_reportedUnreadable.insert(key);
                qCWarning(lcOrderQueue) << "skipping unparseable queued order" << key << e.what();
            }
            continue;
        }
        // The queue outlives a sign-out (an order placed offline exists nowhere else), but an
        // order goes out only under the account that placed it.
        if (!signedIn || signedIn->isEmpty() || order.createdBy != *signedIn)
            continue;
        for (int attempt = 1; attempt <= kCreateAttempts; ++attempt) {
            const std::optional<QString> id = co_await createOrder(order);
            if (!*alive)
                co_return;
            if (id) {
                // Removed only after the order exists in the cloud. If the app stops just before
                // this line, the next pass finds the document already there, takes no second
                // number and removes the entry then.
                localStorage().removePendingOnlineOrder(key);
                break;
            }
            // There is no wait after the last attempt: the entry is left for a later pass.
            if (attempt < kCreateAttempts) {
                co_await clock().sleep(attempt == 1 ? kFirstRetryDelay : kSecondRetryDelay);
                if (!*alive)
                    co_return;
            }
        }
    }
}

// Keeps at most one timed pass outstanding, and only while something is queued. Entries skipped as
// unreadable or as another account's count too. A queue that can't be read counts as empty here.
void OnlineOrdersRepository::schedulePass()
{
    if (m_passScheduled)
        return;
    bool waiting = false;
    try {
        waiting = !localStorage().getPendingOnlineOrders().isEmpty();
    } catch (const std::exception &e) {
        qCWarning(lcOrderQueue) << "the queue could not be read:" << e.what();
    }
    if (!waiting)
        return;
    m_passScheduled = true;
    startDetached(passAfterInterval(m_alive), u"the next pass over the queued online orders"_s);
}

QCoro::Task<void> OnlineOrdersRepository::passAfterInterval(std::shared_ptr<bool> alive)
{
    co_await clock().sleep(kPassInterval);
    if (!*alive)
        co_return;
    // Must be cleared before the flush: the flush ends in schedulePass, which would return early
    // on a set flag and end the cycle.
    m_passScheduled = false;
    co_await flushPendingOrders();
}

// Returns the document id whether the order was made now or earlier, and nothing on failure.
// Errors are logged here rather than thrown, so flushPass can simply try again.
QCoro::Task<std::optional<QString>> OnlineOrdersRepository::createOrder(OnlineOrder order)
{
    QString documentId = queueKeyOf(order);
    if (documentId.isEmpty())
        documentId = CloudDatabase::newDocumentId();
    const QString shopId = order.shopId;
    const CloudPath path = ordersOf(shopId).child(documentId);
    // Held by reference past the waits: the clock and the database outlive any repository.
    Clock &clk = clock();
    CloudDatabase &db = database();
    try {
        // Named first: GCC 12 destroys a temporary inside an awaited expression twice.
        CloudDatabase::TransactionBody create = [&clk, &order, path, shopId](CloudTransaction &tx) -> QCoro::Task<void> {
            const DocumentSnapshot existing = co_await tx.get(path);
            // Already made (a repeated tap, a retry, another device): nothing more to write.
            if (existing.exists())
                co_return;
            // Taken only once the document is known to be absent, so a repeated attempt uses up no
            // number. The counter and the order are written in one transaction, so they are stored
            // together or not at all.
            const int number = co_await _generateOrderNumber(tx, shopId, clk);
            const Timestamp now = clk.now();
            OnlineOrderChanges changes;
            changes.orderNumber = number;
            // Both times are those of the creation, not of the queueing, so an order placed
            // offline sorts in watchBuyerOrders by when it reached the cloud.
            changes.createdAt = now;
            changes.updatedAt = now;
            tx.set(path, order.copyWith(changes).toMap());
        };
        co_await db.runTransaction(std::move(create));
    } catch (const std::exception &e) {
        qCWarning(lcOrderQueue) << "order" << documentId << "of" << shopId << "not created, stays queued:" << e.what();
        co_return std::nullopt;
    }
    co_return documentId;
}

// Reads and advances the counter inside the caller's transaction. It runs without a repository
// instance, which is why the clock is passed in.
QCoro::Task<int> OnlineOrdersRepository::_generateOrderNumber(CloudTransaction &tx, QString shopId, Clock &clk)
{
    const CloudPath path = counterOf(shopId);
    const DocumentSnapshot counter = co_await tx.get(path);
    const QVariant stamp = QVariant::fromValue(clk.now());
    // The shop's first order creates the counter and gets number 1.
    if (!counter.exists()) {
        tx.set(path, {{u"lastOrderNumber"_s, 1}, {u"updatedAt"_s, stamp}});
        co_return 1;
    }
    const QVariant last = counter.data()->value(u"lastOrderNumber"_s);
    qint64 previous = 0;
    switch (cloud_value::kindOf(last)) {
    // A null counts as zero, so the next number is 1; a stored 41 gives 42.
    case cloud_value::Kind::Null:
        break;
    case cloud_value::Kind::Integer:
        previous = last.toLongLong();
        break;
    default:
        // A counter we can't read is never guessed at: the order waits in the queue.
        throw FormatError(u"the shop's order counter holds no whole number"_s);
    }
    const int next = static_cast<int>(previous + 1);
    tx.update(path, {{u"lastOrderNumber"_s, next}, {u"updatedAt"_s, stamp}});
    co_return next;
}

// The caller owns the feed. The callbacks hold a plain pointer to it, which stays the same when
// the unique_ptr is returned. Orders still in the device queue don't appear here.
std::unique_ptr<OnlineOrderFeed> OnlineOrdersRepository::watchBuyerOrders(const QString &shopId,
                                                                          const QString &buyerUserId) const
{
    auto feed = std::make_unique<OnlineOrderFeed>();
    const CloudQuery query = CloudQuery::collection(ordersOf(shopId))
                                 .where(u"createdBy", FilterOp::Equal, buyerUserId)
                                 .orderBy(u"createdAt", Direction::Descending);
    OnlineOrderFeed *target = feed.get();
    Clock *clk = &clock();
    feed->attach(database().listen(
        query,
        [clk, target](const QuerySnapshot &snapshot) {
            // Each snapshot is turned into a complete new list. One unreadable document fails the
            // whole snapshot, so no partial list is delivered.
            QList<OnlineOrder> orders;
            try {
                for (const DocumentSnapshot &document : snapshot.docs())
                    orders.append(OnlineOrder::fromFirestore(document, *clk));
            } catch (const std::exception &e) {
                target->fail(QString::fromUtf8(e.what()));
                return;
            }
            target->deliver(std::move(orders));
        },
        [target](const CloudError &error) { target->fail(error.message()); }, ListenOptions{}));
    return feed;
}

// An empty result means either that the order doesn't exist or that the read failed; only the log
// tells them apart. The ids are taken by value so that they last across the wait.
QCoro::Task<std::optional<OnlineOrder>> OnlineOrdersRepository::getOrder(QString shopId, QString orderId) const
{
    try {
        const CloudPath path = ordersOf(shopId).child(orderId);
        const DocumentSnapshot document = co_await database().get(path);
        if (!document.exists())
            co_return std::nullopt;
        co_return OnlineOrder::fromFirestore(document, clock());
    } catch (const std::exception &e) {
        qCWarning(lcOrderQueue) << "order" << orderId << "of" << shopId << "not read:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace norvale
