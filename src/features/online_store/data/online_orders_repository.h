#pragma once

#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/data/read_report.h"
#include "core/providers/provider_container.h"
#include "features/online_store/data/online_order_feed.h"
#include "features/online_store/domain/online_order.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class CloudQuery;
class CloudTransaction;
class ConnectivityMonitor;
class CostLayerRepository;
class DocumentSnapshot;
class SagaScope;
class InventoryRepository;

// The repositories an order's acceptance and delivery book through (stock and cost of goods, the
// cash drawer); kept here for those operations.
struct OnlineOrderBookings {
    std::shared_ptr<InventoryRepository> inventory;
    std::shared_ptr<CashDrawerRepository> cashDrawer;
    std::shared_ptr<CostLayerRepository> costLayers;
    // The loyalty programme's award of a sale's points, staged in the saga given (the order's
    // flag joins it there): answers whether anything was staged. None: deliveries award nothing.
    std::function<QCoro::Task<bool>(QString clientId, int points, QString orderId, QString shopId, SagaScope &saga)>
        awardPoints;
};

// What became of the owner's move of an order: done, or not done with the reason the owner is
// shown.
struct OrderMoveOutcome {
    bool done = false;
    QString reason;

    static OrderMoveOutcome success() { return {true, {}}; }
    static OrderMoveOutcome refused(QString why) { return {false, std::move(why)}; }
};

// Which of an order's times places it in a range of dates.
enum class OrderDateField {
    created,
    // The delivery time; an order without one (not delivered yet, or delivered before the time was
    // recorded) counts at its creation.
    delivered,
};

// The shop's online orders. The buyer's side keeps each order placed in a queue on the device
// until its cloud document exists, created once with the shop's next number; the owner's side
// keeps the shop's orders on the device, current from the cloud.
class OnlineOrdersRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("online_orders");
    static inline const QString kPendingBox = QStringLiteral("pending_online_orders");
    static inline const QString kCollection = QStringLiteral("online_orders");
    static constexpr int kCloudLimit = 100;
    static constexpr std::chrono::milliseconds kCloudReadLimit{5000};
    // A queued order's creation is tried this many times in a pass, these waits apart.
    static constexpr int kCreateAttempts = 3;
    static constexpr std::chrono::milliseconds kFirstRetryDelay{400};
    static constexpr std::chrono::milliseconds kSecondRetryDelay{800};
    // While orders wait in the queue, a pass runs this often.
    static constexpr std::chrono::seconds kPassInterval{30};

    // Starts a pass over the queue at once, and one whenever the connection comes back, the
    // signed-in account changes, or kPassInterval passes with orders waiting.
    OnlineOrdersRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                           CloudAuth *auth = nullptr, RepositoryEnvironment environment = {},
                           OnlineOrderBookings bookings = {});
    ~OnlineOrdersRepository() override;
    OnlineOrdersRepository(const OnlineOrdersRepository &) = delete;
    OnlineOrdersRepository &operator=(const OnlineOrdersRepository &) = delete;

    const OnlineOrderBookings &bookings() const { return m_bookings; }

    // ---- The buyer's side ----

    // Puts a new order (pending, number 0, `clientOrderId` set) in the queue and starts a pass.
    // The key (its `clientOrderId`, else its id) is answered only once the entry is on disk: a
    // failed save throws. The same `clientOrderId` twice is one entry.
    QString enqueueOrder(const OnlineOrder &order);
    // Sends the queue: each entry of the signed-in account ("createdBy") gets its document through
    // createOrder, up to kCreateAttempts times, and leaves the queue once it exists. Entries of
    // other accounts stay untouched; an entry that can't be read stays (logged once per run). A
    // pass asked for while one runs runs right after it. Never fails.
    QCoro::Task<void> flushPendingOrders();
    // The id of the order's cloud document, none on any failure. In one transaction the document
    // and the shop's counter are read: an existing document is answered as it is; otherwise the
    // counter goes up by one and the whole document is created with that number, created and
    // updated now. The document's id is the `clientOrderId`, else the order's id, else a new one.
    QCoro::Task<std::optional<QString>> createOrder(OnlineOrder order);
    // Whether the order is still waiting in the queue; false when the queue can't be read.
    bool isOrderPending(const QString &clientOrderId) const;
    // The buyer's own orders of the shop, newest first, live from the cloud; nothing is stored.
    std::unique_ptr<OnlineOrderFeed> watchBuyerOrders(const QString &shopId, const QString &buyerUserId) const;
    // One order from the cloud; none when it is missing or can't be read.
    QCoro::Task<std::optional<OnlineOrder>> getOrder(QString shopId, QString orderId) const;
    bool isFlushing() const { return m_busy; }

    // ---- The owner's side ----

    // The order moved on another device (or in a dialog opened before that move).
    static inline const QString kMovedElsewhere = QStringLiteral("حالة الطلب تغيّرت من جهاز ثاني — افتح الطلب من جديد");
    static inline const QString kOrderMissing = QStringLiteral("الطلب غير موجود");
    static inline const QString kMoveNotSaved = QStringLiteral("ما انحفظت حالة الطلب — تأكد من الاتصال وحاول مرة ثانية");
    static inline const QString kMoveRunning = QStringLiteral("الطلب قيد التحديث — انتظر لحظة");
    static inline const QString kNoCancellationReason = QStringLiteral("اكتب سبب الإلغاء");
    static inline const QString kNoRateForDollarOrder =
        QStringLiteral("ما موجود سعر صرف للدولار — حدّث سعر الصرف قبل تسليم طلب بالدولار");
    static inline const QString kStockNotesPrefix = QStringLiteral("Online order #");
    static inline const QString kCashReasonPrefix = QStringLiteral("Online order #");
    static inline const QString kOnlineOrderEmployee = QStringLiteral("online_order");
    // The key of the document that holds the id of the press that made its last move.
    static inline const QString kMoveIdKey = QStringLiteral("moveId");

    // Moves the order to `status` in one cloud transaction on its document: the move is made only
    // from a status whose nextStatuses hold `status`, and writes "status", "updatedAt" (with
    // "deliveredAt" for a delivery) and `moveId`. The move id is made once per press by the caller
    // and kept across that press's retries (empty: a new one); a transaction that finds the move
    // already made under it is a retry and goes on to the bookings. A move from any other status
    // writes nothing and is refused with kMovedElsewhere. A delivery made here books the cash of a
    // cash-on-delivery order into the session passed, once per order ("cashMovementRecorded", read
    // in the transaction). A second call for an order while one runs does nothing.
    QCoro::Task<OrderMoveOutcome> updateOrderStatus(QString shopId, QString orderId, OrderStatus status,
                                                    std::optional<QString> cashDrawerSessionId,
                                                    std::optional<QString> userId, QString moveId = {});
    // Cancels a pending order (only a pending one: it holds no stock yet) with the owner's trimmed
    // reason, by the same rule.
    QCoro::Task<OrderMoveOutcome> cancelOrder(QString shopId, QString orderId, QString reason, QString moveId = {});
    // The id of the sale movement an acceptance writes for the order's line at `index` (in the
    // order's lines sorted by product and variant): made from the order id, so a stock take run
    // again writes the same records.
    static QString acceptanceMovementId(const QString &orderId, int index);
    // The record ids a delivery's cash booking writes, made from the order id so that a booking run
    // twice writes one movement.
    static QString deliveryCashMovementId(const QString &orderId);
    // The box that notes each booking of a move (its stock, its cash, its points) before the move's
    // transaction: key <shopId>_<orderId>_<booking>, removed in the write group that commits it.
    static inline const QString kBookingsBox = QStringLiteral("pending_order_bookings");
    // Finishes the bookings noted on this device (of the shop and order, when given) that a crash
    // or a lost answer left undone: one whose move the cloud shows made under its move id and
    // whose flag is not set yet is booked (an acceptance without a new stock check: it was made
    // before the move); one whose move was not made is dropped; one whose order can't be read now
    // waits. An order whose move or finishing runs already is left alone. Answers how many were
    // booked. Runs at start, when the connection comes back and when an order is opened.
    QCoro::Task<int> finishNotedBookings(std::optional<QString> shopId = std::nullopt,
                                         std::optional<QString> orderId = std::nullopt);
    // The dinars per dollar the delivery cash of a dollar order is booked at; none when no rate is
    // loaded (then a dollar delivery is refused before its move).
    void setExchangeRateSource(std::function<std::optional<double>()> rate) { m_rate = std::move(rate); }
    // The loyalty programme's award, which lives above this layer: the application hands it over.
    void setAwardPoints(decltype(OnlineOrderBookings::awardPoints) award) { m_bookings.awardPoints = std::move(award); }

    // The shop's orders, newest first: the device's at once and 150 ms after each change of the
    // order box; the cloud's 100 newest (of the status, when one is given) are merged into the box,
    // which delivers again. Without a status every list is the box's whole content for the shop,
    // orders of every status; with one every list holds only orders of that status, the device's
    // included. Read failures are logged and never reach the listeners.
    std::shared_ptr<ListDeltaStream<OnlineOrder>> watchShopOrders(const QString &shopId,
                                                                  std::optional<OrderStatus> status = std::nullopt) const;

    // The device's orders of the shop (of the status, when given), newest first. An entry that
    // can't be read is left out (logged); a box that can't be read gives none (logged).
    QList<OnlineOrder> localOrders(const QString &shopId, std::optional<OrderStatus> status = std::nullopt) const;
    // The shop's orders created between start and end, both included, newest first: the device's
    // orders of the range, and online the cloud's orders of the range (one query, every status, no
    // limit) stored on the device (never queued) and merged by id, the cloud's copy winning.
    // Offline, or when the cloud's part fails or stays silent past kCloudReadLimit, or one of its
    // documents can't be read, the answer is the device's and `report` is marked undecided. A
    // failed read of the device's orders reaches the caller.
    QCoro::Task<QList<OnlineOrder>> getOrdersByDateRange(QString shopId, Timestamp start, Timestamp end,
                                                         ReadReport *report = nullptr) const;
    // The same by the time `by` names, newest first by that time.
    QCoro::Task<QList<OnlineOrder>> getOrdersByDateRange(QString shopId, Timestamp start, Timestamp end,
                                                         OrderDateField by, ReadReport *report = nullptr) const;

    // Stores an order's local form on the device only (an order read from the cloud is never
    // queued back), under "order_" + shop + "_" + id; a failure reaches the caller.
    void storeLocally(const OnlineOrder &order) const;
    // A cloud document as the owner's copy: the shop filled in when the document lacks it, and
    // a creation or change time that the document holds unreadably taken from the copy already on
    // the device, so a damaged date is "now" only once and the order stays on its first day.
    OnlineOrder fromCloud(const DocumentSnapshot &document, const QString &shopId) const;

    CloudQuery shopOrdersQuery(const QString &shopId, std::optional<OrderStatus> status) const;

private:
    // The device's orders of the shop, newest first; unreadable entries left out (logged). A box
    // that can't be read throws.
    QList<OnlineOrder> readLocalOrders(const QString &shopId) const;
    // Inside the creation's transaction: reads the shop's counter and writes it one higher
    // (created at 1 when missing; an absent "lastOrderNumber" counts 0); answers the number.
    static QCoro::Task<int> _generateOrderNumber(CloudTransaction &transaction, QString shopId, Clock &clock);
    QCoro::Task<void> flushPass();
    struct MoveRequest;
    QCoro::Task<OrderMoveOutcome> move(MoveRequest request);
    // Stages the acceptance's whole stock take in `saga`: every line in stock units, its cost
    // (the layers' dry run, what they don't cover at the product's cost price), the layers taken
    // with the order id, the sale movement, and the order's queued cost and "stockTaken". Answers
    // the cost; throws, with the reason the owner reads, when a line can't be taken.
    // `checked`: the sale's stock check runs first (a finished acceptance was checked before its
    // move). `noteKey`: the noted booking the saga removes when it commits.
    QCoro::Task<double> stageStockTake(OnlineOrder order, std::optional<QString> userId, SagaScope &saga,
                                       bool checked = true, QString noteKey = {});
    // The sale's stock check over the whole order: the lines summed per product and variant, refused
    // above the stock here unless the shop allows negative stock, with the sale's message.
    void checkStock(const QString &shopId, const QList<OrderItem> &lines, const QList<int> &quantities) const;
    // The delivered order's points for its client, once ("loyaltyPointsAwarded" read in the
    // delivery's transaction): the buyer's linked client, else the client whose "phone1" is the
    // order's phone; the shop's active programme's points for the total in dinars.
    // Answers whether the award was committed; its saga removes the noted booking `noteKey`.
    QCoro::Task<bool> awardDeliveryPoints(OnlineOrder order, double rate, QString noteKey);
    // The client an order's points go to: none when nobody is found; a failed lookup throws.
    QCoro::Task<std::optional<QString>> clientForPoints(const OnlineOrder &order) const;
    // Answers whether the cash was booked now (not when this device booked it already).
    bool bookDeliveryCash(const OnlineOrder &order, const QString &sessionId, const std::optional<QString> &userId,
                          double rate, const QString &noteKey);
    static QString bookingKey(const QString &shopId, const QString &orderId, const QString &booking);
    void noteBooking(const QString &key, const MoveRequest &request, const QString &booking,
                     std::optional<double> rate);
    // Drops a noted booking outside any commit; a failure is logged (the booking is then finished
    // or dropped at the next opening).
    void dropBooking(const QString &key);
    QCoro::Task<bool> finishOrderBookings(QString shopId, QString orderId, QList<QVariantMap> notes);
    void startFinishingBookings(const char *why);
    void startFlush(const char *why);
    void schedulePass();
    QCoro::Task<void> passAfterInterval(std::shared_ptr<bool> alive);

    OnlineOrderBookings m_bookings;
    std::function<std::optional<double>()> m_rate;
    // The orders a move runs for on this device.
    QSet<QString> m_moving;
    ConnectivityMonitor &m_connectivity;
    // The receiver of the connectivity and sign-in signals; gone with the repository.
    std::unique_ptr<QObject> m_signals;
    // Cleared when the repository goes, so a pass still waiting on the clock ends quietly.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_busy = false;
    bool m_flushAgain = false;
    bool m_passScheduled = false;
    // The queue keys and the stored orders already logged as unreadable in this run.
    QSet<QString> m_reportedUnreadable;
    mutable QSet<QString> m_reportedUnreadableStored;
};

extern const Provider<OnlineOrdersRepository> onlineOrdersRepositoryProvider;

} // namespace norvale
