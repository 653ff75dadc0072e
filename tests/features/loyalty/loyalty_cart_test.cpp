// A redemption held by the point-of-sale cart: it costs the client points only when the sale that
// uses it commits.

#include "features/loyalty/loyalty_till.h"

#include "core/data/repository_handles.h"
#include "core/data/saga_scope.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "features/products/domain/product.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

Product product(double priceIqd)
{
    Product p;
    p.id = u"p1"_s;
    p.name = u"عطر"_s;
    p.shopId = kShop;
    p.stock = 10;
    p.pricesIqd = {{u"retail"_s, priceIqd}};
    return p;
}

class LoyaltyCartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shopDocs.ownShop();
        shopDocs.program({{u"minPointsToRedeem"_s, 100}, {u"dinarPerPoint"_s, 100.0}});
        shopDocs.account(u"acc1"_s, u"c1"_s, 120);
        till = std::make_unique<LoyaltyTill>(cloud, kShop);
        till->run(till->controller.loadProgram(kShop));
        // The points are held for the client chosen.
        Client buyer(kShop, u"زبون"_s, clock);
        buyer.id = u"c1"_s;
        selected->set(buyer);
        cart.addProduct(product(50000), u"IQD"_s, u"retail"_s);
    }

    // The cashier's redeem action: all of the client's points, held by the cart.
    void redeemAll()
    {
        const std::optional<LoyaltyRedemption> reserved =
            till->run(till->controller.reserveRedemption(u"c1"_s, 120, kShop));
        ASSERT_TRUE(reserved);
        cart.applyLoyaltyRedemption(*reserved, kShop);
        ASSERT_EQ(cart.state().grandTotalIqd(), 38000);
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    LoyaltyCloud shopDocs{cloud, kShop};
    std::unique_ptr<LoyaltyTill> till;
    std::shared_ptr<SelectedClient> selected = std::make_shared<SelectedClient>();
    CartNotifier cart{CartNotifier::Services{selected, nullptr, nullptr, nullptr, &clock}};
};

TEST_F(LoyaltyCartTest, ARedemptionInACartThatIsClearedWritesNothing)
{
    redeemAll();
    cart.clearCart();
    EXPECT_EQ(till->machine.queue->size(), 0);
    ASSERT_TRUE(till->synced());
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 120);
    EXPECT_TRUE(shopDocs.transactions().isEmpty());
    // The points are still there for the next sale.
    EXPECT_EQ(till->run(till->controller.redeemPoints(u"c1"_s, 120, kShop)), 12000.0);
}

TEST_F(LoyaltyCartTest, TheSaleThatUsesTheRedemptionTakesThePointsInItsCommit)
{
    redeemAll();
    till->holdQueue();
    SagaScope sale(RepositoryHandles{till->machine.database, *till->machine.local, *till->machine.sync,
                                     till->machine.clock},
                   u"sale_s1"_s);
    ASSERT_TRUE(cart.state().loyaltyRedemption);
    ASSERT_TRUE(till->controller.recordRedemption(*cart.state().loyaltyRedemption, u"s1"_s, kShop, &sale));
    sale.commit();
    cart.clearCart();
    // Spent on this machine at once, before the cloud hears of it.
    EXPECT_FALSE(till->run(till->controller.redeemPoints(u"c1"_s, 100, kShop)));
    till->releaseQueue();
    ASSERT_TRUE(till->synced());
    EXPECT_EQ(shopDocs.points(u"acc1"_s), 0);
    EXPECT_EQ(shopDocs.points(u"acc1"_s, u"redeemedPoints"_s), 120);
    EXPECT_EQ(shopDocs.read(u"loyalty_transactions"_s, u"s1_redeemed"_s).value(u"points"_s).toInt(), -120);
}

} // namespace
} // namespace norvale::test
