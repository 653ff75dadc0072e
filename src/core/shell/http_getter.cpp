/*
 * Sends a GET through Qt's network stack and turns the reply into a status and a body, or into a
 * NetworkError when none came. The plain request passes through the one with headers, so both
 * share the redirect rule, the timeout and the error mapping. A timeout aborts the reply, which
 * wakes the waiting coroutine, and a shared flag then tells that abort from other failures.
 */
#include "core/shell/http_getter.h"

#include "core/base/app_error.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace norvale {

NetworkHttpGetter::NetworkHttpGetter(Clock &clock, std::chrono::milliseconds timeout)
    : m_clock(clock), m_timeout(timeout), m_network(std::make_unique<QNetworkAccessManager>())
{
}

NetworkHttpGetter::~NetworkHttpGetter() = default;

QCoro::Task<HttpResponse> HttpGetter::getWithHeaders(QUrl url, HttpHeaders headers)
{
    if (!headers.isEmpty())
        throw AppError(u"this HTTP getter sends no request headers"_s);
    co_return co_await get(std::move(url));
}

QCoro::Task<HttpResponse> NetworkHttpGetter::get(QUrl url)
{
    co_return co_await getWithHeaders(std::move(url), HttpHeaders());
}

QCoro::Task<HttpResponse> NetworkHttpGetter::getWithHeaders(QUrl url, HttpHeaders headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : std::as_const(headers))
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->get(request),
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    auto timedOut = std::make_shared<bool>(false);
    TimerHandle timer = m_clock.callAfter(m_timeout, reply.get(), [timedOut, r = reply.get()] {
        *timedOut = true;
        r->abort();
    });
    // A reply that has already finished won't emit the signal again, so awaiting it would hang.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    timer.cancel();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status: a reply aborted halfway through its body may already have one, and
    // would otherwise pass as a complete answer.
    if (*timedOut)
        throw NetworkError(u"no answer in time from "_s + url.host(), u"deadline-exceeded"_s);
    // An HTTP error such as 404 has a status and is returned as a response.
    if (!status.isValid())
        throw NetworkError(u"no answer from "_s + url.host() + u": "_s + reply->errorString());
    co_return HttpResponse{status.toInt(), reply->readAll()};
}

} // namespace norvale
