// The current shop's id as sale recording reads it.

#include "features/pos/application/current_shop_id.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shop_application_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(CurrentShopIdTest, TheIdOfTheHeldShopOnly)
{
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud(clock);
    norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/u1"_s), shopDoc(u"u1"_s)));
    ShopPcFixture pc(cloud, u"u1"_s);
    pc.signOut();
    ShopController controller(ShopController::Services{pc.shops, pc.employees, &pc.machine.auth, &pc.machine.clock, nullptr});
    CurrentShopId id(controller);
    EXPECT_FALSE(id.value()) << "signed out: no shop";
    // The own shop's read waits: none while the shop loads.
    pc.slow.delay = std::chrono::seconds(2);
    pc.signIn(u"u1"_s);
    pc.settle();
    ASSERT_EQ(controller.state().status, ShopController::Status::loading);
    EXPECT_FALSE(id.value());
    pc.advance(std::chrono::seconds(3));
    EXPECT_EQ(id.value(), u"u1"_s);
    pc.slow.delay = std::chrono::milliseconds(0);

    // A change of the shop that keeps its id is no change of the id.
    QSignalSpy changed(&id, &CurrentShopId::changed);
    norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/u1"_s), shopDoc(u"u1"_s, u"اسم آخر"_s)));
    pc.settle();
    ASSERT_EQ(controller.state().shop->name, u"اسم آخر");
    EXPECT_TRUE(changed.isEmpty());

    // Offline with nothing known the controller fails: no id.
    pc.machine.setOnline(false);
    pc.signIn(u"u2"_s);
    pc.settle();
    pc.advance(std::chrono::seconds(30), std::chrono::seconds(1));
    ASSERT_EQ(controller.state().status, ShopController::Status::error);
    EXPECT_FALSE(id.value());
    EXPECT_FALSE(changed.isEmpty());
}

} // namespace
} // namespace norvale::test
