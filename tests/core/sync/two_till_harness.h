#pragma once

#include "support/flaky_database.h"
#include "sync_test_fixture.h"

#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"
#include "core/network/connectivity_monitor.h"
#include "core/storage/box_store.h"
#include "core/sync/cloud_sync_writer.h"
#include "core/sync/dead_letter_store.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "support/firebase_emulators.h"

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

// The one cloud both tills write to: the embedded backend's server over a folder of this
// machine, or a fresh project on the Firestore emulator. On the emulator each till signs in as
// the shop's owner and the project's firestore.rules judge every call, as they do for the app.
class TillCloud {
public:
    static constexpr const char *kOwner = "owner1";

    // The embedded backend; its server stamps `clock`'s time.
    explicit TillCloud(FakeClock &clock)
        : m_clock(clock), m_server(std::make_unique<EmbeddedDatabaseServer>(m_folder.path(), clock))
    {
    }
    // A project of its own on the emulator at `emulatorHost` ("127.0.0.1:PORT").
    TillCloud(FakeClock &clock, const QString &emulatorHost) : m_clock(clock)
    {
        m_settings.projectId = freshProjectId();
        m_settings.firestoreEmulatorHost = emulatorHost;
    }

    bool onEmulator() const { return !m_server; }
    EmbeddedDatabaseServer *server() const { return m_server.get(); }

    // A client past the rules, for what the test seeds and reads back.
    CloudDatabase &trusted()
    {
        if (!m_trusted) {
            if (onEmulator()) {
                m_trustedHttp = std::make_unique<FirebaseHttp>();
                // The emulator's own bearer for a server that passes the rules.
                m_trusted = std::make_unique<FirestoreDatabase>(
                    firestoreOptions(), *m_trustedHttp, [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); });
            } else {
                m_trustedContext = std::make_unique<EmbeddedBackendContext>(m_folder.path());
                m_trusted = std::make_unique<EmbeddedCloudDatabase>(*m_server, *m_trustedContext, m_clock,
                                                                     EmbeddedCloudDatabase::Access::Trusted);
            }
        }
        return *m_trusted;
    }

    // One machine's client, with the offline switch of its own network: the embedded context's
    // switch, or the connection `network` reports to the Firebase transport.
    struct Client {
        std::unique_ptr<EmbeddedBackendContext> context;
        std::unique_ptr<FirebaseHttp> http;
        std::unique_ptr<CloudDatabase> database;
        EmbeddedCloudDatabase *embedded = nullptr;
    };
    Client client(ConnectivityMonitor &network)
    {
        Client c;
        if (onEmulator()) {
            c.http = std::make_unique<FirebaseHttp>(&network);
            const QString token = unsignedIdToken(m_settings.projectId, QString::fromLatin1(kOwner));
            // The emulator answers in real time, so the client's own time-outs run on the system clock.
            c.database = std::make_unique<FirestoreDatabase>(
                firestoreOptions(), *c.http, [token](bool) -> QCoro::Task<QString> { co_return QString(token); },
                Clock::system());
        } else {
            c.context = std::make_unique<EmbeddedBackendContext>(m_folder.path());
            auto database = std::make_unique<EmbeddedCloudDatabase>(*m_server, *c.context, m_clock,
                                                                     EmbeddedCloudDatabase::Access::Trusted);
            c.embedded = database.get();
            c.database = std::move(database);
        }
        return c;
    }

private:
    FirestoreDatabase::Options firestoreOptions() const
    {
        return FirestoreDatabase::Options{m_settings.firestoreBase(), m_settings.databaseName(),
                                          std::chrono::milliseconds(1000), false};
    }

    FakeClock &m_clock;
    FastTempDir m_folder;
    std::unique_ptr<EmbeddedDatabaseServer> m_server;
    FirebaseSettings m_settings;
    std::unique_ptr<EmbeddedBackendContext> m_trustedContext;
    std::unique_ptr<FirebaseHttp> m_trustedHttp;
    std::unique_ptr<CloudDatabase> m_trusted;
};

// One simulated till: its own cloud client (on the shared cloud, behind a flaky wrapper and the
// writer), its own sign-in and network, and an engine over a box store in its own folder that
// can be torn down and rebuilt from that folder, as a restart of the application does.
class Till {
public:
    Till(int index, TillCloud &cloud, const QString &storeFolder, FakeClock &clock, unsigned engineSeed)
        : m_index(index), m_storeFolder(storeFolder), m_clock(clock), m_engineSeed(engineSeed),
          m_client(cloud.client(m_connectivity)), m_flaky(*m_client.database), m_writer(m_flaky, clock)
    {
        m_auth.signIn(QString::fromLatin1(TillCloud::kOwner));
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
                                                 m_clock, engineOptions(m_engineSeed++));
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
        if (m_client.context)
            m_client.context->setOffline(!up);
        m_connectivity.setOnline(up);
    }
    bool networkUp() const { return ConnectivityMonitor::isOnline(m_connectivity.current()); }

    // How long each call of the embedded client waits on the clock; the emulator takes its own time.
    void setSimulatedLatency(std::chrono::milliseconds latency)
    {
        if (m_client.embedded)
            m_client.embedded->setSimulatedLatency(latency);
    }

    int index() const { return m_index; }
    SyncService &engine() { return *m_engine; }
    SyncQueue &queue() { return *m_queue; }
    DeadLetterStore &deadLetters() { return *m_deadLetters; }
    FlakyDatabase &flaky() { return m_flaky; }
    CloudDatabase &database() { return *m_client.database; }
    RecordingReports &reports() { return m_reports; }

private:
    int m_index;
    QString m_storeFolder;
    FakeClock &m_clock;
    unsigned m_engineSeed;
    FakeConnectivityMonitor m_connectivity;
    TillCloud::Client m_client;
    FlakyDatabase m_flaky;
    CloudSyncWriter m_writer;
    RecordingReports m_reports;
    FakeAuth m_auth;

    std::unique_ptr<BoxStore> m_store;
    std::shared_ptr<Box> m_queueBox, m_deadBox, m_sagaBox;
    std::unique_ptr<SyncQueue> m_queue;
    std::unique_ptr<DeadLetterStore> m_deadLetters;
    std::unique_ptr<SyncService> m_engine;
};

} // namespace norvale::test
