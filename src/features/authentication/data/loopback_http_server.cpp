#include "features/authentication/data/loopback_http_server.h"

#include "core/base/app_error.h"
#include "core/base/async.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcLoopbackHttp, "norvale.auth.loopback")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

void writeResponse(QHttpServerResponder &responder, QTcpSocket *socket, const LoopbackHttpResponse &response)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    // The size of a QByteArray counts bytes, as this header requires, not characters.
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    for (const auto &[key, value] : response.headers)
        responder.writeHeader(key, value);
    responder.writeBody(response.body);
    // Handed to the system now: the server may be closed right after a sign-in settles.
    socket->flush();
}

// Handler and request are taken by value because this coroutine outlives the call that started it.
// The copy also keeps the captures of a lambda coroutine alive while it is suspended.
QCoro::Task<void> answer(LoopbackHttpServer::Handler handler, LoopbackHttpRequest request,
                         std::shared_ptr<QHttpServerResponder> responder, QPointer<QTcpSocket> socket)
{
    LoopbackHttpResponse response;
    try {
        response = co_await handler(std::move(request));
    } catch (...) {
        qCWarning(lcLoopbackHttp) << "handler failed:" << describeException(std::current_exception());
        response = LoopbackHttpResponse{500, {}, {}};
    }
    if (!socket) {
        qCDebug(lcLoopbackHttp) << "client went away before the answer";
        co_return;
    }
    writeResponse(*responder, socket, response);
}

} // namespace

class LoopbackHttpServer::Backend final : public QAbstractHttpServer {
public:
    explicit Backend(Handler handler) : m_handler(std::move(handler)) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Shared, since a responder can't be copied and has to last until the coroutine has
        // written its answer.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        if (request.method() != QHttpServerRequest::Method::Get) {
            writeResponse(*responder, socket, LoopbackHttpResponse{405, {}, {{"Allow", "GET"}}});
            return true;
        }
        LoopbackHttpRequest parsed{request.url().path(), request.query()};
        // The request counts as handled from here on, although its answer may come much later.
        startDetached(answer(m_handler, std::move(parsed), responder, QPointer<QTcpSocket>(socket)),
                      u"loopback HTTP request"_s);
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        auto responder = makeResponder(request, socket);
        writeResponse(responder, socket, LoopbackHttpResponse{404, {}, {}});
    }

private:
    Handler m_handler;
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler)) {}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

quint16 LoopbackHttpServer::listen(quint16 port)
{
    close();
    auto backend = std::make_unique<Backend>(m_handler);
    // The backend owns the socket server from the start, so when listen() fails and this throws,
    // both are freed and m_backend stays null.
    auto *tcp = new QTcpServer(backend.get());
    if (!tcp->listen(QHostAddress::LocalHost, port))
        throw AppError(u"Could not listen on 127.0.0.1 port "_s + QString::number(port) + u": "_s + tcp->errorString());
    backend->bind(tcp);
    m_backend = backend.release();
    // For port 0 the system picks the port, so the bound number is read back. It stays in m_port
    // after close().
    m_port = tcp->serverPort();
    qCDebug(lcLoopbackHttp) << "listening on 127.0.0.1 port" << m_port;
    return m_port;
}

void LoopbackHttpServer::close()
{
    if (!m_backend)
        return;
    for (QTcpServer *tcp : m_backend->servers())
        tcp->close();
    // The backend has no parent, so this deferred deletion is what frees it.
    m_backend->deleteLater();
    m_backend = nullptr;
    qCDebug(lcLoopbackHttp) << "stopped listening on port" << m_port;
}

bool LoopbackHttpServer::isListening() const
{
    return m_backend != nullptr;
}

} // namespace norvale
