#pragma once

#include "flaky_database.h"
#include "sync_test_fixture.h"

#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/network/connectivity_monitor.h"
#include "core/storage/box_store.h"
#include "core/sync/cloud_sync_writer.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace norvale::test {

// A temporary folder in memory when the machine has one: the store's and the cloud's fsyncs then
// cost little, so a run of thousands of operations stays short.
class FastTempDir {
public:
    FastTempDir()
        : m_dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/norvale-sync-XXXXXX")
                                                            : QDir::tempPath() + QStringLiteral("/norvale-sync-XXXXXX"))
    {
        if (!m_dir.isValid())
            ADD_FAILURE() << "no temporary folder: " << m_dir.errorString().toStdString();
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// One simulated till: its own cloud client (context, embedded client, flaky wrapper, writer), its
// own sign-in and network, and an engine over a box store in its own folder that can be torn down
// and rebuilt from that folder, as a restart of the application does.
class Till {
public:
    Till(int index, EmbeddedDatabaseServer &server, const QString &cloudFolder, const QString &storeFolder,
         FakeClock &clock, unsigned engineSeed)
        : m_index(index), m_storeFolder(storeFolder), m_clock(clock), m_engineSeed(engineSeed), m_context(cloudFolder),
          m_database(server, m_context, clock, EmbeddedCloudDatabase::Access::Trusted), m_flaky(m_database),
          m_writer(m_flaky, clock)
    {
        m_auth.signIn(QStringLiteral("owner1"));
        start();
    }
    ~Till() { stop(); }

    void start()
    {
        m_store = std::make_unique<BoxStore>(m_storeFolder);
        m_queueBox = m_store->openBox(QStringLiteral("sync_queue"));
        m_deadBox = m_store->openBox(QStringLiteral("dead_letter"));
        m_sagaBox = m_store->openBox(QStringLiteral("saga_dead_letters"));
        m_queue = std::make_unique<SyncQueue>([this] { return m_queueBox; }, m_clock);
        m_deadLetters = std::make_unique<DeadLetterStore>(
            *m_store, [this] { return m_deadBox; }, [this] { return m_sagaBox; }, *m_queue, m_clock);
        m_engine = std::make_unique<SyncService>(*m_queue, *m_deadLetters, m_writer, m_reports, m_auth, m_connectivity,
                                                 m_clock, SyncService::Options{QStringLiteral("localhost"), m_engineSeed++});
    }

    // Everything the process held goes; what the store wrote stays in the folder. A pass that was
    // running is left mid-way, its cloud call still on the wire; a call that hangs is cut off.
    void stop()
    {
        m_flaky.cancelHung();
        m_engine.reset();
        m_deadLetters.reset();
        m_queue.reset();
        m_queueBox.reset();
        m_deadBox.reset();
        m_sagaBox.reset();
        m_store.reset();
    }

    void restart()
    {
        stop();
        start();
    }

    // The network as the till sees it: the cloud client fails at once while it is down, and the
    // connectivity monitor reports the change.
    void setNetwork(bool up)
    {
        m_context.setOffline(!up);
        m_connectivity.setOnline(up);
    }
    bool networkUp() const { return !m_context.isOffline(); }

    int index() const { return m_index; }
    SyncService &engine() { return *m_engine; }
    SyncQueue &queue() { return *m_queue; }
    DeadLetterStore &deadLetters() { return *m_deadLetters; }
    FlakyDatabase &flaky() { return m_flaky; }
    EmbeddedCloudDatabase &database() { return m_database; }
    RecordingReports &reports() { return m_reports; }

private:
    int m_index;
    QString m_storeFolder;
    FakeClock &m_clock;
    unsigned m_engineSeed;
    EmbeddedBackendContext m_context;
    EmbeddedCloudDatabase m_database;
    FlakyDatabase m_flaky;
    CloudSyncWriter m_writer;
    RecordingReports m_reports;
    FakeAuth m_auth;
    FakeConnectivityMonitor m_connectivity;

    std::unique_ptr<BoxStore> m_store;
    std::shared_ptr<Box> m_queueBox, m_deadBox, m_sagaBox;
    std::unique_ptr<SyncQueue> m_queue;
    std::unique_ptr<DeadLetterStore> m_deadLetters;
    std::unique_ptr<SyncService> m_engine;
};

} // namespace norvale::test
