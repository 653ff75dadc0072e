/*
 * Checks the counter and times that tell reports their data has changed, first by recording
 * changes by hand and then by letting a tracker watch a till's local store. In the store tests a
 * write reaches the version through queued work, so the event loop has to run before a move can be
 * read. Watched does that in moved, which also gives the distance since the previous call, so each
 * step of a test is measured on its own.
 */
#include "features/reports/application/data_change_tracker.h"

#include "features/returns/return_fixture.h"

#include "features/expenses/data/expense_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QCoreApplication>

namespace norvale::test {
namespace {

// Lets the turn's queued work run, as the event loop does between two user actions.
void settleTurn()
{
    // Work run in one pass may queue more for the next, so a single pass could stop too early.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// One sale and one expense bring the shared counter to 2, while each kind keeps its own time and
// the untouched kinds stay empty.
TEST(DataChangeTrackerTest, RecordsCountEveryKindAndKeepTheirOwnTimes)
{
    FakeClock clock(Timestamp(1'780'000'000, 0));
    auto tracker = std::make_shared<DataChangeTracker>(clock);
    const DataVersion version(tracker);
    EXPECT_EQ(version.value(), 0);
    EXPECT_EQ(tracker->state(), DataChangeState{});

    tracker->recordSalesChange();
    // Kept before the clock moves on, so the later check can show that the expense did not
    // overwrite the sale's time.
    const Timestamp salesAt = clock.now();
    clock.advance(std::chrono::seconds(5));
    tracker->recordExpenseChange();
    EXPECT_EQ(version.value(), 2);
    EXPECT_EQ(tracker->state().lastSalesChange, salesAt);
    EXPECT_EQ(tracker->state().lastExpenseChange, clock.now());
    EXPECT_FALSE(tracker->state().lastProductChange.has_value());
    EXPECT_FALSE(tracker->state().lastCostLayerChange.has_value());

    // A second tracker on the same clock starts from zero. Its changes fall 5 and 12 seconds after
    // the clock's start, and the one at 12 must remain.
    DataChangeTracker products(clock);
    products.recordProductChange();
    clock.advance(std::chrono::seconds(7));
    products.recordProductChange();
    EXPECT_EQ(products.changeCounter(), 2);
    EXPECT_EQ(products.lastProductChange(), clock.now()) << "the later of the two";
}

// The counter is replaced, the given cost layer time is taken, the sales time carries over, and a
// time that neither side has stays empty.
TEST(DataChangeTrackerTest, CopyWithKeepsTheTimesNotGiven)
{
    DataChangeState state;
    state.lastSalesChange = Timestamp(10, 0);
    const DataChangeState next = state.copyWith(4, {.lastCostLayerChange = Timestamp(20, 0)});
    EXPECT_EQ(next.changeCounter, 4);
    EXPECT_EQ(next.lastSalesChange, Timestamp(10, 0));
    EXPECT_EQ(next.lastCostLayerChange, Timestamp(20, 0));
    EXPECT_FALSE(next.lastExpenseChange.has_value());
}

class DataChangeTrackerStoreTest : public ReturnFixture {
protected:
    // The till's tracker, watching its store, and one watcher of the version that counts its
    // recomputations.
    struct Watched {
        // The turn is settled before the handler is connected, so anything that starting the watch
        // sets off is not counted as a recomputation. The handler captures this object, which
        // therefore has to stay where it was built.
        explicit Watched(ReturnTill &till)
            : tracker(std::make_shared<DataChangeTracker>(till.machine.clock)), version(tracker)
        {
            tracker->watchStore(*till.machine.local);
            settleTurn();
            QObject::connect(&version, &DataVersion::moved, &version, [this](int) { ++recomputations; });
        }
        // How far the version moved since the last call.
        int moved()
        {
            settleTurn();
            const int now = version.value();
            // The exchange stores the new value and returns the old one: with seen at 0 and the
            // version at 2 it gives 2, and a second call gives 0.
            return now - std::exchange(seen, now);
        }
        std::shared_ptr<DataChangeTracker> tracker;
        // Declared after the tracker because it is constructed from it.
        DataVersion version;
        int seen = 0;
        int recomputations = 0;
    };
};

TEST_F(DataChangeTrackerStoreTest, ACashSaleMovesTheVersionOnceForItsSalesAndOnceForItsCostLayers)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"P"_s, 10);
    openSession(till);
    // Watching starts after the product and the session are stored, so their writes are not part
    // of the counts below.
    Watched watched(till);
    EXPECT_EQ(watched.moved(), 0) << "nothing recorded, no move";

    const std::optional<Sale> sale = till.complete(request({line(u"P"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}));
    ASSERT_TRUE(sale);
    // One sale writes several rows, yet gives only two moves: one for sales and one for cost
    // layers.
    EXPECT_EQ(watched.moved(), 2);
    EXPECT_EQ(watched.recomputations, 2) << "one recomputation per move";
    EXPECT_TRUE(watched.tracker->state().lastSalesChange.has_value());
    EXPECT_TRUE(watched.tracker->state().lastCostLayerChange.has_value());
    EXPECT_FALSE(watched.tracker->state().lastExpenseChange.has_value());

    settleTurn();
    EXPECT_EQ(watched.moved(), 0) << "a quiet turn moves nothing";
}

TEST_F(DataChangeTrackerStoreTest, AnExpenseAReturnAndAnotherTillsSaleEachMoveIt)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"P"_s, 10);
    openSession(till);
    // Sold before the watch begins, so that the return has a sale to work on without adding to the
    // count.
    const Sale sold = sellAndOpen(till, request({line(u"P"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}));
    Watched watched(till);

    ExpenseRecord expense;
    expense.id = u"E1"_s;
    expense.shopId = kShop;
    expense.userId = kShop;
    expense.amountIqd = expense.amountInPrimaryCurrency = 1000;
    expense.description = u"كهرباء"_s;
    expense.date = expense.createdAt = till.machine.clock.now();
    ExpenseLocalRecords(*till.machine.local).saveExpense(kShop, expense);
    EXPECT_EQ(watched.moved(), 1);
    EXPECT_TRUE(watched.tracker->state().lastExpenseChange.has_value());

    till.returnController->updateReturnQuantity(sold.items[0], 1);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    // Only a lower bound, because a return may change more than one kind of record.
    EXPECT_GE(watched.moved(), 1) << "the return moved it";

    // Another till of the shop sells; this till brings the sale in from the cloud.
    ReturnTill other(cloud, kShop);
    other.machine.setOnline(true);
    product(other, u"Q"_s, 5);
    mirrorCatalogue(other);
    openSession(other);
    const std::optional<Sale> theirs = other.complete(request({line(u"Q"_s, 1)}, 2500, 2500, {payment(u"cash"_s, 2500)}));
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(other.synced());
    // The second till has synced, but this one is still offline, so its version must not move.
    EXPECT_EQ(watched.moved(), 0) << "nothing reached this till yet";
    // Going online and asking for a range around the first sale brings the other till's sale in.
    // The returned list is discarded; what matters is the row arriving in the local store, which
    // the wait below looks for.
    till.machine.setOnline(true);
    (void)till.run(till.sales->getSalesForDateRange(kShop, sold.createdAt.toDateTime().addDays(-1),
                                                    sold.createdAt.toDateTime().addDays(1)));
    ASSERT_TRUE(till.machine.runUntil(
        [&] { return SaleLocalRecords(*till.machine.local).getSale(kShop, *theirs->id).has_value(); }));
    EXPECT_GE(watched.moved(), 1) << "the merged sale moved it";
    // Both started from zero, so equality shows one signal for every step of the version across
    // the whole test.
    EXPECT_EQ(watched.recomputations, watched.version.value());
}

} // namespace
} // namespace norvale::test
