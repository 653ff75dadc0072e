// The count of the current shop's pending online orders over its live list: the device's orders at
// once, the cloud's merged in, 0 without a shop.

#include "features/online_orders/application/pending_orders_count.h"

#include "core/data/list_delta_stream.h"
#include "core/data/repo_test_fixture.h"
#include "core/services/local_storage_service.h"
#include "features/online_store/data/online_orders_repository.h"
#include "shared/features/access_sources.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Serves as the shop's id, its owner's id and the machine's user alike.
const QString kShop = QStringLiteral("owner1");

// The same map feeds the device's orders and the cloud's document, so both sides differ only in
// id, status and time. The id is not part of it and is passed beside it.
QVariantMap orderMap(const QString &status, Timestamp createdAt)
{
    return {{u"shopId"_s, kShop}, {u"status"_s, status}, {u"total"_s, 15000.0}, {u"currency"_s, u"IQD"_s},
            {u"createdAt"_s, QVariant::fromValue(createdAt)}};
}

class PendingOrdersCountTest : public ::testing::Test {
protected:
    // The order counts: the shop's document with its owner is in the cloud before the machine
    // starts, and the repository borrows the machine's database, local store and sync, so the
    // machine comes first.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        repository = std::make_shared<OnlineOrdersRepository>(machine->database, *machine->local, *machine->sync, nullptr,
                                                              RepositoryEnvironment{&clock, &machine->connectivity});
    }
    // The lambda holds its own shared pointer, which keeps the repository alive as long as the
    // count may still ask for a shop's list.
    std::unique_ptr<ShopPendingOrdersCount> count()
    {
        auto repo = repository;
        return std::make_unique<ShopPendingOrdersCount>(
            &shop, [repo](const QString &shopId) { return repo->watchShopOrders(shopId, OrderStatus::pending); });
    }
    void storeLocal(const QString &id, const QString &status)
    {
        repository->storeLocally(OnlineOrder::fromMap(orderMap(status, clock.now()), id, clock));
    }

    // Declared before the cloud, which is built from it; members are initialized in declaration
    // order.
    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<OnlineOrdersRepository> repository;
    // No features are set, and the orders still count: the number does not depend on the online
    // store being on.
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
};

TEST_F(PendingOrdersCountTest, CountsTheShopsPendingOrdersAndFollowsTheShop)
{
    storeLocal(u"a"_s, u"pending"_s);
    storeLocal(u"b"_s, u"pending"_s);
    storeLocal(u"c"_s, u"pending"_s);
    storeLocal(u"d"_s, u"delivered"_s);
    // Offline, the count can only come from the orders stored on the device.
    machine->setOnline(false);
    const auto pending = count();
    // The count has no value until the first list arrives. ASSERT matters because the message
    // further down dereferences it.
    ASSERT_TRUE(machine->runUntil([&] { return pending->count().has_value(); }));
    EXPECT_EQ(pending->count(), std::optional<int>(3)) << "pending only, the delivered one left out";

    // A new order on the device reaches the count.
    storeLocal(u"e"_s, u"pending"_s);
    EXPECT_TRUE(machine->runUntil([&] { return pending->count() == std::optional<int>(4); })) << *pending->count();

    // Without a shop the count is 0; the shop back, its orders count again.
    shop.setShopState(ShopState::none());
    // Read without running the event loop: losing the shop has to give 0 at once, and the loading
    // state after it keeps 0.
    EXPECT_EQ(pending->count(), std::optional<int>(0));
    shop.setShopState(ShopState::loading());
    EXPECT_EQ(pending->count(), std::optional<int>(0));
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    // The list has to arrive anew, hence the wait; 4 is a, b, c and e, with the delivered "d"
    // still left out.
    EXPECT_TRUE(machine->runUntil([&] { return pending->count() == std::optional<int>(4); }));
}

// "a" exists only on the device and "web1" only in the cloud, so 2 is reached only when both sides
// are merged. The count may show 1 on the way, which is why the test waits for the value.
TEST_F(PendingOrdersCountTest, TheCloudsPendingOrdersAreMergedIn)
{
    storeLocal(u"a"_s, u"pending"_s);
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s, u"web1"_s}),
                                         orderMap(u"pending"_s, clock.now())));
    const auto pending = count();
    EXPECT_TRUE(machine->runUntil([&] { return pending->count() == std::optional<int>(2); }))
        << pending->count().value_or(-1);
}

} // namespace
} // namespace norvale::test
