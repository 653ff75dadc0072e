#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

namespace norvale {

// One bidirectional Listen call of Firestore's gRPC service. The call runs on a worker thread of
// its own (gRPC's blocking reads never touch the Qt thread); its messages and its end arrive as
// signals on the thread this object lives on, in their JSON form. open() again after the end
// starts a new call; a message of a call that was closed meanwhile is never delivered.
class FirestoreListenStream final : public QObject {
    Q_OBJECT
public:
    // `host` is "host:port"; `plainText` for an emulator, TLS otherwise.
    FirestoreListenStream(QString host, bool plainText, QString database, QObject *parent = nullptr);
    ~FirestoreListenStream() override;

    // Opens a call with the bearer token (empty: none) and sends `request` (a ListenRequest).
    void open(const QJsonObject &request, const QString &token);
    // Cancels the call in flight, if any, and waits for its thread.
    void close();

Q_SIGNALS:
    void message(const QJsonObject &response);
    // The call is over: the server's status as the platform's lower-case code.
    void ended(const QString &code, const QString &text);

private:
    struct Call;

    QString m_host;
    bool m_plainText;
    QString m_database;
    std::shared_ptr<void> m_channel;
    std::unique_ptr<Call> m_call;
    quint64 m_generation = 0;
};

} // namespace norvale
