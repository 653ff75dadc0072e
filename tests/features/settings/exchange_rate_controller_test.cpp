#include "exchange_rate_fixture.h"

#include "features/settings/application/exchange_rate_controller.h"
#include "shared/features/access_sources.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class ExchangeRateControllerTest : public test::ExchangeRateFixture {
protected:
    static ShopState shopOf(const QString &id) { return ShopState::of(ShopAccess{id, id, {}}); }
    bool settleUntilNotLoading(ExchangeRateController &controller)
    {
        return machine.runUntil([&] { return controller.state().status != ExchangeRateController::State::Status::loading; });
    }
    ManualShopSource shop;
};

TEST_F(ExchangeRateControllerTest, LoadsTheCurrentShopsRateAndFollowsTheShop)
{
    machine.local->saveExchangeRate(kShop, ExchangeRate{1460, clock.now()}.toMap());
    shop.setShopState(ShopState::loading());
    ExchangeRateController controller(repository, &shop);
    EXPECT_EQ(controller.state().status, ExchangeRateController::State::Status::data);
    EXPECT_FALSE(controller.currentRate()) << "no shop yet, no rate";

    QList<ExchangeRateController::State::Status> seen;
    QObject::connect(&controller, &ExchangeRateController::stateChanged, &controller,
                     [&] { seen.append(controller.state().status); });
    shop.setShopState(shopOf(kShop));
    ASSERT_TRUE(settleUntilNotLoading(controller));
    ASSERT_TRUE(controller.currentRate());
    EXPECT_DOUBLE_EQ(controller.currentRate()->usdToIqdRate, 1460);
    EXPECT_EQ(seen, (QList<ExchangeRateController::State::Status>{ExchangeRateController::State::Status::loading,
                                                                  ExchangeRateController::State::Status::data}));

    shop.setShopState(ShopState::none());
    EXPECT_FALSE(controller.currentRate());
}

TEST_F(ExchangeRateControllerTest, TheStoredRateLeavesOutTheRepositorysFallback)
{
    shop.setShopState(ShopState::loading());
    ExchangeRateController controller(repository, &shop);
    machine.setOnline(false);
    shop.setShopState(shopOf(kShop));
    ASSERT_TRUE(settleUntilNotLoading(controller));
    ASSERT_TRUE(controller.currentRate());
    EXPECT_DOUBLE_EQ(controller.currentRate()->usdToIqdRate, 1500);
    EXPECT_FALSE(controller.storedRate()) << "nothing is stored: 1500 is only the stand-in";

    machine.local->saveExchangeRate(kShop, ExchangeRate{1450, clock.now()}.toMap());
    controller.reload();
    ASSERT_TRUE(settleUntilNotLoading(controller));
    ASSERT_TRUE(controller.storedRate());
    EXPECT_DOUBLE_EQ(controller.storedRate()->usdToIqdRate, 1450);
}

TEST_F(ExchangeRateControllerTest, AReadThatFailsIsAnErrorWithoutRate)
{
    class FailingRepository final : public ExchangeRateRepository {
    public:
        using ExchangeRateRepository::ExchangeRateRepository;
        QCoro::Task<ExchangeRate> getExchangeRate(QString) const override
        {
            throw AppError(u"the store is closed"_s);
            co_return ExchangeRate{};
        }
    };
    auto failing = std::make_shared<FailingRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                       RepositoryEnvironment{&machine.clock, &machine.connectivity});
    shop.setShopState(shopOf(kShop));
    ExchangeRateController controller(failing, &shop);
    ASSERT_TRUE(settleUntilNotLoading(controller));
    EXPECT_EQ(controller.state().status, ExchangeRateController::State::Status::error);
    EXPECT_FALSE(controller.currentRate());
}

} // namespace
