/*
 * Checks how a saga scope gathers local box writes and their cloud transactions, then applies them
 * together at commit or drops them on discard or destruction. The fixture's step helper stages one
 * value or removal together with the action that will later make it real. Until commit, reads
 * through the saga see the staged state while the box keeps the old one. The tests keep the
 * machine offline, so that queued transactions stay in the queue and can be counted. Several of
 * them also take away the machine's queue box to make a discard fail.
 */
#include "core/data/repo_test_fixture.h"

#include "core/base/app_error.h"
#include "core/base/keyed_lock.h"
#include "core/data/saga_scope.h"
#include "support/drive.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class SagaScopeTest : public ::testing::Test {
protected:
    RepositoryHandles handles() { return {machine.database, *machine.local, *machine.sync, clock}; }
    // Looked up at each call, so the local writes that run at commit find the box as it is then.
    std::shared_ptr<Box> box() { return machine.local->store()->openedBox(u"cost_layers"_s); }
    // An empty value stands for a staged removal, which reads as an invalid QVariant, not as the
    // box's old content.
    SagaScope::StagedEntry entry(const QString &key, std::optional<QVariant> value)
    {
        return {u"cost_layers"_s, key, std::move(value)};
    }
    void step(SagaScope &saga, const QString &key, std::optional<QVariant> value)
    {
        // The action and the staged entry must describe the same result: the entry answers reads
        // before the commit, and the action changes the box at the commit. The action captures by
        // value because it runs after this helper has returned.
        saga.write(SyncOperation::update, u"s1"_s, u"products/p1/cost_layers"_s, key, {{u"n"_s, 1}},
                   [this, key, value] {
                       if (value)
                           box()->put(key, *value);
                       else
                           box()->remove(key);
                   },
                   {}, {entry(key, value)});
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    Machine machine{cloud, u"owner1"_s};
};

TEST_F(SagaScopeTest, ALaterStepReadsWhatAnEarlierOneStaged)
{
    machine.setOnline(false);
    box()->put(u"s1_kept"_s, u"before"_s);
    box()->put(u"s1_gone"_s, u"before"_s);
    SagaScope saga(handles(), u"b1"_s);
    step(saga, u"s1_new"_s, QVariant(u"staged"_s));
    step(saga, u"s1_new"_s, QVariant(u"staged twice"_s));
    step(saga, u"s1_gone"_s, std::nullopt);

    EXPECT_EQ(saga.read(u"cost_layers"_s, u"s1_new"_s), u"staged twice"_s);
    EXPECT_FALSE(saga.read(u"cost_layers"_s, u"s1_gone"_s).isValid());
    EXPECT_EQ(saga.read(u"cost_layers"_s, u"s1_kept"_s), u"before"_s);
    // Two keys, not three steps: s1_new was staged twice but counts once, the removal of s1_gone
    // counts, and s1_kept was never staged.
    EXPECT_EQ(saga.stagedEntries(u"cost_layers"_s, u"s1_"_s).size(), 2);
    EXPECT_TRUE(saga.stagedEntries(u"cost_layers"_s, u"s2_"_s).isEmpty());
    EXPECT_TRUE(SagaScope::isStagedAnywhere(u"cost_layers"_s, u"s1_new"_s));
    EXPECT_FALSE(box()->containsKey(u"s1_new"_s));  // nothing is written before the commit

    saga.commit();
    EXPECT_EQ(box()->get(u"s1_new"_s), u"staged twice"_s);
    EXPECT_FALSE(box()->containsKey(u"s1_gone"_s));
    EXPECT_FALSE(SagaScope::isStagedAnywhere(u"cost_layers"_s, u"s1_new"_s));
    // One transaction per step, even though two of the steps hit the same key.
    EXPECT_EQ(machine.queue->size(), 3);
}

// A change of a record is made at the commit on the record as stored then, after the saga's
// earlier steps: a write made meanwhile stays, and a record removed meanwhile is not written back.
TEST_F(SagaScopeTest, AChangeLandsOnTheRecordAsStoredAtTheCommitAfterTheSagasEarlierSteps)
{
    machine.setOnline(false);
    const auto add = [this](SagaScope &saga, const QString &key, int n) {
        SagaScope::RecordChange change;
        change.box = u"cost_layers"_s;
        change.key = key;
        // Gets the record as it stands when the change is made. An invalid record means it is
        // gone, and returning an invalid value keeps it from being written back.
        change.apply = [n](const QVariant &record) -> QVariant {
            if (!record.isValid())
                return {};
            QVariantMap map = record.toMap();
            map.insert(u"n"_s, map.value(u"n"_s).toInt() + n);
            return map;
        };
        change.save = [this, key](const QVariant &changed) { box()->put(key, changed); };
        saga.writeChange(SyncOperation::update, u"s1"_s, u"products/p1/cost_layers"_s, key, {{u"n"_s, n}},
                         std::move(change));
    };
    box()->put(u"s1_a"_s, QVariantMap{{u"n"_s, 1}, {u"name"_s, u"old"_s}});
    box()->put(u"s1_gone"_s, QVariantMap{{u"n"_s, 1}});
    SagaScope saga(handles(), u"b1"_s);
    step(saga, u"s1_new"_s, QVariant(QVariantMap{{u"n"_s, 10}}));
    add(saga, u"s1_new"_s, 5);  // on what the earlier step writes, not yet in the box
    add(saga, u"s1_a"_s, 2);
    add(saga, u"s1_a"_s, 3);
    add(saga, u"s1_gone"_s, 1);
    // The stored 1 plus the staged changes 2 and 3; the box itself still holds 1.
    EXPECT_EQ(saga.read(u"cost_layers"_s, u"s1_a"_s).toMap().value(u"n"_s), 6);

    // Another writer meanwhile.
    box()->put(u"s1_a"_s, QVariantMap{{u"n"_s, 4}, {u"name"_s, u"new"_s}});
    box()->remove(u"s1_gone"_s);
    saga.commit();
    EXPECT_EQ(box()->get(u"s1_new"_s).toMap().value(u"n"_s), 15);
    // Both changes are applied again to the other writer's record, 4 + 2 + 3 = 9, and its new name
    // survives. Saving the 6 read earlier would have lost that write.
    EXPECT_EQ(box()->get(u"s1_a"_s).toMap(), (QVariantMap{{u"n"_s, 9}, {u"name"_s, u"new"_s}}));
    EXPECT_FALSE(box()->containsKey(u"s1_gone"_s));
    // One step and four changes. The increment for s1_gone is queued too, although its local
    // record had been removed.
    EXPECT_EQ(machine.queue->size(), 5) << "every step's increment is queued";
}

TEST_F(SagaScopeTest, ADiscardedSagaLeavesTheBoxesAndReleasesItsGuards)
{
    machine.setOnline(false);
    KeyedLock lock;
    box()->put(u"s1_kept"_s, u"before"_s);
    const int queued = machine.queue->size();
    for (const bool byDestructor : {false, true}) {
        SCOPED_TRACE(byDestructor ? "destroyed" : "discarded");
        {
            // The inner block ends the saga before the checks. In the discarded case the
            // destructor still runs afterwards, so this also covers a scope that is ended twice.
            SagaScope saga(handles(), byDestructor ? u"b2"_s : u"b3"_s);
            saga.keep(drive(lock.acquire(u"s1_p1"_s), clock));
            saga.keep(drive(lock.acquire(u"s1_p2"_s), clock));
            step(saga, u"s1_kept"_s, QVariant(u"changed"_s));
            EXPECT_TRUE(lock.isLocked(u"s1_p1"_s));
            EXPECT_EQ(saga.heldGuardCount(), 2);
            if (!byDestructor)
                saga.discard();
        }
        EXPECT_FALSE(lock.isLocked(u"s1_p1"_s));
        EXPECT_FALSE(lock.isLocked(u"s1_p2"_s));
        EXPECT_EQ(box()->get(u"s1_kept"_s), u"before"_s);
        EXPECT_EQ(machine.queue->size(), queued);
        EXPECT_FALSE(SagaScope::isStagedAnywhere(u"cost_layers"_s, u"s1_kept"_s));
    }
    // A committed saga lets go of its guards too.
    SagaScope saga(handles(), u"b4"_s);
    // Can be acquired again only because the earlier sagas released this key.
    saga.keep(drive(lock.acquire(u"s1_p1"_s), clock));
    step(saga, u"s1_kept"_s, QVariant(u"changed"_s));
    saga.commit();
    // The saga is still alive here, so the release comes from the commit and not from the
    // destructor.
    EXPECT_FALSE(lock.isLocked(u"s1_p1"_s));
}

TEST_F(SagaScopeTest, AFailedDiscardIsReportedOnceWhicheverWayTheSagaEnds)
{
    machine.setOnline(false);
    // Keeps the box alive while the machine's pointer is null. The queue asks for that pointer at
    // each use, so clearing it makes the queue unavailable until it is put back.
    const std::shared_ptr<Box> queueBox = machine.queueBox;
    enum class End { discard, destroy, failedCommit };
    for (const End end : {End::discard, End::destroy, End::failedCommit}) {
        SCOPED_TRACE(static_cast<int>(end));
        QStringList reports;
        {
            SagaScope saga(handles(), u"b-fail-"_s + QString::number(static_cast<int>(end)));
            // The list is declared outside the inner block because the destructor may still report
            // into it.
            saga.onDiscardFailure([&](const QString &error) { reports.append(error); });
            if (end == End::failedCommit) {
                // The first local write fails and takes the queue with it: the discard fails too.
                saga.write(SyncOperation::update, u"s1"_s, u"c"_s, u"d"_s, {}, [this] {
                    machine.queueBox = nullptr;
                    throw AppError(u"disk full"_s);
                });
                step(saga, u"s1_x"_s, QVariant(u"staged"_s));
                try {
                    saga.commit();
                    ADD_FAILURE() << "a failing local write committed";
                } catch (const AppError &e) {
                    // The caller gets the commit's own failure, not the discard's.
                    EXPECT_EQ(e.message(), u"disk full"_s);
                }
            } else {
                step(saga, u"s1_x"_s, QVariant(u"staged"_s));
                machine.queueBox = nullptr;
                if (end == End::discard) {
                    // An explicit discard both throws to its caller and reports. The destructor
                    // that follows must stay silent, or the count of one below would fail.
                    EXPECT_THROW(saga.discard(), AppError);
                }
            }
        }
        machine.queueBox = queueBox;
        ASSERT_EQ(reports.size(), 1);
        // In the failed commit too, the report names the queue: the handler hears of the discard's
        // failure, while the caller got the disk error.
        EXPECT_TRUE(reports[0].contains(u"sync queue"_s)) << reports[0].toStdString();
        EXPECT_FALSE(box()->containsKey(u"s1_x"_s));
    }

    // Without a handler the failure is only logged, and a destroyed scope lets nothing out.
    {
        // The destructor runs with the queue gone. An exception leaving it would end the whole
        // test program, so reaching the lines after the block is itself the check.
        SagaScope saga(handles(), u"b-quiet"_s);
        step(saga, u"s1_y"_s, QVariant(u"staged"_s));
        machine.queueBox = nullptr;
    }
    machine.queueBox = queueBox;
    EXPECT_FALSE(box()->containsKey(u"s1_y"_s));
}

} // namespace
} // namespace norvale::test
