#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/embedded/embedded_backend_context.h"

#include <QPointer>

#include <chrono>
#include <memory>

namespace norvale {

class EmbeddedAccessRules;
class EmbeddedDatabaseServer;

// One client of the embedded cloud: what one machine's app sees. Several clients share one
// EmbeddedDatabaseServer, each with its own EmbeddedBackendContext (offline switch, signed-in
// account), so two simulated tills can work on one cloud. Every call checks the access rules
// for the context's account (a Trusted client, for the in-process backend functions, skips
// them); while the context is offline every call fails at once with "unavailable". Listeners of
// every client hear each commit in-process, right after it.
class EmbeddedCloudDatabase final : public CloudDatabase {
    Q_OBJECT
public:
    enum class Access { Rules, Trusted };

    EmbeddedCloudDatabase(EmbeddedDatabaseServer &server, EmbeddedBackendContext &context,
                          Clock &clock = Clock::system(), Access access = Access::Rules, QObject *parent = nullptr);
    ~EmbeddedCloudDatabase() override;

    EmbeddedBackendContext &context() const { return m_context; }
    EmbeddedDatabaseServer &server() const { return m_server; }

    // Makes every call wait this long on the clock before it is served, as a slow network
    // would: lets a test drive time-outs with a FakeClock.
    void setSimulatedLatency(std::chrono::milliseconds latency) { m_latency = latency; }

    using CloudDatabase::get;
    QCoro::Task<DocumentSnapshot> get(CloudPath documentPath) override;
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override;
    QCoro::Task<qint64> count(CloudQuery query) override;

    std::unique_ptr<ListenerRegistration> listen(CloudPath documentPath, DocumentCallback onSnapshot,
                                                 ErrorCallback onError, ListenOptions options = {}) override;
    std::unique_ptr<ListenerRegistration> listen(CloudQuery query, QueryCallback onSnapshot,
                                                 ErrorCallback onError, ListenOptions options = {}) override;

    QCoro::Task<void> enableNetwork() override;
    QCoro::Task<void> applySettings(DatabaseSettings settings) override;
    QCoro::Task<void> clearPersistence() override;

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override;

private:
    struct Listener;
    class Registration;

    QCoro::Task<void> beginCall();
    QCoro::Task<DocumentSnapshot> getNow(CloudPath documentPath);
    QCoro::Task<QuerySnapshot> queryNow(CloudQuery query);
    QCoro::Task<qint64> countNow(CloudQuery query);
    QCoro::Task<void> commitNow(QList<CloudWrite> writes);

    EmbeddedAccessRules rules() const;
    bool trusted() const { return m_access == Access::Trusted; }
    DocumentSnapshot readDocument(const CloudPath &path);
    QuerySnapshot readQuery(const CloudQuery &query);

    std::unique_ptr<ListenerRegistration> addListener(std::shared_ptr<Listener> listener);
    void dropListener(const Listener *listener);
    void markAll(bool force);
    void deliverPending();
    void evaluate(Listener &listener, bool force);
    // Applies the listener's changed documents to its last result; false when it can't (then the
    // whole query is read).
    bool evaluateChanges(Listener &listener, QList<DocumentChange> &changes);
    void onCommitted(const QList<CloudPath> &paths);

    EmbeddedDatabaseServer &m_server;
    EmbeddedBackendContext &m_context;
    Clock &m_clock;
    Access m_access;
    std::chrono::milliseconds m_latency{0};
    bool m_started = false;
    bool m_delivering = false;
    QList<std::shared_ptr<Listener>> m_listeners;
};

} // namespace norvale
