// The serial check before a sale: which lines ask for serials, how many, in which order, and what
// a cancel leaves on the cart.

#include "features/pos/application/serial_checkout_guard.h"

#include "core/base/async.h"
#include "checkout_guard_fixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace norvale::test {
namespace {

// Checks ensureSerialsForCart, which walks the cart before a sale and asks for the serials its
// tracked lines lack. runCheck stands in for the screen: it records the requests and answers them
// from a prepared queue, where nullopt is a cancel. A test rings up lines on a GuardCounter, runs
// the check, then compares the result, the requests and the serials left on the lines. Since
// answers are stored on the cart, a second run on the same counter starts from what the first one
// left.
const QVariantMap kSerialsOn{{u"batchAndSerialTracking"_s, true}};

// A shelf product does not track serials by itself, so the flag is what makes its line ask.
Product trackedProduct(const QString &id, const QString &name)
{
    Product p = shelfProduct(id, name);
    p.trackSerial = true;
    return p;
}

// Numbers run from 1: prefix p and count 3 give ids p1, p2, p3 with serial numbers IMEI-p1 to
// IMEI-p3. Different prefixes keep the serials of two lines apart.
QList<SerialNumber> serialsOf(const QString &productId, int count, const QString &prefix)
{
    QList<SerialNumber> serials;
    for (int i = 1; i <= count; ++i)
        serials.append(inStockSerial(prefix + QString::number(i), productId, u"IMEI-"_s + prefix + QString::number(i)));
    return serials;
}

QStringList idsOf(const std::optional<QList<SerialNumber>> &serials)
{
    QStringList ids;
    for (const SerialNumber &s : serials.value_or(QList<SerialNumber>()))
        ids.append(s.id.value_or(u"<none>"_s));
    return ids;
}

// The dialogs the check opened, and the answers they give in turn (none: cancelled).
struct SerialRun {
    bool result = false;
    // In the order the dialogs were opened. Its size shows how far the check got.
    QList<SerialEntryRequest> asked;
};

// Passing screenShown as false makes canAsk refuse, as if the screen had gone.
SerialRun runCheck(GuardCounter &counter, std::deque<std::optional<QList<SerialNumber>>> answers,
                   bool screenShown = true)
{
    SerialRun run;
    SerialGuardSteps steps;
    steps.canAsk = [screenShown] { return screenShown; };
    // The lambda is mutable because it takes answers off its own copy of the queue. It holds run
    // by reference, so run must stay alive until the check has finished, which waitFor sees to.
    steps.enterSerials = [&run, answers = std::move(answers)](
                             SerialEntryRequest request) mutable -> QCoro::Task<std::optional<QList<SerialNumber>>> {
        run.asked.append(std::move(request));
        // Starts as a cancel, so a dialog beyond the prepared answers stops the check instead of
        // being filled in.
        std::optional<QList<SerialNumber>> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    };
    run.result = norvale::waitFor(ensureSerialsForCart(counter.container, std::move(steps)));
    return run;
}

TEST(SerialCheckoutGuardTest, GoesOnWithoutAskingWhenTheShopDoesNotTrackSerials)
{
    const Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    // Three ways to be off: no features stored, the feature stored as false, and a different
    // feature on. The answer queue is empty, so a dialog opened by mistake would count as a cancel
    // and fail the result too.
    for (const QVariantMap &features :
         {QVariantMap{}, QVariantMap{{u"batchAndSerialTracking"_s, false}}, QVariantMap{{u"expiryTracking"_s, true}}}) {
        GuardCounter counter(features, {phone});
        counter.ring(phone, 2);
        const SerialRun run = runCheck(counter, {});
        EXPECT_TRUE(run.result);
        EXPECT_TRUE(run.asked.isEmpty());
    }

    GuardCounter noShop(kSerialsOn, {phone});
    noShop.ring(phone, 2);
    // The feature is on, but the shop is still loading, so its features can't be read. The check
    // then lets the sale go on without asking.
    noShop.shop->setShopState(ShopState::loading());
    const SerialRun run = runCheck(noShop, {});
    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.asked.isEmpty());
}

TEST(SerialCheckoutGuardTest, ALineOfTwoAndAHalfAsksForThreeAndCarriesThem)
{
    Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    // Differs from the counter's shop so that the request can be seen to take the shop id from the
    // product.
    phone.shopId = u"shop-of-the-product"_s;
    const Product cable = shelfProduct(u"cable"_s, u"كيبل"_s);  // not tracked: never asked
    GuardCounter counter(kSerialsOn, {cable, phone});
    counter.ring(cable, 4);
    counter.ring(phone, 2.5);

    // Serials are whole units: a quantity of 2.5 rounds to 3, so three are handed over. The
    // cable's four units ask for none.
    const SerialRun run = runCheck(counter, {serialsOf(u"phone"_s, 3, u"p"_s)});

    EXPECT_TRUE(run.result);
    ASSERT_EQ(run.asked.size(), 1);
    EXPECT_EQ(run.asked.first().quantity, 3);
    EXPECT_EQ(run.asked.first().product.id, u"phone"_s);
    EXPECT_EQ(run.asked.first().shopId, u"shop-of-the-product"_s);
    EXPECT_EQ(run.asked.first().variantId, std::nullopt);
    EXPECT_EQ(idsOf(counter.lines().at(1).serialNumbers), (QStringList{u"p1"_s, u"p2"_s, u"p3"_s}));
    EXPECT_TRUE(counter.lines().at(1).requiresSerialTracking);
    EXPECT_FALSE(counter.lines().at(0).serialNumbers);
}

TEST(SerialCheckoutGuardTest, RequiredSerialsRoundHalvesAwayFromZero)
{
    struct Case {
        double quantity;
        int required;
    };
    // 0.5 and 2.5 are the telling cases: rounding halves to even would give 0 and 2, but 1 and 3
    // are expected. 0.4 gives 0, a line that needs no serial, and 2.49 stays at 2.
    for (const Case c : {Case{1, 1}, Case{0.5, 1}, Case{0.4, 0}, Case{1.5, 2}, Case{2.5, 3}, Case{2.49, 2}, Case{3.5, 4}}) {
        CartItem line;
        line.quantity = c.quantity;
        EXPECT_EQ(requiredSerialCount(line), c.required) << c.quantity;
    }
}

TEST(SerialCheckoutGuardTest, ALineCarryingEnoughSerialsOpensNoDialog)
{
    const Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    GuardCounter counter(kSerialsOn, {phone});
    counter.ring(phone, 2.5);
    // The line holds three before the check, exactly what 2.5 needs, so the empty queue is not
    // touched.
    counter.cart().updateItemSerials(u"phone"_s, serialsOf(u"phone"_s, 3, u"p"_s));

    const SerialRun run = runCheck(counter, {});

    EXPECT_TRUE(run.result);
    EXPECT_TRUE(run.asked.isEmpty());
}

TEST(SerialCheckoutGuardTest, ACancelledSecondDialogKeepsTheFirstLinesSerialsAndStops)
{
    const Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    const Product laptop = trackedProduct(u"laptop"_s, u"حاسوب"_s);
    const Product watch = trackedProduct(u"watch"_s, u"ساعة"_s);
    // The products are listed in the reverse of the order they are rung, so the dialogs can be
    // seen to follow the cart's lines.
    GuardCounter counter(kSerialsOn, {watch, laptop, phone});
    counter.ring(phone, 2);
    counter.ring(laptop, 1);
    counter.ring(watch, 1);

    // Two serials for the phone, then a cancel for the laptop. The watch must not be asked about,
    // and the phone keeps p1 and p2 because its answer is stored before the next dialog opens.
    const SerialRun run = runCheck(counter, {serialsOf(u"phone"_s, 2, u"p"_s), std::nullopt});

    EXPECT_FALSE(run.result);
    ASSERT_EQ(run.asked.size(), 2) << "the check goes on after a cancel";
    EXPECT_EQ(run.asked.at(0).product.id, u"phone"_s);
    EXPECT_EQ(run.asked.at(1).product.id, u"laptop"_s);
    EXPECT_EQ(idsOf(counter.lines().at(0).serialNumbers), (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_FALSE(counter.lines().at(1).serialNumbers);
    EXPECT_FALSE(counter.lines().at(2).serialNumbers);
}

TEST(SerialCheckoutGuardTest, AShortAnswerOrAScreenThatIsGoneStopsTheSale)
{
    const Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    GuardCounter counter(kSerialsOn, {phone});
    counter.ring(phone, 3);

    // The short answer stops the sale but is still kept on the line. The last run below depends on
    // that, so the order of the three runs matters.
    const SerialRun shortRun = runCheck(counter, {serialsOf(u"phone"_s, 2, u"p"_s)});
    EXPECT_FALSE(shortRun.result) << "two serials on a line of three";
    ASSERT_EQ(shortRun.asked.size(), 1);

    // Three good serials are ready, yet none are asked for: the refusal comes before a dialog is
    // opened.
    const SerialRun gone = runCheck(counter, {serialsOf(u"phone"_s, 3, u"p"_s)}, false);
    EXPECT_FALSE(gone.result);
    EXPECT_TRUE(gone.asked.isEmpty());

    // The next dialog starts from what the line carries.
    const SerialRun again = runCheck(counter, {serialsOf(u"phone"_s, 3, u"p"_s)});
    // The full answer of three replaces the two carried, which completes the line.
    EXPECT_TRUE(again.result);
    ASSERT_EQ(again.asked.size(), 1);
    QStringList chosen;
    for (const SerialNumber &s : again.asked.first().chosen)
        chosen.append(*s.id);
    // These are the two from the first run, offered again as already chosen.
    EXPECT_EQ(chosen, (QStringList{u"p1"_s, u"p2"_s}));
}

TEST(SerialCheckoutGuardTest, ASearchTextTypedDoesNotSkipATrackedLine)
{
    const Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    GuardCounter counter(kSerialsOn, {phone});
    counter.ring(phone, 1);
    // The check has to recognise the line as tracked even while the product search finds nothing.
    counter.searchForNothing();

    // One cancel is queued, so a false result together with one request shows that the dialog was
    // really reached.
    const SerialRun run = runCheck(counter, {std::nullopt});

    EXPECT_FALSE(run.result) << "a tracked line was sold without its serial";
    EXPECT_EQ(run.asked.size(), 1);
}

TEST(SerialCheckoutGuardTest, TwoLinesOfOneProductEachKeepTheirOwnSerials)
{
    const Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    GuardCounter counter(kSerialsOn, {phone});
    // The differing third argument keeps the same product on two separate lines, as the assertion
    // below confirms.
    counter.ring(phone, 2, u"retail"_s);
    counter.ring(phone, 1, u"wholesale"_s);
    ASSERT_EQ(counter.lines().size(), 2);

    const SerialRun run = runCheck(counter, {serialsOf(u"phone"_s, 2, u"r"_s), serialsOf(u"phone"_s, 1, u"w"_s)});

    EXPECT_TRUE(run.result);
    EXPECT_EQ(idsOf(counter.lines().at(0).serialNumbers), (QStringList{u"r1"_s, u"r2"_s}));
    EXPECT_EQ(idsOf(counter.lines().at(1).serialNumbers), QStringList{u"w1"_s});
    ASSERT_EQ(run.asked.size(), 2);
    // When the first dialog opens the second line has no serials yet, so nothing is taken. By the
    // second dialog r1 and r2 are stored on the first line and must be ruled out.
    EXPECT_TRUE(run.asked.at(0).takenElsewhere.isEmpty());
    EXPECT_EQ(run.asked.at(1).takenElsewhere, (QSet<QString>{u"r1"_s, u"r2"_s}))
        << "the second line could pick the units of the first";
    EXPECT_EQ(run.asked.at(1).serialNumbersElsewhere, (QSet<QString>{u"IMEI-r1"_s, u"IMEI-r2"_s}));
}

TEST(SerialCheckoutGuardTest, SerialsWithoutIdsOnAnotherLineAreStillPassedByTheirNumbers)
{
    // A line restored from a parked cart carries its serials in their cloud form, without ids.
    const Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    GuardCounter counter(kSerialsOn, {phone});
    counter.ring(phone, 1, u"retail"_s);
    counter.ring(phone, 1, u"wholesale"_s);
    SerialNumber restored = inStockSerial(u"r1"_s, u"phone"_s, u"IMEI-R1"_s);
    restored.id.reset();
    // The product id alone would fit both lines, so the call also gives the values that single out
    // the retail one.
    counter.cart().updateLineSerials(u"phone"_s, u"retail"_s, u"IQD"_s, std::nullopt, {restored});

    const SerialRun run = runCheck(counter, {serialsOf(u"phone"_s, 1, u"w"_s)});

    EXPECT_TRUE(run.result);
    // The retail line already has the one serial it needs, so the single request comes from the
    // wholesale line.
    ASSERT_EQ(run.asked.size(), 1);
    // Without an id the restored serial can't appear in the set of ids. The set of serial numbers
    // is what still rules the unit out.
    EXPECT_TRUE(run.asked.first().takenElsewhere.isEmpty());
    EXPECT_EQ(run.asked.first().serialNumbersElsewhere, QSet<QString>{u"IMEI-R1"_s})
        << "the dialog could offer the unit the other line carries";
}

TEST(SerialCheckoutGuardTest, AVariantLineAsksForSerialsOfItsVariant)
{
    Product phone = trackedProduct(u"phone"_s, u"هاتف"_s);
    phone.hasVariants = true;
    ProductVariant blue = variantOf(u"phone"_s, u"blue"_s);
    blue.stock = 4;
    GuardCounter counter(kSerialsOn, {phone});
    counter.cart().addVariantProduct(phone, blue, u"IQD"_s);

    // The serial belongs to the phone as product and to blue as variant, matching the line it is
    // meant for.
    QList<SerialNumber> picked{inStockSerial(u"b1"_s, u"phone"_s, u"IMEI-B1"_s, u"blue"_s)};
    const SerialRun run = runCheck(counter, {picked});

    EXPECT_TRUE(run.result);
    ASSERT_EQ(run.asked.size(), 1);
    // A plain line sends nullopt here. The variant id is what narrows the request to blue units.
    EXPECT_EQ(run.asked.first().variantId, u"blue"_s);
    EXPECT_EQ(idsOf(counter.lines().first().serialNumbers), QStringList{u"b1"_s});
}

} // namespace
} // namespace norvale::test
