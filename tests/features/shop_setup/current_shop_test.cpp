// The current shop as the payment prompt reads it.

#include "features/pos/application/current_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shop_application_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Follows one CurrentShop through the controller's states: signed out, loading, loaded, renamed
// and failed. It is built over the controller and declared after it, so it is destroyed first.
TEST(CurrentShopTest, TheHeldShopOnlyAndEveryChangeOfIt)
{
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud(clock);
    norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/u1"_s), shopDoc(u"u1"_s)));
    ShopPcFixture pc(cloud, u"u1"_s);
    pc.signOut();
    ShopController controller(ShopController::Services{pc.shops, pc.employees, &pc.machine.auth, &pc.machine.clock, nullptr});
    CurrentShop shop(controller);
    EXPECT_FALSE(shop.value()) << "signed out: no shop";
    // Holds the shop's read back for two seconds, so settling leaves it pending and the loading
    // state can be seen. The three seconds advanced below let it finish.
    pc.slow.delay = std::chrono::seconds(2);
    pc.signIn(u"u1"_s);
    pc.settle();
    ASSERT_EQ(controller.state().status, ShopController::Status::loading);
    EXPECT_FALSE(shop.value()) << "none while the shop loads";
    pc.advance(std::chrono::seconds(3));
    ASSERT_TRUE(shop.value());
    EXPECT_EQ(shop.value()->id, u"u1"_s);
    EXPECT_EQ(shop.value()->name, u"متجر النور"_s);
    pc.slow.delay = std::chrono::milliseconds(0);

    // A renamed shop is a new value, with its signal.
    QSignalSpy changed(&shop, &CurrentShop::changed);
    // The spy was created after the first load, so the single signal counted below belongs to this
    // rename.
    norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/u1"_s), shopDoc(u"u1"_s, u"اسم آخر"_s)));
    pc.settle();
    EXPECT_EQ(shop.value()->name, u"اسم آخر"_s);
    EXPECT_EQ(changed.size(), 1);

    // Offline with nothing known the controller fails: no shop.
    pc.machine.setOnline(false);
    // The cloud has no document for u2 and this machine has never loaded one, so going offline
    // leaves nothing to show.
    pc.signIn(u"u2"_s);
    pc.settle();
    pc.advance(std::chrono::seconds(30), std::chrono::seconds(1));
    ASSERT_EQ(controller.state().status, ShopController::Status::error);
    EXPECT_FALSE(shop.value());
}

} // namespace
} // namespace norvale::test
