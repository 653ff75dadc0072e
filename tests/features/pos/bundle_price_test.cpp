/*
 * Checks how a bundle gets its price from the catalogue products it contains, and how the cart
 * then sells it. The pricing tests first narrow the pantry to the bundle's own components, then
 * give the pricing function a lookup over that index. The cart test skips this calculation and
 * passes prices in by hand, so it covers only refusal, merging and the client's tier. Every test
 * starts from the same bundle, varied by pricing type, fixed price and discount.
 */
#include "features/pos/application/bundle_price.h"

#include "features/clients/domain/client.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "pos_fixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace norvale::test {
namespace {

// Tea is priced at every tier, sugar at retail only, and "gone" is not in the catalogue.
QList<Product> pantry()
{
    Product tea = plainProduct(u"tea"_s, 2000, 50);
    Product sugar = plainProduct(u"sugar"_s, 1500, 50);
    // With no vip entry and a wholesale price of 0, sugar costs its retail 1500 at both tiers. At
    // vip, two teas at 1600 plus 1500 give the expected 4700.
    sugar.pricesIqd = {{u"retail"_s, 1500}, {u"wholesale"_s, 0}};
    return {plainProduct(u"rice"_s, 9000, 5), tea, sugar};
}

CompositeProduct priced(CompositePricingType type, std::optional<double> fixed, std::optional<double> discount = {})
{
    CompositeProduct c = bundle(u"b1"_s, 0);
    c.pricingType = type;
    c.fixedPrice = fixed;
    c.discountPercentage = discount;
    return c;
}

struct PriceCase {
    const char *name;
    CompositeProduct bundle;
    QString tier;
    double expected;
};

class BundlePriceCases : public ::testing::TestWithParam<PriceCase> {};

// Two teas and one sugar: retail 2×2000 + 1500; wholesale 2×1800 + 1500 (sugar's 0 falls back).
INSTANTIATE_TEST_SUITE_P(
    BundlePriceTest, BundlePriceCases,
    ::testing::Values(PriceCase{"fixed_keeps_its_price", priced(CompositePricingType::FIXED, 25000), u"vip"_s, 25000},
                      PriceCase{"fixed_without_price_is_0", priced(CompositePricingType::FIXED, std::nullopt), u"retail"_s, 0},
                      PriceCase{"sum_at_retail", priced(CompositePricingType::SUM, std::nullopt), u"retail"_s, 5500},
                      PriceCase{"sum_at_wholesale_takes_retail_where_0", priced(CompositePricingType::SUM, std::nullopt),
                                u"wholesale"_s, 5100},
                      PriceCase{"sum_ignores_a_stale_fixed_price", priced(CompositePricingType::SUM, 99), u"vip"_s, 4700},
                      PriceCase{"discounted_takes_its_share_off", priced(CompositePricingType::DISCOUNTED, std::nullopt, 10),
                                u"retail"_s, 4950}),
    caseName<PriceCase>);

TEST_P(BundlePriceCases, PricesFromTheComponentsAtTheTier)
{
    const QHash<QString, Product> components = bundleComponentProducts({GetParam().bundle}, pantry());
    // The lookup returns a pointer into components, so that hash must stay alive and unchanged
    // during the call. An id it lacks gives nullptr.
    const double price = bundlePriceIqd(GetParam().bundle, GetParam().tier, [&](const QString &id) {
        auto it = components.constFind(id);
        return it == components.cend() ? nullptr : &*it;
    });
    EXPECT_DOUBLE_EQ(price, GetParam().expected);
}

TEST(BundlePriceTest, AComponentMissingFromTheCatalogueCountsNothingAndOnlyComponentsAreIndexed)
{
    CompositeProduct c = priced(CompositePricingType::SUM, std::nullopt);
    // Neither the 3 nor the 100 may reach the total, which stays 2×2000 + 1500 = 5500.
    c.components.append(CompositeComponent{u"gone"_s, 3, u"مفقود"_s, 100.0, std::nullopt});
    const QHash<QString, Product> components = bundleComponentProducts({c}, pantry());
    // Comparing the whole set also shows that rice, which the bundle does not use, stays out of
    // the index.
    EXPECT_EQ(QSet<QString>(components.keyBegin(), components.keyEnd()), (QSet<QString>{u"tea"_s, u"sugar"_s}));
    const double price = bundlePriceIqd(c, u"retail"_s, [&](const QString &id) {
        auto it = components.constFind(id);
        return it == components.cend() ? nullptr : &*it;
    });
    EXPECT_DOUBLE_EQ(price, 5500);
}

TEST(BundlePriceTest, TheCartRefusesABundleNotPricedAboveNothingAndChargesTheGivenPriceAtTheClientsTier)
{
    // The cart is given the clock's address, so the clock is declared first and outlives it.
    FakeClock clock{kPosNow};
    auto client = std::make_shared<SelectedClient>();
    CartNotifier cart{CartNotifier::Services{client, nullptr, nullptr, nullptr, &clock}};
    QSignalSpy published(&cart, &CartNotifier::stateChanged);
    const CompositeProduct summed = priced(CompositePricingType::SUM, std::nullopt);

    // The refusals run before a client is set, so a signal counted here could come only from these
    // two calls.
    EXPECT_FALSE(cart.addCompositeDirectly(summed, 0));
    EXPECT_FALSE(cart.addCompositeDirectly(summed, -5));
    EXPECT_EQ(published.count(), 0);
    EXPECT_TRUE(cart.state().items.isEmpty());

    Client vip(u"u1"_s, u"زبون"_s, clock);
    vip.id = u"c1"_s;
    vip.clientType = ClientType::vip;
    client->set(vip);
    EXPECT_EQ(cart.compositeTier(), u"vip"_s);
    // Two adds of the same bundle at the same tier merge into one line of quantity 2, charged
    // 2×4700 = 9400.
    ASSERT_TRUE(cart.addCompositeDirectly(summed, 4700));
    ASSERT_TRUE(cart.addCompositeDirectly(summed, 4700));
    ASSERT_EQ(cart.state().items.size(), 1);
    const CartItem &line = cart.state().items.first();
    EXPECT_TRUE(line.isComposite);
    EXPECT_EQ(line.selectedPriceTier, u"vip"_s);
    EXPECT_DOUBLE_EQ(line.quantity, 2);
    EXPECT_DOUBLE_EQ(cart.state().grandTotalIqd(), 9400);
}

} // namespace
} // namespace norvale::test
