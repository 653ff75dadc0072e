// One account's employee record in the current shop, as the sales screens show who made a sale.

#include "features/employees/application/employee_by_user_id.h"
#include "features/pos/application/current_shop_id.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shop_application_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(EmployeeByUserIdTest, FollowsTheCurrentShopAndNeverShowsAnEarlierShopsAnswer)
{
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud(clock);
    for (const QString &shop : {u"u1"_s, u"u2"_s}) {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, shop}), shopDoc(shop)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, shop, u"employees"_s, u"c1"_s}),
                                             employeeDoc(u"c1"_s, shop, shop == u"u1"_s ? u"Cashier"_s : u"Manager"_s, true)));
    }
    ShopPcFixture pc(cloud, u"u1"_s);
    pc.signOut();
    ShopController controller(ShopController::Services{pc.shops, pc.employees, &pc.machine.auth, &pc.machine.clock, nullptr});
    CurrentShopId shopId(controller);
    EmployeeByUserId employee(pc.employees, shopId, u"c1"_s);
    EXPECT_FALSE(employee.value()) << "no shop: no one";
    EXPECT_FALSE(employee.isLoading());

    // The lookup in the first shop is slow; the account moves to the second shop meanwhile.
    pc.slow.slowPaths = {u"shops/u1/employees/c1"_s};
    pc.slow.delay = std::chrono::seconds(3);
    pc.signIn(u"u1"_s);
    pc.settle();
    ASSERT_EQ(shopId.value(), u"u1"_s);
    EXPECT_TRUE(employee.isLoading());
    EXPECT_FALSE(employee.value());
    pc.signOut();
    pc.settle();
    EXPECT_FALSE(employee.value());
    EXPECT_FALSE(employee.isLoading());
    pc.signIn(u"u2"_s);
    pc.settle();
    ASSERT_EQ(shopId.value(), u"u2"_s);
    ASSERT_TRUE(employee.value());
    EXPECT_EQ(employee.value()->role, u"Manager"_s);
    // The first shop's answer arrives late and changes nothing.
    pc.advance(std::chrono::seconds(4));
    ASSERT_TRUE(employee.value());
    EXPECT_EQ(employee.value()->shopId, u"u2"_s);
    EXPECT_EQ(employee.value()->role, u"Manager"_s);
    EXPECT_FALSE(employee.isLoading());

    // An account without a record in the shop: none, and no longer loading.
    EmployeeByUserId stranger(pc.employees, shopId, u"nobody"_s);
    pc.settle();
    EXPECT_FALSE(stranger.value());
    EXPECT_FALSE(stranger.isLoading());
}

} // namespace
} // namespace norvale::test
