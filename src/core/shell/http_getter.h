#pragma once

#include "core/base/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace norvale {

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// Request headers, name and value, sent in this order.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP GET. Throws NetworkError when no answer arrives.
class HttpGetter {
public:
    virtual ~HttpGetter() = default;
    virtual QCoro::Task<HttpResponse> get(QUrl url) = 0;
    // The same GET with request headers. A getter that can't send headers refuses a request that
    // has some (AppError) rather than send it without them; without headers it is get().
    virtual QCoro::Task<HttpResponse> getWithHeaders(QUrl url, HttpHeaders headers);
};

// QNetworkAccessManager; a request still running after `timeout` on the clock is aborted.
class NetworkHttpGetter final : public HttpGetter {
public:
    NetworkHttpGetter(Clock &clock, std::chrono::milliseconds timeout);
    ~NetworkHttpGetter() override;
    QCoro::Task<HttpResponse> get(QUrl url) override;
    QCoro::Task<HttpResponse> getWithHeaders(QUrl url, HttpHeaders headers) override;

private:
    Clock &m_clock;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace norvale
