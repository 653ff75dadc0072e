// Faults the two-till property run found in the engine, each pinned down on its own.

#include "sync_test_fixture.h"

#include "core/base/async.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using norvale::test::SyncFixture;

namespace {

QStringList sentOrder(const SyncFixture &f)
{
    QStringList order;
    for (const auto &group : f.writer.groups) {
        QStringList members;
        for (const auto &t : group)
            members << t.operationName + u':' + t.targetDocumentId();
        order << members.join(u'+');
    }
    return order;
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
                                                SyncService::Options{u"localhost"_s, 3u});
    engine->queueTransaction(SyncOperation::add, u"owner1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    test::drainEvents();
    ASSERT_EQ(slow.groups.size(), 1);  // the write is on the wire
    engine.reset();                    // the application closes the engine meanwhile
    f.clock.advance(1s);               // the answer arrives for a pass whose engine is gone
    test::drainEvents();
    EXPECT_EQ(f.queue.size(), 1) << "only a living engine may act on the answer";

    SyncService successor(f.queue, f.deadLetters, slow, f.reports, f.auth, f.connectivity, f.clock,
                          SyncService::Options{u"localhost"_s, 4u});
    test::drainEvents();
    f.clock.advance(1s);
    test::drainEvents();
    EXPECT_EQ(slow.groups.size(), 2);
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(SyncEngineFaultTest, ABatchGoesOnlyWhenItHoldsTheOldestRecordOfEachOfItsDocuments)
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
        // A stock change between two of the sale's changes of one product can't keep its place
        // either way; it follows the batch instead of holding everything for ever.
        {"outside change between two members",
         {u"b:update:p1"_s, u"update:p1"_s, u"b:update:p1"_s},
         {u"update:p1+update:p1"_s, u"update:p1"_s}},
        {"unrelated record keeps queue order",
         {u"b:addSale:s1"_s, u"add:c1"_s, u"b:update:p1"_s},
         {u"addSale:s1+update:p1"_s, u"add:c1"_s}},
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
    f.engine->setShopScope([] { return std::optional<QString>(u"owner1"_s); });
    f.engine->queueTransaction(SyncOperation::add, u"owner2"_s, u"products"_s, u"p4"_s, {});
    ASSERT_EQ(f.queue.list().records.value(0).retryCount, 0);
    f.queue.updateRetryState(u"p4"_s, 3, std::nullopt, std::nullopt);
    EXPECT_EQ(f.queue.list().records.value(0).retryCount, 3);
}
