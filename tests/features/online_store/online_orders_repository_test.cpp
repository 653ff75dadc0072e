// The shop's online orders as a live list over the embedded backend: the device's orders first,
// the cloud's newest of the status merged in, and only orders of the status asked for.

#include "features/online_store/data/online_orders_repository.h"

#include "core/data/repo_test_fixture.h"
#include "core/services/local_storage_service.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = QStringLiteral("owner1");

QVariantMap orderMap(const QString &status, double total, Timestamp createdAt, QString currency = u"IQD"_s)
{
    return {{u"shopId"_s, kShop}, {u"status"_s, status}, {u"total"_s, total}, {u"currency"_s, currency},
            {u"createdAt"_s, QVariant::fromValue(createdAt)}, {u"customerName"_s, u"زينب"_s}};
}

QStringList idsOf(const QList<OnlineOrder> &orders)
{
    QStringList ids;
    for (const OnlineOrder &o : orders)
        ids.append(o.id);
    return ids;
}

class OnlineOrdersRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        repository = std::make_unique<OnlineOrdersRepository>(machine->database, *machine->local, *machine->sync,
                                                              nullptr,
                                                              RepositoryEnvironment{&clock, &machine->connectivity});
    }

    void storeLocal(const QString &id, const QVariantMap &map)
    {
        repository->storeLocally(OnlineOrder::fromMap(map, id, clock));
    }
    void putInCloud(const QString &id, const QVariantMap &map)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s, id}), map));
    }

    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::unique_ptr<OnlineOrdersRepository> repository;
};

TEST_F(OnlineOrdersRepositoryTest, DeliveredOrdersComeFromTheDeviceFirstThenTheCloudIsMergedIn)
{
    const Timestamp t0 = clock.now();
    storeLocal(u"local-delivered"_s, orderMap(u"delivered"_s, 10000, t0.addSeconds(-300)));
    storeLocal(u"local-pending"_s, orderMap(u"pending"_s, 20000, t0.addSeconds(-200)));
    putInCloud(u"cloud-delivered"_s, orderMap(u"delivered"_s, 30000, t0.addSeconds(-100), u"USD"_s));
    putInCloud(u"cloud-cancelled"_s, orderMap(u"cancelled"_s, 40000, t0.addSeconds(-50)));
    machine->setOnline(false);

    auto stream = repository->watchShopOrders(kShop, OrderStatus::delivered);
    QList<QStringList> lists;
    auto subscription = stream->listen(nullptr, [&](const QList<OnlineOrder> &orders) { lists.append(idsOf(orders)); });
    machine->runUntil([&] { return !lists.isEmpty(); });
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_EQ(lists.first(), QStringList{u"local-delivered"_s}) << "the device's orders at once, of the status only";

    machine->setOnline(true);
    ASSERT_TRUE(machine->runUntil([&] { return lists.last().size() == 2; }));
    EXPECT_EQ(lists.last(), (QStringList{u"cloud-delivered"_s, u"local-delivered"_s})) << "newest first";
    const std::optional<QVariantMap> stored = machine->local->getOnlineOrder(kShop, u"cloud-delivered"_s);
    ASSERT_TRUE(stored.has_value()) << "the cloud's order is kept on the device";
    EXPECT_EQ(stored->value(u"customerName"_s).toString(), u"زينب"_s) << "fields the dashboard does not read survive";
    EXPECT_FALSE(machine->local->getOnlineOrder(kShop, u"cloud-cancelled"_s).has_value()) << "the query asks for the status";
    EXPECT_TRUE(machine->queue->list().records.isEmpty()) << "orders read are never queued back";

    // A later delivery in the cloud reaches the live list.
    putInCloud(u"cloud-later"_s, orderMap(u"delivered"_s, 5000, t0.addSeconds(10)));
    ASSERT_TRUE(machine->runUntil([&] { return lists.last().size() == 3; }));
    EXPECT_EQ(lists.last().first(), u"cloud-later"_s);

    const QList<OnlineOrder> all = repository->localOrders(kShop);
    EXPECT_EQ(idsOf(all), (QStringList{u"cloud-later"_s, u"cloud-delivered"_s, u"local-pending"_s, u"local-delivered"_s}));
}

TEST(OnlineOrderTest, ReadsItsFieldsAndCountsOnItsDeliveryDay)
{
    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    const Timestamp created = Timestamp::fromMillis(1'772'000'000'000);
    const Timestamp delivered = Timestamp::fromMillis(1'772'500'000'000);
    QVariantMap map = orderMap(u"delivered"_s, 12.5, created, u"usd"_s);
    map.insert(u"deliveredAt"_s, QVariant::fromValue<qint64>(delivered.toMillis()));
    map.insert(u"orderNumber"_s, u"1042"_s);
    const OnlineOrder order = OnlineOrder::fromMap(map, u"o1"_s, clock);
    EXPECT_EQ(order.id, u"o1"_s);
    EXPECT_EQ(order.status, OrderStatus::delivered);
    EXPECT_TRUE(order.isUsd()) << "any letter case";
    EXPECT_EQ(order.effectiveDate(), delivered);
    const OnlineOrder back = OnlineOrder::fromMap(order.toMap(), QString(), clock);
    EXPECT_EQ(back.id, u"o1"_s);
    EXPECT_EQ(back.deliveredAt, delivered);
    EXPECT_EQ(back.createdAt, created);
    EXPECT_EQ(back.total, 12.5);

    const OnlineOrder bare = OnlineOrder::fromMap({{u"status"_s, u"on-the-moon"_s}, {u"total"_s, u"abc"_s}}, u"o2"_s, clock);
    EXPECT_FALSE(bare.status.has_value());
    EXPECT_EQ(bare.total, 0.0);
    EXPECT_EQ(bare.currency, u"IQD"_s);
    EXPECT_EQ(bare.effectiveDate(), clock.now()) << "no dates: created now";
}


TEST_F(OnlineOrdersRepositoryTest, OrdersOfARangeByCreationOrByDeliveryFromTheDeviceAndTheCloud)
{
    const Timestamp t0 = clock.now();
    const Timestamp start = t0.addSeconds(-3600);
    const Timestamp end = t0.addSeconds(3600);
    QVariantMap createdBefore = orderMap(u"delivered"_s, 5000, t0.addSeconds(-86400));
    createdBefore.insert(u"deliveredAt"_s, QVariant::fromValue(t0.addSeconds(-60)));
    storeLocal(u"yesterday-delivered-now"_s, createdBefore);
    storeLocal(u"now-pending"_s, orderMap(u"pending"_s, 7000, t0.addSeconds(-30)));
    storeLocal(u"last-week"_s, orderMap(u"delivered"_s, 9000, t0.addSeconds(-7 * 86400)));
    QVariantMap cloudDelivered = orderMap(u"delivered"_s, 3000, t0.addSeconds(-2 * 86400));
    cloudDelivered.insert(u"deliveredAt"_s, QVariant::fromValue(t0.addSeconds(-10)));
    putInCloud(u"cloud-delivered-now"_s, cloudDelivered);
    putInCloud(u"cloud-created-now"_s, orderMap(u"pending"_s, 1000, t0.addSeconds(-20)));

    machine->setOnline(false);
    EXPECT_EQ(idsOf(norvale::waitFor(repository->getOrdersByDateRange(kShop, start, end))), QStringList{u"now-pending"_s});
    EXPECT_EQ(idsOf(norvale::waitFor(repository->getOrdersByDateRange(kShop, start, end, OrderDateField::delivered))),
              (QStringList{u"now-pending"_s, u"yesterday-delivered-now"_s}));

    machine->setOnline(true);
    EXPECT_EQ(idsOf(norvale::waitFor(repository->getOrdersByDateRange(kShop, start, end, OrderDateField::delivered))),
              (QStringList{u"cloud-delivered-now"_s, u"now-pending"_s, u"yesterday-delivered-now"_s}));
    EXPECT_EQ(idsOf(norvale::waitFor(repository->getOrdersByDateRange(kShop, start, end))),
              (QStringList{u"cloud-created-now"_s, u"now-pending"_s}));
    // What the cloud gave stays on the device for the next offline read; an order not delivered
    // counts at its creation.
    machine->setOnline(false);
    EXPECT_EQ(idsOf(norvale::waitFor(repository->getOrdersByDateRange(kShop, start, end, OrderDateField::delivered))),
              (QStringList{u"cloud-delivered-now"_s, u"cloud-created-now"_s, u"now-pending"_s,
                           u"yesterday-delivered-now"_s}));
}

} // namespace
} // namespace norvale::test
