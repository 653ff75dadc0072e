/*
 * Gives tests an HTTP client without a network: both request methods end in getWithHeaders, which
 * logs the call, waits on the clock passed in, then throws or answers from fields the test sets.
 */
#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/shell/http_getter.h"

#include <QList>
#include <QUrl>

#include <chrono>

namespace norvale::test {

// Answers every GET with `response`, after `delay` on the clock, or fails as a network error.
class FakeHttpGetter final : public HttpGetter {
public:
    explicit FakeHttpGetter(Clock &clock) : m_clock(clock) {}
    HttpResponse response{200, {}};
    bool fail = false;
    std::chrono::milliseconds delay{0};
    QList<QUrl> requested;
    QList<HttpHeaders> headersSent;

    QCoro::Task<HttpResponse> get(QUrl url) override
    {
        co_return co_await getWithHeaders(std::move(url), HttpHeaders());
    }

    QCoro::Task<HttpResponse> getWithHeaders(QUrl url, HttpHeaders headers) override
    {
        // Logged before the wait and the failure, so pending and failed requests are listed too,
        // with both lists in step by index.
        requested.append(url);
        headersSent.append(headers);
        if (delay.count() > 0)
            co_await m_clock.sleep(delay);
        if (fail)
            throw NetworkError(QStringLiteral("no route to host"));
        co_return response;
    }

private:
    Clock &m_clock;
};

} // namespace norvale::test
