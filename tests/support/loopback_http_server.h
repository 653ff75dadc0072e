#pragma once

#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_http_server.h"

#include <QList>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <optional>

namespace norvale::test {

// A web server on 127.0.0.1 for client tests, built on the embedded backend's loopback server:
// every request is recorded, and the test's handler says what to answer. A handler that gives
// no answer leaves the request waiting for ever, as a server that never answers.
class LoopbackHttpServer {
public:
    using Handler = std::function<std::optional<EmbeddedHttpResponse>(const EmbeddedHttpRequest &request, int index)>;

    // `port` 0: any free port; else that port when it is free (see port()).
    explicit LoopbackHttpServer(Handler handler = {}, quint16 port = 0) : m_handler(std::move(handler))
    {
        m_http.addRoute("/", [this](EmbeddedHttpRequest request) { return serve(std::move(request)); });
        m_port = m_http.listen(port);
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers the requests in turn with these; the last one answers every request after it.
    void answerInTurn(QList<EmbeddedHttpResponse> answers)
    {
        m_handler = [answers](const EmbeddedHttpRequest &, int index) -> std::optional<EmbeddedHttpResponse> {
            return answers.value(std::min<qsizetype>(index, answers.size() - 1));
        };
    }

    QUrl baseUrl() const { return m_http.baseUrl(); }
    quint16 port() const { return m_port; }
    const QList<EmbeddedHttpRequest> &requests() const { return m_requests; }

    static EmbeddedHttpResponse answer(int status, QByteArray body, QByteArray contentType = "application/json")
    {
        return EmbeddedHttpResponse{status, std::move(contentType), std::move(body), {}};
    }

    // An address on the loopback host where nothing listens: connections are refused.
    static QUrl refusingUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port));
    }

private:
    QCoro::Task<EmbeddedHttpResponse> serve(EmbeddedHttpRequest request)
    {
        const int index = int(m_requests.size());
        m_requests.append(request);
        std::optional<EmbeddedHttpResponse> response =
            m_handler ? m_handler(request, index) : std::optional<EmbeddedHttpResponse>(answer(404, "{}"));
        while (!response)
            co_await m_never.sleep(std::chrono::hours(1));  // this clock never moves
        co_return *response;
    }

    EmbeddedHttpServer m_http;
    quint16 m_port = 0;
    Handler m_handler;
    QList<EmbeddedHttpRequest> m_requests;
    FakeClock m_never;
};

} // namespace norvale::test
