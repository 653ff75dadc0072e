#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace norvale {

struct LoopbackHttpRequest {
    QString path;  // decoded: "/auth-callback"
    QUrlQuery query;
};

struct LoopbackHttpResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A small HTTP server on 127.0.0.1 for the desktop sign-in callback, over QtHttpServer (a
// technical preview in this Qt, so its use stays inside this class). It answers GET only; any
// other method gets 405 without reaching the handler. The handler may await.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<LoopbackHttpResponse>(LoopbackHttpRequest)>;

    explicit LoopbackHttpServer(Handler handler, QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1 at exactly `port` (0: any free port). Throws AppError when the port
    // can't be had, for example while another program or sign-in holds it. Gives the port.
    quint16 listen(quint16 port);
    // Stops listening at once; answers already on their way still reach their clients.
    void close();
    bool isListening() const;
    quint16 port() const { return m_port; }

private:
    class Backend;
    Handler m_handler;
    Backend *m_backend = nullptr;  // deleted later after close(), so pending answers still go out
    quint16 m_port = 0;
};

} // namespace norvale
