#pragma once

#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_http_server.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <chrono>

namespace norvale::test {

// A web server on 127.0.0.1 for picture tests: it answers each path with what the test put
// there (404 otherwise), counts the requests per path, and can hold its answers back until the
// test releases them.
class PictureServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "image/jpeg";
    };

    PictureServer()
    {
        m_http.addRoute("/", [this](EmbeddedHttpRequest request) { return serve(std::move(request)); });
        m_port = m_http.listen(0);
    }

    quint16 port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
    // An address of the file store's shape for the object path, on this server.
    QString storeAddress(const QString &objectPath) const
    {
        return base() + QStringLiteral("/v0/b/test-bucket/o/") + QString::fromUtf8(QUrl::toPercentEncoding(objectPath))
               + QStringLiteral("?alt=media&token=t");
    }
    static QString storePath(const QString &objectPath) { return QStringLiteral("/v0/b/test-bucket/o/") + objectPath; }

    // `path` as it reads decoded: "/pictures/a.jpg", or storePath(objectPath).
    void answer(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    void answer(const QString &path, QByteArray body) { answer(path, Answer{200, std::move(body)}); }
    int requests(const QString &path) const { return m_requests.value(path); }
    int totalRequests() const { return m_total; }
    // Requests that arrived and are not yet answered.
    int waiting() const { return m_waiting; }

    void hold() { m_holding = true; }
    void release()
    {
        m_holding = false;
        m_gate.advance(kPoll);
    }

private:
    static constexpr std::chrono::milliseconds kPoll{10};

    QCoro::Task<EmbeddedHttpResponse> serve(EmbeddedHttpRequest request)
    {
        const QString path = QUrl::fromPercentEncoding(request.encodedPath);
        m_requests[path] += 1;
        ++m_total;
        ++m_waiting;
        while (m_holding)
            co_await m_gate.sleep(kPoll);
        --m_waiting;
        const auto it = m_answers.constFind(path);
        if (it == m_answers.constEnd())
            co_return EmbeddedHttpResponse{404, "text/plain", "missing", {}};
        co_return EmbeddedHttpResponse{it->status, it->contentType, it->body, {}};
    }

    EmbeddedHttpServer m_http;
    quint16 m_port = 0;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_requests;
    int m_total = 0;
    int m_waiting = 0;
    bool m_holding = false;
    FakeClock m_gate;
};

} // namespace norvale::test
