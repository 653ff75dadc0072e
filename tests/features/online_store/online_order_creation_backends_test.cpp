// Exactly once on both backends: the embedded one and the Firestore emulator under
// firestore.rules (skipped, with the reason, when the emulator is absent). Each buyer device is
// a store on the device, a sync engine and the repository, its cloud client signed in as an
// account of the shop's buyers.

#include "features/online_store/data/online_orders_repository.h"

#include "core/cloud/cloud_test_fixture.h"
#include "core/data/repo_test_fixture.h"
#include "support/flaky_database.h"
#include "support/online_store_buyer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// Shop id and owner's uid in one: ownerDevice signs in with it, while the buyers' devices use uids
// of their own.
const QString kShop = u"owner1"_s;

// A buyer's device on one client of the fixture's cloud.
struct Device {
    // The repository works through the flaky wrapper, while the sync engine's writer and reports
    // take the plain database. An injected fault therefore hits the repository's commits and
    // leaves the engine's alone.
    Device(CloudDatabase &db, const QString &uid, FakeClock &clock, bool anonymous = true)
        : clock(clock), flaky(db), buyer{kShop, uid}
    {
        flaky.clock = &clock;
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        queueBox = local->store()->openedBox(u"sync_queue"_s);
        deadBox = local->store()->openedBox(u"dead_letter"_s);
        sagaBox = openExtraBox(*local, u"saga_dead_letters"_s);
        queue = std::make_unique<SyncQueue>([this] { return queueBox; }, clock);
        deadLetters = std::make_unique<DeadLetterStore>(*local->store(), [this] { return deadBox; },
                                                        [this] { return sagaBox; }, *queue, clock);
        writer = std::make_unique<CloudSyncWriter>(db, clock);
        reports = std::make_unique<CloudSyncReports>(db);
        auth.signIn(uid, anonymous);
        sync = std::make_unique<SyncService>(*queue, *deadLetters, *writer, *reports, auth, connectivity, clock,
                                             SyncService::Options{u"localhost"_s, 7u});
    }
    // The repository refers to the sync service and has to go first. A second repository obtained
    // from start() is not covered here; its holder must release it before the device.
    ~Device()
    {
        repository.reset();
        sync.reset();
    }

    // The queue entry of an order placed while the app was closed, sent by the next start.
    QString queueUp(const OnlineOrder &order)
    {
        // Written straight to the device's store, past enqueueOrder, so nothing is sent until a
        // repository starts. The order must carry a clientOrderId, which serves as the entry's
        // key.
        local->savePendingOnlineOrder(*order.clientOrderId, order.toLocalStorageMap());
        return *order.clientOrderId;
    }
    // Hands ownership to the caller instead of filling the member, so a test can run two
    // repositories over one store. Construction begins the pass over pending entries, so entries
    // and faults must be in place before this call. No bookings are supplied, so these tests look
    // at the order alone.
    std::unique_ptr<OnlineOrdersRepository> start()
    {
        return std::make_unique<OnlineOrdersRepository>(flaky, *local, *sync, &auth,
                                                        RepositoryEnvironment{&clock, &connectivity});
    }

    FakeClock &clock;
    // Declared before the storage, so the files outlast the object that has them open.
    TempDir dir;
    // Every call of the repository passes here; a test makes chosen commits fail.
    FlakyDatabase flaky;
    StoreBuyer buyer;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<Box> queueBox, deadBox, sagaBox;
    std::unique_ptr<SyncQueue> queue;
    std::unique_ptr<DeadLetterStore> deadLetters;
    std::unique_ptr<CloudSyncWriter> writer;
    std::unique_ptr<CloudSyncReports> reports;
    FakeAuth auth;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<OnlineOrdersRepository> repository;
};

// Buyers and owners are devices over one seeded shop. No order counter is seeded, so the first
// creation has to start it, and its order gets number 1.
class OnlineOrderCreationTest : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        if (IsSkipped())
            return;
        seed(u"shops/owner1", {{u"ownerId"_s, kShop}});
    }

    Device &device(const QString &uid)
    {
        m_devices.push_back(std::make_unique<Device>(client(uid), uid, m_clock));
        return *m_devices.back();
    }
    // A device of the shop's owner; `machine` tells two of them apart.
    Device &ownerDevice(const QString &machine)
    {
        // Two tills share the owner's uid but have separate clients and stores, so nothing but the
        // cloud connects them.
        m_devices.push_back(std::make_unique<Device>(client(kShop, machine), kShop, m_clock, /*anonymous=*/false));
        return *m_devices.back();
    }
    // A pending order of the shop, as a buyer's creation leaves it.
    void seedPendingOrder(const QString &id)
    {
        // The id goes into the document's path alone, and no status is set, so the order keeps the
        // default one from which the tests accept it.
        OnlineOrder o;
        o.shopId = kShop;
        o.orderNumber = 1;
        o.total = 9000;
        o.customer.name = u"زينب"_s;
        o.createdBy = u"buyer1"_s;
        o.createdAt = o.updatedAt = m_clock.now();
        seed(QString(u"shops/owner1/online_orders/"_s + id), o.toMap());
    }

    // Runs the event loop (the emulator answers over the network) and the fake clock (the
    // repository's waits) until `done` holds; bounded.
    bool until(const std::function<bool()> &done)
    {
        // The limit counts real time, so it holds however far the fake clock has been advanced.
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 60'000) {
            // The emulator's answers arrive on the event loop: give it a moment each step.
            QEventLoop loop;
            QTimer::singleShot(onFirestore() ? 5 : 0, &loop, &QEventLoop::quit);
            loop.exec();
            drainEvents();
            if (done())
                return true;
            m_clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Both conditions matter: the entry can leave the store before the pass that sent it has
    // finished. A device whose repository was never started does not count as sent and runs into
    // the time limit.
    bool sent(Device &d, const QString &key)
    {
        return until([&] { return !d.local->isPendingOnlineOrder(key) && d.repository && !d.repository->isFlushing(); });
    }

    QList<QVariantMap> orders()
    {
        QList<QVariantMap> all;
        const QuerySnapshot snapshot = norvale::waitFor(trusted().get(CloudQuery::collection(u"shops/owner1/online_orders")));
        for (const DocumentSnapshot &doc : snapshot.docs())
            all.append(*doc.data());
        return all;
    }
    // The counter's document comes into being with the first order, so call this after at least
    // one creation has gone through.
    qint64 counter() { return stored(u"shops/owner1/shop_counter/counter")->value(u"lastOrderNumber"_s).toLongLong(); }

    void TearDown() override { m_devices.clear(); }

    std::vector<std::unique_ptr<Device>> m_devices;
};

NORVALE_CLOUD_BACKENDS(OnlineOrderCreationTest);

OnlineOrder teaOrder(const Device &d, Timestamp now)
{
    return d.buyer.order({StoreBuyer::line(u"tea"_s, u"شاي"_s, 3000, 2)}, now);
}

// One order object is queued twice, so both calls carry the same clientOrderId and must answer
// with the same key.
TEST_P(OnlineOrderCreationTest, TheSameOrderQueuedTwiceIsOneEntryAndOneDocument)
{
    Device &d = device(u"buyer1"_s);
    d.repository = d.start();
    const OnlineOrder placed = teaOrder(d, m_clock.now());
    const QString key = d.repository->enqueueOrder(placed);
    EXPECT_EQ(d.repository->enqueueOrder(placed), key);
    // At most one, not exactly one: the first call may already have sent the entry and removed it.
    EXPECT_LE(d.local->getPendingOnlineOrders().size(), 1);
    ASSERT_TRUE(sent(d, key));
    const QList<QVariantMap> all = orders();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().value(u"orderNumber"_s).toLongLong(), 1);
    EXPECT_EQ(counter(), 1);
}

TEST_P(OnlineOrderCreationTest, TwoRepositoriesFlushingOneEntryAtOnceMakeOneDocumentWithOneNumber)
{
    Device &d = device(u"buyer1"_s);
    // Queued before either repository exists, so both find the same entry when they start.
    const QString key = d.queueUp(teaOrder(d, m_clock.now()));
    d.repository = d.start();
    std::unique_ptr<OnlineOrdersRepository> second = d.start();  // each starts its pass at once
    // Waits for both passes, since the one that loses may still be working after the entry has
    // gone.
    ASSERT_TRUE(until([&] { return !d.local->isPendingOnlineOrder(key) && !d.repository->isFlushing() && !second->isFlushing(); }));
    const QList<QVariantMap> all = orders();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().value(u"orderNumber"_s).toLongLong(), 1);
    EXPECT_EQ(counter(), 1) << "the counter raised once";
    second.reset();
}

TEST_P(OnlineOrderCreationTest, ACreationWhoseAnswerIsLostIsRetriedAndFindsItsDocument)
{
    Device &d = device(u"buyer1"_s);
    int commits = 0;
    // The first commit goes through but its answer is lost, and later ones behave normally.
    // Installed before start(), because the pass begins there and would otherwise commit without
    // the fault.
    d.flaky.nextFault = [&] { return ++commits == 1 ? FlakyDatabase::Fault::LoseAnswerAfter : FlakyDatabase::Fault::None; };
    const QString key = d.queueUp(teaOrder(d, m_clock.now()));
    d.repository = d.start();
    ASSERT_TRUE(sent(d, key));
    // Shows that the fault really occurred; without it the test would pass even if no answer had
    // been lost.
    EXPECT_EQ(d.flaky.faults, 1);
    const QList<QVariantMap> all = orders();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().value(u"orderNumber"_s).toLongLong(), 1) << "the same number";
    // A retry that made a second document would have drawn number 2.
    EXPECT_EQ(counter(), 1) << "the counter raised once";
}

TEST_P(OnlineOrderCreationTest, ThreeBuyersAtOnceGetOneTwoAndThree)
{
    QList<Device *> devices;
    QStringList keys;
    for (const QString &uid : {u"b1"_s, u"b2"_s, u"b3"_s}) {
        Device &d = device(uid);
        keys.append(d.queueUp(teaOrder(d, m_clock.now())));
        devices.append(&d);
    }
    // Started in a loop of their own once every order is queued. Building a device waits for its
    // storage, so starting each one right after building it could give the earlier buyers a head
    // start.
    for (Device *d : devices)
        d->repository = d->start();
    for (qsizetype i = 0; i < devices.size(); ++i)
        ASSERT_TRUE(sent(*devices[i], keys[i])) << keys[i].toStdString();
    // Which buyer gets which number is left open. A repeated number would shrink the set and a
    // skipped one would bring in a value outside 1 to 3.
    QSet<qint64> numbers;
    for (const QVariantMap &order : orders())
        numbers.insert(order.value(u"orderNumber"_s).toLongLong());
    EXPECT_EQ(numbers, (QSet<qint64>{1, 2, 3})) << "no number twice, none skipped";
    EXPECT_EQ(counter(), 3);
}

// Both tills act as the same account, so the move ids are what tells the two presses apart.
TEST_P(OnlineOrderCreationTest, OfTwoOwnerDevicesAcceptingAtOnceOneMovesTheOrderAndTheOtherIsRefused)
{
    seedPendingOrder(u"o1"_s);
    Device &a = ownerDevice(u"till-a"_s);
    Device &b = ownerDevice(u"till-b"_s);
    a.repository = a.start();
    b.repository = b.start();
    std::optional<OrderMoveOutcome> first, second;
    auto ta = a.repository->updateOrderStatus(kShop, u"o1"_s, OrderStatus::accepted, std::nullopt, kShop, u"press-a"_s)
                  .then([&](OrderMoveOutcome o) { first = o; });
    auto tb = b.repository->updateOrderStatus(kShop, u"o1"_s, OrderStatus::accepted, std::nullopt, kShop, u"press-b"_s)
                  .then([&](OrderMoveOutcome o) { second = o; });
    ASSERT_TRUE(until([&] { return first && second; }));
    ASSERT_NE(first->done, second->done) << "exactly one moves it";
    EXPECT_EQ((first->done ? second : first)->reason, OnlineOrdersRepository::kMovedElsewhere);
    const QVariantMap order = *stored(u"shops/owner1/online_orders/o1");
    EXPECT_EQ(order.value(u"status"_s).toString(), u"accepted"_s);
    // The stored move id must belong to the press that was told it succeeded, which ties the
    // document to the answers the devices received.
    EXPECT_EQ(order.value(u"moveId"_s).toString(), first->done ? u"press-a"_s : u"press-b"_s);
}

TEST_P(OnlineOrderCreationTest, AMoveWhoseAnswerIsLostIsRetriedUnderItsMoveIdAndMadeOnce)
{
    seedPendingOrder(u"o1"_s);
    Device &d = ownerDevice(u"till-a"_s);
    int commits = 0;
    // Only the first commit loses its answer, so the retry below meets a working connection.
    d.flaky.nextFault = [&] { return ++commits == 1 ? FlakyDatabase::Fault::LoseAnswerAfter : FlakyDatabase::Fault::None; };
    d.repository = d.start();
    std::optional<OrderMoveOutcome> lost, retried;
    auto t1 = d.repository->updateOrderStatus(kShop, u"o1"_s, OrderStatus::accepted, std::nullopt, kShop, u"press-1"_s)
                  .then([&](OrderMoveOutcome o) { lost = o; });
    ASSERT_TRUE(until([&] { return lost.has_value(); }));
    // The device reports a failure although the cloud already holds the accepted order. This is
    // the state from which the retry has to recover.
    EXPECT_FALSE(lost->done) << "the answer never came";
    EXPECT_EQ(stored(u"shops/owner1/online_orders/o1")->value(u"status"_s).toString(), u"accepted"_s)
        << "yet the move was made";
    // Repeats the press under the same move id, by which the repository recognises the move as its
    // own. Under another id the order would count as moved elsewhere, as in the test with two
    // tills.
    auto t2 = d.repository->updateOrderStatus(kShop, u"o1"_s, OrderStatus::accepted, std::nullopt, kShop, u"press-1"_s)
                  .then([&](OrderMoveOutcome o) { retried = o; });
    ASSERT_TRUE(until([&] { return retried.has_value(); }));
    EXPECT_TRUE(retried->done) << "the same press finds its move made";
    EXPECT_EQ(d.flaky.faults, 1);
}

} // namespace
