// The owner's moves of an order through its statuses, each one cloud transaction on the order
// document, and the delivery's cash booking, made once per order.

#include "features/online_store/data/online_orders_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_transaction.h"
#include "core/data/saga_scope.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_local_records.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/cloud/cloud_query.h"
#include "features/loyalty/domain/loyalty_program.h"
#include "shared/utils/phone_utils.h"

#include <algorithm>

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOrderMoves, "norvale.online_store.moves")

namespace norvale {

namespace {

CloudPath orderPath(const QString &shopId, const QString &orderId)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, OnlineOrdersRepository::kCollection, orderId});
}

// What the transaction found, set afresh on each of its runs.
struct MoveFinding {
    // "missing" is the starting value, so a run that returns early because the document is absent
    // needs to set nothing. "retried" means that an earlier run of this same move had already
    // reached the cloud.
    enum class Kind { missing, refused, made, retried } kind = Kind::missing;
    // The three flags tell which bookings the cloud already shows as done; move() checks them
    // before it books.
    bool cashMovementRecorded = false;
    bool stockTaken = false;
    bool loyaltyPointsAwarded = false;
    // The document as read before the change, so its status is still the old one. The cash and
    // points bookings take the order's total, payment method and customer from it.
    std::optional<DocumentSnapshot> document;
};

const QString kCashMovementsBox = QStringLiteral("cash_movements");

// Each name serves twice: as the last part of a note's key and as its "booking" field, by which
// finishOrderBookings picks the branch. Notes already stored on devices hold these texts.
const QString kStockBooking = QStringLiteral("stock");
const QString kCashBooking = QStringLiteral("cash");
const QString kPointsBooking = QStringLiteral("points");

} // namespace

struct OnlineOrdersRepository::MoveRequest {
    QString shopId;
    QString orderId;
    OrderStatus status = OrderStatus::pending;
    std::optional<QString> sessionId;
    std::optional<QString> userId;
    std::optional<QString> cancellationReason;
    // Written both to the order document and to each note. Equal ids show that the noted move was
    // really made.
    QString moveId;
};

namespace {

// The local write of a booking's last step: the booking's note leaves in the commit's write group.
std::function<void()> bookingRemoval(LocalStorageService &store, const QString &noteKey)
{
    // No key means no note, and the empty function gives the write no extra local step. Otherwise
    // the key is copied but the store is held by reference, so the store must outlive the saga's
    // commit.
    if (noteKey.isEmpty())
        return {};
    return [&store, noteKey] { store.removePendingOrderBooking(noteKey); };
}

} // namespace

// The id depends only on the order and the line's position after stageStockTake has sorted the
// lines. Order "abc" gives "online_order_abc_line_0" for its first line, and the presence of that
// one record on the device is read as "stock already taken".
QString OnlineOrdersRepository::acceptanceMovementId(const QString &orderId, int index)
{
    return u"online_order_"_s + orderId + u"_line_"_s + QString::number(index);
}

// One fixed id per order, such as "online_order_abc_cash", lets bookDeliveryCash see that this
// device has booked the cash before.
QString OnlineOrdersRepository::deliveryCashMovementId(const QString &orderId)
{
    return u"online_order_"_s + orderId + u"_cash"_s;
}

QCoro::Task<OrderMoveOutcome> OnlineOrdersRepository::updateOrderStatus(QString shopId, QString orderId,
                                                                       OrderStatus status,
                                                                       std::optional<QString> cashDrawerSessionId,
                                                                       std::optional<QString> userId, QString moveId)
{
    MoveRequest request;
    request.shopId = std::move(shopId);
    request.orderId = std::move(orderId);
    request.status = status;
    request.sessionId = std::move(cashDrawerSessionId);
    request.userId = std::move(userId);
    request.moveId = std::move(moveId);
    co_return co_await move(std::move(request));
}

QCoro::Task<OrderMoveOutcome> OnlineOrdersRepository::cancelOrder(QString shopId, QString orderId, QString reason,
                                                                 QString moveId)
{
    reason = reason.trimmed();
    // A blank reason is refused before anything is read, noted or written.
    if (reason.isEmpty())
        co_return OrderMoveOutcome::refused(kNoCancellationReason);
    MoveRequest request;
    request.shopId = std::move(shopId);
    request.orderId = std::move(orderId);
    request.status = OrderStatus::cancelled;
    request.cancellationReason = std::move(reason);
    request.moveId = std::move(moveId);
    co_return co_await move(std::move(request));
}

// The common path of every status change: finish earlier notes, check the rate or stage the stock
// take, note the bookings, run the transaction, then book. Bookings come last because only the
// transaction's finding tells whether they are due. Once the move is made, a failed booking does
// not undo it: the answer is still success and the note remains.
QCoro::Task<OrderMoveOutcome> OnlineOrdersRepository::move(MoveRequest request)
{
    // A caller that repeats a press with its own id is recognised inside the transaction; an empty
    // id gets a new one and counts as a new move.
    if (request.moveId.isEmpty())
        request.moveId = CloudDatabase::newDocumentId();
    const QString runKey = request.shopId + u'/' + request.orderId;
    // One run per order at a time. finishNotedBookings marks orders in the same set, so a press is
    // also refused while that order's notes are being finished.
    if (m_moving.contains(runKey))
        co_return OrderMoveOutcome::refused(kMoveRunning);
    m_moving.insert(runKey);
    // The repository may be destroyed while this coroutine is suspended. The shared flag outlives
    // it, and it is checked after awaits before members are used again.
    const std::shared_ptr<bool> alive = m_alive;
    // The destructor clears the mark on each way out, exceptions included. Without it, one early
    // return would leave the order refused as "running" from then on. The set belongs to the
    // repository, hence the look at the flag first.
    struct Release {
        std::shared_ptr<bool> alive;
        QSet<QString> *moving;
        QString key;
        ~Release()
        {
            if (*alive)
                moving->remove(key);
        }
    } release{alive, &m_moving, runKey};

    // A booking of an earlier press of this order that never committed is finished (or dropped)
    // first: this press's notes would take its place.
    try {
        QList<QVariantMap> earlier;
        const QMap<QString, QVariantMap> noted = localStorage().getPendingOrderBookings();
        for (auto it = noted.cbegin(); it != noted.cend(); ++it) {
            if (it->value(u"shopId"_s).toString() != request.shopId || it->value(u"orderId"_s).toString() != request.orderId)
                continue;
            // The key is added to a copy of the note, because finishOrderBookings needs it to drop
            // the note or to remove it with the commit.
            QVariantMap note = it.value();
            note.insert(u"key"_s, it.key());
            earlier.append(note);
        }
        if (!earlier.isEmpty())
            co_await finishOrderBookings(request.shopId, request.orderId, earlier);
    } catch (const std::exception &e) {
        qCWarning(lcOrderMoves) << "order" << request.orderId << "not moved: its earlier bookings are unfinished:" << e.what();
        co_return OrderMoveOutcome::refused(kMoveNotSaved);
    }
    if (!*alive)
        co_return OrderMoveOutcome::refused(kMoveNotSaved);

    // A dollar delivery is booked at the shop's rate: without one it is refused before the move.
    std::optional<double> rate;
    const bool delivering = request.status == OrderStatus::delivered;
    if (delivering) {
        // An order that is not found here is let through; the transaction then answers that it is
        // missing.
        const std::optional<OnlineOrder> order = co_await getOrder(request.shopId, request.orderId);
        if (!*alive)
            co_return OrderMoveOutcome::refused(kMoveNotSaved);
        if (order && order->isUsd()) {
            // The rate is fixed here once and used for the cash, the points and the notes alike,
            // so a change of rate during the move cannot split them. A dinar order leaves it
            // empty.
            rate = m_rate ? m_rate() : std::nullopt;
            if (!rate || *rate <= 0)
                co_return OrderMoveOutcome::refused(kNoRateForDollarOrder);
        }
    }

    const CloudPath path = orderPath(request.shopId, request.orderId);
    // An acceptance's stock take is staged whole before the move and committed only once the
    // move is made: a refusal anywhere writes nothing, and the order stays pending.
    std::optional<SagaScope> stockTake;
    // This read happens outside the transaction and serves only to prepare the stock take. The
    // transaction reads the document again and has the last word.
    if (request.status == OrderStatus::accepted) {
        std::optional<OnlineOrder> order;
        bool taken = false;
        try {
            const DocumentSnapshot document = co_await database().get(path);
            if (document.exists() && document.data()) {
                taken = document.data()->value(u"stockTaken"_s).toBool();
                order = fromCloud(document, request.shopId);
            }
        } catch (const std::exception &e) {
            qCWarning(lcOrderMoves) << "order" << request.orderId << "not read before its acceptance:" << e.what();
            co_return OrderMoveOutcome::refused(kMoveNotSaved);
        }
        if (!*alive)
            co_return OrderMoveOutcome::refused(kMoveNotSaved);
        if (!order)
            co_return OrderMoveOutcome::refused(kOrderMissing);
        // Taken already here (its records are on the device, their upload pending): never twice.
        const bool takenHere = !order->items.isEmpty()
                               && localStorage()
                                      .box(InventoryRepository::kMovementsBox)
                                      ->get(request.shopId + u'_' + acceptanceMovementId(order->id, 0))
                                      .isValid();
        // An accepted order whose stock is not flagged is staged as well, so that a repeat of the
        // same move can still take its goods. Any other status skips the staging and leaves the
        // answer to the transaction.
        const bool mayMove = order->status == OrderStatus::pending
                             || (order->status == OrderStatus::accepted && !taken);
        if (mayMove && !taken && !takenHere && !order->items.isEmpty()) {
            stockTake.emplace(beginSaga(u"online_order_accept_"_s + order->id));
            try {
                // A shortage is thrown by checkStock, and its text becomes the refusal shown for
                // the move. At this point nothing has been noted or committed.
                co_await stageStockTake(*order, request.userId, *stockTake, /*checked=*/true,
                                        bookingKey(request.shopId, request.orderId, kStockBooking));
            } catch (const std::exception &e) {
                qCWarning(lcOrderMoves) << "❌ Failed to reduce inventory for order" << request.orderId << e.what();
                co_return OrderMoveOutcome::refused(QString::fromUtf8(e.what()));
            }
            if (!*alive)
                co_return OrderMoveOutcome::refused(kMoveNotSaved);
        }
    }

    // Each booking the move will make is noted before its transaction: should the answer be lost
    // or the process end before the booking commits, the note finishes it later.
    const QString stockNote = bookingKey(request.shopId, request.orderId, kStockBooking);
    const QString cashNote = bookingKey(request.shopId, request.orderId, kCashBooking);
    const QString pointsNote = bookingKey(request.shopId, request.orderId, kPointsBooking);
    QStringList noted;
    try {
        if (stockTake) {
            noteBooking(stockNote, request, kStockBooking, std::nullopt);
            noted.append(stockNote);
        }
        // The payment method is not checked yet: the note is written for a delivery with a drawer
        // session and dropped below if the order is not cash on delivery.
        if (delivering && request.sessionId && !request.sessionId->isEmpty()) {
            noteBooking(cashNote, request, kCashBooking, rate);
            noted.append(cashNote);
        }
        // Without a connected loyalty programme no points note is written for this delivery.
        if (delivering && m_bookings.awardPoints) {
            noteBooking(pointsNote, request, kPointsBooking, rate);
            noted.append(pointsNote);
        }
    } catch (const std::exception &e) {
        qCWarning(lcOrderMoves) << "order" << request.orderId << "not moved: its bookings could not be noted:" << e.what();
        // Some notes may have been saved before the failure. No move will follow them, so they are
        // taken back.
        for (const QString &key : std::as_const(noted))
            dropBooking(key);
        co_return OrderMoveOutcome::refused(kMoveNotSaved);
    }

    Clock &clk = clock();
    CloudDatabase &db = database();
    MoveFinding finding;
    try {
        // The body works on the captured clock, request and finding and does not capture the
        // repository itself, so a run needs none of its members.
        CloudDatabase::TransactionBody body = [&clk, &finding, &request, path](CloudTransaction &tx) -> QCoro::Task<void> {
            // A transaction body can be run again when the document changes under it, so whatever
            // an earlier run found is wiped first.
            finding = MoveFinding{};
            const DocumentSnapshot document = co_await tx.get(path);
            if (!document.exists() || !document.data())
                co_return;
            const QVariantMap data = *document.data();
            finding.document = document;
            finding.cashMovementRecorded = data.value(u"cashMovementRecorded"_s).toBool();
            finding.stockTaken = data.value(u"stockTaken"_s).toBool();
            finding.loyaltyPointsAwarded = data.value(u"loyaltyPointsAwarded"_s).toBool();
            const OrderStatus current = orderStatusFromValue(data.value(u"status"_s).toString());
            // Both the status and the move id must match. The id tells a repeat of this press from
            // someone else's move to the same status; the repeat writes nothing but still goes on
            // to its bookings.
            if (current == request.status && data.value(kMoveIdKey).toString() == request.moveId) {
                finding.kind = MoveFinding::Kind::retried;
                co_return;
            }
            // Cancelling is allowed from pending alone, so an accepted order is refused here. Any
            // other target must be among the next statuses of the current one.
            const bool allowed = request.status == OrderStatus::cancelled ? current == OrderStatus::pending
                                                                          : nextStatuses(current).contains(request.status);
            if (!allowed) {
                finding.kind = MoveFinding::Kind::refused;
                co_return;
            }
            // One reading of the clock serves both stamps, so "updatedAt" and "deliveredAt" are
            // equal on a delivery.
            const QVariant now = QVariant::fromValue(clk.now());
            QVariantMap change{{u"status"_s, orderStatusValue(request.status)},
                               {u"updatedAt"_s, now},
                               {kMoveIdKey, request.moveId}};
            if (request.status == OrderStatus::delivered)
                change.insert(u"deliveredAt"_s, now);
            if (request.cancellationReason)
                change.insert(u"cancellationReason"_s, *request.cancellationReason);
            tx.update(path, change);
            // Set before the transaction commits, so it counts only if runTransaction returns
            // without an exception; the catch below does not look at it.
            finding.kind = MoveFinding::Kind::made;
        };
        co_await db.runTransaction(std::move(body));
    } catch (const std::exception &e) {
        // Whether the move was made is not known: the notes stay, and the cloud tells later.
        qCWarning(lcOrderMoves) << "order" << request.orderId << "of" << request.shopId << "not moved to"
                                << orderStatusValue(request.status) << ":" << e.what();
        co_return OrderMoveOutcome::refused(kMoveNotSaved);
    }
    // The move has been made, so the answer is success even though the repository is gone. The
    // bookings are left to their stored notes.
    if (!*alive)
        co_return OrderMoveOutcome::success();
    switch (finding.kind) {
    // Neither outcome changed the order, so nothing is due and the notes must go; left in place,
    // they would be looked at again at a later finishing.
    case MoveFinding::Kind::missing:
        for (const QString &key : std::as_const(noted))
            dropBooking(key);
        co_return OrderMoveOutcome::refused(kOrderMissing);
    case MoveFinding::Kind::refused:
        for (const QString &key : std::as_const(noted))
            dropBooking(key);
        co_return OrderMoveOutcome::refused(kMovedElsewhere);
    case MoveFinding::Kind::made:
    case MoveFinding::Kind::retried:
        break;
    }

    if (stockTake) {
        // Another device may have taken the stock between the first read and the transaction. The
        // staged take is then thrown away, or the goods would leave twice.
        if (finding.stockTaken) {
            stockTake->discard();
            dropBooking(stockNote);
        } else {
            try {
                stockTake->commit();
            } catch (const std::exception &e) {
                // The move stands; its note takes the stock at the order's next opening.
                qCWarning(lcOrderMoves) << "❌ Failed to reduce inventory for order" << request.orderId << e.what();
            }
        }
    }

    if (noted.contains(cashNote)) {
        try {
            const OnlineOrder order = fromCloud(*finding.document, request.shopId);
            // The tests run from left to right, and bookDeliveryCash comes last because it writes.
            // If it returns true, its commit has already removed the note; any other outcome drops
            // the note here. The session id is present, since the cash note is written only with
            // one. The fallback rate of 1 stands for dinar orders, whose amounts do not use it.
            if (finding.cashMovementRecorded || order.paymentMethod != PaymentMethod::cashOnDelivery
                || !bookDeliveryCash(order, *request.sessionId, request.userId, rate.value_or(1), cashNote))
                dropBooking(cashNote);
        } catch (const std::exception &e) {
            qCWarning(lcOrderMoves) << "❌ Failed to record cash movement for order" << request.orderId << e.what();
        }
    }
    if (noted.contains(pointsNote)) {
        // Points have their own try, so a failed cash booking does not hold them back. An
        // exception leaves the note in place for finishOrderBookings.
        try {
            if (finding.loyaltyPointsAwarded
                || !co_await awardDeliveryPoints(fromCloud(*finding.document, request.shopId), rate.value_or(1),
                                                 pointsNote))
                dropBooking(pointsNote);
        } catch (const std::exception &e) {
            qCWarning(lcOrderMoves) << "❌ Failed to award loyalty points for order" << request.orderId << e.what();
        }
    }
    co_return OrderMoveOutcome::success();
}

// Stable per order and booking, such as "s1_o7_cash", so a new press writes over an older note
// with the same key.
QString OnlineOrdersRepository::bookingKey(const QString &shopId, const QString &orderId, const QString &booking)
{
    return shopId + u'_' + orderId + u'_' + booking;
}

void OnlineOrdersRepository::noteBooking(const QString &key, const MoveRequest &request, const QString &booking,
                                         std::optional<double> rate)
{
    // A note carries what finishing needs once the request is gone. The user, session and rate are
    // stored only when known; finishOrderBookings reads a missing user as none and a missing rate
    // as 1.
    QVariantMap note{{u"shopId"_s, request.shopId},
                     {u"orderId"_s, request.orderId},
                     {u"moveId"_s, request.moveId},
                     {u"booking"_s, booking},
                     {u"status"_s, orderStatusValue(request.status)}};
    if (request.userId)
        note.insert(u"userId"_s, *request.userId);
    if (request.sessionId)
        note.insert(u"sessionId"_s, *request.sessionId);
    if (rate)
        note.insert(u"rate"_s, *rate);
    localStorage().savePendingOrderBooking(key, note);
}

void OnlineOrdersRepository::dropBooking(const QString &key)
{
    // A failed removal is logged and goes no further, because the callers have settled their
    // outcome by then. The note that stays is judged again at the next finishing.
    try {
        localStorage().removePendingOrderBooking(key);
    } catch (const std::exception &e) {
        qCWarning(lcOrderMoves) << "noted booking" << key << "not dropped:" << e.what();
    }
}

void OnlineOrdersRepository::startFinishingBookings(const char *why)
{
    qCDebug(lcOrderMoves) << "finishing the noted bookings:" << why;
    // The repository and its flag are passed as parameters, not captured: a coroutine copies its
    // parameters into its own frame, while captures would vanish with the temporary lambda. `why`
    // is used only before the work is detached, so its text need not live longer.
    startDetached([](OnlineOrdersRepository *self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        if (!*alive)
            co_return;
        co_await self->finishNotedBookings();
    }(this, m_alive), u"finishing the noted order bookings"_s);
}

// Either filter may be left out, and without both all notes are taken. The result counts orders,
// not bookings: an order whose cash and points are both booked adds 1.
QCoro::Task<int> OnlineOrdersRepository::finishNotedBookings(std::optional<QString> shopId,
                                                             std::optional<QString> orderId)
{
    const std::shared_ptr<bool> alive = m_alive;
    QMap<QString, QVariantMap> noted;
    try {
        noted = localStorage().getPendingOrderBookings();
    } catch (const std::exception &e) {
        qCWarning(lcOrderMoves) << "the noted order bookings could not be read:" << e.what();
        co_return 0;
    }
    // Per order, in the notes' order: an order's bookings are finished together under its run.
    QMap<QPair<QString, QString>, QList<QVariantMap>> byOrder;
    for (auto it = noted.cbegin(); it != noted.cend(); ++it) {
        QVariantMap note = it.value();
        note.insert(u"key"_s, it.key());
        const QString shop = note.value(u"shopId"_s).toString();
        const QString order = note.value(u"orderId"_s).toString();
        if ((shopId && shop != *shopId) || (orderId && order != *orderId))
            continue;
        byOrder[{shop, order}].append(note);
    }
    int booked = 0;
    for (auto it = byOrder.cbegin(); it != byOrder.cend(); ++it) {
        if (!*alive)
            co_return booked;
        const QString runKey = it.key().first + u'/' + it.key().second;
        // An order with a move under way is skipped, not waited for; that move deals with earlier
        // notes itself before it starts.
        if (m_moving.contains(runKey))
            continue;
        m_moving.insert(runKey);
        bool done = false;
        // A failure ends this order alone. The loop goes on to the next one.
        try {
            done = co_await finishOrderBookings(it.key().first, it.key().second, it.value());
        } catch (const std::exception &e) {
            qCWarning(lcOrderMoves) << "noted bookings of order" << it.key().second << "not finished:" << e.what();
        }
        // Checked before the mark is removed, since the set is a member and is gone together with
        // the repository.
        if (!*alive)
            co_return booked;
        m_moving.remove(runKey);
        booked += done ? 1 : 0;
    }
    co_return booked;
}

// One read of the order serves all its notes. Each note is dropped, booked or left waiting by
// itself, and the answer is true when at least one was booked. Exceptions reach the caller, so
// notes not yet handled stay stored. The caller must hold the order's mark in m_moving, as both
// callers here do.
QCoro::Task<bool> OnlineOrdersRepository::finishOrderBookings(QString shopId, QString orderId, QList<QVariantMap> notes)
{
    const std::shared_ptr<bool> alive = m_alive;
    // A read that fails leaves the notes for the next opening: whether the move was made is unknown.
    const DocumentSnapshot document = co_await database().get(orderPath(shopId, orderId));
    if (!*alive)
        co_return false;
    bool booked = false;
    for (const QVariantMap &note : std::as_const(notes)) {
        const QString key = note.value(u"key"_s).toString();
        if (!document.exists() || !document.data()
            || document.data()->value(kMoveIdKey).toString() != note.value(u"moveId"_s).toString()) {
            qCInfo(lcOrderMoves) << "noted booking" << key << "dropped: its move was not made";
            dropBooking(key);
            continue;
        }
        const QVariantMap &data = *document.data();
        const OnlineOrder order = fromCloud(document, shopId);
        const QString booking = note.value(u"booking"_s).toString();
        const std::optional<QString> userId =
            note.contains(u"userId"_s) ? std::optional<QString>(note.value(u"userId"_s).toString()) : std::nullopt;
        // The rate of the original press is used, not today's, so a booking finished late has the
        // same amount it would have had then.
        const double rate = note.contains(u"rate"_s) ? note.value(u"rate"_s).toDouble() : 1;
        if (booking == kStockBooking) {
            // The cloud's flag can lag behind this device while its upload waits, so the first
            // line's movement record is looked up here as well.
            const bool takenHere = !order.items.isEmpty()
                                   && localStorage()
                                          .box(InventoryRepository::kMovementsBox)
                                          ->get(shopId + u'_' + acceptanceMovementId(orderId, 0))
                                          .isValid();
            if (data.value(u"stockTaken"_s).toBool() || takenHere || order.items.isEmpty()) {
                dropBooking(key);
                continue;
            }
            SagaScope saga = beginSaga(u"online_order_accept_"_s + orderId);
            // The order is already accepted in the cloud, so the shortage check is left out;
            // refusing now could no longer stop the move.
            co_await stageStockTake(order, userId, saga, /*checked=*/false, key);
            if (!*alive)
                co_return booked;
            saga.commit();
            booked = true;
        } else if (booking == kCashBooking) {
            const QString sessionId = note.value(u"sessionId"_s).toString();
            // The cheap tests stand first and the call that writes stands last. When the call
            // returns true, its commit has removed the note along with the booking.
            if (data.value(u"cashMovementRecorded"_s).toBool() || order.paymentMethod != PaymentMethod::cashOnDelivery
                || sessionId.isEmpty() || !bookDeliveryCash(order, sessionId, userId, rate, key)) {
                dropBooking(key);
                continue;
            }
            booked = true;
        } else if (booking == kPointsBooking && !data.value(u"loyaltyPointsAwarded"_s).toBool()) {
            // The loyalty programme is handed over by the application: until then the note waits.
            if (!m_bookings.awardPoints)
                continue;
            if (co_await awardDeliveryPoints(order, rate, key))
                booked = true;
            else
                dropBooking(key);
            if (!*alive)
                co_return booked;
        } else {
            // Ends here for points that the cloud already shows as awarded, and for a booking name
            // that no branch knows.
            dropBooking(key);
        }
    }
    co_return booked;
}

namespace {

// The order's phone as the clients' "phone1" holds it: its canonical form, else its digits.
QString phoneForLookup(const QString &phone)
{
    // The query in clientForPoints compares plain text, so the number must be in the same form in
    // which it was stored. CustomerLinkService normalises by the same two steps when it makes a
    // client.
    const std::optional<QString> canonical = PhoneUtils::canonical(phone);
    if (canonical && !canonical->isEmpty())
        return *canonical;
    QString digits;
    for (qsizetype i = 0; i < phone.size(); ++i)
        if (phone.at(i).isDigit())
            digits.append(phone.at(i));
    return digits;
}

} // namespace

QCoro::Task<std::optional<QString>> OnlineOrdersRepository::clientForPoints(const OnlineOrder &order) const
{
    // Copied before the first await, since `order` is only a reference and the coroutine may
    // suspend while its reads are under way.
    const QString shopId = order.shopId;
    const QString buyerId = order.createdBy;
    const QString phone = phoneForLookup(order.customer.phone);
    if (!buyerId.isEmpty()) {
        const QStringList buyerSegments{u"shops"_s, shopId, u"buyers"_s, buyerId};
        const CloudPath buyerPath = CloudPath::fromSegments(buyerSegments);
        // The buyer's own link goes before the phone, so a buyer linked to a client keeps earning
        // for that client even when an order carries another number. A missing document or an
        // empty link falls through to the phone.
        const DocumentSnapshot buyer = co_await database().get(buyerPath);
        if (buyer.exists() && buyer.data()) {
            const QString linked = buyer.data()->value(u"linkedClientId"_s).toString();
            if (!linked.isEmpty())
                co_return std::optional<QString>(linked);
        }
    }
    if (phone.isEmpty())
        co_return std::nullopt;
    const QStringList clientsSegments{u"shops"_s, shopId, u"clients"_s};
    // Only "phone1" is asked, and the limit of 1 answers a single client when several share the
    // number.
    const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments(clientsSegments))
                                 .where(u"phone1", FilterOp::Equal, phone)
                                 .limit(1);
    const QuerySnapshot found = co_await database().get(query);
    if (found.docs().isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(found.docs().first().id());
}

// True means that the points, the order's flag and the removal of the note were committed
// together. The early exits return false before anything is committed, and a failed read throws,
// which lets the callers keep the note for another try.
QCoro::Task<bool> OnlineOrdersRepository::awardDeliveryPoints(OnlineOrder order, double rate, QString noteKey)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> clientId = co_await clientForPoints(order);
    if (!*alive)
        co_return false;
    if (!clientId || clientId->isEmpty()) {
        qCInfo(lcOrderMoves) << "order" << order.id << "delivered: no client to earn its points";
        co_return false;
    }
    const QStringList settingsSegments{u"shops"_s, order.shopId, LoyaltyProgram::kCollection, LoyaltyProgram::kDocumentId};
    const CloudPath settingsPath = CloudPath::fromSegments(settingsSegments);
    const DocumentSnapshot settings = co_await database().get(settingsPath);
    // No programme, or one whose "isActive" is absent or false, awards nothing.
    if (!*alive || !settings.exists() || !settings.data() || !settings.data()->value(u"isActive"_s).toBool())
        co_return false;
    const LoyaltyProgram program = LoyaltyProgram::fromFirestore(settings, clock());
    if (program.pointsPerDinar <= 0)
        co_return false;
    // One earning rule for a sale and an order: the total in dinars, a dollar one at the rate the
    // cash is booked at.
    const int points = program.pointsForSale(order.isUsd() ? order.total * rate : order.total);
    if (points < 1)
        co_return false;
    SagaScope saga = beginSaga(u"online_order_points_"_s + order.id);
    // The programme adds its writes to this saga and does not commit them. If it answers false,
    // the saga is left uncommitted and the order gets no flag.
    const bool staged = co_await m_bookings.awardPoints(*clientId, points, order.id, order.shopId, saga);
    if (!*alive)
        co_return false;
    if (!staged) {
        qCInfo(lcOrderMoves) << "order" << order.id << "delivered: the loyalty programme awarded nothing";
        co_return false;
    }
    QVariantMap flag;
    flag.insert(u"loyaltyPointsAwarded"_s, true);
    SyncService::QueueOptions options;
    // The queue id is fixed per order, so a repeat queues the flag under the same id and not under
    // a new one.
    options.queueIdOverride = u"online_order_"_s + order.id + u"_points_flag"_s;
    saga.write(SyncOperation::update, order.shopId, kCollection, order.id, flag, bookingRemoval(localStorage(), noteKey), options);
    saga.commit();
    co_return true;
}

// Returns quietly when the stock suffices and throws at the first product that falls short.
// `quantities` must match `lines` by position and be in internal units, as stageStockTake prepares
// them. A shop that allows negative stock skips the whole check.
void OnlineOrdersRepository::checkStock(const QString &shopId, const QList<OrderItem> &lines,
                                        const QList<int> &quantities) const
{
    const std::optional<QVariantMap> shop = localStorage().getShop(shopId);
    if (shop && shop->value(u"allowNegativeStock"_s).toBool())
        return;
    // The lines' quantities summed per product and variant, as a sale's check sums its cart.
    struct Need {
        QString name;
        QString productId;
        std::optional<QString> variantId;
        qint64 required = 0;
    };
    // Lines are summed first because each could pass alone: with 5 in stock, lines of 3 and 4 both
    // fit, but their sum of 7 is refused.
    QList<Need> needs;
    for (int i = 0; i < lines.size(); ++i) {
        const OrderItem &line = lines.at(i);
        const std::optional<QString> variant = CostLayerRepository::_variantKey(line.variantId);
        auto found = std::find_if(needs.begin(), needs.end(), [&](const Need &n) {
            return n.productId == line.productId && n.variantId == variant;
        });
        if (found == needs.end()) {
            needs.append({line.productName, line.productId, variant, 0});
            // The append may move the list's storage and make the old iterator invalid, so it is
            // set again to the element just added.
            found = std::prev(needs.end());
        }
        found->required += quantities.at(i);
    }
    for (const Need &need : std::as_const(needs)) {
        // Stays 0 when the variant is not among those on the device, so any positive need for it
        // is refused. A missing product is treated differently and skipped.
        qint64 available = 0;
        if (need.variantId) {
            for (const QVariantMap &variant : localStorage().getProductVariants(shopId, need.productId)) {
                if (variant.value(u"id"_s).toString() == *need.variantId) {
                    available = variant.value(u"stock"_s).toLongLong();
                    break;
                }
            }
        } else if (const std::optional<Product> product = ProductLocalRecords(localStorage()).getProduct(shopId, need.productId)) {
            available = product->stock;
        } else {
            // Not here: the movement reads it from the cloud, or refuses it as missing.
            continue;
        }
        if (need.required > available)
            throw AppError(u"لا يمكن البيع: الكمية المطلوبة من \""_s + need.name + u"\" ("_s
                           + QString::number(need.required) + u") أكبر من المخزون المتاح ("_s
                           + QString::number(available) + u"). فعّل \"السماح بالبيع بالسالب\" من الإعدادات إذا كنت تريد ذلك."_s);
    }
}

// Adds the whole take to the caller's saga: the layers consumed, one movement per line, and the
// order's flag with its cost. Nothing is committed here, so the caller may still discard it all.
// `checked` is true before a move, when a shortage may still refuse it, and false once the move is
// made. The result is the cost in primary currency.
QCoro::Task<double> OnlineOrdersRepository::stageStockTake(OnlineOrder order, std::optional<QString> userId,
                                                           SagaScope &saga, bool checked, QString noteKey)
{
    if (!m_bookings.inventory || !m_bookings.costLayers)
        throw AppError(u"no stock to take the order's goods from"_s);
    // In the order of the products' stock keys, so two takes never wait on each other's locks.
    QList<OrderItem> lines = order.items;
    // The sort is stable, so lines with the same product and variant keep their order. The same
    // order therefore gives the same line numbers, and with them the same movement ids, each time
    // it is staged.
    std::stable_sort(lines.begin(), lines.end(), [](const OrderItem &a, const OrderItem &b) {
        return std::pair(a.productId, a.variantId.value_or(QString()))
               < std::pair(b.productId, b.variantId.value_or(QString()));
    });
    const QString shopId = order.shopId;
    // Converted after the sort, so that position i means the same line in both lists. The shortage
    // check and the take then work with equal figures.
    QList<int> quantities;
    for (const OrderItem &line : std::as_const(lines))
        quantities.append(m_bookings.inventory->convertSaleQuantityToInternal(line.productId, line.quantity, shopId,
                                                                              line.unit));
    if (checked)
        checkStock(shopId, lines, quantities);
    double cost = 0;
    for (int index = 0; index < lines.size(); ++index) {
        const OrderItem &line = lines.at(index);
        const int quantity = quantities.at(index);
        // Worked out before the layers are consumed, because its cost and shortfall describe the
        // layers that this line is about to use.
        const FifoConsumptionResult dryRun = co_await m_bookings.costLayers->calculateCostOfGoodsSoldWithValidation(
            line.productId, shopId, line.variantId, quantity);
        cost += dryRun.totalCost;
        co_await m_bookings.costLayers->consumeCostLayersForOnlineOrderItem(order.id, line.productId, quantity, shopId,
                                                                            line.variantId, &saga);
        InventoryMovementRequest movement;
        movement.movementId = acceptanceMovementId(order.id, index);
        movement.shopId = shopId;
        movement.productId = line.productId;
        movement.variantId = line.variantId;
        movement.type = InventoryMovementType::sale;
        // Goods leaving the shop are negative: a line of 3 internal units is recorded as -3.
        movement.quantityChange = -quantity;
        movement.notes = kStockNotesPrefix + QString::number(order.orderNumber);
        movement.userId = userId;
        movement.relatedSaleId = order.id;
        co_await m_bookings.inventory->addInventoryMovement(std::move(movement), &saga);
        // What no layer covers costs what the product costs, as a sale's fallback row does, so the
        // order's cost covers all its lines.
        if (dryRun.shortfall > 0) {
            const std::optional<Product> product = ProductLocalRecords(localStorage()).getProduct(shopId, line.productId);
            const double price = product ? product->costPriceInPrimaryCurrency.value_or(0) : 0;
            if (price > 0)
                cost += dryRun.shortfall * price;
        }
    }
    QVariantMap change{{u"stockTaken"_s, true}};
    // A cost of zero is left out, so the order then has no cost field from this take.
    if (cost > 0)
        change.insert(u"costInPrimaryCurrency"_s, cost);
    SyncService::QueueOptions options;
    options.queueIdOverride = u"online_order_"_s + order.id + u"_stock_flag"_s;
    // The flag travels in the same saga as the movements, so the order is marked as taken only
    // together with the records of the take.
    saga.write(SyncOperation::update, shopId, kCollection, order.id, change, bookingRemoval(localStorage(), noteKey), options);
    co_return cost;
}

// True means the cash was booked and committed; false means this device had booked it before. A
// missing drawer throws, so the callers keep the note instead of dropping it.
bool OnlineOrdersRepository::bookDeliveryCash(const OnlineOrder &order, const QString &sessionId,
                                              const std::optional<QString> &userId, double rate, const QString &noteKey)
{
    if (!m_bookings.cashDrawer)
        throw AppError(u"no cash drawer to book the delivery into"_s);
    // Booked here already, its upload still pending (the cloud's flag not set yet): once.
    if (localStorage().box(kCashMovementsBox)->get(deliveryCashMovementId(order.id)).isValid())
        return false;
    const bool usd = order.isUsd();
    // A dollar order of 20 at 1500 gives 0 dinars, 20 dollars and 30000 in primary currency; a
    // dinar order of 25000 gives 25000, 0 and 25000, whatever the rate. Without a user, the
    // movement goes under the employee name kept for online orders.
    const CashMovement movement = CashMovement::create(
        {.id = deliveryCashMovementId(order.id),
         .shopId = order.shopId,
         .sessionId = sessionId,
         .employeeId = userId && !userId->isEmpty() ? *userId : kOnlineOrderEmployee,
         .type = CashMovementType::salePayment,
         .amountIqd = usd ? 0 : order.total,
         .amountUsd = usd ? order.total : 0,
         // The drawer counts in dinars: a dollar order's cash at the shop's rate (the order has none).
         .amountInPrimaryCurrency = usd ? order.total * rate : order.total,
         .reason = kCashReasonPrefix + QString::number(order.orderNumber),
         .relatedDocumentId = order.id},
        clock());
    SagaScope saga = beginSaga(u"online_order_cash_"_s + order.id);
    // The movement joins the saga that also carries the order's flag and the note's removal, so
    // all three are committed by the one call below.
    m_bookings.cashDrawer->recordCashMovement(movement, sessionId, order.shopId, &saga);
    SyncService::QueueOptions options;
    options.queueIdOverride = u"online_order_"_s + order.id + u"_cash_flag"_s;
    saga.write(SyncOperation::update, order.shopId, kCollection, order.id, {{u"cashMovementRecorded"_s, true}},
               bookingRemoval(localStorage(), noteKey), options);
    saga.commit();
    return true;
}

} // namespace norvale
