/*
 * Drives the exchange rate controller over a real repository and local store, with the current
 * shop published by hand. A published shop makes the controller read its rate, passing through
 * loading to data or error, so the tests wait for loading to end before they look. An update goes
 * the other way, into the local store and the queue, and reaches the cloud once the machine is
 * online. Repositories that throw stand in for failing reads and saves, and a second machine on
 * the same cloud shows a rate travelling between tills.
 */
#include "exchange_rate_fixture.h"

#include "features/settings/application/exchange_rate_controller.h"
#include "shared/features/access_sources.h"

#include "support/drive.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class ExchangeRateControllerTest : public test::ExchangeRateFixture {
protected:
    static ShopState shopOf(const QString &id) { return ShopState::of(ShopAccess{id, id, {}}); }
    // An error ends the wait just as data does, so a true result says only that loading is over.
    // Callers check the status or the rate themselves. False means that the wait ran out.
    bool settleUntilNotLoading(ExchangeRateController &controller)
    {
        return machine.runUntil([&] { return controller.state().status != ExchangeRateController::State::Status::loading; });
    }
    // Handed to the controllers by address. They are locals of the tests, so the source outlives
    // them.
    ManualShopSource shop;
};

TEST_F(ExchangeRateControllerTest, LoadsTheCurrentShopsRateAndFollowsTheShop)
{
    // Stored before the controller exists, so the first read already finds it.
    machine.local->saveExchangeRate(kShop, ExchangeRate{1460, clock.now()}.toMap());
    shop.setShopState(ShopState::loading());
    ExchangeRateController controller(repository, &shop);
    // Having no shop counts as data without a rate, not as loading, so nothing has to be waited
    // for.
    EXPECT_EQ(controller.state().status, ExchangeRateController::State::Status::data);
    EXPECT_FALSE(controller.currentRate()) << "no shop yet, no rate";

    QList<ExchangeRateController::State::Status> seen;
    // Connected after construction, so seen holds only the changes caused by publishing the shop:
    // exactly one loading and one data.
    QObject::connect(&controller, &ExchangeRateController::stateChanged, &controller,
                     [&] { seen.append(controller.state().status); });
    shop.setShopState(shopOf(kShop));
    ASSERT_TRUE(settleUntilNotLoading(controller));
    ASSERT_TRUE(controller.currentRate());
    EXPECT_DOUBLE_EQ(controller.currentRate()->usdToIqdRate, 1460);
    EXPECT_EQ(seen, (QList<ExchangeRateController::State::Status>{ExchangeRateController::State::Status::loading,
                                                                  ExchangeRateController::State::Status::data}));

    shop.setShopState(ShopState::none());
    // Checked without waiting: the old shop's rate must be gone as soon as the shop is.
    EXPECT_FALSE(controller.currentRate());
}

// currentRate() always has something to calculate with here, while storedRate() tells whether
// anyone has set a rate.
TEST_F(ExchangeRateControllerTest, TheStoredRateLeavesOutTheRepositorysFallback)
{
    shop.setShopState(ShopState::loading());
    ExchangeRateController controller(repository, &shop);
    // Offline with an empty store, the repository has nowhere to read a rate from and answers with
    // its fallback of 1500.
    machine.setOnline(false);
    shop.setShopState(shopOf(kShop));
    ASSERT_TRUE(settleUntilNotLoading(controller));
    ASSERT_TRUE(controller.currentRate());
    EXPECT_DOUBLE_EQ(controller.currentRate()->usdToIqdRate, 1500);
    EXPECT_FALSE(controller.storedRate()) << "nothing is stored: 1500 is only the stand-in";

    machine.local->saveExchangeRate(kShop, ExchangeRate{1450, clock.now()}.toMap());
    // The rate was written past the controller, straight into the store, so it takes a reload to
    // be seen.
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
            // Thrown inside a coroutine, so it reaches the controller when the result is awaited.
            // The co_return below never runs, but without it this would be an ordinary function
            // that throws at the call.
            throw AppError(u"the store is closed"_s);
            co_return ExchangeRate{};
        }
    };
    auto failing = std::make_shared<FailingRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                       RepositoryEnvironment{&machine.clock, &machine.connectivity});
    // Published before the controller is built, so the read starts with construction.
    shop.setShopState(shopOf(kShop));
    ExchangeRateController controller(failing, &shop);
    ASSERT_TRUE(settleUntilNotLoading(controller));
    EXPECT_EQ(controller.state().status, ExchangeRateController::State::Status::error);
    EXPECT_FALSE(controller.currentRate());
}

// Only saving fails. Reading is inherited, so a controller over this repository loads normally and
// the error can come from the update alone.
class FailingSaveRepository final : public ExchangeRateRepository {
public:
    using ExchangeRateRepository::ExchangeRateRepository;
    QCoro::Task<void> saveExchangeRate(QString, ExchangeRate) const override
    {
        // Thrown before anything is written, which is why the test can expect an empty store.
        throw AppError(u"disk full"_s);
        co_return;
    }
};

TEST_F(ExchangeRateControllerTest, UpdateStoresQueuesAndShowsTheNewRate)
{
    // Offline keeps the new record in the queue, where its fields can be checked.
    machine.setOnline(false);
    shop.setShopState(shopOf(kShop));
    ExchangeRateController controller(repository, &shop);
    ASSERT_TRUE(settleUntilNotLoading(controller));
    QList<ExchangeRateController::State::Status> seen;
    QObject::connect(&controller, &ExchangeRateController::stateChanged, &controller,
                     [&] { seen.append(controller.state().status); });

    // Taken before the update and compared for equality with the stored lastUpdated, so the stamp
    // must come from the same clock at the time of the call.
    const Timestamp now = clock.now();
    test::drive(controller.updateExchangeRate(1460), clock);

    const std::optional<QVariantMap> stored = machine.local->getExchangeRate(kShop);
    ASSERT_TRUE(stored);
    // Just the rate and its time, so the isFallback mark is not stored.
    EXPECT_EQ(stored->size(), 2);
    // The type is pinned as well: the whole number 1460 passed in must be stored as a double.
    EXPECT_EQ(stored->value(u"usdToIqdRate"_s).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(stored->value(u"usdToIqdRate"_s).toDouble(), 1460.0);
    ASSERT_EQ(stored->value(u"lastUpdated"_s).metaType(), QMetaType::fromType<Timestamp>());
    EXPECT_EQ(stored->value(u"lastUpdated"_s).value<Timestamp>(), now);
    const QList<SyncTransaction> queued = machine.queue->list().records;
    // A single queued update for the document exchangeRate in config, so one change of the rate is
    // one record to send.
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, SyncOperation::update);
    EXPECT_EQ(queued[0].shopId, kShop);
    EXPECT_EQ(queued[0].collection, u"config"_s);
    EXPECT_EQ(queued[0].documentId, u"exchangeRate"_s);

    EXPECT_EQ(controller.state().status, ExchangeRateController::State::Status::data);
    ASSERT_TRUE(controller.storedRate());
    EXPECT_DOUBLE_EQ(controller.storedRate()->usdToIqdRate, 1460);
    EXPECT_EQ(seen, (QList<ExchangeRateController::State::Status>{ExchangeRateController::State::Status::loading,
                                                                  ExchangeRateController::State::Status::data}));
}

// The failure shows twice: the caller gets the exception, and the controller's own state turns to
// error for whoever watches it.
TEST_F(ExchangeRateControllerTest, AFailingSaveIsTheErrorStateAndReachesTheCaller)
{
    auto failing = std::make_shared<FailingSaveRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                           RepositoryEnvironment{&machine.clock, &machine.connectivity});
    shop.setShopState(shopOf(kShop));
    ExchangeRateController controller(failing, &shop);
    ASSERT_TRUE(settleUntilNotLoading(controller));
    EXPECT_THROW(test::drive(controller.updateExchangeRate(1460), clock), AppError);
    EXPECT_EQ(controller.state().status, ExchangeRateController::State::Status::error);
    EXPECT_FALSE(machine.local->getExchangeRate(kShop));
}

TEST_F(ExchangeRateControllerTest, WithoutALoadedShopTheUpdateThrowsAndTouchesNothing)
{
    // The account is signed in, but its own id is no shop id (an employee's is not).
    for (const ShopState &state : {ShopState::loading(), ShopState::none(), ShopState::failed()}) {
        shop.setShopState(state);
        ExchangeRateController controller(repository, &shop);
        // Remembered instead of written out, so the test asks only that a refused update leaves
        // the status as it was.
        const ExchangeRateController::State::Status before = controller.state().status;
        try {
            test::drive(controller.updateExchangeRate(1460), clock);
            // Reached only when the update does not throw. Any exception other than AppError is
            // not caught here and fails the test.
            ADD_FAILURE() << "no shop must refuse";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), ExchangeRateController::kNoShop);
        }
        EXPECT_EQ(controller.state().status, before);
        EXPECT_FALSE(controller.currentRate());
    }
    EXPECT_FALSE(machine.local->getExchangeRate(kShop));
    EXPECT_EQ(machine.queue->size(), 0);
}

// Both machines share one cloud and one shop but have their own stores and queues, so the rate can
// only travel through the cloud.
TEST_F(ExchangeRateControllerTest, ARateSetOnOneTillReachesTheOther)
{
    test::Machine other(cloud, kShop);
    auto otherRepository = std::make_shared<ExchangeRateRepository>(
        other.database, *other.local, *other.sync, &other.auth, RepositoryEnvironment{&other.clock, &other.connectivity});
    ManualShopSource otherShop(shopOf(kShop));
    // Offline from the start, so this till begins with the fallback and the later change to 1460
    // is plain to see.
    other.setOnline(false);
    ExchangeRateController otherController(otherRepository, &otherShop);
    ASSERT_TRUE(other.runUntil(
        [&] { return otherController.state().status != ExchangeRateController::State::Status::loading; }));
    ASSERT_TRUE(otherController.currentRate());
    EXPECT_TRUE(otherController.currentRate()->isFallback);

    shop.setShopState(shopOf(kShop));
    ExchangeRateController controller(repository, &shop);
    ASSERT_TRUE(settleUntilNotLoading(controller));
    test::drive(controller.updateExchangeRate(1460), clock);
    machine.settle();
    // An empty queue shows that the record has left this till. Without it a failure on the other
    // till could not be told from a rate that was never sent.
    ASSERT_EQ(machine.queue->size(), 0) << "sent";

    other.setOnline(true);
    // Asks the repository directly, so fetching from the cloud is proved before the controller is
    // involved.
    EXPECT_DOUBLE_EQ(test::drive(otherRepository->getExchangeRate(kShop), clock).usdToIqdRate, 1460);
    // The shop published again: the controller reads the rate without passing through loading.
    otherShop.setShopState(shopOf(kShop));
    EXPECT_EQ(otherController.state().status, ExchangeRateController::State::Status::data);
    // Waits for the value, not for the status: that stays at data throughout and cannot tell when
    // the new rate has arrived.
    ASSERT_TRUE(other.runUntil([&] {
        return otherController.currentRate() && otherController.currentRate()->usdToIqdRate == 1460;
    }));
    EXPECT_FALSE(otherController.currentRate()->isFallback);
}

} // namespace
