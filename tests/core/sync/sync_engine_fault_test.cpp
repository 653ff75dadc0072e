// Faults the two-till property run found in the engine, each pinned down on its own.

#include "sync_test_fixture.h"
#include "two_till_harness.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using norvale::test::SyncFixture;

namespace {

QStringList sentOrder(const QList<QList<SyncTransaction>> &groups)
{
    QStringList order;
    for (const auto &group : groups) {
        QStringList members;
        for (const auto &t : group)
            members << t.operationName + u':' + t.targetDocumentId();
        order << members.join(u'+');
    }
    return order;
}

QStringList sentOrder(const SyncFixture &f)
{
    return sentOrder(f.writer.groups);
}

// A writer whose cloud call takes time on the fake clock, as a real one does.
class SlowWriter final : public SyncWriter {
public:
    explicit SlowWriter(Clock &clock) : m_clock(clock) {}
    QCoro::Task<WriteOutcome> write(QList<SyncTransaction> group) override
    {
        groups.append(group);
        co_await m_clock.sleep(50ms);
        co_return WriteOutcome::applied();
    }
    QList<QList<SyncTransaction>> groups;

private:
    Clock &m_clock;
};

} // namespace

TEST(SyncEngineFaultTest, AnEngineDestroyedMidWriteLeavesTheQueueToItsSuccessor)
{
    SyncFixture f;
    SlowWriter slow(f.clock);
    auto engine = std::make_unique<SyncService>(f.queue, f.deadLetters, slow, f.reports, f.auth, f.connectivity, f.clock,
                                                test::engineOptions(3u));
    engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    test::drainSyncEngine(*engine);
    ASSERT_EQ(slow.groups.size(), 1);  // the write is on the wire
    engine.reset();                    // the application closes the engine meanwhile
    f.clock.advance(1s);               // the answer arrives for a pass whose engine is gone
    test::drainEvents();
    EXPECT_EQ(f.queue.size(), 1) << "only a living engine may act on the answer";

    SyncService successor(f.queue, f.deadLetters, slow, f.reports, f.auth, f.connectivity, f.clock,
                          test::engineOptions(4u));
    test::drainSyncEngine(successor);
    f.clock.advance(1s);
    test::drainSyncEngine(successor);
    EXPECT_EQ(slow.groups.size(), 2);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncEngineFaultTest, AnEngineDestroyedWhileItsWorkerListsTheQueueLeavesTheQueueToItsSuccessor)
{
    SyncFixture f(false);
    constexpr int kRecords = 3000;
    {
        WriteGroup group(f.store);
        for (int i = 0; i < kRecords; ++i)
            f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p"_s + QString::number(i),
                                       {{u"stock"_s, i}});
        group.commit();
    }
    f.auth.signIn(u"owner1"_s);
    // The pass starts from the event loop and hands the listing to its worker.
    for (int i = 0; i < 1000 && !f.engine->hasWorkOnWorker(); ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(f.engine->hasWorkOnWorker());
    f.engine.reset();  // the application closes meanwhile: the listing comes back to a pass whose engine is gone
    test::drainEvents();
    EXPECT_TRUE(f.writer.groups.isEmpty()) << "only a living engine may act on the listing";
    EXPECT_EQ(f.queue.size(), kRecords);

    f.engine = std::make_unique<SyncService>(f.queue, f.deadLetters, f.writer, f.reports, f.auth, f.connectivity,
                                             f.clock, test::engineOptions(11u));
    f.settle();
    EXPECT_EQ(f.writer.groups.size(), kRecords);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncEngineFaultTest, ACommittedBatchGoesAtItsCommitAfterEveryEarlierRecordOfItsDocuments)
{
    struct Case {
        const char *name;
        // Queued in this order; "b:" marks a member of the one sale batch.
        QStringList records;
        QStringList expectedOrder;
    };
    const QList<Case> cases{
        // A client made during the sale: its add must reach the cloud before the sale writes to it,
        // or the add would find the sale's partial document and be dead-lettered.
        {"new client during the sale",
         {u"b:addSale:s1"_s, u"add:c1"_s, u"b:update:c1"_s},
         {u"add:c1"_s, u"addSale:s1+update:c1"_s}},
        // The batch stands where it was committed: a stock change made while the sale was open
        // goes before it, never held for ever behind it.
        {"outside change between two members",
         {u"b:update:p1"_s, u"update:p1"_s, u"b:update:p1"_s},
         {u"update:p1"_s, u"update:p1+update:p1"_s}},
        {"unrelated record queued while the sale was open",
         {u"b:addSale:s1"_s, u"add:c1"_s, u"b:update:p1"_s},
         {u"add:c1"_s, u"addSale:s1+update:p1"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f(false);
        const SyncBatch batch = f.engine->beginBatch(u"sale-1"_s);
        for (const QString &record : c.records) {
            QStringList parts = record.split(u':');
            SyncService::QueueOptions options;
            if (parts.first() == u"b"_s) {
                options.batch = batch;
                parts.removeFirst();
            }
            const auto op = syncOperationFromName(parts[0]);
            ASSERT_TRUE(op.has_value());
            const QString collection = parts[1].startsWith(u'c') ? u"clients"_s
                                       : parts[1].startsWith(u's') ? u"sales"_s
                                                                   : u"products"_s;
            f.engine->queueTransaction(*op, u"owner1"_s, collection, parts[1], {{u"n"_s, 1}}, options);
        }
        f.engine->commitBatch(batch);
        f.auth.signIn(u"owner1"_s);
        f.settle();
        EXPECT_EQ(sentOrder(f).join(u" | "_s).toStdString(), c.expectedOrder.join(u" | "_s).toStdString());
        EXPECT_EQ(f.queue.size(), 0);
    }
}

TEST(SyncEngineFaultTest, APassSeesEveryChangeOfTheQueueBoxWhoeverWritesIt)
{
    SyncFixture f;
    // Another part of the application with its own queue object over the same box.
    SyncQueue other([&f] { return f.queueBox; }, f.clock);
    bool added = false;
    f.writer.fallback = [&](const QList<SyncTransaction> &) {
        if (!added) {
            added = true;
            SyncTransaction t;
            t.id = u"p2"_s;
            t.operation = SyncOperation::add;
            t.operationName = u"add"_s;
            t.collection = u"products"_s;
            t.shopId = u"owner1"_s;
            t.timestamp = f.clock.now().toMillis();
            other.add(t);
        }
        return WriteOutcome::applied();
    };
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p3"_s, {{u"stock"_s, 1}});
    f.settle();
    EXPECT_EQ(sentOrder(f).join(u" | "_s).toStdString(), "add:p1 | add:p3 | add:p2");
    EXPECT_EQ(f.queue.size(), 0);

    // A record changed in place is read again, not served from what was decoded before.
    f.engine->setSignedInShop(u"owner1"_s);
    const SyncTransaction p4 = f.engine->queueTransaction(SyncOperation::add, u"owner2"_s, u"products"_s, u"p4"_s, {});
    ASSERT_EQ(f.queue.list().records.value(0).retryCount, 0);
    f.queue.updateRetryState(p4, {.retryCount = 3});
    EXPECT_EQ(f.queue.list().records.value(0).retryCount, 3);
}

namespace {

// A writer that never answers for the documents named in `silent` (the call just hangs on the
// clock, as a write into a dead connection does) and applies everything else.
class SilentWriter final : public SyncWriter {
public:
    explicit SilentWriter(Clock &clock) : m_clock(clock) {}
    QCoro::Task<WriteOutcome> write(QList<SyncTransaction> group) override
    {
        groups.append(group);
        if (silent.contains(group.first().targetDocumentId()))
            co_await m_clock.sleep(std::chrono::hours(1000));
        co_return WriteOutcome::applied();
    }
    QSet<QString> silent;
    QList<QList<SyncTransaction>> groups;

private:
    Clock &m_clock;
};


std::optional<SyncTransaction> queuedRecordOf(SyncQueue &queue, const QString &documentId)
{
    for (const SyncTransaction &t : queue.list().records) {
        if (t.targetDocumentId() == documentId)
            return t;
    }
    return std::nullopt;
}

} // namespace

TEST(SyncEngineFaultTest, ARequeuedDeadLetterComesBackBesideALaterRecordOfItsDocumentNeverOverIt)
{
    SyncFixture f;
    f.writer.script.push_back(WriteOutcome::unexpected(u"bad"_s));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"name"_s, u"شاي"_s}});
    f.settle();
    ASSERT_EQ(f.deadLetters.deadLetters().size(), 1);
    // The product is deleted while its add waits as a dead letter: the delete takes the same key.
    f.engine->queueTransaction(SyncOperation::delete_, u"owner1"_s, u"products"_s, u"p1"_s, {});
    f.settle();
    ASSERT_EQ(f.queue.size(), 1);

    f.deadLetters.requeueFromDeadLetter(u"p1"_s);
    EXPECT_EQ(f.queue.size(), 2) << "the held delete is kept beside the requeued add";
    waitFor(f.engine->triggerRetryProcessing());
    f.settle();
    // The add keeps its place before the later delete, so the product does not come back.
    EXPECT_EQ(sentOrder(f.writer.groups).join(u" | "_s).toStdString(), "add:p1 | add:p1 | delete:p1");
    EXPECT_EQ(f.queue.size(), 0);
    EXPECT_TRUE(f.deadLetters.deadLetters().isEmpty());
}

TEST(SyncEngineFaultTest, ReplayFollowsTheQueuesOwnOrderWhenTheClockGoesBack)
{
    enum class Where { SameRun, AfterRestart, RequeuedAfterRestart };
    const std::pair<const char *, Where> cases[] = {
        {"clock set back within one run", Where::SameRun},
        {"clock set back before the next start", Where::AfterRestart},
        {"a dead letter requeued after a start with the clock set back", Where::RequeuedAfterRestart},
    };
    for (const auto &[name, where] : cases) {
        SCOPED_TRACE(name);
        SyncFixture f(false);
        if (where == Where::RequeuedAfterRestart)
            f.writer.script.push_back(WriteOutcome::unexpected(u"bad"_s));
        f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"name"_s, u"رز"_s}});
        if (where == Where::RequeuedAfterRestart) {
            f.auth.signIn(u"owner1"_s);
            f.settle();
            ASSERT_EQ(f.deadLetters.deadLetters().size(), 1);
            f.auth.signOutNow();
        }
        f.clock.setNow(f.clock.now().addSeconds(-3600));
        if (where == Where::SameRun) {
            f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"price"_s, 750}});
        } else {
            // The next run: a queue and dead letters of its own over the same boxes.
            SyncQueue queue([&f] { return f.queueBox; }, f.clock);
            DeadLetterStore deadLetters(f.store, [&f] { return f.deadBox; }, [&f] { return f.sagaBox; }, queue, f.clock);
            SyncService engine(queue, deadLetters, f.writer, f.reports, f.auth, f.connectivity, f.clock,
                               test::engineOptions(5u));
            engine.queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"price"_s, 750}});
            if (where == Where::RequeuedAfterRestart)
                deadLetters.requeueFromDeadLetter(u"p1"_s);
        }
        f.writer.groups.clear();
        f.auth.signIn(u"owner1"_s);
        f.settle();
        EXPECT_EQ(sentOrder(f.writer.groups).join(u" | "_s).toStdString(), "add:p1 | update:p1");
        EXPECT_EQ(f.queue.size(), 0);
    }
}

TEST(SyncEngineFaultTest, BookkeepingOfAFailedWriteStaysWithTheRecordThatWasSent)
{
    const std::pair<const char *, WriteOutcome> cases[] = {
        {"refused", WriteOutcome::failed(u"refused"_s)},
        {"parked", WriteOutcome::permissionDenied(u"denied"_s)},
        {"no answer in time", WriteOutcome::timedOut(u"silent"_s)},
    };
    for (const auto &[name, outcome] : cases) {
        SCOPED_TRACE(name);
        SyncFixture f;
        bool saved = false;
        f.writer.fallback = [&, outcome = outcome](const QList<SyncTransaction> &) {
            if (!saved) {
                saved = true;
                // The user saves the product again while its first write is on the way.
                f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 9}});
                return outcome;
            }
            return WriteOutcome::noAnswer(u"offline"_s);
        };
        f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 3}});
        f.settle();
        const auto stored = f.queue.find(u"p1"_s);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->data.value(u"stock"_s).toInt(), 9);
        EXPECT_EQ(stored->retryCount, 0);
        EXPECT_EQ(stored->unansweredCount, 0);
        EXPECT_EQ(stored->nextRetryAt(), 0) << "the newer record is due at once";
        EXPECT_FALSE(stored->data.contains(sync_keys::lastFailureReason));
    }
}

TEST(SyncEngineFaultTest, RecordsThatCanNotGoStartNoPassAndAStaleQueueIsReportedOncePerPeriod)
{
    SyncFixture f;
    f.writer.script.push_back(WriteOutcome::unexpected(u"bad"_s));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    f.settle();
    ASSERT_EQ(f.deadLetters.deadLetters().size(), 1);
    // Held for good: behind the dead letter, and a batch a crash left open.
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 2}});
    const SyncBatch open = f.engine->beginBatch(u"sale_9"_s);
    f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"s9"_s, {}, {.batch = open});
    f.settle();

    int passes = 0;
    QObject::connect(f.engine.get(), &SyncService::syncingChanged, [&passes](bool on) { passes += on ? 1 : 0; });
    f.reports.staleReports.clear();
    for (int minute = 0; minute < 2 * 24 * 60 + 30; ++minute) {
        f.clock.advance(1min);
        f.settle();
    }
    EXPECT_EQ(passes, 0);
    // Stale from the 24th hour on: reported then and a period later, not after every tick.
    EXPECT_EQ(f.reports.staleReports.size(), 2);
    EXPECT_EQ(f.writer.groups.size(), 1);
}

TEST(SyncEngineFaultTest, ABatchLeftOpenByThePreviousRunShowsAsASagaDeadLetterUntilDiscarded)
{
    SyncFixture f(false);
    const SyncBatch batch = f.engine->beginBatch(u"sale_7"_s);
    f.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"s7"_s, {{u"total"_s, 1000}}, {.batch = batch});
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}}, {.batch = batch});
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"clients"_s, u"c1"_s, {{u"name"_s, u"علي"_s}});
    f.engine.reset();  // the application ends with the sale open

    auto start = [&f](unsigned seed) {
        return std::make_unique<SyncService>(f.queue, f.deadLetters, f.writer, f.reports, f.auth, f.connectivity, f.clock,
                                             test::engineOptions(seed));
    };
    f.engine = start(8u);
    f.auth.signIn(u"owner1"_s);
    f.settle();
    EXPECT_EQ(sentOrder(f.writer.groups).join(u" | "_s).toStdString(), "add:c1") << "the rest of the queue goes on";
    const auto entries = f.deadLetters.sagaDeadLetters();
    ASSERT_EQ(entries.size(), 1);
    const QVariantMap entry = entries.first();
    EXPECT_EQ(entry.value(u"type"_s).toString(), SyncService::kAbandonedBatchType);
    EXPECT_EQ(entry.value(u"batchId"_s).toString(), u"sale_7"_s);
    EXPECT_EQ(entry.value(u"batchToken"_s).toString(), batch.token);
    EXPECT_EQ(entry.value(u"members"_s).toInt(), 2);
    EXPECT_EQ(entry.value(u"requiresManualIntervention"_s).toBool(), true);

    // Another start reports the same batch once only.
    f.engine = start(9u);
    f.settle();
    EXPECT_EQ(f.deadLetters.sagaDeadLetters().size(), 1);

    EXPECT_EQ(f.engine->discardBatch(SyncBatch{entry.value(u"batchId"_s).toString(), entry.value(u"batchToken"_s).toString()}), 2);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncEngineFaultTest, AWriteThatNeverAnswersBacksOffWhileOtherDocumentsGoOn)
{
    SyncFixture f(false);
    SilentWriter silent(f.clock);
    silent.silent.insert(u"p1"_s);
    f.engine = std::make_unique<SyncService>(f.queue, f.deadLetters, silent, f.reports, f.auth, f.connectivity, f.clock,
                                             test::engineOptions(3u));
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 2}});
    f.engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p2"_s, {{u"stock"_s, 1}});
    f.auth.signIn(u"owner1"_s);
    test::drainSyncEngine(*f.engine);  // the pass now waits on the silent write
    ASSERT_TRUE(f.engine->isSyncing());
    ASSERT_EQ(sentOrder(silent.groups).join(u" | "_s).toStdString(), "add:p1");

    f.clock.advance(SyncService::kWriteTimeout);
    f.settle();
    // The other document went on at the time-out; the later record of p1 keeps waiting behind it.
    EXPECT_EQ(sentOrder(silent.groups).join(u" | "_s).toStdString(), "add:p1 | add:p2");
    auto p1 = queuedRecordOf(f.queue, u"p1"_s);
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->unansweredCount, 1);
    EXPECT_GT(p1->nextRetryAt(), f.clock.now().toMillis()) << "the silent record backs off";
    EXPECT_EQ(p1->retryCount, 0) << "no answer is no failed attempt";
    EXPECT_FALSE(SyncService::isNotSyncing(*p1));

    // It keeps trying, ever later, and after the bound it counts as not syncing, never as a
    // dead letter.
    for (int i = 0; i < 400 && !SyncService::isNotSyncing(*queuedRecordOf(f.queue, u"p1"_s)); ++i) {
        f.clock.advance(30s);
        test::drainSyncEngine(*f.engine);
    }
    p1 = queuedRecordOf(f.queue, u"p1"_s);
    EXPECT_TRUE(SyncService::isNotSyncing(*p1));
    EXPECT_EQ(p1->unansweredCount, SyncService::kUnansweredBound);
    EXPECT_TRUE(f.deadLetters.deadLetters().isEmpty());

    // Once the cloud answers again everything drains in order.
    silent.silent.clear();
    for (int i = 0; i < 200 && f.queue.size() > 0; ++i) {
        f.clock.advance(30s);
        test::drainSyncEngine(*f.engine);
    }
    EXPECT_EQ(f.queue.size(), 0);
    EXPECT_EQ(sentOrder(silent.groups).last().toStdString(), "update:p1");
}

TEST(SyncEngineFaultTest, TwoBatchesOverTheSameProductsInOppositeOrdersBothDrain)
{
    SyncFixture f(false);
    // A cart left open while a quick sale is rung up on the same till.
    const SyncBatch a = f.engine->beginBatch(u"sale_a"_s);
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"a"_s, 1}}, {.batch = a});
    const SyncBatch b = f.engine->beginBatch(u"sale_b"_s);
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p2"_s, {{u"b"_s, 1}}, {.batch = b});
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"b"_s, 2}}, {.batch = b});
    f.engine->commitBatch(b);
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p2"_s, {{u"a"_s, 2}}, {.batch = a});
    f.engine->commitBatch(a);
    // A later change of one of the products waits for both and then goes too.
    f.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {{u"c"_s, 1}});
    f.auth.signIn(u"owner1"_s);
    f.settle();
    EXPECT_EQ(sentOrder(f.writer.groups).join(u" | "_s).toStdString(),
              "update:p2+update:p1 | update:p1+update:p2 | update:p1");
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncEngineFaultTest, ABatchIdUsedAgainReachesTheCloudAgain)
{
    test::FastTempDir storeDir;
    FakeClock clock;
    test::TillCloud cloud(clock);
    test::Till till(0, cloud, storeDir.path(), clock, 1u);
    for (const QString &sale : {u"s1"_s, u"s2"_s}) {
        // Two sagas in a row under one name, as a caller that numbers its sales per day might.
        const SyncBatch batch = till.engine().beginBatch(u"sale_42"_s);
        till.engine().queueTransaction(SyncOperation::addSale, u"shop1"_s, u"sales"_s, sale, {{u"total"_s, 500}}, {.batch = batch});
        till.engine().commitBatch(batch);
        for (int i = 0; i < 200 && till.queue().size() > 0; ++i) {
            test::drainSyncEngine(till.engine());
            clock.advance(100ms);
        }
    }
    EXPECT_EQ(till.queue().size(), 0);
    EXPECT_EQ(till.engine().getMetrics().value(u"success"_s).toLongLong(), 2);
    for (const QString &sale : {u"s1"_s, u"s2"_s}) {
        const auto doc = norvale::waitFor(till.database().get(CloudPath::parse(QString(u"shops/shop1/sales/"_s + sale))));
        EXPECT_TRUE(doc.exists()) << sale.toStdString() << " never reached the cloud";
    }
}

TEST(SyncEngineFaultTest, AnAddGivenUpAtItsTimeOutNeverLandsOverALaterDelete)
{
    test::FastTempDir storeDir;
    FakeClock clock;
    test::TillCloud cloud(clock);
    test::Till till(0, cloud, storeDir.path(), clock, 1u);
    till.flaky().clock = &clock;
    bool hung = false;
    till.flaky().nextFault = [&hung] {
        return std::exchange(hung, true) ? test::FlakyDatabase::Fault::None : test::FlakyDatabase::Fault::Hang;
    };
    const CloudPath path = CloudPath::parse(u"shops/shop1/clients/c1"_s);
    auto steps = [&clock, &till](std::chrono::milliseconds span) {
        for (auto passed = 0ms; passed < span; passed += 1s) {
            test::drainSyncEngine(till.engine());
            clock.advance(1s);
        }
        test::drainSyncEngine(till.engine());
    };

    till.engine().queueTransaction(SyncOperation::add, u"shop1"_s, u"clients"_s, u"c1"_s, {{u"name"_s, u"علي"_s}});
    steps(SyncService::kWriteTimeout + 5s);
    ASSERT_TRUE(hung) << "the add is on the wire, unanswered";
    // The client is deleted on the till; the delete takes the add's place in the queue.
    till.engine().queueTransaction(SyncOperation::delete_, u"shop1"_s, u"clients"_s, u"c1"_s, {});
    steps(5min);
    EXPECT_EQ(till.queue().size(), 1) << "the delete waits while the silent add may still land";

    steps(40min);  // the hung add commits at last, then the delete goes
    EXPECT_EQ(till.queue().size(), 0);
    EXPECT_FALSE(norvale::waitFor(till.database().get(path)).exists()) << "the late add brought the client back";
}
