/*
 * Drives SyncService against a fake clock and a writer whose answers the test chooses, to pin down
 * how queued records reach the cloud. A typical test queues records, lets settle() run the pass
 * that queueing starts, then reads what the writer received, what the queue still holds, and the
 * metrics, dead letters and reports. Writer answers come from a script or a fallback function,
 * which may itself queue records to act in the middle of a write. Time matters: retries come due
 * only once the clock is advanced. One test replaces the fake writer with an embedded cloud
 * database that commits on its own thread.
 */
#include "sync_test_fixture.h"

#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/sync/cloud_sync_writer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using norvale::test::SyncFixture;

namespace {
// The stock number also serves as a marker: where one document is queued twice, say with 3 and
// then 99, it tells which record the writer received.
QVariantMap product(int stock)
{
    return {{u"name"_s, u"شاي"_s}, {u"stock"_s, stock}};
}

// Reads the raw stored record instead of going through the queue. An id that is not in the box
// gives an empty map and so also 0, which means that 0 alone does not prove the record is still
// waiting.
qint64 storedRetryCount(SyncFixture &f, const QString &id)
{
    return f.queueBox->get(id).toMap().value(u"retryCount"_s).toLongLong();
}
} // namespace

TEST(SyncServiceTest, SignedOutDoesNothing)
{
    // With false the fixture starts signed out. Other tests use the same start to let records pile
    // up and then send them together after auth.signIn().
    SyncFixture f(false);
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    const auto report = waitFor(f.engine->syncNow());
    EXPECT_EQ(report.status, SyncPassReport::Status::SignedOut);
    EXPECT_TRUE(f.writer.groups.isEmpty());
    EXPECT_EQ(f.queue.size(), 1);
    const QVariantMap metrics = f.engine->getMetrics();
    // The queued counter stays 0 although one record is stored, so it must not be read as the
    // length of the queue.
    for (const QString &key : {u"queued"_s, u"success"_s, u"failed"_s, u"parked"_s, u"processed"_s})
        EXPECT_EQ(metrics.value(key).toLongLong(), 0) << key.toStdString();
    EXPECT_TRUE(metrics.value(u"lastSyncAt"_s).isNull());
}

TEST(SyncServiceTest, EmptyQueuePassGoesBusyThenIdle)
{
    SyncFixture f;
    // The spy has to be attached before syncNow(), or the change to busy would be missed. Two
    // signals are expected, true and then false, even when there is nothing to send.
    QSignalSpy spy(f.engine.get(), &SyncService::syncingChanged);
    const auto report = waitFor(f.engine->syncNow());
    EXPECT_EQ(report.status, SyncPassReport::Status::Completed);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
}

TEST(SyncServiceTest, AppliedRecordsLeaveTheQueueAndCount)
{
    SyncFixture f;
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.settle();
    ASSERT_EQ(f.writer.groups.size(), 1);
    EXPECT_EQ(f.writer.groups[0][0].targetDocumentId(), u"p1"_s);
    EXPECT_EQ(f.queue.size(), 0);
    const QVariantMap metrics = f.engine->getMetrics();
    EXPECT_EQ(metrics.value(u"success"_s).toLongLong(), 1);
    EXPECT_EQ(metrics.value(u"processed"_s).toLongLong(), 1);
    // Exact equality works because the pass stamps the fake clock's time and the test has not
    // advanced that clock since.
    EXPECT_EQ(metrics.value(u"lastSyncAt"_s).toLongLong(), f.clock.now().toMillis());
}

TEST(SyncServiceTest, BackoffStaysWithinItsSpreadPerAttempt)
{
    SyncFixture f;
    // Twelve attempts reach past the cap. Attempt 10 has a base of 1,024,000 ms and a range of
    // 768,000 to 1,280,000; attempt 11 would be 2,048,000, is cut to 1,800,000 and may only spread
    // downwards, to 1,350,000.
    for (int n = 1; n <= 12; ++n) {
        const double base = std::min(2000.0 * std::pow(2.0, n - 1), 1'800'000.0);
        const double low = std::max(2000.0, base * 0.75), high = std::min(1'800'000.0, base * 1.25);
        // A delay may fall anywhere in its range, so each attempt is sampled many times and only
        // the limits are checked.
        for (int i = 0; i < 50; ++i) {
            const qint64 delay = f.engine->_calculateBackoffDelay(n);
            ASSERT_GE(delay, low) << "attempt " << n;
            ASSERT_LE(delay, high) << "attempt " << n;
        }
    }
    // The first retry waits 2 to 2.5 s: the lower half of its spread is clamped away.
    EXPECT_LE(f.engine->_calculateBackoffDelay(1), 2500);
}

TEST(SyncServiceTest, TenFailuresMoveTheRecordToTheDeadLetters)
{
    SyncFixture f;
    f.writer.fallback = [](const QList<SyncTransaction> &) { return WriteOutcome::failed(u"refused"_s); };
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.settle();
    // The first failure has already happened in settle(). Each round checks the state after that
    // many failures and then causes the next one, so the nine rounds up to kMaxAttempts (10) end
    // with the tenth write and the move to the dead letters.
    for (int attempt = 1; attempt < SyncService::kMaxAttempts; ++attempt) {
        ASSERT_EQ(storedRetryCount(f, u"p1"_s), attempt);
        // The retry time and the failure reason are kept inside the record's encoded data, next to
        // the document's own fields, while retryCount is a field of the record itself. That is why
        // the data string has to be decoded here.
        const QVariantMap data = SyncTransaction::decodeData(f.queueBox->get(u"p1"_s).toMap().value(u"data"_s).toString());
        const qint64 wait = data.value(u"nextRetryAt"_s).toLongLong() - f.clock.now().toMillis();
        // No cap is needed in this formula: the last round is attempt 9, with a base of 512,000 ms
        // and an upper limit of 640,000, well below 1,800,000.
        const double base = 2000.0 * std::pow(2.0, attempt - 1);
        EXPECT_GE(wait, std::max(2000.0, base * 0.75));
        EXPECT_LE(wait, base * 1.25);
        EXPECT_TRUE(data.value(u"lastFailureReason"_s).toString().startsWith(u"Sync failed at "_s));
        // The retry check wants the moment strictly past the record's due time.
        f.clock.advance(std::chrono::milliseconds(wait + 1));
        waitFor(f.engine->triggerRetryProcessing());
        f.settle();
    }
    EXPECT_EQ(f.writer.groups.size(), SyncService::kMaxAttempts);
    EXPECT_EQ(f.queue.size(), 0);
    const auto dead = f.deadLetters.deadLetters();
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead[0].value(u"failureReason"_s).toString(), DeadLetterStore::kRetriesExhausted);
    EXPECT_EQ(dead[0].value(u"retryCount"_s).toInt(), 10);
    EXPECT_EQ(f.engine->getMetrics().value(u"failed"_s).toLongLong(), 10);
    // The move to the dead letters is also passed on to the reports, once for the record and not
    // once per failed attempt.
    ASSERT_EQ(f.reports.mirrored.size(), 1);
    EXPECT_EQ(f.reports.mirrored[0].shopId, u"owner1"_s);
}

TEST(SyncServiceTest, PermissionDeniedParksForThirtyMinutesWithoutCounting)
{
    SyncFixture f;
    f.writer.script.push_back(WriteOutcome::permissionDenied(u"rules"_s));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.settle();
    const QVariantMap record = f.queueBox->get(u"p1"_s).toMap();
    const QVariantMap data = SyncTransaction::decodeData(record.value(u"data"_s).toString());
    // Parking uses a fixed wait with no spread, so the test can ask for the exact number of
    // milliseconds.
    EXPECT_EQ(data.value(u"nextRetryAt"_s).toLongLong() - f.clock.now().toMillis(), 30 * 60 * 1000);
    EXPECT_TRUE(data.value(u"lastFailureReason"_s).toString().startsWith(u"Parked (permission-denied) at "_s));
    // A refusal by the cloud's rules uses up none of the ten attempts. It is counted under parked
    // and not under failed, so it brings the record no closer to the dead letters.
    EXPECT_EQ(record.value(u"retryCount"_s).toInt(), 0);
    EXPECT_EQ(f.engine->getMetrics().value(u"parked"_s).toLongLong(), 1);
    EXPECT_EQ(f.engine->getMetrics().value(u"failed"_s).toLongLong(), 0);

    // One minute short of the due time nothing may be sent. The two minutes added afterwards make
    // 31, which is past it.
    f.clock.advance(29min);
    f.settle();
    EXPECT_EQ(f.writer.groups.size(), 1);
    f.clock.advance(2min);  // the 60-second timer finds it due
    f.settle();
    EXPECT_EQ(f.writer.groups.size(), 2);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncServiceTest, NoAnswerFromTheCloudIsNotAnAttempt)
{
    SyncFixture f;
    // One pass at the start and one for each of the twelve one-minute steps make 13 writes, so 15
    // scripted answers last through the whole outage. If they ran out early, p1 would be applied
    // and p2 would show up among the groups.
    for (int i = 0; i < 15; ++i)
        f.writer.script.push_back(WriteOutcome::noAnswer(u"unavailable"_s));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p2"_s, product(4));
    f.settle();
    for (int i = 0; i < 12; ++i) {
        f.clock.advance(60s);
        f.settle();
    }
    // A long outage: every pass stopped at its first record, nothing was counted or dead-lettered.
    EXPECT_EQ(storedRetryCount(f, u"p1"_s), 0);
    EXPECT_TRUE(f.deadLetters.deadLetters().isEmpty());
    EXPECT_EQ(f.engine->getMetrics().value(u"failed"_s).toLongLong(), 0);
    // A pass that carried on after a missing answer would have tried p2 next, so finding p1 alone
    // proves that each pass stopped there.
    for (const auto &group : f.writer.groups)
        EXPECT_EQ(group[0].targetDocumentId(), u"p1"_s);

    // The remaining scripted answers are used up in these five minutes. After them the writer
    // applies what it gets, and both records leave the queue.
    f.advance(60s * 5);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncServiceTest, ReplaysInQueueOrderAndKeepsOneDocumentsRecordsInOrder)
{
    SyncFixture f(false);
    // The add of p1 fails once, so its later update waits behind it while the unrelated p2 goes
    // ahead: an update never reaches the cloud before the add of its document.
    bool addFailed = false;
    f.writer.fallback = [&](const QList<SyncTransaction> &group) {
        // The flag limits the refusal to the first add of p1. Without it the retry would be
        // refused as well and the update would stay behind it.
        if (group[0].operation == SyncOperation::add && group[0].targetDocumentId() == u"p1"_s && !addFailed) {
            addFailed = true;
            return WriteOutcome::failed(u"refused"_s);
        }
        return WriteOutcome::applied();
    };
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 2}});
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p2"_s, product(1));
    f.auth.signIn(u"owner1"_s);
    f.settle();

    auto order = [&] {
        QStringList list;
        for (const auto &g : f.writer.groups)
            list << g[0].operationName + u':' + g[0].targetDocumentId();
        return list;
    };
    // The update of p1 is missing here although nothing refused it: it was held back because the
    // add before it, for the same document, is still waiting for its retry.
    EXPECT_EQ(order(), QStringList({u"add:p1"_s, u"add:p2"_s}));

    // Three seconds is enough for any first retry, whose wait is at most 2.5 seconds.
    f.clock.advance(3s);
    waitFor(f.engine->triggerRetryProcessing());
    f.settle();
    EXPECT_EQ(order(), QStringList({u"add:p1"_s, u"add:p2"_s, u"add:p1"_s, u"update:p1"_s}));
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncServiceTest, EqualTimestampsReplayInTheOrderTheyWereQueued)
{
    SyncFixture f(false);
    // The clock stands still, so all twenty records carry the same timestamp. The document ids
    // count down while n counts up: a replay sorted by id would begin with doc0, which was queued
    // last with n = 19, and fail the check below.
    for (int i = 0; i < 20; ++i)
        f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"items"_s, u"doc%1"_s.arg(19 - i), {{u"n"_s, i}});
    f.auth.signIn(u"owner1"_s);
    f.settle();
    ASSERT_EQ(f.writer.groups.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(f.writer.groups[i][0].data.value(u"n"_s).toInt(), i);
}

TEST(SyncServiceTest, BatchIsWrittenTogetherOnlyAfterCommit)
{
    SyncFixture f;
    // Records queued with this handle are stored at once but passed over until commitBatch(). They
    // then reach the writer as one group, in the order they were queued, here the sale before its
    // stock movement.
    auto batch = f.engine->beginBatch(u"sale-1"_s);
    f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"s1"_s, {{u"total"_s, 5000}}, {.batch = batch});
    f.engine->queueTransaction(SyncOperation::addInventoryMovement, u"owner1"_s, u"inventoryMovements"_s, u"m1"_s,
                               {{u"quantity"_s, -1}}, {.batch = batch});
    f.settle();
    EXPECT_TRUE(f.writer.groups.isEmpty());
    // A pass started by something else meanwhile still leaves the open batch alone.
    waitFor(f.engine->syncNow());
    EXPECT_TRUE(f.writer.groups.isEmpty());

    f.engine->commitBatch(batch);
    f.settle();
    ASSERT_EQ(f.writer.groups.size(), 1);
    ASSERT_EQ(f.writer.groups[0].size(), 2);
    EXPECT_EQ(f.writer.groups[0][0].targetDocumentId(), u"s1"_s);
    EXPECT_EQ(f.writer.groups[0][1].targetDocumentId(), u"m1"_s);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncServiceTest, TwoSagasNeverTouchEachOthersRecords)
{
    SyncFixture f;
    auto a = f.engine->beginBatch(u"sale-a"_s);
    auto b = f.engine->beginBatch(u"sale-b"_s);
    f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"a1"_s, {}, {.batch = a});
    f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"b1"_s, {}, {.batch = b});
    f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"a2"_s, {}, {.batch = a});
    // discardBatch() returns how many records it removed. Only b1 belongs to this batch, so a1 and
    // a2 stay, although they were queued before and after it.
    EXPECT_EQ(f.engine->discardBatch(b.id), 1);
    EXPECT_FALSE(f.engine->isBatchOpen(b.id));
    EXPECT_TRUE(f.engine->isBatchOpen(a.id));
    EXPECT_EQ(f.queue.size(), 2);
    // A discarded batch takes no more records. A late step of an abandoned sale gets an error
    // instead of leaving a record that no commit would ever release.
    EXPECT_THROW(f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"b2"_s, {}, {.batch = b}),
                 AppError);

    f.engine->commitBatch(a);
    f.settle();
    ASSERT_EQ(f.writer.groups.size(), 1);
    EXPECT_EQ(f.writer.groups[0].size(), 2);
    // Discarding an unknown batch is no error and removes nothing.
    EXPECT_EQ(f.engine->discardBatch(u"no-such-batch"_s), 0);
}

TEST(SyncServiceTest, ANewerRecordQueuedDuringTheWriteIsNotRemoved)
{
    SyncFixture f;
    bool requeued = false;
    // An add is stored under its document id, so the second save takes the place of the first in
    // the queue while that one is being written. If the engine removed the record by key alone
    // once the write was applied, the save with stock 99 would be lost unsent.
    f.writer.fallback = [&](const QList<SyncTransaction> &group) {
        if (!requeued && group[0].targetDocumentId() == u"p1"_s) {
            requeued = true;
            // The user saves the product again while its first write is on the way.
            f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(99));
        }
        return WriteOutcome::applied();
    };
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.settle();
    waitFor(f.engine->syncNow());
    ASSERT_EQ(f.writer.groups.size(), 2);
    EXPECT_EQ(f.writer.groups[1][0].data.value(u"stock"_s).toInt(), 99);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncServiceTest, ABurstOfRecordsStartsOnePassAndARecordQueuedAfterItsStartGetsAnother)
{
    // No clock advance: only the starts that queueing sets can send anything here.
    SyncFixture f;
    // passFinished is counted because the number of writes says nothing about passes: ten records
    // sent by ten passes would look the same in the writer.
    QSignalSpy passes(f.engine.get(), &SyncService::passFinished);
    for (int i = 0; i < 10; ++i)
        f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p"_s + QString::number(i), product(i));
    f.settle();
    EXPECT_EQ(f.writer.groups.size(), 10);
    EXPECT_EQ(f.queue.size(), 0);
    EXPECT_EQ(passes.count(), 1);

    struct Case {
        const char *name;
        bool duringAWrite;  // queued by the writer while the pass that sends `first` writes it
    };
    const Case cases[] = {{"after the pass ended", false}, {"while the pass writes", true}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = u"a"_s + QString::number(round);
        const QString later = u"b"_s + QString::number(round);
        ++round;
        // The writer's list keeps growing over the rounds, so each round counts from here: from 10
        // to 12 in the first and from 12 to 14 in the second.
        const qsizetype sentBefore = f.writer.groups.size();
        // The two ids are captured by value because the function stays installed in the writer
        // after this round's local variables are gone.
        f.writer.fallback = [&f, &c, first, later](const QList<SyncTransaction> &group) {
            if (c.duringAWrite && group[0].targetDocumentId() == first)
                f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, later, product(2));
            return WriteOutcome::applied();
        };
        f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, first, product(1));
        f.settle();
        if (!c.duringAWrite) {
            f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, later, product(2));
            f.settle();
        }
        ASSERT_EQ(f.writer.groups.size(), sentBefore + 2);
        EXPECT_EQ(f.writer.groups[sentBefore][0].targetDocumentId(), first);
        EXPECT_EQ(f.writer.groups[sentBefore + 1][0].targetDocumentId(), later);
        EXPECT_EQ(f.queue.size(), 0);
    }
}

TEST(SyncServiceTest, UnknownAndUndecodableRecordsAreMovedAsideAndTheRestGoesOn)
{
    SyncFixture f(false);
    // queueTransaction() takes a SyncOperation and cannot express an unknown name, so the record
    // is built by hand and added to the queue directly. The undecodable one is put into the box
    // for the same reason.
    SyncTransaction unknown;
    unknown.id = u"x1"_s;
    unknown.operationName = u"deleteEverything"_s;
    unknown.collection = u"products"_s;
    unknown.shopId = u"owner1"_s;
    unknown.timestamp = f.clock.now().toMillis();
    f.queue.add(unknown);
    f.queueBox->put(u"broken"_s, QVariantMap{{u"id"_s, u"broken"_s}, {u"data"_s, u"{not json"_s}});
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));

    f.auth.signIn(u"owner1"_s);
    f.settle();
    ASSERT_EQ(f.writer.groups.size(), 1);
    EXPECT_EQ(f.writer.groups[0][0].targetDocumentId(), u"p1"_s);
    EXPECT_EQ(f.queue.size(), 0);
    QStringList reasons;
    for (const auto &d : f.deadLetters.deadLetters())
        reasons << d.value(u"failureReason"_s).toString();
    // Both lists are sorted because the test makes no claim about the order in which the two
    // records were set aside.
    reasons.sort();
    QStringList expected{DeadLetterStore::kUndecodable, DeadLetterStore::kUnknownOperation};
    expected.sort();
    EXPECT_EQ(reasons, expected);
}

TEST(SyncServiceTest, ADeadLetterHoldsBackLaterRecordsOfItsDocument)
{
    SyncFixture f;
    // An unexpected outcome sends the record to the dead letters after this single write, without
    // the ten attempts that a failed outcome gets.
    f.writer.script.push_back(WriteOutcome::unexpected(u"bad"_s));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.settle();
    ASSERT_EQ(f.deadLetters.deadLetters().size(), 1);
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p2"_s, product(1));
    f.settle();
    const auto report = waitFor(f.engine->syncNow());
    // The update may not overtake the add that lies in the dead letters, since it would change a
    // document the cloud never received. Records of other documents, such as p2, are not held up.
    EXPECT_EQ(report.heldBack, 1);
    EXPECT_EQ(f.queue.size(), 1);  // the update of p1 waits
    ASSERT_EQ(f.writer.groups.size(), 2);
    EXPECT_EQ(f.writer.groups[1][0].targetDocumentId(), u"p2"_s);

    // Putting the add back clears the way for its document: the add and the update that waited for
    // it both leave the queue.
    f.deadLetters.requeueFromDeadLetter(u"p1"_s);
    waitFor(f.engine->triggerRetryProcessing());
    f.settle();
    EXPECT_EQ(f.queue.size(), 0);
    EXPECT_TRUE(f.deadLetters.deadLetters().isEmpty());
}

TEST(SyncServiceTest, OnlyTheSignedInShopsRecordsAreSent)
{
    SyncFixture f;
    f.engine->setSignedInShop(u"owner1"_s);
    f.engine->queueTransaction(SyncOperation::add, u"other-shop"_s, u"products"_s, u"p9"_s, product(3));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.settle();
    ASSERT_EQ(f.writer.groups.size(), 1);
    EXPECT_EQ(f.writer.groups[0][0].shopId, u"owner1"_s);
    // The other shop's record is neither dropped nor moved to the dead letters; it stays queued.
    EXPECT_EQ(f.queue.size(), 1);
}

TEST(SyncServiceTest, AStaleQueueIsReportedAfterThePass)
{
    SyncFixture f;
    f.writer.fallback = [](const QList<SyncTransaction> &) { return WriteOutcome::noAnswer(u"offline"_s); };
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, product(3));
    f.settle();
    EXPECT_TRUE(f.reports.staleReports.isEmpty());
    f.clock.advance(24h);
    waitFor(f.engine->syncNow());
    f.settle();
    ASSERT_FALSE(f.reports.staleReports.isEmpty());
    // The last report is compared, not the number of reports, because advancing the clock by a day
    // may lead to more than one pass.
    EXPECT_EQ(f.reports.staleReports.last(), std::make_pair(u"owner1"_s, 1));
}

// A long pass takes sent records out of the queue in groups. A record leaves only after its own
// write was applied: every record not yet written is still queued at each write. A newer record
// queued under the key of one already sent but not yet taken out stays, and goes after it.
TEST(SyncServiceTest, ALongPassRemovesOnlyWhatWasAppliedAndKeepsNewerRecords)
{
    SyncFixture f;
    // Three full removal groups and five records over, so the test also covers the last,
    // incomplete group, which has to be taken out when the pass ends.
    constexpr int kRecords = 3 * SyncService::kRemovalGroup + 5;
    // Padding to four digits makes the order of the ids match the order of the numbers: p0002
    // comes before p0010, while p2 would come after p10.
    auto idOf = [](int i) -> QString { return u"p"_s + QString::number(i).rightJustified(4, u'0'); };
    {
        WriteGroup group(f.store);
        for (int i = 0; i < kRecords; ++i)
            f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, idOf(i), product(i));
        group.commit();
    }
    QSet<QString> written;
    QStringList missingBeforeWrite;
    bool requeued = false;
    f.writer.fallback = [&](const QList<SyncTransaction> &group) {
        // This check runs before the ids of the current group are added to written, so the record
        // being written at this moment must still be queued too.
        for (int i = 0; i < kRecords; ++i) {
            if (!written.contains(idOf(i)) && !f.queue.containsKey(idOf(i)))
                missingBeforeWrite.append(idOf(i));
        }
        for (const SyncTransaction &t : group)
            written.insert(t.targetDocumentId());
        // Halfway: the first record was sent long ago, the one before this maybe not taken out yet.
        if (!requeued && written.size() == kRecords / 2) {
            requeued = true;
            // The write in progress is that of index kRecords / 2 - 1, which makes kRecords / 2 -
            // 2 the one applied just before it. Adding 9000 to the stock tells the newer record
            // from the first.
            for (const int i : {0, kRecords / 2 - 2})
                f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, idOf(i), product(9000 + i));
        }
        return WriteOutcome::applied();
    };
    f.settle();
    EXPECT_TRUE(missingBeforeWrite.isEmpty()) << missingBeforeWrite.join(u',').toStdString();
    EXPECT_EQ(f.queue.size(), 0);
    for (const int i : {0, kRecords / 2 - 2}) {
        QList<qint64> stocks;
        for (const auto &group : std::as_const(f.writer.groups)) {
            for (const SyncTransaction &t : group) {
                if (t.targetDocumentId() == idOf(i))
                    stocks.append(t.data.value(u"stock"_s).toLongLong());
            }
        }
        // Both records of the document must have been written, the older first: for index 0 the
        // stocks are 0 and then 9000. A missing second value would mean the newer record was
        // removed together with the older one.
        EXPECT_EQ(stocks, (QList<qint64>{i, 9000 + i})) << idOf(i).toStdString();
    }
    EXPECT_EQ(f.engine->getMetrics().value(u"success"_s).toLongLong(), kRecords + 2);
}

TEST(SyncServiceTest, ALongQueueListedOnTheWorkerIsSentOnceEachInQueueOrder)
{
    SyncFixture f(false);
    constexpr int kRecords = 1200;
    auto idOf = [](int i) -> QString { return u"p"_s + QString::number(i).rightJustified(4, u'0'); };
    QStringList queued;
    {
        WriteGroup group(f.store);
        for (int i = 0; i < kRecords; ++i) {
            // Several records of one document: a reorder would land an older one last.
            const QString document = idOf(i % 300);
            // Unlike adds, updates of one document do not replace each other: each gets its own
            // queue id, which is collected here. Document p0000, for example, receives records 0,
            // 300, 600 and 900.
            queued << f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, document, product(i)).id;
        }
        group.commit();
    }
    QStringList sent;
    QStringList missingBeforeWrite;
    f.writer.fallback = [&](const QList<SyncTransaction> &group) {
        // Every record not sent yet is still queued: none left before its write was applied.
        for (qsizetype i = sent.size(); i < queued.size(); ++i) {
            // Starting at sent.size() takes the ids sent so far to be the first ones of queued.
            // The comparison of the two lists at the end confirms that.
            if (!f.queue.containsKey(queued[i]))
                missingBeforeWrite.append(queued[i]);
        }
        for (const SyncTransaction &t : group)
            sent.append(t.id);
        return WriteOutcome::applied();
    };
    f.auth.signIn(u"owner1"_s);
    f.settle();
    EXPECT_EQ(sent, queued);
    // Calling first() on an empty list is not allowed. It is fine here because GoogleTest
    // evaluates the streamed message only when the expectation fails, and then the list has an
    // entry.
    EXPECT_TRUE(missingBeforeWrite.isEmpty()) << missingBeforeWrite.first().toStdString();
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncServiceTest, AReplayIntoACloudCommittingOnItsOwnThreadArrivesOnceEachAndInOrder)
{
    test::TempDir cloudDir;
    test::TempDir storeDir;
    FakeClock clock;
    EmbeddedDatabaseServer server(cloudDir.path(), clock, EmbeddedDatabaseServer::Commits::OnWriterThread);
    server.commit({WriteBatch::makeSet(CloudPath::parse(u"shops/owner1"_s), {{u"ownerId"_s, u"owner1"_s}}, {})});
    EmbeddedBackendContext context(cloudDir.path());
    EmbeddedCloudDatabase cloud(server, context, clock);
    test::FakeAuth auth(context, clock);
    BoxStore store(storeDir.path());
    auto queueBox = store.openBox(u"sync_queue"_s);
    auto deadBox = store.openBox(u"dead_letter"_s);
    auto sagaBox = store.openBox(u"saga_dead_letters"_s);
    SyncQueue queue([&] { return queueBox; }, clock);
    DeadLetterStore deadLetters(store, [&] { return deadBox; }, [&] { return sagaBox; }, queue, clock);
    CloudSyncWriter writer(cloud, clock);
    test::RecordingReports reports;
    FakeConnectivityMonitor connectivity;
    // The engine is given references to the objects above it, so it is declared last and therefore
    // destroyed first.
    SyncService engine(queue, deadLetters, writer, reports, auth, connectivity, clock, test::engineOptions(7u));

    // Each product gets an add, then increments and a last writer: an increment applied twice or
    // lost changes its stock, a reorder changes who wrote last.
    constexpr int kProducts = 12, kRounds = 15;
    QStringList documentOrder;
    {
        WriteGroup group(store);
        for (int p = 0; p < kProducts; ++p) {
            const QString id = u"p"_s + QString::number(p);
            engine.queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, id, {{u"stock"_s, 0}});
            documentOrder << id;
        }
        for (int round = 0; round < kRounds; ++round) {
            for (int p = 0; p < kProducts; ++p) {
                const QString id = u"p"_s + QString::number(p);
                const QVariantMap increment{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, 1}};
                engine.queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, id,
                                        {{u"stock"_s, increment}, {u"lastRound"_s, round}});
                documentOrder << id;
            }
        }
        group.commit();
    }
    QStringList committedOrder;
    QObject::connect(&server, &EmbeddedDatabaseServer::committed, [&](const QList<CloudPath> &paths) {
        for (const CloudPath &path : paths) {
            // Only documents directly inside a products collection are noted, so a commit that
            // also touches another path does not disturb the comparison with documentOrder.
            if (path.parent().id() == u"products"_s)
                committedOrder << path.id();
        }
    });
    auth.signIn(u"owner1"_s);
    // Commits finish on another thread in real time, so the test processes events until a
    // condition holds. An empty queue is not enough, as the pass that sent the last record may
    // still be finishing.
    ASSERT_TRUE(test::processEventsUntil([&] { return queue.size() == 0 && !engine.isSyncing(); }, std::chrono::seconds(120)));

    // The lists hold 12 adds and 180 updates by product id only. Two swapped updates of the same
    // product would look alike here; lastRound below shows whether the right one came last.
    EXPECT_EQ(committedOrder, documentOrder);
    EXPECT_TRUE(deadLetters.deadLetters().isEmpty());
    for (int p = 0; p < kProducts; ++p) {
        const auto stored = server.read(CloudPath::parse(QString(u"shops/owner1/products/p"_s + QString::number(p))));
        ASSERT_TRUE(stored.has_value()) << p;
        EXPECT_EQ(stored->data.value(u"stock"_s).toLongLong(), kRounds) << p;
        EXPECT_EQ(stored->data.value(u"lastRound"_s).toLongLong(), kRounds - 1) << p;
    }
}

TEST(SyncServiceTest, AWaitingRecordIsWithdrawnByItsQueueIdAndNeverSent)
{
    SyncFixture f(false);
    const QVariantMap picture{{u"localImagePath"_s, u"local://owner1/products/p1/1.jpg"_s}};
    // The two pictures belong to the same product, and their own queue ids keep them apart, so one
    // can be withdrawn without touching the other.
    f.engine->queueTransaction(SyncOperation::uploadProductImage, u"owner1"_s, u"products"_s, u"p1"_s, picture,
                               {.queueIdOverride = u"productImage_p1_1.jpg"_s});
    f.engine->queueTransaction(SyncOperation::uploadProductImage, u"owner1"_s, u"products"_s, u"p1"_s, picture,
                               {.queueIdOverride = u"productImage_p1_2.jpg"_s});

    EXPECT_TRUE(f.engine->withdrawTransaction(u"productImage_p1_1.jpg"_s));
    EXPECT_FALSE(f.engine->isQueued(u"productImage_p1_1.jpg"_s));
    // Nothing is left to withdraw the second time, and an unknown id withdraws nothing.
    EXPECT_FALSE(f.engine->withdrawTransaction(u"productImage_p1_1.jpg"_s));
    EXPECT_FALSE(f.engine->withdrawTransaction(u"productImage_p9_1.jpg"_s));
    EXPECT_EQ(f.queue.size(), 1);

    f.auth.signIn(u"owner1"_s);
    f.settle();
    ASSERT_EQ(f.writer.groups.size(), 1);
    EXPECT_EQ(f.writer.groups[0][0].id, u"productImage_p1_2.jpg"_s);
}

TEST(SyncServiceTest, ARecordBeingSentOrInABatchIsNotWithdrawn)
{
    SyncFixture f;
    // The optional tells a refused withdrawal (false) from a writer function that never ran
    // (empty).
    std::optional<bool> withdrawnMidWrite;
    f.writer.fallback = [&](const QList<SyncTransaction> &group) {
        if (group[0].id == u"productImage_p1_1.jpg"_s)
            withdrawnMidWrite = f.engine->withdrawTransaction(group[0].id);
        return WriteOutcome::applied();
    };
    f.engine->queueTransaction(SyncOperation::uploadProductImage, u"owner1"_s, u"products"_s, u"p1"_s,
                               {{u"localImagePath"_s, u"local://owner1/products/p1/1.jpg"_s}},
                               {.queueIdOverride = u"productImage_p1_1.jpg"_s});
    f.settle();
    ASSERT_TRUE(withdrawnMidWrite.has_value());
    EXPECT_FALSE(*withdrawnMidWrite);
    ASSERT_EQ(f.writer.groups.size(), 1);
    EXPECT_EQ(f.queue.size(), 0);

    auto batch = f.engine->beginBatch(u"sale-1"_s);
    f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"s1"_s, {{u"total"_s, 5000}},
                               {.batch = batch});
    // A record in an open batch is left to commitBatch() or discardBatch(). Withdrawing it alone
    // would tear a piece out of a group that is meant to be written together.
    EXPECT_FALSE(f.engine->withdrawTransaction(u"s1"_s));
    EXPECT_TRUE(f.engine->isQueued(u"s1"_s));
}

TEST(SyncServiceTest, APictureQueuedAgainWhileItsUploadIsSentGoesUpAfterItUnderAnIdOfItsOwn)
{
    SyncFixture f;
    const QString first = u"productImage_p1_1.jpg"_s;
    const QString again = first + u"_again"_s;
    const QVariantMap picture{{u"localImagePath"_s, u"local://owner1/products/p1/1.jpg"_s}};
    std::optional<bool> withdrawnMidSend;
    bool queuedMidSend = false;
    bool bothStoredMidSend = false;
    bool firstGoneWhenAgainSent = false;
    f.writer.fallback = [&](const QList<SyncTransaction> &group) {
        // The second condition asks whether the optional is empty, not whether it holds false. The
        // refused withdrawal stores false, and that already keeps the picture from being queued
        // another time.
        if (group[0].id == first && !withdrawnMidSend) {
            // A save lists the picture again while its upload is on the way, as the product form
            // does: the record being sent can't be taken out, so the new one takes its own id.
            queuedMidSend = f.engine->isQueued(first);
            withdrawnMidSend = f.engine->withdrawTransaction(first);
            f.engine->queueTransaction(SyncOperation::uploadProductImage, u"owner1"_s, u"products"_s, u"p1"_s, picture,
                                       {.queueIdOverride = again});
            bothStoredMidSend = f.queueBox->get(first).isValid() && f.queueBox->get(again).isValid();
        }
        // This has to be noted at the moment the second write begins, because after the test both
        // entries are gone whatever the order was.
        if (group[0].id == again)
            firstGoneWhenAgainSent = !f.queueBox->get(first).isValid();
        return WriteOutcome::applied();
    };
    f.engine->queueTransaction(SyncOperation::uploadProductImage, u"owner1"_s, u"products"_s, u"p1"_s, picture,
                               {.queueIdOverride = first});
    f.settle();
    waitFor(f.engine->syncNow());

    // This must stop the test when it fails, since reading an empty optional two lines further on
    // would be undefined behaviour.
    ASSERT_TRUE(withdrawnMidSend.has_value());
    EXPECT_TRUE(queuedMidSend) << "the record being sent still counts as queued";
    EXPECT_FALSE(*withdrawnMidSend) << "the record being sent is left to finish";
    EXPECT_TRUE(bothStoredMidSend) << "the first keeps its own entry while the second waits beside it";
    ASSERT_EQ(f.writer.groups.size(), 2);
    EXPECT_EQ(f.writer.groups[0][0].id, first) << "the first upload keeps its id";
    // The first one done and removed, the second is still there and goes up after it.
    EXPECT_TRUE(firstGoneWhenAgainSent);
    EXPECT_EQ(f.writer.groups[1][0].id, again);
    EXPECT_EQ(f.writer.groups[1][0].operation, SyncOperation::uploadProductImage);
    EXPECT_EQ(f.writer.groups[1][0].data.value(u"localImagePath"_s), picture.value(u"localImagePath"_s));
    EXPECT_EQ(f.queue.size(), 0);
}
