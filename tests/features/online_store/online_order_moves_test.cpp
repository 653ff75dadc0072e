// The owner's moves of an online order over the embedded backend: each one transaction on the
// order document, allowed only along the status machine, and the delivery's cash booked once.

#include "features/online_store/data/online_orders_repository.h"

#include "core/data/repo_test_fixture.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/config/preferences_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "support/forwarding_database.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Moves one order document in a shared embedded cloud through OrderDesk objects, each a device
// with its own boxes and queue, and checks what each move leaves behind. The fixture writes the
// order straight into the cloud. A desk then moves it by a press id, and a delivery may also book
// cash into a session and award points. All devices share one cloud and one fake clock, so a race
// can be staged by slowing the order reads. An order must be put before it is moved, and queued
// follow-up writes must settle before the cloud is read for them.
const QString kShop = QStringLiteral("owner1");
const QString kOrder = QStringLiteral("order-1");

// The first test crosses this list with itself, 7 by 7, so 49 pairs. A status left out here would
// have its moves untested without any failure.
const QList<OrderStatus> kStatuses{OrderStatus::pending,   OrderStatus::accepted,       OrderStatus::preparing,
                                   OrderStatus::ready,     OrderStatus::outForDelivery, OrderStatus::delivered,
                                   OrderStatus::cancelled};

// The cloud of one device whose document reads can be made to wait on the clock, so that a
// transaction is still running when the next call comes.
class SlowReads final : public ForwardingDatabase {
public:
    // Both references are borrowed, so the wrapped database and the clock must outlive this
    // object.
    SlowReads(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using ForwardingDatabase::get;
    // Looked at when a read starts: switching it off does not shorten a wait already begun.
    bool slow = false;
    // Only the read of a single document is slowed. The using-declaration keeps the base's other
    // get overloads visible, which this override would otherwise hide.
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        // The wait comes before the inner read, so the snapshot shows the document as it is after
        // the second has passed, not as it was at the call.
        if (slow)
            co_await m_clock.sleep(std::chrono::seconds(1));
        // The path is a by-value parameter and so lives in the coroutine across the wait, which
        // makes moving it on here valid.
        co_return co_await ForwardingDatabase::get(std::move(path));
    }

private:
    Clock &m_clock;
};

// One device of the shop: its store, the drawer and the orders repository as the application
// assembles them.
struct OrderDesk {
    // Members are built in the order they are declared below, whatever the order of this list. The
    // order matters: the machine comes first because the rest borrow from it, movements before the
    // drawer that shares them, and the slowed reads and loyalty before the orders repository.
    OrderDesk(SharedCloud &cloud, const QString &uid)
        : machine(cloud, uid),
          preferences(std::make_shared<PreferencesStore>(machine.storeDir.filePath(u"preferences.ini"_s))),
          ids(preferences, machine.clock),
          movements(std::make_shared<CashMovementRepository>(machine.database, *machine.local, *machine.sync,
                                                             *machine.queue, ids, &machine.auth, environment())),
          cash(std::make_shared<CashDrawerRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                      ids, movements, environment())),
          reads(machine.database, machine.clock),
          loyalty(LoyaltyController::Services{&machine.database, machine.sync.get(), machine.queue.get(),
                                              machine.local.get(), &machine.clock, nullptr, nullptr,
                                              [uid] { return std::optional<QString>(uid); }}),
          orders(reads, *machine.local, *machine.sync, &machine.auth, environment(),
                 OnlineOrderBookings{nullptr, cash, nullptr, awardThroughLoyalty()})
    {
        // The rate is read through this desk at each call, so a test can change or clear it after
        // construction. As this lambda and the award function keep the desk's address, a desk must
        // stay where it was built.
        orders.setExchangeRateSource([this] { return rate; });
    }
    // Deliveries award points through the loyalty programme, its settings loaded first.
    std::function<QCoro::Task<bool>(QString, int, QString, QString, SagaScope &)> awardThroughLoyalty()
    {
        // The captured desk pointer lives in the function object and not in the coroutine, so that
        // object must outlive a running award. The strings are taken by value to survive the
        // suspensions; the saga is a reference that the caller keeps alive.
        return [this](QString clientId, int points, QString orderId, QString shopId,
                      SagaScope &saga) -> QCoro::Task<bool> {
            co_await loyalty.loadProgram(shopId);
            co_return co_await loyalty.awardPoints(clientId, points, orderId, shopId, &saga);
        };
    }

    // The repositories of a desk get the same clock and connectivity, so one switch on the machine
    // is seen by them together.
    RepositoryEnvironment environment() { return RepositoryEnvironment{&machine.clock, &machine.connectivity}; }
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return norvale::waitFor(std::move(task));
    }
    // A cancellation takes its own repository call and ignores the session. Its reason is padded
    // with spaces so that trimming can be checked. A fixed moveId lets a test repeat one press;
    // with an empty one the document still ends up with a move id, as the status machine test
    // expects.
    OrderMoveOutcome move(OrderStatus to, std::optional<QString> session = std::nullopt, QString moveId = {})
    {
        if (to == OrderStatus::cancelled)
            return run(orders.cancelOrder(kShop, kOrder, u" نفد المنتج "_s, moveId));
        return run(orders.updateOrderStatus(kShop, kOrder, to, session, std::optional<QString>(u"owner1"_s), moveId));
    }
    // Reads the device's own box and not the cloud, so a booking shows here even while the queue
    // has not sent it. Movements of other types are passed over, and those of every session are
    // looked at.
    QList<CashMovement> salePayments()
    {
        QList<CashMovement> out;
        const std::shared_ptr<Box> box = machine.local->box(u"cash_movements"_s);
        for (const QString &key : box->keys()) {
            const CashMovement m = CashMovement::fromMap(box->get(key).toMap(), key);
            if (m.type == CashMovementType::salePayment)
                out.append(m);
        }
        return out;
    }

    // Declared first, so it is built first and destroyed last, after the repositories that hold
    // references into it.
    Machine machine;
    std::shared_ptr<PreferencesStore> preferences;
    UnifiedArabicIdGenerator ids;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    // Only the orders repository reads through this wrapper. The drawer, the movements and loyalty
    // use the machine's database directly and are not slowed.
    SlowReads reads;
    LoyaltyController loyalty;
    OnlineOrdersRepository orders;
    // Dinars for one dollar; empty means that no rate is known. At 1500 an order of 25 dollars
    // counts as 37500 dinars.
    std::optional<double> rate = 1500;
};

class OnlineOrdersRepositoryMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop's owner id equals the uid the desk signs in with, so the moves are made as the
        // shop's owner.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        desk = std::make_unique<OrderDesk>(cloud, kShop);
    }

    CloudPath orderPath() const { return CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s, kOrder}); }
    // Writes the whole document anew, so nothing of an earlier move stays. The status loop relies
    // on this: the cancellationReason left by pending to cancelled must be gone when accepted to
    // preparing is checked.
    void putOrder(OrderStatus status, double total = 25500, QString currency = u"IQD"_s,
                  PaymentMethod method = PaymentMethod::cashOnDelivery)
    {
        OnlineOrder o;
        o.shopId = kShop;
        o.orderNumber = 7;
        o.status = status;
        o.paymentMethod = method;
        o.subtotal = o.total = total;
        o.currency = currency;
        // Ten minutes in the past, so that an updatedAt written by a move differs from the stored
        // one.
        o.createdAt = o.updatedAt = clock.now().addSeconds(-600);
        o.customer.name = u"زينب"_s;
        // The points tests store the buyer's link to a client under this same id.
        o.createdBy = u"buyer1"_s;
        norvale::waitFor(cloud.trusted().set(orderPath(), o.toMap()));
    }
    // Dereferences the snapshot's data without a check, so the order must have been put first.
    QVariantMap cloudOrder() { return *norvale::waitFor(cloud.trusted().get(orderPath())).data(); }

    // Clock, cloud and desk are built in this order and destroyed in reverse, since each uses the
    // one before it.
    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
    std::unique_ptr<OrderDesk> desk;
};

TEST_F(OnlineOrdersRepositoryMoveTest, EveryMoveFromEveryStatusIsMadeOnlyAlongTheStatusMachine)
{
    for (OrderStatus from : kStatuses) {
        for (OrderStatus to : kStatuses) {
            SCOPED_TRACE(QString(orderStatusValue(from) + u" -> "_s + orderStatusValue(to)).toStdString());
            putOrder(from);
            const QVariantMap before = cloudOrder();
            // Without this step a refused move that wrongly touched updatedAt could write the time
            // it already had and go unnoticed.
            clock.advance(std::chrono::seconds(5));
            // Cancelling has a rule of its own: only a pending order can be cancelled, so accepted
            // to cancelled is expected to be refused. The other expectations come from
            // nextStatuses itself, so a change to the status machine changes them here without an
            // edit.
            const bool allowed = to == OrderStatus::cancelled ? from == OrderStatus::pending
                                                              : nextStatuses(from).contains(to);
            const OrderMoveOutcome outcome = desk->move(to);
            // Lets late writes arrive before the document is compared, so that a refused move that
            // queued something would show too.
            desk->machine.settle();
            const QVariantMap after = cloudOrder();
            EXPECT_EQ(outcome.done, allowed);
            if (!allowed) {
                // The pairs of equal statuses are covered as well: each move here is a new press,
                // so accepted to accepted is not taken for a retry.
                EXPECT_EQ(outcome.reason, OnlineOrdersRepository::kMovedElsewhere);
                EXPECT_EQ(after, before) << "a refused move writes nothing";
                continue;
            }
            EXPECT_EQ(after.value(u"status"_s).toString(), orderStatusValue(to));
            EXPECT_EQ(after.value(u"updatedAt"_s).value<Timestamp>(), clock.now());
            EXPECT_FALSE(after.value(OnlineOrdersRepository::kMoveIdKey).toString().isEmpty());
            EXPECT_EQ(after.contains(u"deliveredAt"_s), to == OrderStatus::delivered);
            if (to == OrderStatus::cancelled)
                EXPECT_EQ(after.value(u"cancellationReason"_s).toString(), u"نفد المنتج"_s) << "trimmed";
            else
                EXPECT_FALSE(after.contains(u"cancellationReason"_s));
        }
    }
    // No session is passed and no loyalty programme is stored, so even the moves to delivered have
    // nothing to book.
    EXPECT_TRUE(desk->machine.queue->list().records.isEmpty()) << "moves without bookings queue nothing";
}

TEST_F(OnlineOrdersRepositoryMoveTest, ARetriedPressGoesOnButAnotherPressOnAMovedOrderIsRefused)
{
    putOrder(OrderStatus::pending);
    ASSERT_TRUE(desk->move(OrderStatus::accepted, std::nullopt, u"press-1"_s).done);
    const QVariantMap moved = cloudOrder();
    // A repeated write would now carry a later updatedAt, and the comparison with the saved copy
    // would fail.
    clock.advance(std::chrono::seconds(3));

    const OrderMoveOutcome retry = desk->move(OrderStatus::accepted, std::nullopt, u"press-1"_s);
    EXPECT_TRUE(retry.done) << "the same press, its answer lost: the move is already made";
    EXPECT_EQ(cloudOrder(), moved) << "and nothing is written again";

    // Target and status are those of the retry; only the id differs. The document holds press-1,
    // so press-2 counts as somebody else's move and accepted cannot follow accepted.
    const OrderMoveOutcome second = desk->move(OrderStatus::accepted, std::nullopt, u"press-2"_s);
    EXPECT_FALSE(second.done);
    EXPECT_EQ(second.reason, OnlineOrdersRepository::kMovedElsewhere);
    EXPECT_EQ(cloudOrder(), moved);
}

TEST_F(OnlineOrdersRepositoryMoveTest, ACancellationFromADialogOpenedBeforeAColleagueAcceptedIsRefused)
{
    putOrder(OrderStatus::pending);
    // A second device under the same uid, with its own boxes and its own repository. The two meet
    // only in the cloud, so nothing kept in memory by one can warn the other.
    OrderDesk colleague(cloud, kShop);
    // Both dialogs show the order pending; the colleague accepts first.
    ASSERT_TRUE(colleague.move(OrderStatus::accepted).done);
    const OrderMoveOutcome cancel = desk->move(OrderStatus::cancelled);
    EXPECT_FALSE(cancel.done);
    EXPECT_EQ(cancel.reason, OnlineOrdersRepository::kMovedElsewhere);
    EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"accepted"_s);
    EXPECT_FALSE(cloudOrder().contains(u"cancellationReason"_s));
}

TEST_F(OnlineOrdersRepositoryMoveTest, ASecondCallForAnOrderWhileOneRunsDoesNothing)
{
    putOrder(OrderStatus::pending);
    // The first call then stops inside its transaction's read, which leaves time for the second to
    // be made.
    desk->reads.slow = true;
    std::optional<OrderMoveOutcome> one, two;
    auto first = desk->orders
                     .updateOrderStatus(kShop, kOrder, OrderStatus::accepted, std::nullopt, std::nullopt, u"press-1"_s)
                     .then([&](OrderMoveOutcome o) { one = o; });
    // Its id differs from the first one's, so it cannot pass as a retry of the same press.
    auto second = desk->orders
                      .updateOrderStatus(kShop, kOrder, OrderStatus::accepted, std::nullopt, std::nullopt, u"press-2"_s)
                      .then([&](OrderMoveOutcome o) { two = o; });
    // The reads wait on the fake clock, which has to move on a second before the first call can
    // end; runUntil does that.
    ASSERT_TRUE(desk->machine.runUntil([&] { return one && two; }));
    EXPECT_TRUE(one->done);
    EXPECT_FALSE(two->done);
    // This answer comes from the repository that is already busy with the order. Two devices
    // racing each other get kMovedElsewhere instead, as the test with the manager shows.
    EXPECT_EQ(two->reason, OnlineOrdersRepository::kMoveRunning);
    EXPECT_EQ(cloudOrder().value(OnlineOrdersRepository::kMoveIdKey).toString(), u"press-1"_s);
}

TEST_F(OnlineOrdersRepositoryMoveTest, AMissingOrderOrAnEmptyCancellationReasonIsNotDone)
{
    // No order has been put yet at this point.
    EXPECT_EQ(desk->move(OrderStatus::accepted).reason, OnlineOrdersRepository::kOrderMissing);
    putOrder(OrderStatus::pending);
    // Calls the repository directly because the desk's move always passes a real reason. Three
    // spaces trim to nothing and count as none.
    const OrderMoveOutcome blank = desk->run(desk->orders.cancelOrder(kShop, kOrder, u"   "_s));
    EXPECT_FALSE(blank.done);
    EXPECT_EQ(blank.reason, OnlineOrdersRepository::kNoCancellationReason);
    EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"pending"_s);
}

struct DeliveryCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters, digits or underscores.
    const char *name;
    PaymentMethod method;
    // Whether the delivery passes the session. The test opens one in either case.
    bool session;
    QString currency;
    // In the currency above, not converted.
    double total;
    // The movement booked, when one is.
    std::optional<double> amountIqd, amountUsd, amountInPrimary;
};

class OnlineOrderDeliveryCashTest : public OnlineOrdersRepositoryMoveTest,
                                    public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(OnlineOrderDeliveryCashTest, ADeliveryBooksItsCashOnceWhenPaidOnDeliveryIntoTheSessionPassed)
{
    const DeliveryCase c = GetParam();
    putOrder(OrderStatus::outForDelivery, c.total, c.currency, c.method);
    const CashDrawerSession session = desk->run(desk->cash->openSession(kShop, kShop, 0));
    // The session stays open even when it is not passed, so the case without one shows that the
    // repository does not look up an open session by itself.
    const std::optional<QString> sessionId = c.session ? std::optional<QString>(session.id) : std::nullopt;

    ASSERT_TRUE(desk->move(OrderStatus::delivered, sessionId, u"press-1"_s).done);
    // The same press again, as after a lost answer: the flag (read in the transaction) or the
    // movement's fixed id keep it one booking.
    desk->machine.settle();
    ASSERT_TRUE(desk->move(OrderStatus::delivered, sessionId, u"press-1"_s).done);
    desk->machine.settle();

    const QList<CashMovement> booked = desk->salePayments();
    const CashDrawerSession after = *desk->run(desk->cash->getCurrentOpenSession(kShop));
    // An empty amountIqd stands for no booking at all. The other two amounts are dereferenced
    // further down, so a case fills in all three or none.
    if (!c.amountIqd) {
        EXPECT_TRUE(booked.isEmpty());
        // The flag must be absent, not merely false.
        EXPECT_FALSE(cloudOrder().contains(u"cashMovementRecorded"_s));
        EXPECT_EQ(after.totalSalesCashIqd, 0);
        EXPECT_EQ(after.totalSalesCashUsd, 0);
        return;
    }
    ASSERT_EQ(booked.size(), 1);
    const CashMovement &m = booked.first();
    EXPECT_EQ(m.sessionId, session.id);
    EXPECT_EQ(m.employeeId, u"owner1"_s);
    EXPECT_EQ(m.reason, std::optional<QString>(u"Online order #7"_s));
    EXPECT_EQ(m.relatedDocumentId, std::optional<QString>(kOrder));
    EXPECT_EQ(m.amountIqd, *c.amountIqd);
    EXPECT_EQ(m.amountUsd, *c.amountUsd);
    EXPECT_EQ(m.amountInPrimaryCurrency, *c.amountInPrimary);
    // The session's total is the second witness against double booking: two presses of the 25500
    // case leave 25500 and not 51000.
    EXPECT_EQ(after.totalSalesCashIqd, *c.amountIqd);
    EXPECT_EQ(after.totalSalesCashUsd, *c.amountUsd);
    EXPECT_EQ(cloudOrder().value(u"cashMovementRecorded"_s), QVariant(true));
}

// In the dollar case 25 dollars at the desk's rate of 1500 give 37500 in the primary currency,
// while the drawer takes 25 dollars and no dinars. Its amountIqd is therefore 0 and not empty, as
// a movement is still expected. Empty braces mean that nothing is booked.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, OnlineOrderDeliveryCashTest,
    ::testing::Values(
        DeliveryCase{"CashOnDeliveryWithSession", PaymentMethod::cashOnDelivery, true, u"IQD"_s, 25500, 25500, 0, 25500},
        DeliveryCase{"CashOnDeliveryWithoutSession", PaymentMethod::cashOnDelivery, false, u"IQD"_s, 25500, {}, {}, {}},
        DeliveryCase{"PaidOnline", PaymentMethod::online, true, u"IQD"_s, 25500, {}, {}, {}},
        DeliveryCase{"BankTransfer", PaymentMethod::bankTransfer, true, u"IQD"_s, 25500, {}, {}, {}},
        DeliveryCase{"DollarsAtTheShopsRate", PaymentMethod::cashOnDelivery, true, u"USD"_s, 25, 0, 25, 37500}),
    [](const ::testing::TestParamInfo<DeliveryCase> &p) { return std::string(p.param.name); });

TEST_F(OnlineOrdersRepositoryMoveTest, OfTwoDevicesDeliveringAtOnceOneMovesAndBooksAndTheOtherIsRefused)
{
    putOrder(OrderStatus::outForDelivery);
    OrderDesk manager(cloud, kShop);
    // Each device opens its own session, so the assertions can tell into which drawer the cash
    // went.
    const CashDrawerSession ownerSession = desk->run(desk->cash->openSession(kShop, kShop, 0));
    const CashDrawerSession managerSession = manager.run(manager.cash->openSession(kShop, kShop, 0));
    // Both read the order before either writes.
    desk->reads.slow = true;
    manager.reads.slow = true;
    std::optional<OrderMoveOutcome> first, second;
    auto a = desk->orders
                 .updateOrderStatus(kShop, kOrder, OrderStatus::delivered, ownerSession.id, u"owner1"_s, u"press-a"_s)
                 .then([&](OrderMoveOutcome o) { first = o; });
    auto b = manager.orders
                 .updateOrderStatus(kShop, kOrder, OrderStatus::delivered, managerSession.id, u"owner1"_s, u"press-b"_s)
                 .then([&](OrderMoveOutcome o) { second = o; });
    // The clock and the cloud are shared, so running one machine carries the other's call forward
    // too.
    ASSERT_TRUE(desk->machine.runUntil([&] { return first && second; }));
    // The order reads that follow should no longer wait for the clock.
    desk->reads.slow = manager.reads.slow = false;
    desk->machine.settle();
    manager.machine.settle();

    ASSERT_NE(first->done, second->done) << "exactly one delivers";
    // Which device wins is left open, and the checks are written for either result.
    OrderDesk &winner = first->done ? *desk : manager;
    OrderDesk &loser = first->done ? manager : *desk;
    // The loser finds the order delivered under the other press id, so its call is neither a retry
    // nor an allowed move.
    EXPECT_EQ((first->done ? second : first)->reason, OnlineOrdersRepository::kMovedElsewhere);
    EXPECT_EQ(winner.salePayments().size(), 1);
    EXPECT_TRUE(loser.salePayments().isEmpty());
    EXPECT_EQ(winner.run(winner.cash->getCurrentOpenSession(kShop))->totalSalesCashIqd, 25500);
    // The refused device must leave its own drawer alone, or the same 25500 would be counted in
    // two sessions.
    EXPECT_EQ(loser.run(loser.cash->getCurrentOpenSession(kShop))->totalSalesCashIqd, 0);
    EXPECT_EQ(cloudOrder().value(u"cashMovementRecorded"_s), QVariant(true));
}

TEST_F(OnlineOrdersRepositoryMoveTest, ADeliveryRetriedAfterItsCashCommittedBooksOneMovement)
{
    putOrder(OrderStatus::outForDelivery);
    const CashDrawerSession session = desk->run(desk->cash->openSession(kShop, kShop, 0));
    // The writes of opening the session leave the queue first, so that what waits in it later
    // belongs to the delivery.
    desk->machine.settle();
    // The queue waits: the cloud's flag is not set when the same press comes again.
    desk->machine.connectivity.setOnline(false);
    // Going offline here holds back the queue, while the order's transaction still reaches the
    // embedded cloud. The move is therefore done although its follow-up writes are not.
    ASSERT_TRUE(desk->move(OrderStatus::delivered, session.id, u"press-1"_s).done);
    // The cloud's flag cannot stop this press, as it is still unset. What keeps the booking single
    // is the movement's fixed id.
    ASSERT_TRUE(desk->move(OrderStatus::delivered, session.id, u"press-1"_s).done);
    EXPECT_FALSE(cloudOrder().contains(u"cashMovementRecorded"_s));
    EXPECT_EQ(desk->salePayments().size(), 1);
    EXPECT_EQ(desk->run(desk->cash->getCurrentOpenSession(kShop))->totalSalesCashIqd, 25500) << "raised once";
    // The device's own side of the booking is complete: only queued cloud writes remain, and no
    // booking is left to be finished later.
    EXPECT_TRUE(desk->machine.local->getPendingOrderBookings().isEmpty());

    desk->machine.connectivity.setOnline(true);
    ASSERT_TRUE(desk->machine.runUntil([&] { return desk->machine.queue->size() == 0; }));
    EXPECT_EQ(cloudOrder().value(u"cashMovementRecorded"_s), QVariant(true));
    // The movements lie beneath their session, so collectionOf gives a path of several parts,
    // which is split before it joins the shop's segments.
    const QuerySnapshot movements = norvale::waitFor(cloud.trusted().get(CloudQuery::collection(
        CloudPath::fromSegments(QStringList{u"shops"_s, kShop} + CashMovementRepository::collectionOf(*session.id).split(u'/')))));
    int ofOrder = 0;
    // Counts by the order's id, so other movements of the session would not disturb the result.
    for (const DocumentSnapshot &doc : movements.docs())
        ofOrder += doc.data()->value(u"relatedDocumentId"_s).toString() == kOrder ? 1 : 0;
    EXPECT_EQ(ofOrder, 1);
    const DocumentSnapshot cloudSession = norvale::waitFor(
        cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, CashDrawerRepository::kSessionsCollection, *session.id})));
    ASSERT_TRUE(cloudSession.exists());
    // The queued raise must also arrive only once: the cloud's session shows one delivery's cash
    // and not two.
    EXPECT_EQ(cloudSession.data()->value(u"totalSalesCashIqd"_s).toDouble(), 25500);
}

TEST_F(OnlineOrdersRepositoryMoveTest, ADollarDeliveryWithoutARateIsRefusedBeforeItsMove)
{
    putOrder(OrderStatus::outForDelivery, 25, u"USD"_s);
    const CashDrawerSession session = desk->run(desk->cash->openSession(kShop, kShop, 0));
    // Works after construction because the repository asks for the rate at each call. A session is
    // passed below, so cash is due and the rate is needed.
    desk->rate.reset();
    const OrderMoveOutcome outcome = desk->move(OrderStatus::delivered, session.id);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.reason, OnlineOrdersRepository::kNoRateForDollarOrder);
    // Checking the rate after the move would leave an order delivered with no cash booked for it.
    // The order has to stay out for delivery so that it can be delivered once a rate is there.
    EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"out_for_delivery"_s);
    EXPECT_TRUE(desk->salePayments().isEmpty());
}

struct PointsCase {
    const char *name;
    double total;
    // As a buyer might type it, with spaces and a leading zero; the clients are stored without
    // either.
    QString phone;
    // The programme's settings; empty: none stored.
    QVariantMap settings;
    // The buyer's linked client, when the buyer document names one.
    std::optional<QString> linkedClient;
    // The client credited and his points; none: nothing awarded.
    std::optional<QString> client;
    int points = 0;
};

class OnlineOrderDeliveryPointsTest : public OnlineOrdersRepositoryMoveTest,
                                      public ::testing::WithParamInterface<PointsCase> {};

TEST_P(OnlineOrderDeliveryPointsTest, ADeliveryAwardsTheClientsPointsOnceInTheLoyaltyHistory)
{
    const PointsCase c = GetParam();
    const auto shopDoc = [&](const QString &collection, const QString &id, const QVariantMap &data) {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, collection, id}), data));
    };
    // The three clients part the ways of finding one. The first matches by phone1 once the order's
    // number is brought to the stored form, 0770 123 4567 to 7701234567. The second has its
    // matching number only in phone2, and the third can be reached only through the buyer's link.
    shopDoc(u"clients"_s, u"c-phone1"_s, {{u"name"_s, u"سارة"_s}, {u"phone1"_s, u"7701234567"_s}});
    shopDoc(u"clients"_s, u"c-phone2"_s, {{u"name"_s, u"علي"_s}, {u"phone1"_s, u"7800000000"_s}, {u"phone2"_s, u"7709999999"_s}});
    shopDoc(u"clients"_s, u"c-linked"_s, {{u"name"_s, u"مريم"_s}, {u"phone1"_s, u"7500000000"_s}});
    if (!c.settings.isEmpty())
        shopDoc(u"settings"_s, u"loyalty_program"_s, c.settings);
    if (c.linkedClient)
        shopDoc(u"buyers"_s, u"buyer1"_s, {{u"linkedClientId"_s, *c.linkedClient}});
    // Paid online and delivered without a session, so no cash is booked and only the points are at
    // work.
    putOrder(OrderStatus::outForDelivery, c.total, u"IQD"_s, PaymentMethod::online);
    // The update replaces the whole customer map, so name, phone and address are given together.
    norvale::waitFor(cloud.trusted().update(orderPath(), {{u"customer"_s, QVariantMap{{u"name"_s, u"زبون"_s}, {u"phone"_s, c.phone}, {u"address"_s, u"بغداد"_s}}}}));

    ASSERT_TRUE(desk->move(OrderStatus::delivered, std::nullopt, u"press-1"_s).done);
    desk->machine.settle();
    // The same press again after a lost answer: still one award.
    ASSERT_TRUE(desk->move(OrderStatus::delivered, std::nullopt, u"press-1"_s).done);
    desk->machine.settle();

    // The entry's id is made from the order's id and so is the same for each press. A repeated
    // award meets the existing entry instead of adding another.
    const DocumentSnapshot log = norvale::waitFor(cloud.trusted().get(
        CloudPath::fromSegments({u"shops"_s, kShop, u"loyalty_transactions"_s, kOrder + u"_earned"_s})));
    if (!c.client) {
        EXPECT_FALSE(log.exists());
        EXPECT_FALSE(cloudOrder().contains(u"loyaltyPointsAwarded"_s)) << "nothing written";
        return;
    }
    ASSERT_TRUE(log.exists());
    EXPECT_EQ(log.data()->value(u"points"_s).toInt(), c.points);
    const DocumentSnapshot account = norvale::waitFor(
        cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, u"loyalty_accounts"_s, *c.client})));
    ASSERT_TRUE(account.exists()) << "a client without an account gets one";
    // Both totals are compared exactly, so an award made twice would show as 50 instead of 25.
    EXPECT_EQ(account.data()->value(u"currentPoints"_s).toInt(), c.points);
    EXPECT_EQ(account.data()->value(u"lifetimePoints"_s).toInt(), c.points);
    EXPECT_EQ(account.data()->value(u"redeemedPoints"_s).toInt(), 0);
    EXPECT_FALSE(account.data()->value(u"clientName"_s).toString().isEmpty()) << "the new account is named";
    EXPECT_EQ(cloudOrder().value(u"loyaltyPointsAwarded"_s), QVariant(true));
}

// With pointsPerDinar at 1.0 the cases expect one point for each full thousand dinars: 25500 gives
// 25, the rest being dropped, and 999 gives none.
const QVariantMap kActive{{u"isActive"_s, true}, {u"pointsPerDinar"_s, 1.0}, {u"dinarPerPoint"_s, 10.0}};

// A programme without isActive counts as switched off. A number found only in phone2 earns
// nothing. In the linked case the phone would match c-phone1, yet the points go to c-linked, so
// the buyer's link comes before the phone.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, OnlineOrderDeliveryPointsTest,
    ::testing::Values(
        PointsCase{"PhoneOneEarns", 25500, u"0770 123 4567"_s, kActive, std::nullopt, u"c-phone1"_s, 25},
        PointsCase{"BelowAThousandDinarsNone", 999, u"0770 123 4567"_s, kActive, std::nullopt, std::nullopt, 0},
        PointsCase{"ProgrammeWithoutIsActiveNone", 25500, u"0770 123 4567"_s,
                   QVariantMap{{u"pointsPerDinar"_s, 1.0}}, std::nullopt, std::nullopt, 0},
        PointsCase{"NoProgrammeNone", 25500, u"0770 123 4567"_s, {}, std::nullopt, std::nullopt, 0},
        PointsCase{"PhoneTwoOnlyNone", 25500, u"07709999999"_s, kActive, std::nullopt, std::nullopt, 0},
        PointsCase{"LinkedClientEarns", 25500, u"0770 123 4567"_s, kActive, u"c-linked"_s, u"c-linked"_s, 25}),
    [](const ::testing::TestParamInfo<PointsCase> &p) { return std::string(p.param.name); });

} // namespace
} // namespace norvale::test
