// Local-first writes and sagas on a machine whose cloud is offline: what lands in the box and in
// the queue, and that the two are always written together.

#include "note_repository.h"
#include "repo_test_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The box keys written out in the tests, such as "owner1_n1", are this value, an underscore and
// the note id. They must match the keys NoteRepository builds, so a new value here means changing
// those literals and the cloud path in the saga test.
const QString kShop = u"owner1"_s;

// Members are destroyed in reverse order, so the repository goes before the machine whose services
// it was given by reference, and the machine before the cloud and the clock.
class LocalFirstWriteTest : public ::testing::Test {
protected:
    LocalFirstWriteTest()
    {
        const QVariantMap shop{{u"ownerId"_s, kShop}};
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(QString(u"shops/" + kShop)), shop));
        till = std::make_unique<Machine>(cloud, kShop);
        till->setOnline(false);
        box = openExtraBox(*till->local, NoteRepository::kBox);
        notes = std::make_unique<NoteRepository>(till->database, *till->local, *till->sync, box, &till->auth,
                                                 RepositoryEnvironment{&clock, &till->connectivity});
    }

    QList<SyncTransaction> queued() const { return till->queue->list().records; }
    // Writes straight to the box and queues nothing. The tests use it both to seed an entry and as
    // the local write handed to the repository.
    void put(const QString &key) const { box->put(key, QVariantMap{{u"id"_s, key}, {u"title"_s, key}}); }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> till;
    std::shared_ptr<Box> box;
    std::unique_ptr<NoteRepository> notes;
};

TEST_F(LocalFirstWriteTest, FailingLocalWriteQueuesNothingAndKeepsItsError)
{
    const QVariantMap data{{u"title"_s, u"x"_s}};
    try {
        // The callback throws before anything is stored. Catching the concrete type and comparing
        // the text shows that the error was passed on as it was, not replaced by a general one.
        notes->localFirstAdd(u"notes"_s, data, u"n1"_s, [] { throw FormatError(u"bad note"_s); }, kShop);
        FAIL() << "the local write's error must reach the caller";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), u"bad note"_s);
    }
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(LocalFirstWriteTest, FailingQueueUndoesTheLocalWrite)
{
    // Queuing into a batch that is not open fails after the local write ran.
    RepositoryPatterns::QueueOptions options;
    options.batch = SyncBatch{u"no-such-batch"_s};
    const QVariantMap data{{u"title"_s, u"x"_s}};
    // The callback puts its entry into the same box that is checked next, so the missing key shows
    // that the write was rolled back.
    EXPECT_THROW(notes->localFirstAdd(u"notes"_s, data, u"n1"_s, [&] { put(u"owner1_n1"_s); }, kShop, options), AppError);
    EXPECT_FALSE(box->containsKey(u"owner1_n1"_s)) << "never a saved record without its queue record";
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(LocalFirstWriteTest, QueueIdsDecideWhatReplacesWhat)
{
    struct Case {
        const char *name;
        SyncOperation operation;
        std::optional<QString> queueIdOverride;
        int recordsAfterTwoCalls;
    };
    // Both calls of a case use the same document id, so the count shows how their queue ids
    // relate: 1 means the second record took the first one's place, 2 means both were kept.
    const Case cases[] = {
        {"update without override keeps both", SyncOperation::update, std::nullopt, 2},
        {"update with one override keeps the later", SyncOperation::update, u"session_s1_m1"_s, 1},
        {"add of one document keeps the later", SyncOperation::add, std::nullopt, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one queue, so records left by the case before would spoil the count.
        till->queueBox->clear();
        RepositoryPatterns::QueueOptions options;
        options.queueIdOverride = c.queueIdOverride;
        for (int call = 1; call <= 2; ++call) {
            const QVariantMap data{{u"title"_s, u"v%1"_s.arg(call)}};
            notes->localFirstWrite(u"notes"_s, data, u"n1"_s, c.operation, {}, kShop, options);
        }
        const QList<SyncTransaction> records = queued();
        // Must stop the test on a mismatch, because last() may not be called on an empty list.
        ASSERT_EQ(records.size(), c.recordsAfterTwoCalls);
        EXPECT_EQ(records.last().data.value(u"title"_s), u"v2"_s);
    }
}

TEST_F(LocalFirstWriteTest, DeleteOfflineCompletesAndOnlyOutsideABatchStartsAPass)
{
    int passesStarted = 0;
    // Counts changes to true, so a pass that starts and ends adds 1, not 2.
    QObject::connect(till->sync.get(), &SyncService::syncingChanged, [&](bool on) { passesStarted += on ? 1 : 0; });
    till->setOnline(true);
    // Lets the pass caused by going online run first; otherwise it could start after the reset and
    // be counted against the delete.
    till->settle();
    passesStarted = 0;  // the pass the connection itself started
    const SyncBatch batch = till->sync->beginBatch(u"saga1"_s);
    put(u"owner1_n1"_s);
    RepositoryPatterns::QueueOptions inBatch;
    inBatch.batch = batch;
    const QVariantMap data{{u"id"_s, u"n1"_s}};
    notes->localFirstDelete(u"notes"_s, data, u"n1"_s, [&] { box->remove(u"owner1_n1"_s); }, kShop, inBatch);
    till->settle();
    EXPECT_EQ(passesStarted, 0) << "a delete inside an open batch starts no pass";
    EXPECT_FALSE(box->containsKey(u"owner1_n1"_s));
    // Without this the batch's delete would still be queued, and the later check for exactly one
    // record would fail.
    till->sync->discardBatch(batch.id);

    till->setOnline(false);
    put(u"owner1_n2"_s);
    notes->remove(kShop, u"n2"_s);
    EXPECT_FALSE(box->containsKey(u"owner1_n2"_s));
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued().first().operation, SyncOperation::delete_);
    till->settle();
    EXPECT_GE(passesStarted, 1);
    EXPECT_EQ(queued().size(), 1) << "offline, the delete stays queued";
}

TEST_F(LocalFirstWriteTest, SagaCommitsLocalWritesAndCommittedQueueRecordsTogether)
{
    {
        SagaScope saga = notes->beginSaga(u"sale_1"_s);
        const QVariantMap first{{u"title"_s, u"a"_s}};
        const QVariantMap second{{u"title"_s, u"b"_s}};
        saga.write(SyncOperation::add, kShop, u"notes"_s, u"a"_s, first, [&] { put(u"owner1_a"_s); });
        saga.write(SyncOperation::add, kShop, u"notes"_s, u"b"_s, second, [&] { put(u"owner1_b"_s); });
        EXPECT_FALSE(box->containsKey(u"owner1_a"_s)) << "nothing is written before the commit";
        saga.commit();
    }
    EXPECT_TRUE(box->containsKey(u"owner1_a"_s));
    EXPECT_TRUE(box->containsKey(u"owner1_b"_s));
    const QList<SyncTransaction> records = queued();
    ASSERT_EQ(records.size(), 2);
    for (const SyncTransaction &t : records) {
        EXPECT_EQ(t.batchId, u"sale_1"_s);
        EXPECT_TRUE(t.batchCommitted) << "stored committed in the same write as the records";
    }
    EXPECT_FALSE(till->sync->isBatchOpen(u"sale_1"_s));

    till->setOnline(true);
    ASSERT_TRUE(till->runUntil([&] { return queued().isEmpty(); }));
    // Reads the second document of the saga, so an upload that stopped after the first would be
    // noticed.
    EXPECT_TRUE(norvale::waitFor(cloud.trusted().get(CloudPath::parse(u"shops/owner1/notes/b"))).exists());
}

TEST_F(LocalFirstWriteTest, FailedOrAbandonedSagaWritesNothing)
{
    {
        SagaScope saga = notes->beginSaga(u"sale_2"_s);
        const QVariantMap data{{u"title"_s, u"a"_s}};
        saga.write(SyncOperation::add, kShop, u"notes"_s, u"a"_s, data, [&] { put(u"owner1_a"_s); });
        // The failing write stands second: the one before it puts owner1_a, and the empty box at
        // the end shows that this entry was not left behind.
        saga.write(SyncOperation::add, kShop, u"notes"_s, u"b"_s, data, [] { throw AppError(u"stock ran out"_s); });
        EXPECT_THROW(saga.commit(), AppError);
    }
    {
        SagaScope saga = notes->beginSaga(u"sale_3"_s);
        const QVariantMap data{{u"title"_s, u"c"_s}};
        saga.write(SyncOperation::add, kShop, u"notes"_s, u"c"_s, data, [&] { put(u"owner1_c"_s); });
    }  // left without commit
    EXPECT_EQ(box->size(), 0);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(till->sync->isBatchOpen(u"sale_2"_s));
    EXPECT_FALSE(till->sync->isBatchOpen(u"sale_3"_s));
}

} // namespace
} // namespace norvale::test
