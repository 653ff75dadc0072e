/*
 * Checks how the gold price service saves boards, merges them with the cloud's and reports
 * failures, on a till without a screen. A save puts an update of the current board and a new
 * history entry into the sync queue, and reads combine those local records with what the cloud
 * holds. Each test steers this by going offline, by letting the cloud answer while the queue stays
 * put, or by waiting until the queue is empty. Boards are compared whole, so a lost field or a
 * shifted time fails as well as a wrong price.
 */
#include "gold_till.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace norvale::test {
namespace {

class GoldPriceServiceTest : public GoldCloudFixture {
protected:
    // A queued board read back: the queue keeps its instants as tagged ISO-8601 text.
    GoldPriceHistory queuedEntry(const SyncTransaction &t) const
    {
        QVariantMap data = t.data;
        for (const QString &key : {u"updatedAt"_s, u"recordedAt"_s}) {
            // An update of the current board has no recordedAt, and fromMap() then fills in the
            // clock's time. For such a record only the prices of the result mean anything.
            if (!data.contains(key))
                continue;
            const QVariantMap marker = data.value(key).toMap();
            EXPECT_EQ(marker.value(u"@type"_s), u"Timestamp"_s) << key.toStdString();
            if (const std::optional<Timestamp> at = Timestamp::fromIso(marker.value(u"value"_s).toString()))
                data.insert(key, QVariant::fromValue(*at));
            else
                data.remove(key);
        }
        return GoldPriceHistory::fromMap(data, clock);
    }
};

TEST_F(GoldPriceServiceTest, AShopThatNeverSavedHasNoBoardAndNoHistory)
{
    GoldTill till(cloud, kShop);
    // The cloud was reached and holds nothing, which is a valid answer and not an error; the same
    // reads while offline, with nothing stored, throw.
    EXPECT_FALSE(till.current().has_value());
    EXPECT_TRUE(till.history().isEmpty());
}

TEST_F(GoldPriceServiceTest, EachSaveQueuesAnUpdateOfTheCurrentBoardAndANewHistoryEntry)
{
    GoldTill till(cloud, kShop);
    // Offline, both saves stay in the queue and can be inspected before anything is sent.
    till.machine.setOnline(false);
    const GoldPrices first = board(100000, clock.now());
    const GoldPriceHistory recorded = till.gold.updatePrices(first, kShop);
    EXPECT_EQ(recorded.prices, first);
    EXPECT_EQ(recorded.recordedAt, clock.now());
    // The clock moves between the saves so that the two boards and their entries have different
    // times and a definite order.
    clock.advance(std::chrono::minutes(5));
    const GoldPrices second = board(95000, clock.now());
    till.gold.updatePrices(second, kShop);

    const QList<SyncTransaction> updates = till.queued(u"gold_prices"_s);
    // Two saves give two updates: a later save does not replace or merge with one still waiting,
    // although both aim at the same document.
    ASSERT_EQ(updates.size(), 2);
    for (const SyncTransaction &t : updates) {
        EXPECT_EQ(t.operation, SyncOperation::update);
        EXPECT_EQ(t.targetDocumentId(), u"current"_s);
        EXPECT_EQ(t.shopId, kShop);
    }
    EXPECT_NE(updates[0].id, updates[1].id);
    EXPECT_EQ(queuedEntry(updates[0]).prices, first);
    EXPECT_EQ(queuedEntry(updates[1]).prices, second);
    // The moment of recording belongs to the history entry only; the current board is stored
    // without it.
    EXPECT_FALSE(updates[0].data.contains(u"recordedAt"_s));

    const QList<SyncTransaction> adds = till.queued(u"gold_prices/history/entries"_s);
    ASSERT_EQ(adds.size(), 2);
    EXPECT_EQ(adds[0].operation, SyncOperation::add);
    // Each entry has a document id of its own, created at the save, so the second cannot overwrite
    // the first.
    EXPECT_NE(adds[0].targetDocumentId(), adds[1].targetDocumentId());
    EXPECT_FALSE(QUuid::fromString(adds[0].targetDocumentId()).isNull());
    EXPECT_EQ(queuedEntry(adds[0]).prices, first);
    EXPECT_EQ(queuedEntry(adds[1]).prices, second);
    EXPECT_EQ(queuedEntry(adds[1]).recordedAt, clock.now());

    // Replayed, they make the cloud's board and two history documents.
    till.machine.setOnline(true);
    ASSERT_TRUE(till.machine.runUntil([&] { return till.machine.queue->size() == 0; }));
    const std::optional<QVariantMap> current = cloudDoc(u"current");
    ASSERT_TRUE(current);
    // Both updates write the same document, so ending at 95000 shows that the later save was
    // applied last.
    EXPECT_EQ(current->value(u"price24k"_s).toDouble(), 95000.0);
    EXPECT_EQ(current->value(u"updatedAt"_s).value<Timestamp>(), second.updatedAt);
    EXPECT_EQ(prices24k(till.history()), (QList<double>{95000, 100000}));
}

TEST_F(GoldPriceServiceTest, TheHistoryIsTheSevenLatestBoardsNewestFirst)
{
    const Timestamp t0(1'764'000'000, 0);
    // Saved out of order, days apart and minutes apart: the moment of saving decides.
    const int order[] = {3, 9, 0, 7, 1, 8, 5, 2, 6, 4};
    // Entry i costs 90000 + 100 * i and is recorded i hours after t0, while every board has t0 as
    // its updatedAt; only the recorded time can therefore give the right order.
    for (int i : order)
        seedHistory(u"h"_s + QString::number(i), board(90000 + i * 100, t0), t0.addSeconds(i * 3600));
    GoldTill till(cloud, kShop);
    // Entries 9 down to 3 remain, so the last price is 90000 + 3 * 100 = 90300, and entries 0 to 2
    // are dropped.
    EXPECT_EQ(prices24k(till.history()), (QList<double>{90900, 90800, 90700, 90600, 90500, 90400, 90300}));

    // Offline, the machine still shows the boards it last read.
    till.machine.setOnline(false);
    EXPECT_EQ(prices24k(till.history()), (QList<double>{90900, 90800, 90700, 90600, 90500, 90400, 90300}));
}

TEST_F(GoldPriceServiceTest, TheBoardSavedOfflineIsShownAndHeadsTheHistory)
{
    const Timestamp earlier = clock.now().addSeconds(-86400);
    seedCurrent(board(90000, earlier));
    seedHistory(u"old"_s, board(90000, earlier), earlier);
    GoldTill till(cloud, kShop);
    // Read once while online, as the screen reads them.
    ASSERT_EQ(till.current()->price24k, 90000.0);
    ASSERT_EQ(till.history().size(), 1);

    till.machine.setOnline(false);
    const GoldPrices saved = board(100000, clock.now());
    till.gold.updatePrices(saved, kShop);
    // Compares the whole board, including its time and source, not just the 24-karat price.
    EXPECT_EQ(till.current(), std::optional<GoldPrices>(saved));
    EXPECT_EQ(prices24k(till.history()), (QList<double>{100000, 90000}));
}

TEST_F(GoldPriceServiceTest, AnOlderCloudBoardNeverReplacesTheOneSavedHere)
{
    const Timestamp earlier = clock.now().addSeconds(-3600);
    seedCurrent(board(90000, earlier));
    seedHistory(u"old"_s, board(90000, earlier), earlier);
    GoldTill till(cloud, kShop);
    till.machine.setOnline(false);
    // This board is an hour newer than the one in the cloud, and that difference decides which of
    // them is shown.
    const GoldPrices saved = board(100000, clock.now());
    till.gold.updatePrices(saved, kShop);

    till.reachableButNotReplayed();
    // Confirms the starting point: the cloud answers with the old board, so the reads below really
    // have two boards to choose from.
    ASSERT_EQ(cloudDoc(u"current")->value(u"price24k"_s).toDouble(), 90000.0);
    EXPECT_EQ(till.current(), std::optional<GoldPrices>(saved));
    EXPECT_EQ(prices24k(till.history()), (QList<double>{100000, 90000}));

    // Once replayed, the cloud holds the same board and the entry appears once.
    till.replay();
    ASSERT_TRUE(till.machine.runUntil([&] { return till.machine.queue->size() == 0; }));
    EXPECT_EQ(till.current(), std::optional<GoldPrices>(saved));
    EXPECT_EQ(prices24k(till.history()), (QList<double>{100000, 90000}));
}

TEST_F(GoldPriceServiceTest, ALaterBoardOfAnotherMachineReplacesTheOneSavedHere)
{
    GoldTill till(cloud, kShop);
    till.gold.updatePrices(board(100000, clock.now()), kShop);
    // The queue has to be empty first, or the till's own update could still overwrite the board
    // seeded next.
    ASSERT_TRUE(till.machine.runUntil([&] { return till.machine.queue->size() == 0; }));

    const GoldPrices later = board(101000, clock.now().addSeconds(600));
    // Written directly to the cloud, as another till's save would appear, and dated ten minutes
    // after the local board.
    seedCurrent(later);
    EXPECT_EQ(till.current(), std::optional<GoldPrices>(later));
    // And it is the board this machine shows once offline.
    till.machine.setOnline(false);
    EXPECT_EQ(till.current(), std::optional<GoldPrices>(later));
}

TEST_F(GoldPriceServiceTest, ReadFailuresReachTheCallerWhenNothingIsHere)
{
    GoldTill till(cloud, kShop);
    // Nothing has been read or saved on this till yet, so there is no stored copy to fall back on.
    till.machine.setOnline(false);
    EXPECT_THROW(till.current(), AppError);
    EXPECT_THROW(till.history(), AppError);

    till.machine.setOnline(true);
    QVariantMap bad = GoldPriceHistory{board(90000, clock.now()), clock.now()}.toMap();
    // Only this price is unreadable, so the failure cannot come from any other field.
    bad.insert(u"price21k"_s, u"غالي"_s);
    norvale::waitFor(cloud.trusted().set(goldPath(u"history/entries/bad"), bad));
    // One bad entry fails the whole history read; it is neither skipped nor read as zero.
    EXPECT_THROW(till.history(), FormatError);
    norvale::waitFor(cloud.trusted().set(goldPath(u"current"), bad));
    EXPECT_THROW(till.current(), FormatError);
}

} // namespace
} // namespace norvale::test
