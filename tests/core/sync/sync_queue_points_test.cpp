#include "sync_test_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QVariantMap pointsChange(qint64 by)
{
    return {{u"currentPoints"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, by}}},
            {u"lastActivityAt"_s, QVariantMap{{u"@type"_s, u"FieldValue.serverTimestamp"_s}}}};
}

SyncService::QueueOptions withId(const QString &id)
{
    SyncService::QueueOptions options;
    options.queueIdOverride = id;
    return options;
}

void expectPending(const SyncQueue &queue, const QString &shop, const QString &account, qint64 earned,
                   qint64 redeemed)
{
    const SyncQueue::PendingPoints pending = queue.pendingPoints(shop, account);
    EXPECT_EQ(pending.earned, earned) << account.toStdString();
    EXPECT_EQ(pending.redeemed, redeemed) << account.toStdString();
}

TEST(SyncQueueTest, PendingPointsFollowEnqueueReplacementAndReplay)
{
    SyncFixture f;
    f.engine->setSignedInShop(std::nullopt);  // nothing is sent until the shop signs in
    const QString shop = u"owner1"_s;
    f.engine->queueTransaction(SyncOperation::update, shop, u"loyalty_accounts"_s, u"a1"_s, pointsChange(40),
                               withId(u"sale1_loyalty_award"_s));
    f.engine->queueTransaction(SyncOperation::update, shop, u"loyalty_accounts"_s, u"a1"_s, pointsChange(-100),
                               withId(u"sale2_loyalty_redeem"_s));
    f.engine->queueTransaction(SyncOperation::update, shop, u"loyalty_accounts"_s, u"a2"_s, pointsChange(7),
                               withId(u"sale3_loyalty_award"_s));
    // Not points of a loyalty account: another collection with the same field, another shop.
    f.engine->queueTransaction(SyncOperation::update, shop, u"clients"_s, u"a1"_s, pointsChange(-500),
                               withId(u"other_1"_s));
    f.engine->queueTransaction(SyncOperation::update, u"shop2"_s, u"loyalty_accounts"_s, u"a1"_s,
                               pointsChange(-9), withId(u"other_2"_s));
    expectPending(f.queue, shop, u"a1"_s, 40, 100);
    expectPending(f.queue, shop, u"a2"_s, 7, 0);
    expectPending(f.queue, shop, u"a3"_s, 0, 0);

    // The same queue id replaces its pending record: the award counts once, at its new size.
    f.engine->queueTransaction(SyncOperation::update, shop, u"loyalty_accounts"_s, u"a1"_s, pointsChange(45),
                               withId(u"sale1_loyalty_award"_s));
    expectPending(f.queue, shop, u"a1"_s, 45, 100);

    // A new queue over the same box (the next run) builds the same tally from the stored records.
    SyncQueue reopened([&f] { return f.queueBox; }, f.clock);
    expectPending(reopened, shop, u"a1"_s, 45, 100);
    expectPending(reopened, u"shop2"_s, u"a1"_s, 0, 9);

    // Replayed records leave the tally with the queue.
    f.engine->setSignedInShop(shop);
    f.engine->queueTransaction(SyncOperation::update, shop, u"products"_s, u"p1"_s, {{u"name"_s, u"x"_s}});
    f.settle();
    // Only the other shop's record waits: the engine sends the signed-in shop's alone.
    ASSERT_EQ(f.queue.size(), 1);
    expectPending(f.queue, u"shop2"_s, u"a1"_s, 0, 9);
    expectPending(f.queue, shop, u"a1"_s, 0, 0);
    expectPending(f.queue, shop, u"a2"_s, 0, 0);
    expectPending(reopened, shop, u"a1"_s, 0, 0);
}

TEST(SyncQueueTest, PendingPointsSkipRecordsWithoutAPointsIncrement)
{
    SyncFixture f;
    f.engine->setSignedInShop(std::nullopt);
    const QString shop = u"owner1"_s;
    const QVariantMap written[] = {
        {{u"currentPoints"_s, 300}},  // a plain value is no change of the balance by this machine
        {{u"lastActivityAt"_s, QVariantMap{{u"@type"_s, u"FieldValue.serverTimestamp"_s}}}},
        {{u"currentPoints"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, 0}}}},
    };
    int n = 0;
    for (const QVariantMap &data : written)
        f.engine->queueTransaction(SyncOperation::update, shop, u"loyalty_accounts"_s, u"a1"_s, data,
                                   withId(u"w"_s + QString::number(++n)));
    expectPending(f.queue, shop, u"a1"_s, 0, 0);
    // An undecodable record is skipped, not fatal.
    f.queueBox->put(u"broken"_s, QVariantMap{{u"id"_s, u"broken"_s}, {u"shopId"_s, shop},
                                              {u"collection"_s, u"loyalty_accounts"_s}, {u"data"_s, u"{nope"_s}});
    expectPending(f.queue, shop, u"a1"_s, 0, 0);
}

} // namespace
} // namespace norvale::test
