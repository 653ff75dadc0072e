// The expiry check before a sale: which lines it lists, with which day counts, and when it asks.

#include "features/pos/application/expiry_checkout_guard.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "checkout_guard_fixture.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Runs confirmNoExpiredItems without a window. Each test builds a GuardCounter from feature flags
// and products, rings products into its cart and hands the counter to runCheck, which replaces the
// screen and the dialog with two small lambdas. Expiry dates are set relative to kPosNow, so the
// expected day counts hold only while the counter's clock stands there. A test then looks at two
// things: the answer the check gave, and the warnings it tried to show on the way.
const QVariantMap kExpiryOn{{u"expiryTracking"_s, true}};

// A negative millisFromNow gives a product that has already expired, a positive one a product
// still good for that long.
Product expiringProduct(const QString &id, const QString &name, std::int64_t millisFromNow, int alertBeforeDays = 30)
{
    Product p = shelfProduct(id, name);
    p.expiryDate = kPosNow.addMillis(millisFromNow);
    p.alertBeforeDays = alertBeforeDays;
    return p;
}

// Runs the check with a warning that records what it was shown and answers `answer`.
struct ExpiryRun {
    // Overwritten by the check's own answer, so a false read after runCheck means that the check
    // stopped the sale.
    bool result = false;
    // Gets one entry for each time the check asks; an empty list proves that no question was put
    // at all.
    QList<ExpiryWarning> shown;
};

ExpiryRun runCheck(GuardCounter &counter, bool answer = true, bool screenShown = true)
{
    ExpiryRun run;
    ExpiryGuardSteps steps;
    steps.canAsk = [screenShown] { return screenShown; };
    // The lambda holds run by reference across a coroutine. That works because waitFor below
    // finishes the whole check before run goes out of scope.
    steps.confirm = [&run, answer](ExpiryWarning warning) -> QCoro::Task<bool> {
        run.shown.append(std::move(warning));
        co_return answer;
    };
    run.result = norvale::waitFor(confirmNoExpiredItems(counter.container, std::move(steps)));
    return run;
}

struct ExpiryCase {
    const char *name;
    std::int64_t millisFromNow;
    int alertBeforeDays;
    // The exact texts expected, day count included. When this and near are both empty, the check
    // must not ask.
    QStringList expired;
    QStringList near;
};

class ExpiryCheckoutGuardTableTest : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(ExpiryCheckoutGuardTableTest, ListsTheLineWithWholeDaysTheRemainderDropped)
{
    const ExpiryCase &c = GetParam();
    GuardCounter counter(kExpiryOn, {expiringProduct(u"milk"_s, u"حليب"_s, c.millisFromNow, c.alertBeforeDays)});
    counter.ring(counter.catalogue->state().products.first());

    const ExpiryRun run = runCheck(counter);

    const ExpiryWarning expected{c.expired, c.near};
    if (expected.isEmpty()) {
        EXPECT_TRUE(run.shown.isEmpty()) << "nothing to warn about, yet the cashier was asked";
    } else {
        // An assertion that ends the test, because first() below must not be called on an empty
        // list.
        ASSERT_EQ(run.shown.size(), 1);
        EXPECT_EQ(run.shown.first().expired, expected.expired);
        EXPECT_EQ(run.shown.first().nearExpiry, expected.nearExpiry);
    }
    // The recorded answer is true by default, so the sale goes on whether or not the cashier was
    // asked.
    EXPECT_TRUE(run.result);
}

// Whole days come from dropping the remainder: 47 hours ago is 1 day with 23 hours left over, and
// 5 hours ago is 0 days yet still expired. The alert limit is inclusive, so 7 days left with an
// alert of 7 is listed, while 10 days left with an alert of 7 is not. One hour left counts as 0
// days, which still meets an alert of 0.
INSTANTIATE_TEST_SUITE_P(
    Days, ExpiryCheckoutGuardTableTest,
    ::testing::Values(
        ExpiryCase{"expired 30 hours ago", -30 * kHourMillis, 30, {u"حليب (منتهي منذ 1 يوم)"_s}, {}},
        ExpiryCase{"expired 5 hours ago", -5 * kHourMillis, 30, {u"حليب (منتهي منذ 0 يوم)"_s}, {}},
        ExpiryCase{"expired 47 hours ago", -47 * kHourMillis, 30, {u"حليب (منتهي منذ 1 يوم)"_s}, {}},
        ExpiryCase{"ten days left alert 30", 10 * kDayMillis + 5 * kHourMillis, 30, {}, {u"حليب (باقي 10 يوم)"_s}},
        ExpiryCase{"ten days left alert 7", 10 * kDayMillis + 5 * kHourMillis, 7, {}, {}},
        ExpiryCase{"exactly the alert days left", 7 * kDayMillis, 7, {}, {u"حليب (باقي 7 يوم)"_s}},
        ExpiryCase{"one hour left", kHourMillis, 0, {}, {u"حليب (باقي 0 يوم)"_s}}),
    caseName<ExpiryCase>);

TEST(ExpiryCheckoutGuardTest, GoesOnWithoutAskingWhenTheShopDoesNotTrackExpiry)
{
    const Product expired = expiringProduct(u"milk"_s, u"حليب"_s, -40 * kDayMillis);
    // Only a boolean true turns the check on: a missing key, false and the text "true" all count
    // as off.
    for (const QVariantMap &features : {QVariantMap{}, QVariantMap{{u"expiryTracking"_s, false}},
                                        QVariantMap{{u"expiryTracking"_s, u"true"_s}}}) {
        GuardCounter counter(features, {expired});
        counter.ring(expired);
        // The cashier would refuse here, so a true result can only mean that the question was
        // skipped.
        const ExpiryRun run = runCheck(counter, false);
        EXPECT_TRUE(run.result) << features.value(u"expiryTracking"_s).toString().toStdString();
        EXPECT_TRUE(run.shown.isEmpty());
    }
}

TEST(ExpiryCheckoutGuardTest, GoesOnWithoutAskingWithoutAShopOrWhileTheCatalogueHasNoList)
{
    const Product expired = expiringProduct(u"milk"_s, u"حليب"_s, -40 * kDayMillis);

    GuardCounter noShop(kExpiryOn, {expired});
    noShop.ring(expired);
    // The shop goes away after the line was rung, so an expired product has already been put
    // through the counter when the check runs.
    noShop.shop->setShopState(ShopState::none());
    ExpiryRun run = runCheck(noShop, false);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.shown.isEmpty());

    GuardCounter loading(kExpiryOn, {expired});
    // Rung before the override below, while the counter still has its ordinary catalogue.
    loading.ring(expired);
    // A catalogue whose stream could not open holds no list, as one still loading.
    loading.container.overrideWithValue(
        baseProductsProvider,
        std::make_shared<BaseProducts>(*loading.shop, [](const QString &) -> std::shared_ptr<ListDeltaStream<Product>> {
            throw AppError(u"box unreadable"_s);
        }));
    // Confirms the starting point: without it the test could pass on a catalogue that did load its
    // list.
    ASSERT_FALSE(loading.container.read(baseProductsProvider)->state().hasData());
    run = runCheck(loading, false);
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.shown.isEmpty());
}

TEST(ExpiryCheckoutGuardTest, ListsExpiredAndNearLinesInCartOrderWithTheirVariantNames)
{
    // Three days left falls within the default alert of 30 days, so the shirt belongs to the near
    // list although it is first in the cart.
    Product shirt = expiringProduct(u"shirt"_s, u"قميص"_s, 3 * kDayMillis);
    shirt.hasVariants = true;
    ProductVariant red = variantOf(u"shirt"_s, u"red"_s);
    red.attributes = {{u"اللون"_s, u"أحمر"_s}};
    red.stock = 5;
    const Product yoghurt = expiringProduct(u"yoghurt"_s, u"لبن"_s, -3 * kDayMillis);
    const Product rice = shelfProduct(u"rice"_s, u"رز"_s);  // no expiry date: never listed
    // 26 hours ago is one whole day and two hours, hence the count of 1 expected below.
    const Product cheese = expiringProduct(u"cheese"_s, u"جبن"_s, -26 * kHourMillis);
    GuardCounter counter(kExpiryOn, {shirt, yoghurt, rice, cheese});
    counter.cart().addVariantProduct(shirt, red, u"IQD"_s);
    counter.ring(yoghurt);
    counter.ring(rice);
    counter.ring(cheese);
    // Pins the form of the line's name, product and then variant in brackets, since the expected
    // near text below is built on it.
    ASSERT_EQ(counter.lines().first().fullDisplayName(), u"قميص (%1)"_s.arg(red.displayName()));

    const ExpiryRun run = runCheck(counter);

    ASSERT_EQ(run.shown.size(), 1);
    // Yoghurt before cheese is the order in which they were rung, with the undated rice between
    // them leaving no trace.
    EXPECT_EQ(run.shown.first().expired, (QStringList{u"لبن (منتهي منذ 3 يوم)"_s, u"جبن (منتهي منذ 1 يوم)"_s}));
    EXPECT_EQ(run.shown.first().nearExpiry, QStringList{u"قميص (%1) (باقي 3 يوم)"_s.arg(red.displayName())});
}

TEST(ExpiryCheckoutGuardTest, AnswersTheCashiersChoiceAndStopsWhenTheScreenIsGone)
{
    const Product expired = expiringProduct(u"milk"_s, u"حليب"_s, -2 * kDayMillis);
    GuardCounter counter(kExpiryOn, {expired});
    counter.ring(expired);

    // All three runs share one counter, which works because a run leaves the cart as it was; the
    // last expectation checks that.
    EXPECT_TRUE(runCheck(counter, true).result);
    ExpiryRun cancelled = runCheck(counter, false);
    EXPECT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.shown.size(), 1);

    // The answer would be true, so the false result comes from canAsk alone.
    const ExpiryRun gone = runCheck(counter, true, false);
    EXPECT_FALSE(gone.result);
    EXPECT_TRUE(gone.shown.isEmpty()) << "a screen that is gone was asked";
    EXPECT_EQ(counter.lines().size(), 1) << "the check never changes the cart";
}

TEST(ExpiryCheckoutGuardTest, ASearchTextTypedDoesNotHideALineFromTheCheck)
{
    const Product expired = expiringProduct(u"milk"_s, u"حليب"_s, -30 * kHourMillis);
    GuardCounter counter(kExpiryOn, {expired});
    counter.ring(expired);
    // The search is typed after ringing, so the line is in the cart while the search matches
    // nothing. The check must still find the product's expiry date.
    counter.searchForNothing();

    const ExpiryRun run = runCheck(counter, false);

    EXPECT_FALSE(run.result);
    ASSERT_EQ(run.shown.size(), 1);
    EXPECT_EQ(run.shown.first().expired, QStringList{u"حليب (منتهي منذ 1 يوم)"_s});
}

TEST(ExpiryCheckoutGuardTest, CountsTheDaysFromTheClocksNow)
{
    // Two days left is more than the alert of one day, so the first run stays silent.
    const Product milk = expiringProduct(u"milk"_s, u"حليب"_s, 2 * kDayMillis, 1);
    GuardCounter counter(kExpiryOn, {milk});
    counter.ring(milk);
    EXPECT_TRUE(runCheck(counter).shown.isEmpty()) << "two days left with an alert of one";

    // Moves the clock on by 25 hours and leaves the product alone: 48 minus 25 is 23 hours left,
    // which is 0 whole days and within the alert of 1.
    counter.clock->setNow(kPosNow.addMillis(kDayMillis + kHourMillis));
    const ExpiryRun run = runCheck(counter);
    ASSERT_EQ(run.shown.size(), 1);
    EXPECT_EQ(run.shown.first().nearExpiry, QStringList{u"حليب (باقي 0 يوم)"_s});
}

} // namespace
} // namespace norvale::test
