/*
 * Exercises reading, merging, summing and refusing returns against a real ReturnRepository, with a
 * fake clock, a shared in-memory cloud and one machine's local box behind it. A test puts return
 * maps in the box or in the cloud, sets the machine online or offline, then asks the repository
 * and compares ids, amounts or quantities. Several tests change the box behind the repository's
 * back and read again, so an answer remembered from the first read would fail them. Iraq is three
 * hours ahead of UTC, which is why the day limits appear here as 21:00 UTC.
 */
#include "features/returns/data/return_repository.h"

#include "core/base/app_error.h"
#include "core/data/repo_test_fixture.h"
#include "shared/utils/shop_date_utils.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = QStringLiteral("owner1");

QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Builds a return without items, which is enough for the reading tests because saveReturn takes
// the map as given. addReturn would refuse such a return.
ReturnTransaction returnAt(const QString &id, const QDateTime &at, double refund, const QString &by = u"emp1"_s)
{
    ReturnTransaction r;
    r.id = id;
    r.shopId = kShop;
    r.processedByEmployeeId = by;
    r.refundAmountInPrimaryCurrency = refund;
    r.createdAt = Timestamp::fromDateTime(at);
    return r;
}

// Keeps the order of the list, so comparing ids also checks that the newest return comes first.
QStringList idsOf(const QList<ReturnTransaction> &returns)
{
    QStringList ids;
    for (const ReturnTransaction &r : returns)
        ids.append(r.id.value_or(u"<none>"_s));
    return ids;
}

// The repository holds parts of the machine, and the machine is built on the cloud, which takes
// the clock. The members are declared in that order so that they are destroyed in reverse, the
// repository first.
class ReturnRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Later than the returns that the tests date in March 2025, so none of them lies in the
        // future.
        clock.setNow(Timestamp::fromDateTime(utcAt(2025, 3, 20, 9, 0)));
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        repository = std::make_unique<ReturnRepository>(machine->database, *machine->local, *machine->sync, nullptr,
                                                        RepositoryEnvironment{&clock, &machine->connectivity});
    }

    QList<ReturnTransaction> range(const QDateTime &start, const QDateTime &end)
    {
        return drive(repository->getReturnsForDateRange(kShop, start, end), clock);
    }

    // The id goes into the document path and not into the data. A return read back with its id
    // therefore got it from the path.
    void putInCloud(const QString &id, const QVariantMap &data)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"returns"_s, id}), data));
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::unique_ptr<ReturnRepository> repository;
};

TEST(ReturnTransactionTest, ReadsTheStoredShapesAndRefusesWrongKinds)
{
    // This instant falls in November 2023, far from the dates below, so a date taken from the
    // clock by mistake can't pass for a stored one.
    const FakeClock clock(Timestamp(1'700'000'000, 0));
    // QDateTime holds milliseconds, so a detour through it would cut the fraction to .123 and
    // break the equality below.
    const Timestamp exact(1'742'000'000, 123'456'789);
    const ReturnTransaction kept = ReturnTransaction::fromMap(returnAt(u"r1"_s, utcAt(2025, 3, 1, 0, 0), 9000).toMap(), clock);
    EXPECT_EQ(kept, returnAt(u"r1"_s, utcAt(2025, 3, 1, 0, 0), 9000));

    // The older dinar key, a timestamp to the nanosecond, ISO text with an offset.
    const ReturnTransaction legacy = ReturnTransaction::fromMap(
        {{u"refundAmountIqd"_s, 5000}, {u"createdAt"_s, QVariant::fromValue(exact)}, {u"processedByEmployeeId"_s, u"e"_s}}, clock);
    EXPECT_DOUBLE_EQ(legacy.refundAmountInPrimaryCurrency, 5000);
    EXPECT_EQ(legacy.createdAt, exact);
    EXPECT_FALSE(legacy.id.has_value());
    // 03:00 at +03:00 is 00:00 UTC. If the offset were dropped, the result would be three hours
    // late.
    const ReturnTransaction iso = ReturnTransaction::fromMap({{u"createdAt"_s, u"2025-03-01T03:00:00+03:00"_s}}, clock);
    EXPECT_EQ(iso.createdAt, Timestamp::fromDateTime(utcAt(2025, 3, 1, 0, 0)));
    // A missing amount reads as 0, while an amount of the wrong kind is refused below, even the
    // text "5000" that could be parsed as a number.
    EXPECT_DOUBLE_EQ(iso.refundAmountInPrimaryCurrency, 0);
    // No date at all: the clock's now.
    EXPECT_EQ(ReturnTransaction::fromMap({}, clock).createdAt, clock.now());

    EXPECT_THROW(ReturnTransaction::fromMap({{u"refundAmountInPrimaryCurrency"_s, u"5000"_s}}, clock), FormatError);
    EXPECT_THROW(ReturnTransaction::fromMap({{u"processedByEmployeeId"_s, 7}}, clock), FormatError);
}

// The picked day 19 March: Iraq midnight to Iraq midnight, in any machine zone.
TEST_F(ReturnRepositoryTest, OneDayRangeRunsFromIraqMidnightToIraqMidnight)
{
    machine->setOnline(false);
    // In Iraq time these are 23:59:59 on the 18th, 00:00 on the 19th, 23:59:59 on the 19th and
    // 00:00 on the 20th: the two instants on either side of each limit.
    for (const ReturnTransaction &r : {returnAt(u"before"_s, utcAt(2025, 3, 18, 20, 59, 59), 1),
                                       returnAt(u"atMidnight"_s, utcAt(2025, 3, 18, 21, 0), 2),
                                       returnAt(u"lastSecond"_s, utcAt(2025, 3, 19, 20, 59, 59), 3),
                                       returnAt(u"nextDay"_s, utcAt(2025, 3, 19, 21, 0), 4)})
        machine->local->saveReturn(kShop, r.toMap());
    const QDateTime day = ShopDateUtils::startOfDayIraq(QDate(2025, 3, 19));
    // The same midnight is both start and end, and the whole day still comes back. The end names a
    // day to include, and the following midnight is already outside.
    EXPECT_EQ(idsOf(range(day, day)), (QStringList{u"lastSecond"_s, u"atMidnight"_s}));

    // Recorded and removed after the read: the next read follows the box.
    machine->local->saveReturn(kShop, returnAt(u"noon"_s, utcAt(2025, 3, 19, 9, 0), 5).toMap());
    // A box key is the shop id, an underscore and the return id. Removing it here bypasses the
    // repository, so a list it had kept would still show atMidnight.
    machine->local->box(ReturnRepository::kBox)->remove(kShop + u"_atMidnight"_s);
    EXPECT_EQ(idsOf(range(day, day)), (QStringList{u"lastSecond"_s, u"noon"_s}));
}

TEST_F(ReturnRepositoryTest, OnlineTheCloudsCopiesAreKeptAndWinByIdWhileLocalOnesStay)
{
    machine->setOnline(true);
    // The local copy says 100 at 09:00 and the cloud's says 120 at 09:05, so the amount tells
    // which of the two won.
    machine->local->saveReturn(kShop, returnAt(u"both"_s, utcAt(2025, 3, 10, 9, 0), 100).toMap());
    machine->local->saveReturn(kShop, returnAt(u"localOnly"_s, utcAt(2025, 3, 11, 9, 0), 50).toMap());
    // The returns feature's own keys ride along and must survive the copy to this machine.
    putInCloud(u"both"_s, {{u"shopId"_s, kShop}, {u"processedByEmployeeId"_s, u"emp1"_s},
                          {u"refundAmountInPrimaryCurrency"_s, 120.0},
                          {u"createdAt"_s, QVariant::fromValue(Timestamp::fromDateTime(utcAt(2025, 3, 10, 9, 5)))},
                          {u"originalSaleId"_s, u"s1"_s}});
    putInCloud(u"cloudOnly"_s, {{u"shopId"_s, kShop}, {u"processedByEmployeeId"_s, u"emp2"_s},
                               {u"refundAmountInPrimaryCurrency"_s, 30.0},
                               {u"createdAt"_s, QVariant::fromValue(Timestamp::fromDateTime(utcAt(2025, 3, 12, 9, 0)))}});

    const QList<ReturnTransaction> merged = range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0));
    EXPECT_EQ(idsOf(merged), (QStringList{u"cloudOnly"_s, u"localOnly"_s, u"both"_s}));
    // Stops the test here if the size is wrong, because the next line indexes the third element.
    ASSERT_EQ(merged.size(), 3);
    EXPECT_DOUBLE_EQ(merged[2].refundAmountInPrimaryCurrency, 120);

    // Looks at the raw stored maps instead of the parsed returns. The cloud data had no id key, so
    // a match also shows that the id was added when the document was copied into the box.
    bool keptWhole = false;
    for (const QVariantMap &stored : machine->local->getAllReturns(kShop))
        keptWhole |= stored.value(u"id"_s) == u"both"_s && stored.value(u"originalSaleId"_s) == u"s1"_s;
    EXPECT_TRUE(keptWhole) << "the cloud's whole document is stored";
    // Reading must not create work for the sync: neither the copied cloud documents nor the return
    // known only here ends up in the queue.
    EXPECT_TRUE(machine->queue->list().records.isEmpty());

    // Offline afterwards the machine answers the same three.
    machine->setOnline(false);
    EXPECT_EQ(idsOf(range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0))),
              (QStringList{u"cloudOnly"_s, u"localOnly"_s, u"both"_s}));
}

TEST_F(ReturnRepositoryTest, AnUnreadableLocalReturnIsLeftOutAndTheRestAnswers)
{
    machine->setOnline(false);
    machine->local->saveReturn(kShop, returnAt(u"good"_s, utcAt(2025, 3, 10, 9, 0), 1).toMap());
    // The map is sound except for the amount. Parsing it throws FormatError, as the first test
    // shows, so the read has to drop this one record and carry on instead of failing as a whole.
    QVariantMap damaged = returnAt(u"bad"_s, utcAt(2025, 3, 10, 9, 0), 1).toMap();
    damaged.insert(u"refundAmountInPrimaryCurrency"_s, u"lots"_s);
    machine->local->saveReturn(kShop, damaged);
    EXPECT_EQ(idsOf(range(utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0))), QStringList{u"good"_s});
}


// Also used with quantity 0 to build a key for lookups, since the line key has to come out the
// same whatever the quantity is.
CartItem soldLine(const QString &productId, double quantity, std::optional<QString> variantId = std::nullopt)
{
    CartItem item;
    item.productId = productId;
    item.name = u"منتج "_s + productId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, 1000}};
    item.variantId = std::move(variantId);
    return item;
}

ReturnTransaction returnOf(const QString &id, const QString &saleId, const QList<CartItem> &lines)
{
    ReturnTransaction r = returnAt(id, utcAt(2025, 3, 10, 9, 0), 1000);
    r.originalSaleId = saleId;
    r.returnedItems = lines;
    return r;
}

// For S1 the line P/v0 gets 1 from r1 and 2 from r2, so 3. The 5 in r3 belong to S2 and must not
// be added.
TEST_F(ReturnRepositoryTest, ReturnedQuantitiesAreCountedPerLineOfTheSale)
{
    machine->setOnline(false);
    machine->local->saveReturn(kShop, returnOf(u"r1"_s, u"S1"_s, {soldLine(u"P"_s, 1, u"v0"_s)}).toMap());
    machine->local->saveReturn(kShop, returnOf(u"r2"_s, u"S1"_s, {soldLine(u"P"_s, 2, u"v0"_s), soldLine(u"Q"_s, 1)}).toMap());
    machine->local->saveReturn(kShop, returnOf(u"r3"_s, u"S2"_s, {soldLine(u"P"_s, 5, u"v0"_s)}).toMap());
    const QMap<QString, double> back = drive(repository->getReturnedQuantitiesForSale(kShop, u"S1"_s), clock);
    EXPECT_EQ(back.value(ReturnTransaction::lineKey(soldLine(u"P"_s, 0, u"v0"_s))), 3);
    EXPECT_EQ(back.value(ReturnTransaction::lineKey(soldLine(u"Q"_s, 0))), 1);
    // QMap::value gives 0 for an absent key, so only contains and the size can show that a line
    // has no entry at all.
    EXPECT_FALSE(back.contains(ReturnTransaction::lineKey(soldLine(u"P"_s, 0, u"v1"_s)))) << "another variant's line";
    EXPECT_FALSE(back.contains(ReturnTransaction::lineKey(soldLine(u"P"_s, 0)))) << "the line without variant";
    EXPECT_EQ(back.size(), 2);
    EXPECT_TRUE(drive(repository->getReturnedQuantitiesForSale(kShop, u"S9"_s), clock).isEmpty());

    // Stored, changed and removed after the first read: the next one follows the box.
    machine->local->saveReturn(kShop, returnOf(u"r4"_s, u"S1"_s, {soldLine(u"Q"_s, 4)}).toMap());
    // Saving under the id r3 again replaces the stored return and moves it from S2 to S1, which
    // leaves S2 without returns.
    machine->local->saveReturn(kShop, returnOf(u"r3"_s, u"S1"_s, {soldLine(u"Q"_s, 0.5)}).toMap());
    machine->local->box(ReturnRepository::kBox)->remove(kShop + u"_r1"_s);
    const QMap<QString, double> later = drive(repository->getReturnedQuantitiesForSale(kShop, u"S1"_s), clock);
    // With r1 gone, only the 2 from r2 remain for P/v0. Q is 1 from r2, 4 from r4 and 0.5 from the
    // new r3, so 5.5.
    EXPECT_EQ(later.value(ReturnTransaction::lineKey(soldLine(u"P"_s, 0, u"v0"_s))), 2);
    EXPECT_EQ(later.value(ReturnTransaction::lineKey(soldLine(u"Q"_s, 0))), 5.5);
    EXPECT_TRUE(drive(repository->getReturnedQuantitiesForSale(kShop, u"S2"_s), clock).isEmpty());
    EXPECT_TRUE(drive(repository->getReturnedQuantitiesForSale(kShop, QString()), clock).isEmpty());
}

TEST_F(ReturnRepositoryTest, AnInvalidReturnIsRefusedBeforeAnythingIsWritten)
{
    machine->setOnline(false);
    ReturnTransaction empty = returnOf(u"r1"_s, u"S1"_s, {});
    empty.cashDrawerSessionId = u"sess"_s;
    // A try block instead of EXPECT_THROW, because the message is checked too. ADD_FAILURE lets
    // the test go on to the checks of the box and the queue.
    try {
        drive(repository->addReturn(empty), clock);
        ADD_FAILURE() << "an empty return was stored";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), ReturnTransaction::kInvalidPrefix + u"Return must have at least one item"_s);
    }
    EXPECT_TRUE(machine->local->getAllReturns(kShop).isEmpty());
    EXPECT_TRUE(machine->queue->list().records.isEmpty());
}

// One call of stockLinesOf: the sold line, the quantity of it returned earlier, the quantity
// returned now, and the product ids with whole units expected back in stock.
struct StockCase {
    const char *name;
    CartItem line;
    double before;
    double returned;
    QList<std::pair<QString, int>> given;
};

// The expected units are the rounded running total after the return minus the rounded total before
// it. With 0.5 back earlier and 2 now, 2.5 rounds to 3 and 0.5 to 1, so 2 units are given.
// Rounding each return alone would lose or invent units: 0.4 and then 2.1 would give 0 and 2
// instead of the 3 that the sale took.
TEST_F(ReturnRepositoryTest, ALineGivesBackWholeUnitsSoItsReturnsAddUpToWhatTheSaleTook)
{
    CartItem carton = soldLine(u"K"_s, 1);
    carton.unit = u"كرتون"_s;
    // A composite line gives back its components and not itself: 2 bundles return 2 × 1 of A and 2
    // × 3 of B, with no entry for BUNDLE.
    CartItem bundle = soldLine(u"BUNDLE"_s, 2);
    bundle.isComposite = true;
    CompositeComponent a;
    a.componentProductId = u"A"_s;
    a.quantity = 1;
    CompositeComponent b;
    b.componentProductId = u"B"_s;
    b.quantity = 3;
    bundle.compositeComponents = QList<CompositeComponent>{a, b};
    const StockCase cases[] = {
        {"2.5 of 2.5", soldLine(u"P"_s, 2.5), 0, 2.5, {{u"P"_s, 3}}},
        {"0.5 first", soldLine(u"P"_s, 2.5), 0, 0.5, {{u"P"_s, 1}}},
        {"then 2", soldLine(u"P"_s, 2.5), 0.5, 2, {{u"P"_s, 2}}},
        {"0.4 first", soldLine(u"P"_s, 2.5), 0, 0.4, {}},
        {"then 2.1", soldLine(u"P"_s, 2.5), 0.4, 2.1, {{u"P"_s, 3}}},
        {"1 carton of 12", carton, 0, 1, {{u"K"_s, 12}}},
        {"a bundle of 2 with A x1 and B x3", bundle, 0, 2, {{u"A"_s, 2}, {u"B"_s, 6}}},
    };
    // A carton is 12 pieces; every other unit is the internal one.
    const ReturnRepository::ToInternal toInternal = [](const QString &, int whole, const std::optional<QString> &unit) {
        // The quantity arrives as a whole number, so rounding comes before the unit is converted.
        // A line without a unit compares unequal to the carton and stays as it is.
        return unit == u"كرتون"_s ? whole * 12 : whole;
    };
    for (const StockCase &c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<QString, int>> given;
        for (const CostLayerReturnItem &item : ReturnRepository::stockLinesOf(c.line, c.before, c.returned, toInternal))
            given.append({item.productId, item.quantity});
        EXPECT_EQ(given, c.given);
    }
}


TEST_F(ReturnRepositoryTest, TheReturnedCostIsSummedPerOriginalSale)
{
    machine->setOnline(false);
    // The shop can be replaced so that r4 can carry the same sale id S1 in another shop, which
    // shows that the sums are kept apart by shop.
    const auto withCost = [](const QString &id, const QString &saleId, std::optional<double> cost,
                             const QString &shop = kShop) {
        ReturnTransaction r = returnAt(id, utcAt(2025, 3, 10, 9, 0), 1000);
        r.shopId = shop;
        r.originalSaleId = saleId;
        r.returnedItems = {soldLine(u"P"_s, 1)};
        r.refundedCogsInPrimaryCurrency = cost;
        return r;
    };
    machine->local->saveReturn(kShop, withCost(u"r1"_s, u"S1"_s, 3000).toMap());
    machine->local->saveReturn(kShop, withCost(u"r2"_s, u"S1"_s, 1250.5).toMap());
    machine->local->saveReturn(kShop, withCost(u"r3"_s, u"S2"_s, std::nullopt).toMap());
    machine->local->saveReturn(u"other"_s, withCost(u"r4"_s, u"S1"_s, 999, u"other"_s).toMap());
    QHash<QString, double> returned = repository->returnedCostBySaleId(kShop);
    // The size matters for S2: value would answer 0 for a missing sale as well, and the sale has
    // to be present with 0.
    EXPECT_EQ(returned.size(), 2);
    EXPECT_DOUBLE_EQ(returned.value(u"S1"_s), 4250.5) << "the other shop's return is not this shop's";
    EXPECT_DOUBLE_EQ(returned.value(u"S2"_s), 0) << "a return without a recorded cost adds 0";
    // Kept in step with the box: a later return of the sale counts at once.
    machine->local->saveReturn(kShop, withCost(u"r5"_s, u"S1"_s, 750).toMap());
    EXPECT_DOUBLE_EQ(repository->returnedCostBySaleId(kShop).value(u"S1"_s), 5000.5);
}

TEST_F(ReturnRepositoryTest, ARangeReadSaysWhenOtherMachinesReturnsMayBeMissing)
{
    machine->local->saveReturn(kShop, returnAt(u"here"_s, utcAt(2025, 3, 10, 9, 0), 100).toMap());
    // Each call starts with a fresh report, so a flag set by one read can't leak into the next.
    // The local return must be listed in every state, whether or not the answer is whole.
    const auto read = [&] {
        ReadReport report;
        const QList<ReturnTransaction> found =
            drive(repository->getReturnsForDateRange(kShop, utcAt(2025, 3, 1, 0, 0), utcAt(2025, 3, 20, 0, 0), &report),
                  clock);
        EXPECT_EQ(idsOf(found), QStringList{u"here"_s});
        return report.undecided;
    };
    machine->setOnline(true);
    EXPECT_FALSE(read()) << "online with the cloud read, the answer is whole";
    machine->setOnline(false);
    EXPECT_TRUE(read()) << "offline";
    // The machine believes it is online but the cloud does not answer.
    machine->connectivity.setOnline(true);
    // The repository sees a connection and tries the cloud, which fails. The read still answers
    // from the box and reports the gap instead of throwing.
    machine->context.setOffline(true);
    EXPECT_TRUE(read()) << "a failed cloud part";
}

} // namespace
} // namespace norvale::test
