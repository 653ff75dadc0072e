#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace norvale {

struct EmbeddedHttpRequest {
    QByteArray method;       // "GET", "POST", ...
    QByteArray encodedPath;  // as sent, percent-encoding kept: "/v0/b/x/o/shops%2Fs1%2Fa.jpg"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

struct EmbeddedHttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static EmbeddedHttpResponse json(int status, const QJsonObject &object);
};

// The loopback HTTP server of the embedded backend: 127.0.0.1 only, routed by path prefix, with
// handlers that may await. QtHttpServer is a technical preview in this Qt, so its use stays in
// this one class.
class EmbeddedHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<EmbeddedHttpResponse>(EmbeddedHttpRequest)>;
    // A request announcing a longer body is answered 413 before its body is read.
    static constexpr qint64 kMaxRequestBody = 16 * 1024 * 1024;

    explicit EmbeddedHttpServer(QObject *parent = nullptr);
    ~EmbeddedHttpServer() override;

    // Requests whose path starts with `pathPrefix` go to `handler`; the longest prefix wins.
    // Anything else answers 404.
    void addRoute(QByteArray pathPrefix, Handler handler);

    // Listens on 127.0.0.1, on `preferredPort` when it is free, else on any free port. Throws
    // AppError when no port can be had. Returns the port.
    quint16 listen(quint16 preferredPort = 0);
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;

private:
    class Backend;
    void dispatch(EmbeddedHttpRequest request, std::function<void(EmbeddedHttpResponse)> reply);

    std::unique_ptr<Backend> m_backend;
    QList<QPair<QByteArray, Handler>> m_routes;
    quint16 m_port = 0;
};

} // namespace norvale
