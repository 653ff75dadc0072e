#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/network/connectivity_monitor.h"
#include "core/storage/box_store.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"

#include "support/fake_cloud_auth.h"
#include "support/sync_engine_waits.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QList>

#include <deque>
#include <functional>
#include <memory>

namespace norvale::test {

// A writer whose answers the test scripts; by default every group is applied.
class ScriptedWriter final : public SyncWriter {
public:
    QCoro::Task<WriteOutcome> write(QList<SyncTransaction> group) override
    {
        groups.append(group);
        if (!script.empty()) {
            WriteOutcome next = script.front();
            script.pop_front();
            co_return next;
        }
        co_return fallback ? fallback(group) : WriteOutcome::applied();
    }
    QList<QList<SyncTransaction>> groups;
    std::deque<WriteOutcome> script;
    std::function<WriteOutcome(const QList<SyncTransaction> &)> fallback;
};

class RecordingReports final : public SyncCloudReports {
public:
    QCoro::Task<void> enableNetwork() override { co_return; }
    QCoro::Task<void> mirrorDeadLetter(QString shopId, QVariantMap deadLetter, bool collision) override
    {
        mirrored.append({shopId, deadLetter, collision});
        co_return;
    }
    QCoro::Task<void> reportStaleQueue(QString shopId, int staleCount) override
    {
        staleReports.append({shopId, staleCount});
        co_return;
    }
    struct Mirror {
        QString shopId;
        QVariantMap record;
        bool collision;
    };
    QList<Mirror> mirrored;
    QList<std::pair<QString, int>> staleReports;
};

// The engine's options in these tests: every listing of the queue goes to the engine's worker,
// however short the queue, so the tests hold the engine to the path a long queue takes.
inline SyncService::Options engineOptions(unsigned seed)
{
    SyncService::Options options{QStringLiteral("localhost"), seed};
    options.listOnWorkerFrom = 1;
    return options;
}

// The engine over a real box store in a temporary folder, with a fake clock, auth and network.
struct SyncFixture {
    TempDir dir;
    FakeClock clock;
    BoxStore store{dir.path()};
    std::shared_ptr<Box> queueBox = store.openBox(QStringLiteral("sync_queue"));
    std::shared_ptr<Box> deadBox = store.openBox(QStringLiteral("dead_letter"));
    std::shared_ptr<Box> sagaBox = store.openBox(QStringLiteral("saga_dead_letters"));
    SyncQueue queue{[this] { return queueBox; }, clock};
    DeadLetterStore deadLetters{store, [this] { return deadBox; }, [this] { return sagaBox; }, queue, clock};
    ScriptedWriter writer;
    RecordingReports reports;
    FakeAuth auth;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<SyncService> engine;

    explicit SyncFixture(bool signedIn = true)
    {
        if (signedIn)
            auth.signIn(QStringLiteral("owner1"));
        engine = std::make_unique<SyncService>(queue, deadLetters, writer, reports, auth, connectivity, clock,
                                               engineOptions(7u));
        settle();
    }

    // Lets started passes run to their end: they start from the event loop, yield to it between
    // records and list the queue on the engine's worker, so the loop runs (and waits for the
    // worker) until the engine has stayed idle over a whole round.
    void settle()
    {
        for (int round = 0; round < 10000; ++round) {
            drainSyncEngine(*engine);
            if (engine->isSyncing())
                continue;
            drainSyncEngine(*engine);
            if (!engine->isSyncing())
                return;
        }
        ADD_FAILURE() << "the sync engine never went idle";
    }

    // Lets `span` of fake time pass from one of its timers to the next, the engine settled after
    // each, as time passes on a till: a retry that lists the queue on the worker has finished
    // long before the next one is due, where one jump over several would fire them all at once.
    void advance(std::chrono::milliseconds span)
    {
        const Timestamp until = clock.now().addMillis(span.count());
        for (;;) {
            const std::int64_t left = until.millisSince(clock.now());
            const std::int64_t next = clock.millisUntilNext();
            const std::int64_t step = next < 0 || next > left ? left : std::max<std::int64_t>(next, 1);
            clock.advance(std::chrono::milliseconds(step));
            settle();
            if (step >= left)
                return;
        }
    }
};

} // namespace norvale::test
