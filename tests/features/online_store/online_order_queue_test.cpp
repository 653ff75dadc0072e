// The buyer's queue over the embedded backend with a fake clock: an order placed offline reaches
// the shop once, with one number of the shop's own, as soon as the line comes back; nothing is
// lost on the buyer's device, and nothing is made twice.

#include "features/online_store/data/online_orders_repository.h"

#include "core/data/repo_test_fixture.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "support/online_store_buyer.h"

#include <gtest/gtest.h>

#include <QSet>

namespace norvale::test {
namespace {

// Places orders through a buyer device's local queue and then looks at the shop's order documents
// and its number counter in a shared embedded cloud. An order is first saved in the device's
// pending box; a flush creates its document under the clientOrderId and raises the counter, and
// the entry then leaves the box. The tests steer this through the connection, injected commit
// faults, the signed-in account and a fake clock. After an offline enqueue they wait for the flush
// to rest, so that a later send comes from the event under test.
const QString kShop = QStringLiteral("owner1");

// One device of a buyer: an anonymous account of the embedded backend, and its repository (on the
// machine's own database, or on the wrapper whose commits a test makes fail).
struct BuyerDevice {
    BuyerDevice(SharedCloud &cloud, const QString &uid, bool throughFlaky = false)
        : machine(cloud, uid), buyer{kShop, uid}
    {
        // Done before the repository is made, because a repository sends waiting entries on its
        // own and only those of the signed-in account.
        machine.auth.signIn(uid, /*anonymous=*/true);
        repository = makeRepository(throughFlaky);
    }

    // Each repository made here works on the same boxes and queue. Calling this again can
    // therefore stand for a second instance or for the next start of the app.
    std::unique_ptr<OnlineOrdersRepository> makeRepository(bool throughFlaky = false)
    {
        CloudDatabase &db = throughFlaky ? static_cast<CloudDatabase &>(machine.flaky) : machine.database;
        return std::make_unique<OnlineOrdersRepository>(db, *machine.local, *machine.sync, &machine.auth,
                                                        RepositoryEnvironment{&machine.clock, &machine.connectivity});
    }

    // Declared before the repository and so destroyed after it, as the repository refers to the
    // machine's store, clock and connectivity.
    Machine machine;
    StoreBuyer buyer;
    std::unique_ptr<OnlineOrdersRepository> repository;
};

class OnlineOrdersRepositoryQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
    }

    // Empty when no document with this id exists, which the tests use to show that nothing was
    // sent.
    std::optional<QVariantMap> document(const QString &id)
    {
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s, id})))
            .data();
    }
    QList<DocumentSnapshot> documents()
    {
        return norvale::waitFor(cloud.trusted().get(CloudQuery::collection(
                                    CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s}))))
            .docs();
    }
    // Empty until the shop's first order is created: the counter is not set up beforehand, and the
    // first number is 1.
    std::optional<QVariantMap> counter()
    {
        return norvale::waitFor(
                   cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, u"shop_counter"_s, u"counter"_s})))
            .data();
    }
    // Runs the event loop and the clock until the queue of `device` is empty and it rests.
    bool sent(BuyerDevice &device, const QString &key, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        // Both conditions are needed. The entry can be gone while its flush is still ending, and
        // the next step of a test would then overlap with it. The limit is time on the fake clock;
        // ten seconds is too short for a send that waits for the 30-second pass.
        return device.machine.runUntil(
            [&] { return !device.repository->isOrderPending(key) && !device.repository->isFlushing(); }, limit);
    }

    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
};

TEST_F(OnlineOrdersRepositoryQueueTest, AnOrderPlacedOfflineReachesTheShopOnceWithItsNumberWhenTheLineComesBack)
{
    BuyerDevice device(cloud, u"buyer1"_s);
    device.machine.setOnline(false);
    // The expected total comes from here: 2 times 3000 plus 1500 for the lines, and 2000 on top,
    // makes 9500.
    const OnlineOrder placed = device.buyer.order(
        {StoreBuyer::line(u"p1"_s, u"شاي"_s, 3000, 2), StoreBuyer::line(u"p2"_s, u"سكر"_s, 1500, 1)}, clock.now(), 2000);
    const QString key = device.repository->enqueueOrder(placed);
    EXPECT_EQ(key, *placed.clientOrderId);
    EXPECT_TRUE(device.machine.local->isPendingOnlineOrder(key)) << "on disk before the key is answered";
    // Lets an attempt made while offline run out, so that the send further down is owed to the
    // connection alone.
    device.machine.runUntil([&] { return !device.repository->isFlushing(); });
    EXPECT_TRUE(device.repository->isOrderPending(key));
    EXPECT_FALSE(document(key).has_value()) << "nothing reached the cloud offline";

    // Sets checkout and creation three minutes apart, so that the check on createdAt can tell them
    // from each other.
    clock.advance(std::chrono::minutes(3));
    const Timestamp backOnline = clock.now();
    device.machine.setOnline(true);  // no second enqueue: the line coming back sends it
    ASSERT_TRUE(sent(device, key));

    const std::optional<QVariantMap> stored = document(key);
    ASSERT_TRUE(stored.has_value()) << "one document under the clientOrderId";
    EXPECT_EQ(documents().size(), 1);
    const OnlineOrder created = OnlineOrder::fromMap(*stored, key);
    EXPECT_EQ(created.orderNumber, 1);
    EXPECT_EQ(created.items, placed.items);
    EXPECT_EQ(created.total, 9500.0);
    EXPECT_EQ(created.createdBy, u"buyer1"_s);
    EXPECT_EQ(created.status, OrderStatus::pending);
    EXPECT_GE(created.createdAt, backOnline) << "created at the moment of creation, not of checkout";
    EXPECT_EQ(created.updatedAt, created.createdAt);
    const std::optional<QVariantMap> count = counter();
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(count->value(u"lastOrderNumber"_s).toLongLong(), 1);
    // Order and counter carry the very same time, as they are written together. A number is thus
    // not taken without its order.
    EXPECT_EQ(count->value(u"updatedAt"_s).value<Timestamp>(), created.createdAt);
    EXPECT_FALSE(device.repository->isOrderPending(key));

    // The buyer sees it in its own list and reads it.
    const std::unique_ptr<OnlineOrderFeed> mine = device.repository->watchBuyerOrders(kShop, u"buyer1"_s);
    ASSERT_TRUE(device.machine.runUntil([&] { return mine->latest().has_value(); }));
    ASSERT_EQ(mine->latest()->size(), 1);
    EXPECT_EQ(mine->latest()->first().id, key);
    const std::optional<OnlineOrder> read = norvale::waitFor(device.repository->getOrder(kShop, key));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->orderNumber, 1);
    EXPECT_FALSE(norvale::waitFor(device.repository->getOrder(kShop, u"missing"_s)).has_value());

    // A second device signed in as the owner: its own (empty) box first, then the cloud's order.
    Machine owner(cloud, kShop);
    OnlineOrdersRepository shopSide(owner.database, *owner.local, *owner.sync, &owner.auth,
                                    RepositoryEnvironment{&clock, &owner.connectivity});
    auto list = shopSide.watchShopOrders(kShop);
    QList<QList<OnlineOrder>> lists;
    auto subscription = list->listen(nullptr, [&](const QList<OnlineOrder> &orders) { lists.append(orders); });
    // Waits for the last list and not for a fixed number of them, since the feed may report more
    // than once on the way.
    ASSERT_TRUE(owner.runUntil([&] { return !lists.isEmpty() && lists.last().size() == 1; }));
    EXPECT_TRUE(lists.first().isEmpty()) << "the device's copies first";
    EXPECT_EQ(lists.last().first().orderNumber, 1);
    // Watching the shop's orders also stores them on the device, where they can be read without
    // the cloud.
    EXPECT_TRUE(owner.local->getOnlineOrder(kShop, key).has_value()) << "its local copy";
}

TEST_F(OnlineOrdersRepositoryQueueTest, OneOrderQueuedTwiceOrByTwoRepositoriesAtOnceIsOneDocumentWithOneNumber)
{
    BuyerDevice device(cloud, u"buyer1"_s);
    device.machine.setOnline(false);
    const OnlineOrder placed = device.buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 3000, 1)}, clock.now());
    const QString key = device.repository->enqueueOrder(placed);
    // The key is the order's clientOrderId, so queuing the same order again lands on the same
    // entry.
    EXPECT_EQ(device.repository->enqueueOrder(placed), key) << "a second tap";
    EXPECT_EQ(device.machine.local->getPendingOnlineOrders().size(), 1);
    device.machine.runUntil([&] { return !device.repository->isFlushing(); });

    // A second instance on the same queue; the line comes back for both at the same moment.
    std::unique_ptr<OnlineOrdersRepository> second = device.makeRepository();
    // The new repository finds the entry in the shared box; its offline attempt must be over
    // before both are released together.
    device.machine.runUntil([&] { return !second->isFlushing(); });
    device.machine.setOnline(true);
    // The sent helper watches one repository only, and here both have to be at rest before the
    // documents are counted.
    ASSERT_TRUE(device.machine.runUntil([&] {
        return !device.repository->isOrderPending(key) && !device.repository->isFlushing() && !second->isFlushing();
    }, std::chrono::seconds(10)));
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(document(key)->value(u"orderNumber"_s).toLongLong(), 1);
    EXPECT_EQ(counter()->value(u"lastOrderNumber"_s).toLongLong(), 1) << "the counter raised once";

    // An existing document answers its id and writes nothing.
    const std::optional<QString> again = norvale::waitFor(device.repository->createOrder(placed));
    EXPECT_EQ(again, key);
    EXPECT_EQ(counter()->value(u"lastOrderNumber"_s).toLongLong(), 1);
}

TEST_F(OnlineOrdersRepositoryQueueTest, AnOrderLeftQueuedWhenTheAppClosedIsSentByTheNextStart)
{
    BuyerDevice device(cloud, u"buyer1"_s);
    device.machine.setOnline(false);
    const QString key = device.repository->enqueueOrder(device.buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 1, 1)}, clock.now()));
    device.machine.runUntil([&] { return !device.repository->isFlushing(); });
    // Destroys the repository but keeps the machine, so the entry remains in the box as it would
    // on disk.
    device.repository.reset();  // the app closes
    device.machine.setOnline(true);
    // The condition is never met, so this simply runs one second. It shows that the return of the
    // connection sends nothing once the repository is gone.
    device.machine.runUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_FALSE(document(key).has_value());
    device.repository = device.makeRepository();  // the next start
    ASSERT_TRUE(sent(device, key));
    EXPECT_EQ(document(key)->value(u"orderNumber"_s).toLongLong(), 1);
}

TEST_F(OnlineOrdersRepositoryQueueTest, ACommitAppliedWhoseAnswerIsLostIsRetriedAndFindsItsDocument)
{
    BuyerDevice device(cloud, u"buyer1"_s, /*throughFlaky=*/true);
    int commits = 0;
    device.machine.flaky.nextFault = [&] {
        // The first commit is applied but reported as failed; later ones pass. The buyer's device
        // cannot tell this from a commit that was never made, so it has to try again.
        return ++commits == 1 ? FlakyDatabase::Fault::LoseAnswerAfter : FlakyDatabase::Fault::None;
    };
    const QString key = device.repository->enqueueOrder(device.buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 1, 1)}, clock.now()));
    ASSERT_TRUE(sent(device, key));
    EXPECT_EQ(device.machine.flaky.faults, 1);
    EXPECT_EQ(documents().size(), 1);
    // The retry finds the document under the clientOrderId and takes it as its own result. A
    // second creation would have shown number 2.
    EXPECT_EQ(document(key)->value(u"orderNumber"_s).toLongLong(), 1) << "the same number";
    EXPECT_EQ(counter()->value(u"lastOrderNumber"_s).toLongLong(), 1) << "the counter raised once";
}

TEST_F(OnlineOrdersRepositoryQueueTest, ThreeBuyersOrderingAtOnceGetOneTwoAndThree)
{
    std::vector<std::unique_ptr<BuyerDevice>> devices;
    QStringList keys;
    for (const QString &uid : {u"b1"_s, u"b2"_s, u"b3"_s}) {
        // Held by pointer because each device's repository refers to its machine, which must not
        // move when the vector grows.
        devices.push_back(std::make_unique<BuyerDevice>(cloud, uid));
        devices.back()->machine.setOnline(false);
        keys.append(devices.back()->repository->enqueueOrder(
            devices.back()->buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 1, 1)}, clock.now())));
        devices.back()->machine.runUntil([&] { return !devices.back()->repository->isFlushing(); });
    }
    // The devices were kept offline until now, so the three orders compete for the counter
    // together instead of being sent one after another.
    for (auto &device : devices)
        device->machine.setOnline(true);
    // Waiting for one device moves the shared clock for the others too, so a later one may already
    // be finished when its turn comes.
    for (qsizetype i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(sent(*devices[i], keys[i])) << keys[i].toStdString();
    QSet<qint64> numbers;
    for (const QString &key : keys)
        numbers.insert(document(key)->value(u"orderNumber"_s).toLongLong());
    // Which buyer gets which number is left open; only the set of numbers is fixed.
    EXPECT_EQ(numbers, (QSet<qint64>{1, 2, 3})) << "no number twice, none skipped";
    EXPECT_EQ(counter()->value(u"lastOrderNumber"_s).toLongLong(), 3);
}

TEST_F(OnlineOrdersRepositoryQueueTest, ARefusedCreationTakesNoNumberAndIsTriedAgainAfter400And800MsThenThe30SecondPass)
{
    BuyerDevice device(cloud, u"buyer1"_s, /*throughFlaky=*/true);
    QList<qint64> attemptsAt;
    device.machine.flaky.nextFault = [&] {
        // Noted before the fault is chosen, so the size below already includes the current
        // attempt: attempts 1 to 3 are refused and the fourth passes.
        attemptsAt.append(clock.now().toMillis());
        return attemptsAt.size() <= 3 ? FlakyDatabase::Fault::Refuse : FlakyDatabase::Fault::None;
    };
    const Timestamp start = clock.now();
    const QString key = device.repository->enqueueOrder(device.buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 1, 1)}, clock.now()));
    ASSERT_TRUE(device.machine.runUntil([&] { return attemptsAt.size() == 3 && !device.repository->isFlushing(); }));
    EXPECT_TRUE(device.repository->isOrderPending(key)) << "three failures leave the entry";
    EXPECT_FALSE(counter().has_value()) << "a refused commit takes no number";
    ASSERT_EQ(attemptsAt.size(), 3);
    // Exact values are possible because the fake clock decides when a waiting retry wakes up.
    EXPECT_EQ(attemptsAt[1] - attemptsAt[0], 400);
    EXPECT_EQ(attemptsAt[2] - attemptsAt[1], 800);

    // Forty seconds instead of the usual ten, as the next attempt waits for the 30-second pass.
    ASSERT_TRUE(sent(device, key, std::chrono::seconds(40)));
    ASSERT_EQ(attemptsAt.size(), 4);
    EXPECT_GE(attemptsAt[3] - start.toMillis(), 30'000) << "the next pass, with nothing else asking";
    // The third attempt comes 1200 ms after the first, so together the two bounds put the fourth
    // between 30000 ms after the start and 31250 ms after the first attempt.
    EXPECT_LE(attemptsAt[3] - attemptsAt[2], 30'050);
    EXPECT_EQ(document(key)->value(u"orderNumber"_s).toLongLong(), 1) << "no number was used up";
}

TEST_F(OnlineOrdersRepositoryQueueTest, AFailedQueueSaveFailsTheEnqueue)
{
    BuyerDevice device(cloud, u"buyer1"_s);
    const OnlineOrder placed = device.buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 1, 1)}, clock.now());
    // With its box closed the enqueue has to open it again, which is the step that fails inside
    // the write group.
    device.machine.local->store()->closeBox(OnlineOrdersRepository::kPendingBox);
    {
        // A box reopened inside a write group fails, as a full disk would.
        WriteGroup group(*device.machine.local->store());
        EXPECT_ANY_THROW(device.repository->enqueueOrder(placed));
    }
    // Asked after the group has ended, when the box can be opened again. The failed enqueue must
    // leave no entry behind, or an order reported as failed could still be sent.
    EXPECT_FALSE(device.repository->isOrderPending(*placed.clientOrderId));
}

TEST_F(OnlineOrdersRepositoryQueueTest, AnUnreadableEntryStaysAndTheOthersGoOut)
{
    BuyerDevice device(cloud, u"buyer1"_s);
    device.machine.setOnline(false);
    // Put into the box directly, without an enqueue. The total is not a number, so no order can be
    // read from it. It carries the signed-in buyer's id, so it is not held back merely for
    // belonging to another account.
    device.machine.local->savePendingOnlineOrder(u"damaged"_s, {{u"createdBy"_s, u"buyer1"_s}, {u"total"_s, u"abc"_s}});
    const QString key = device.repository->enqueueOrder(device.buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 1, 1)}, clock.now()));
    device.machine.runUntil([&] { return !device.repository->isFlushing(); });
    device.machine.setOnline(true);
    ASSERT_TRUE(sent(device, key));
    EXPECT_TRUE(device.repository->isOrderPending(u"damaged"_s)) << "kept, never sent and never dropped";
    EXPECT_EQ(documents().size(), 1);
}

TEST_F(OnlineOrdersRepositoryQueueTest, AnotherAccountsEntriesWaitForTheirBuyer)
{
    BuyerDevice device(cloud, u"buyerA"_s);
    device.machine.setOnline(false);
    const QString key = device.repository->enqueueOrder(device.buyer.order({StoreBuyer::line(u"p1"_s, u"شاي"_s, 1, 1)}, clock.now()));
    device.machine.runUntil([&] { return !device.repository->isFlushing(); });

    // The same device, box and repository go on under another account, with A's entry still
    // waiting.
    device.machine.auth.signIn(u"buyerB"_s, /*anonymous=*/true);
    device.machine.setOnline(true);
    // Runs the full forty seconds, since its condition cannot become true, and so reaches past the
    // 30-second pass.
    device.machine.runUntil([] { return false; }, std::chrono::seconds(40));
    EXPECT_TRUE(device.repository->isOrderPending(key)) << "not sent under B, through the 30-second pass too";
    EXPECT_FALSE(document(key).has_value());

    device.machine.auth.signIn(u"buyerA"_s, /*anonymous=*/true);
    ASSERT_TRUE(sent(device, key));
    // The order goes out under the account that placed it, although another one was signed in
    // meanwhile.
    EXPECT_EQ(document(key)->value(u"createdBy"_s).toString(), u"buyerA"_s);
}

} // namespace
} // namespace norvale::test
