#pragma once

#include "core/base/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace norvale {

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// One HTTP GET. Throws NetworkError when no answer arrives.
class HttpGetter {
public:
    virtual ~HttpGetter() = default;
    virtual QCoro::Task<HttpResponse> get(QUrl url) = 0;
};

// QNetworkAccessManager; a request still running after `timeout` on the clock is aborted.
class NetworkHttpGetter final : public HttpGetter {
public:
    NetworkHttpGetter(Clock &clock, std::chrono::milliseconds timeout);
    ~NetworkHttpGetter() override;
    QCoro::Task<HttpResponse> get(QUrl url) override;

private:
    Clock &m_clock;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace norvale
