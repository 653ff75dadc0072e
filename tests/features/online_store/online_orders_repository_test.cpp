// The shop's online orders over the embedded backend: the owner's live list (the device's orders
// first, the cloud's merged in) and the orders of a range of dates, local first.

#include "features/online_store/data/online_orders_repository.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/data/repo_test_fixture.h"
#include "core/services/local_storage_service.h"
#include "support/forwarding_database.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Runs the orders repository against a shared fake cloud and one machine that can be taken
// offline. SetUp wraps the machine's database in QueryFaults and gives the repository that wrapper
// together with the machine's local store and sync. The tests seed either side through storeLocal
// and putInCloud, watch the live list or ask for a range, then look into the local store and the
// queue. One fake clock serves the cloud and the repository, so the dates they compare are exact.
const QString kShop = QStringLiteral("owner1");

// Goes through toMap, so a seeded order has the real cloud keys. The status passes through
// orderStatusFromValue, where a mistyped text would quietly become pending. The id is given later,
// when the map is stored.
QVariantMap orderMap(const QString &status, double total, Timestamp createdAt, QString currency = u"IQD"_s)
{
    OnlineOrder o;
    o.shopId = kShop;
    o.status = orderStatusFromValue(status);
    o.total = total;
    o.currency = currency;
    o.createdAt = o.updatedAt = createdAt;
    o.customer.name = u"زينب"_s;
    return o.toMap();
}

QStringList idsOf(const QList<OnlineOrder> &orders)
{
    QStringList ids;
    for (const OnlineOrder &o : orders)
        ids.append(o.id);
    return ids;
}

// The cloud of one machine whose queries can be made to fail while it stays online.
class QueryFaults final : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    using ForwardingDatabase::get;
    bool failQueries = false;
    // An override hides the base's other overloads of the same name, so the using line above is
    // needed to keep any of those callable.
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // The body is a coroutine, so the error is kept in the task and reaches the caller where
        // it awaits the result.
        if (failQueries)
            throw CloudError(cloud_codes::permissionDenied, u"injected: query refused"_s);
        co_return co_await ForwardingDatabase::get(std::move(query));
    }
};

class OnlineOrdersRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop document exists, with its owner set, before the machine of that owner is
        // created.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        faults = std::make_unique<QueryFaults>(machine->database);
        repository = std::make_unique<OnlineOrdersRepository>(*faults, *machine->local, *machine->sync, nullptr,
                                                              RepositoryEnvironment{&clock, &machine->connectivity});
    }

    void storeLocal(const QString &id, const QVariantMap &map)
    {
        // Takes a map in the cloud form, turns it into a record and lets the repository write it,
        // so the device holds what the repository itself would store.
        repository->storeLocally(OnlineOrder::fromMap(map, id, clock));
    }
    void putInCloud(const QString &id, const QVariantMap &map)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s, id}), map));
    }
    QList<OnlineOrder> range(Timestamp start, Timestamp end, ReadReport *report = nullptr)
    {
        // Names no date field, which selects orders by their creation.
        return norvale::waitFor(repository->getOrdersByDateRange(kShop, start, end, report));
    }

    // The order of these members matters: the cloud is built from the clock, and destruction runs
    // in reverse, so the repository goes before the wrapper and the machine it refers to.
    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::unique_ptr<QueryFaults> faults;
    std::unique_ptr<OnlineOrdersRepository> repository;
};

TEST_F(OnlineOrdersRepositoryTest, TheOwnersListHoldsEveryStatusAndAStatusNarrowsIt)
{
    const Timestamp t0 = clock.now();
    // Order ids are the buyers' UUIDs: none of them may be taken for a ghost.
    const QString uuidPending = u"0b7e8f1a-3c2d-4e5f-8a9b-1c2d3e4f5a6b"_s;
    storeLocal(u"local-delivered"_s, orderMap(u"delivered"_s, 10000, t0.addSeconds(-300)));
    storeLocal(uuidPending, orderMap(u"pending"_s, 20000, t0.addSeconds(-200)));
    putInCloud(u"cloud-delivered"_s, orderMap(u"delivered"_s, 30000, t0.addSeconds(-100), u"USD"_s));
    putInCloud(u"5d6e7f80-1a2b-4c3d-9e4f-5a6b7c8d9e0f"_s, orderMap(u"cancelled"_s, 40000, t0.addSeconds(-50)));
    // Taken offline before anyone listens, so the first lists can hold only what the device has.
    machine->setOnline(false);

    auto all = repository->watchShopOrders(kShop);
    auto delivered = repository->watchShopOrders(kShop, OrderStatus::delivered);
    QList<QStringList> allLists, deliveredLists;
    auto s1 = all->listen(nullptr, [&](const QList<OnlineOrder> &orders) { allLists.append(idsOf(orders)); });
    auto s2 = delivered->listen(nullptr, [&](const QList<OnlineOrder> &orders) { deliveredLists.append(idsOf(orders)); });
    // The result is not checked here; the two assertions below tell which stream stayed silent,
    // and they also make last() valid later on.
    machine->runUntil([&] { return !allLists.isEmpty() && !deliveredLists.isEmpty(); });
    ASSERT_FALSE(allLists.isEmpty());
    ASSERT_FALSE(deliveredLists.isEmpty());
    EXPECT_EQ(allLists.first(), (QStringList{uuidPending, u"local-delivered"_s})) << "the device's orders at once";
    EXPECT_EQ(deliveredLists.first(), QStringList{u"local-delivered"_s});

    machine->setOnline(true);
    // Waits for the final sizes and not for the next list, as the cloud's orders need not arrive
    // in one step.
    ASSERT_TRUE(machine->runUntil([&] { return allLists.last().size() == 4 && deliveredLists.last().size() == 2; }));
    EXPECT_EQ(allLists.last(), (QStringList{u"5d6e7f80-1a2b-4c3d-9e4f-5a6b7c8d9e0f"_s, u"cloud-delivered"_s,
                                            uuidPending, u"local-delivered"_s}))
        << "every status, newest first, UUID ids included";
    // Newest first by creation: 100 seconds ago, then 300. The cancelled order from 50 seconds ago
    // shows only in the full list.
    EXPECT_EQ(deliveredLists.last(), (QStringList{u"cloud-delivered"_s, u"local-delivered"_s}));
    const std::optional<QVariantMap> stored = machine->local->getOnlineOrder(kShop, u"cloud-delivered"_s);
    ASSERT_TRUE(stored.has_value()) << "the cloud's order is kept on the device";
    EXPECT_EQ(stored->value(u"createdAt"_s).toString(), OnlineOrder::localDateText(t0.addSeconds(-100)))
        << "in the local form";
    EXPECT_TRUE(machine->queue->list().records.isEmpty()) << "orders read are never queued back";
}

TEST_F(OnlineOrdersRepositoryTest, AnOrderWithAnUnreadableDateKeepsTheDayItFirstArrivedOn)
{
    QVariantMap damaged = orderMap(u"pending"_s, 5000, clock.now());
    damaged.insert(u"createdAt"_s, u"not a date"_s);
    damaged.insert(u"updatedAt"_s, u"neither"_s);
    putInCloud(u"damaged"_s, damaged);
    const Timestamp firstSeen = clock.now();

    auto stream = repository->watchShopOrders(kShop);
    QList<QList<OnlineOrder>> lists;
    auto s = stream->listen(nullptr, [&](const QList<OnlineOrder> &orders) { lists.append(orders); });
    ASSERT_TRUE(machine->runUntil([&] { return !lists.isEmpty() && lists.last().size() == 1; }));
    EXPECT_EQ(lists.last().first().createdAt, firstSeen) << "a missing date reads as now, once";

    // Two days later the same unreadable document comes again (another change to it).
    clock.advance(std::chrono::hours(48));
    // The new total is what the wait below looks for, since the dates are expected to stay the
    // same.
    damaged.insert(u"total"_s, 6000.0);
    putInCloud(u"damaged"_s, damaged);
    ASSERT_TRUE(machine->runUntil([&] { return lists.last().first().total == 6000.0; }));
    // Reading the document afresh would give firstSeen plus 48 hours; the date already kept on the
    // device has to win over that fallback.
    EXPECT_EQ(lists.last().first().createdAt, firstSeen) << "the order stays on the day it first arrived";
    EXPECT_EQ(lists.last().first().updatedAt, firstSeen);
    // Read with the clock two days on, so this matches only if a readable date was stored.
    const auto stored = OnlineOrder::fromMap(*machine->local->getOnlineOrder(kShop, u"damaged"_s), u"damaged"_s, clock);
    EXPECT_EQ(stored.createdAt, firstSeen);

    // The range read applies the same rule.
    ReadReport report;
    // The range reaches up to now, so an order wrongly moved to today would be found as well; the
    // check of its creation date tells the two apart.
    const QList<OnlineOrder> read = range(firstSeen.addSeconds(-10), clock.now(), &report);
    ASSERT_EQ(idsOf(read), QStringList{u"damaged"_s});
    EXPECT_EQ(read.first().createdAt, firstSeen);
}

TEST_F(OnlineOrdersRepositoryTest, ARangeIsTheDevicesOrdersWithTheCloudsMergedInTheCloudWinning)
{
    const Timestamp t0 = clock.now();
    const Timestamp start = t0.addSeconds(-3600);
    const Timestamp end = t0;
    // Two orders sit exactly on the ends and two lie one millisecond outside, which pins the range
    // as closed on both sides.
    storeLocal(u"at-start"_s, orderMap(u"pending"_s, 1000, start));
    storeLocal(u"at-end"_s, orderMap(u"accepted"_s, 2000, end));
    storeLocal(u"before"_s, orderMap(u"delivered"_s, 3000, start.addMillis(-1)));
    storeLocal(u"after"_s, orderMap(u"delivered"_s, 4000, end.addMillis(1)));
    storeLocal(u"both"_s, orderMap(u"pending"_s, 5000, t0.addSeconds(-60)));
    // The same id and creation date as on the device, but another status and total, so the merge
    // shows which copy was used.
    putInCloud(u"both"_s, orderMap(u"delivered"_s, 5500, t0.addSeconds(-60)));
    putInCloud(u"cloud-only"_s, orderMap(u"cancelled"_s, 6000, t0.addSeconds(-30)));
    putInCloud(u"cloud-outside"_s, orderMap(u"delivered"_s, 7000, start.addSeconds(-5)));

    // Each read gets a report of its own, so a flag from an earlier read cannot leak into the
    // next.
    ReadReport offline;
    machine->setOnline(false);
    EXPECT_EQ(idsOf(range(start, end, &offline)), (QStringList{u"at-end"_s, u"both"_s, u"at-start"_s}))
        << "both ends included, newest first";
    EXPECT_TRUE(offline.undecided) << "offline the answer is this machine's alone";

    ReadReport online;
    machine->setOnline(true);
    const QList<OnlineOrder> merged = range(start, end, &online);
    EXPECT_FALSE(online.undecided);
    // Seconds before the end are 0, 30, 60 and 3600, which puts the cloud's copy of "both" at
    // index 2.
    EXPECT_EQ(idsOf(merged), (QStringList{u"at-end"_s, u"cloud-only"_s, u"both"_s, u"at-start"_s}));
    EXPECT_EQ(merged[2].status, OrderStatus::delivered) << "the cloud's copy wins";
    EXPECT_EQ(merged[2].total, 5500.0);
    EXPECT_EQ(merged[1].status, OrderStatus::cancelled) << "every status";
    EXPECT_TRUE(machine->local->getOnlineOrder(kShop, u"cloud-only"_s).has_value()) << "stored on this machine";
    EXPECT_FALSE(machine->local->getOnlineOrder(kShop, u"cloud-outside"_s).has_value()) << "one query of the range";
    EXPECT_TRUE(machine->queue->list().records.isEmpty()) << "never queued";

    // A cloud that refuses leaves the device's orders, the merged ones included, and says so.
    faults->failQueries = true;
    ReadReport refused;
    const QList<OnlineOrder> fallback = range(start, end, &refused);
    EXPECT_TRUE(refused.undecided);
    EXPECT_EQ(idsOf(fallback), (QStringList{u"at-end"_s, u"cloud-only"_s, u"both"_s, u"at-start"_s}));
}

TEST_F(OnlineOrdersRepositoryTest, ARangeByDeliveryCountsAnOrderNotDeliveredAtItsCreation)
{
    const Timestamp t0 = clock.now();
    const Timestamp start = t0.addSeconds(-3600);
    const Timestamp end = t0.addSeconds(3600);
    OnlineOrder yesterday = OnlineOrder::fromMap(orderMap(u"delivered"_s, 5000, t0.addSeconds(-86400)), u"y"_s, clock);
    yesterday.deliveredAt = t0.addSeconds(-60);
    repository->storeLocally(yesterday);
    storeLocal(u"now-pending"_s, orderMap(u"pending"_s, 7000, t0.addSeconds(-30)));
    // The id can stay empty, since toMap does not write it; putInCloud names the document.
    OnlineOrder cloudDelivered = OnlineOrder::fromMap(orderMap(u"delivered"_s, 3000, t0.addSeconds(-2 * 86400)), {}, clock);
    cloudDelivered.deliveredAt = t0.addSeconds(-10);
    putInCloud(u"cloud-delivered-now"_s, cloudDelivered.toMap());

    machine->setOnline(true);
    const QList<OnlineOrder> orders =
        norvale::waitFor(repository->getOrdersByDateRange(kShop, start, end, OrderDateField::delivered));
    // Sorted by the date that counts: delivered 10 seconds ago, created 30 seconds ago and not
    // delivered, delivered 60 seconds ago.
    EXPECT_EQ(idsOf(orders), (QStringList{u"cloud-delivered-now"_s, u"now-pending"_s, u"y"_s}));
    // The other two were created 86400 and 172800 seconds ago, well outside the 3600 seconds
    // before t0.
    EXPECT_EQ(idsOf(range(start, end)), QStringList{u"now-pending"_s}) << "by creation";
}

} // namespace
} // namespace norvale::test
