#pragma once

#include "core/sync/sync_service.h"

#include "support/test_support.h"

#include <QEventLoop>
#include <QObject>

#include <initializer_list>

namespace norvale::test {

// Waits until none of the engines has a listing out on its worker thread: the end of each is a
// signal on this thread, so the wait is for that signal, never a poll or a sleep.
inline void waitForSyncWorkers(std::initializer_list<SyncService *> engines)
{
    for (SyncService *engine : engines) {
        while (engine->hasWorkOnWorker()) {
            QEventLoop loop;
            QObject::connect(engine, &SyncService::workerIdle, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
}

// drainEvents() for a test holding sync engines: the events they queued here run, and so do the
// listings they handed to their workers, until neither is left. A pass waiting on the fake clock
// or on a write stays waiting.
inline void drainSyncEngines(std::initializer_list<SyncService *> engines)
{
    auto working = [&engines] {
        for (SyncService *engine : engines) {
            if (engine->hasWorkOnWorker())
                return true;
        }
        return false;
    };
    for (;;) {
        drainEvents();
        if (!working()) {
            drainEvents();
            if (!working())
                return;
        }
        waitForSyncWorkers(engines);
    }
}

inline void drainSyncEngine(SyncService &engine)
{
    drainSyncEngines({&engine});
}

} // namespace norvale::test
