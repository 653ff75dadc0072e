#pragma once

#include "core/network/connectivity_monitor.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace norvale {

// One HTTP exchange of the Firebase backend, as the services' clients need it: the status and
// body of any answer (error answers included), or the transport failure when none came.
struct FirebaseHttpReply {
    int status = 0;  // 0: no answer (see networkError)
    QByteArray body;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QList<std::pair<QByteArray, QByteArray>> headers;

    bool answered() const { return status != 0; }
    bool timedOut() const { return networkError == QNetworkReply::OperationCanceledError; }
    bool ok() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;
    // The platform's error of an answer, {"error": {"status", "message"}}, also as an element
    // of an array answer (which may carry it after partial results, even with status 200).
    struct Error {
        QString status;  // "NOT_FOUND"; empty when the body names none
        QString message;
    };
    std::optional<Error> error() const;
};

// The transport every Firebase client shares: one network manager, the machine's connectivity
// (no connection means every call fails at once, before a request is made), a bound on each
// exchange.
class FirebaseHttp {
public:
    explicit FirebaseHttp(ConnectivityMonitor *connectivity = nullptr);

    // True while the machine has no connection at all.
    bool isOffline() const;
    ConnectivityMonitor *connectivity() const { return m_connectivity; }

    QCoro::Task<FirebaseHttpReply> send(QUrl url, QByteArray method, QByteArray body, QByteArray contentType,
                                        QList<std::pair<QByteArray, QByteArray>> headers,
                                        std::chrono::milliseconds timeout);

private:
    QNetworkAccessManager m_network;
    QPointer<ConnectivityMonitor> m_connectivity;
};

} // namespace norvale
