/*
 * Runs an HTTP server on the loopback address and passes each request to the route with the
 * longest matching path prefix. Connections enter through LimitedTcpServer, which refuses large
 * announced bodies, and Backend then copies the parsed request into an EmbeddedHttpRequest for
 * dispatch. The chosen handler runs as a detached coroutine, and its reply callback writes the
 * response if the socket still exists. The base URL carries the real port only after listen has
 * succeeded.
 */
#include "core/cloud/embedded/embedded_http_server.h"

#include "core/base/app_error.h"
#include "core/base/async.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcHttp, "norvale.embedded.http")

using namespace Qt::StringLiterals;

namespace norvale {

// The first matching header wins. A missing header and one with an empty value both give an empty
// result, so callers cannot tell them apart.
QByteArray EmbeddedHttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

EmbeddedHttpResponse EmbeddedHttpResponse::json(int status, const QJsonObject &object)
{
    EmbeddedHttpResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "UNKNOWN";
    }
}

void writeResponse(QHttpServerResponder &responder, const EmbeddedHttpResponse &response)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    responder.writeHeader("Content-Type", response.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeHeader("X-Content-Type-Options", "nosniff");
    // Additional headers have to be written before the body, because writing the body ends the
    // header block.
    for (const auto &[key, value] : response.headers)
        responder.writeHeader(key, value);
    responder.writeBody(response.body);
}

// Refuses a request whose announced body is above the limit as soon as its headers are there,
// before the HTTP parser buffers the body: the socket's bytes are drained and dropped, a 413
// goes back, and the connection closes. Every request of a connection is checked as its headers
// begin a read (a client sends the next request after the answer to the last).
class LimitedTcpServer final : public QTcpServer {
public:
    explicit LimitedTcpServer(QObject *parent) : QTcpServer(parent) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Connected before the HTTP server's own reader, so this runs first on every read.
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { guard(socket); });
        // Overriding incomingConnection replaces the step that queues the socket, so it is queued
        // by hand here. Without this the HTTP server would never be given the connection.
        addPendingConnection(socket);
    }

private:
    static void guard(QTcpSocket *socket)
    {
        // After a refusal, anything the client still sends is drained here, so the HTTP parser
        // does not take the rest of the body for a request.
        if (socket->property("norvaleRefused").toBool()) {
            socket->readAll();
            return;
        }
        // Peeking leaves the bytes in the socket, so the HTTP parser still reads the whole request
        // when it is let through.
        const QByteArray head = socket->peek(16 * 1024);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0 || !(head.startsWith("POST ") || head.startsWith("PUT ") || head.startsWith("PATCH ")))
            return;
        qint64 length = 0;
        for (const QByteArray &line : head.left(end).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            // "content-length:" is 15 characters long, so the value starts at index 15:
            // "Content-Length: 2048" gives 2048. The earlier trim removes the "\r" that splitting
            // on "\n" leaves behind.
            if (trimmed.size() > 15 && trimmed.left(15).compare("content-length:", Qt::CaseInsensitive) == 0)
                length = trimmed.mid(15).trimmed().toLongLong();
        }
        if (length <= EmbeddedHttpServer::kMaxRequestBody)
            return;
        qCWarning(lcHttp) << "refused a request body of" << length << "bytes";
        socket->setProperty("norvaleRefused", true);
        socket->readAll();
        // The announced length of 34 is the byte count of the JSON text that follows, so the two
        // must change together.
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: 34\r\n"
                      "Connection: close\r\n\r\n{\"error\":\"request body too large\"}");
        // disconnectFromHost waits until the pending bytes are written before it closes, which
        // lets the 413 answer go out.
        socket->disconnectFromHost();
    }
};

} // namespace

// Hands every request to the owner; QHttpServer's own router decodes paths, and the object
// paths of the file store need their "%2F" kept.
class EmbeddedHttpServer::Backend final : public QAbstractHttpServer {
public:
    explicit Backend(EmbeddedHttpServer *owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        EmbeddedHttpRequest parsed;
        parsed.method = methodName(request.method());
        parsed.encodedPath = request.url().path(QUrl::FullyEncoded).toUtf8();
        parsed.query = request.query();
        parsed.headers = request.headers();
        parsed.body = request.body();
        // The responder can only be moved, while std::function needs a callable that can be
        // copied, so the responder is held through a shared pointer.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        // The handler may finish long after this method returns. The guarded pointer becomes null
        // if the socket is deleted in the meantime, and the reply is then dropped.
        QPointer<QTcpSocket> alive(socket);
        m_owner->dispatch(std::move(parsed), [responder, alive](EmbeddedHttpResponse response) {
            if (!alive) {
                qCDebug(lcHttp) << "client went away before the answer";
                return;
            }
            writeResponse(*responder, response);
        });
        // True means the request has been taken over, even though its answer may come later. False
        // would send it on to missingHandler.
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        auto responder = makeResponder(request, socket);
        writeResponse(responder, EmbeddedHttpResponse::json(404, {{u"error"_s, u"not found"_s}}));
    }

private:
    EmbeddedHttpServer *m_owner;
};

EmbeddedHttpServer::EmbeddedHttpServer(QObject *parent) : QObject(parent), m_backend(std::make_unique<Backend>(this)) {}

EmbeddedHttpServer::~EmbeddedHttpServer() = default;

void EmbeddedHttpServer::addRoute(QByteArray pathPrefix, Handler handler)
{
    m_routes.append({std::move(pathPrefix), std::move(handler)});
}

quint16 EmbeddedHttpServer::listen(quint16 preferredPort)
{
    auto *tcp = new LimitedTcpServer(m_backend.get());
    bool ok = preferredPort != 0 && tcp->listen(QHostAddress::LocalHost, preferredPort);
    // Port 0 asks the system for any free port. If the preferred port is taken the server still
    // starts, but on another one, so callers must use the returned port.
    if (!ok)
        ok = tcp->listen(QHostAddress::LocalHost, 0);
    if (!ok) {
        const QString why = tcp->errorString();
        delete tcp;
        throw AppError(u"The embedded backend could not listen on 127.0.0.1: "_s + why);
    }
    // The server has to be listening before it is bound, which is why binding comes after both
    // attempts.
    m_backend->bind(tcp);
    m_port = tcp->serverPort();
    qCDebug(lcHttp) << "listening on 127.0.0.1 port" << m_port;
    return m_port;
}

QUrl EmbeddedHttpServer::baseUrl() const
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(m_port);
    return url;
}

namespace {
// The parameters are taken by value because the coroutine can outlive the dispatch call. Its own
// copy of the handler also keeps a lambda's captures alive while that lambda's coroutine is
// suspended.
QCoro::Task<void> serve(EmbeddedHttpServer::Handler handler, EmbeddedHttpRequest request,
                        std::function<void(EmbeddedHttpResponse)> reply)
{
    EmbeddedHttpResponse response;
    try {
        response = co_await handler(std::move(request));
    } catch (...) {
        // A handler's failure must not leak its details to the client; the log has them.
        qCWarning(lcHttp) << "handler failed:" << describeException(std::current_exception());
        response = EmbeddedHttpResponse::json(500, {{u"error"_s, u"internal error"_s}});
    }
    // The reply is outside the try block, so a failure while writing it is not answered with a
    // second response.
    reply(std::move(response));
}
} // namespace

void EmbeddedHttpServer::dispatch(EmbeddedHttpRequest request, std::function<void(EmbeddedHttpResponse)> reply)
{
    const Handler *best = nullptr;
    // Starting at -1 lets an empty prefix match as a fallback. For "/v0/b/x", a route "/v0/b/" of
    // length 6 beats "/v0/" of length 4, whichever was added first. Between equal prefixes the
    // earlier one stays, because the comparison is strict.
    qsizetype bestLength = -1;
    for (const auto &[prefix, handler] : m_routes) {
        if (request.encodedPath.startsWith(prefix) && prefix.size() > bestLength) {
            best = &handler;
            bestLength = prefix.size();
        }
    }
    if (!best) {
        reply(EmbeddedHttpResponse::json(404, {{u"error"_s, u"not found"_s}}));
        return;
    }
    // The handler is copied into the coroutine here, since the pointer into the route list may
    // stop being valid once another route is added.
    startDetached(serve(*best, std::move(request), std::move(reply)), u"embedded HTTP request"_s);
}

} // namespace norvale
