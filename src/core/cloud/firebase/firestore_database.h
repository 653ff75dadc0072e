#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace norvale {

class FirebaseHttp;
struct FirebaseHttpReply;

// The cloud document database over Firestore's REST v1 protocol. Each call carries the
// signed-in account's ID token, so the project's security rules decide access, as they do for
// the platform's own clients. Transactions are optimistic, as the platform's mobile clients run
// them: the reads record each document's update time, and the commit carries those times as
// preconditions (a document changed meanwhile fails the commit, and the body runs again).
// Listeners follow the platform's Listen stream (gRPC) where this build has it and the options
// ask for it: the server pushes every change, and a dropped stream resumes from its last token.
// Otherwise a listener polls: it reads its document or query again at the poll interval and
// delivers when the result changed; each polled snapshot says so in its metadata.
// While the machine has no connection, every call fails at once with "unavailable".
class FirestoreDatabase final : public CloudDatabase {
    Q_OBJECT
public:
    // The bearer token for the next request: an ID token, empty for none; `forceRefresh` after
    // the server refused the last one as expired.
    using TokenSource = std::function<QCoro::Task<QString>(bool forceRefresh)>;

    struct Options {
        QUrl baseUrl;      // ".../v1/"
        QString database;  // "projects/P/databases/(default)"
        std::chrono::milliseconds pollInterval{1000};
        // Listen over the gRPC stream on the same host; ignored by a build without it.
        bool listenStream = false;
    };

    // Whether this build can open the Listen stream at all.
    static bool hasListenStream();

    FirestoreDatabase(Options options, FirebaseHttp &http, TokenSource tokens, Clock &clock = Clock::system(),
                      QObject *parent = nullptr);
    ~FirestoreDatabase() override;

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

    std::chrono::milliseconds pollInterval() const { return m_options.pollInterval; }

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override;

private:
    struct Listener;
    class Registration;

    void beginCall();
    QCoro::Task<QJsonValue> call(QByteArray method, QByteArray encodedPath, QByteArray body);
    QByteArray queryParent(const CloudQuery &query) const;
    QCoro::Task<DocumentSnapshot> fetchDocument(CloudPath path, SnapshotMetadata metadata);
    QCoro::Task<QuerySnapshot> fetchQuery(CloudQuery query, SnapshotMetadata metadata);

    std::unique_ptr<ListenerRegistration> addListener(std::shared_ptr<Listener> listener);
    void schedule(const std::shared_ptr<Listener> &listener, std::chrono::milliseconds delay);
    QCoro::Task<void> poll(std::shared_ptr<Listener> listener);
    bool streams() const;
    QCoro::Task<void> openStream(std::shared_ptr<Listener> listener);
    void onStreamMessage(const std::shared_ptr<Listener> &listener, const QJsonObject &message);
    void drainBacklog(const std::shared_ptr<Listener> &listener);
    void applyStreamMessage(const std::shared_ptr<Listener> &listener, const QJsonObject &message);
    void onStreamEnded(const std::shared_ptr<Listener> &listener, const QString &code, const QString &text);
    void reportOnce(Listener &listener, const CloudError &error);
    void onConnectivityChanged();

    Options m_options;
    FirebaseHttp &m_http;
    TokenSource m_tokens;
    Clock &m_clock;
    bool m_started = false;
    bool m_delivering = false;
    bool m_wasOffline = false;
    QList<std::weak_ptr<Listener>> m_listeners;
};

} // namespace norvale
