#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/network/connectivity_monitor.h"
#include "core/storage/box_store.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"

#include "support/fake_cloud_auth.h"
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
                                               SyncService::Options{QStringLiteral("localhost"), 7u});
        settle();
    }

    // Lets started passes run to their end: they start from the event loop and yield to it between
    // records, so the loop runs until the engine has stayed idle over a whole round.
    void settle()
    {
        for (int round = 0; round < 10000; ++round) {
            drainEvents();
            if (engine->isSyncing())
                continue;
            drainEvents();
            if (!engine->isSyncing())
                return;
        }
        ADD_FAILURE() << "the sync engine never went idle";
    }
};

} // namespace norvale::test
