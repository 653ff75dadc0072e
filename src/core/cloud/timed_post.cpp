/*
 * Posts a request and suspends until its reply finishes, by itself or through the time-out's
 * abort. Both ways resume at the same point, and the flag tells them apart.
 */
#include "core/cloud/timed_post.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>

#include <utility>

namespace norvale {

QCoro::Task<TimedReply> postWithin(QNetworkAccessManager &network, Clock &clock, QNetworkRequest request,
                                   QByteArray body, std::chrono::milliseconds timeout)
{
    TimedReply answer{TimedReply::Owned(network.post(request, body), [](QNetworkReply *r) { r->deleteLater(); }), false};
    QNetworkReply *reply = answer.reply.get();
    auto timedOut = std::make_shared<bool>(false);
    TimerHandle timer = clock.callAfter(timeout, reply, [timedOut, reply] {
        *timedOut = true;
        reply->abort();
    });
    // A reply that has already finished does not signal again, so waiting for it would never end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    timer.cancel();
    answer.timedOut = *timedOut;
    co_return std::move(answer);
}

} // namespace norvale
