// The point-of-sale rate over the shop's exchange rate controller, on a till wired as the
// application wires it: 1500 marked as not the shop's until the shop's own stored rate is loaded.

#include "features/pos/application/pos_exchange_rate.h"

#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/domain/exchange_rate.h"
#include "pos_counter_fixture.h"

#include <QSignalSpy>

namespace norvale::test {
namespace {

using Status = ExchangeRateController::State::Status;

class PosExchangeRateTest : public PosCounterFixture {};

TEST_F(PosExchangeRateTest, IsTheShopsRateOnlyOnceItsStoredRateIsLoaded)
{
    auto controller = container().read(exchangeRateControllerProvider);
    auto rate = container().read(posExchangeRateProvider);
    QSignalSpy changes(rate.get(), &PosExchangeRate::changed);

    // Nothing stored: the repository's fallback is the same number, never the shop's own.
    EXPECT_DOUBLE_EQ(rate->rate(), 1500);
    EXPECT_FALSE(rate->isShopRate());
    controller->reload();
    ASSERT_TRUE(waitUntil([&] { return controller->state().status == Status::data; }));
    ASSERT_TRUE(controller->currentRate());
    EXPECT_DOUBLE_EQ(controller->currentRate()->usdToIqdRate, 1500);
    EXPECT_FALSE(rate->isShopRate());
    EXPECT_EQ(changes.count(), 0) << "nothing a screen shows changed";

    till.local->saveExchangeRate(shopId, ExchangeRate{1450, clock.now()}.toMap());
    controller->reload();
    ASSERT_TRUE(waitUntil([&] { return rate->isShopRate(); }));
    EXPECT_DOUBLE_EQ(rate->rate(), 1450);
    EXPECT_EQ(changes.count(), 1);

    // A shop that stored exactly 1500 has its own rate, marked as such.
    till.local->saveExchangeRate(shopId, ExchangeRate{1500, clock.now()}.toMap());
    controller->reload();
    ASSERT_TRUE(waitUntil([&] { return rate->rate() == 1500; }));
    EXPECT_TRUE(rate->isShopRate());
}

} // namespace
} // namespace norvale::test
