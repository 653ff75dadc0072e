/*
 * Starts a GET and waits for it to finish while a progress handler and a timer may abort it. Both
 * record their reason in a shared result before aborting, so the code after the wait can tell a
 * limit from an ordinary network error.
 */
#include "core/images/bounded_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <QCoroSignal>

#include <memory>

namespace norvale {

QCoro::Task<BoundedDownload> boundedGet(QNetworkAccessManager &network, QNetworkRequest request, Clock &clock,
                                        std::chrono::milliseconds timeout, qint64 maxBytes)
{
    QNetworkReply *raw = network.get(request);
    // The reply belongs to the network manager; it may go with its owner while we wait.
    const QPointer<QNetworkReply> guard(raw);
    const auto release = qScopeGuard([guard] {
        if (guard)
            guard->deleteLater();
    });
    auto result = std::make_shared<BoundedDownload>();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [result, raw, maxBytes](qint64 received, qint64 total) {
        // An unknown total is reported as -1 and never trips the limit. With maxBytes 1000, an
        // announced 1500 aborts at once, while exactly 1000 passes.
        if (!result->tooLarge && (received > maxBytes || total > maxBytes)) {
            result->tooLarge = true;
            raw->abort();
        }
    });
    TimerHandle timer = clock.callAfter(timeout, raw, [result, raw] {
        if (!raw->isFinished()) {
            result->timedOut = true;
            raw->abort();
        }
    });
    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    timer.cancel();
    // This test must come before any use of raw, which dangles once the reply is destroyed.
    if (!guard) {
        result->error = QStringLiteral("the download was cancelled");
        co_return BoundedDownload(*result);
    }
    result->status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result->fromCache = raw->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    if (raw->error() != QNetworkReply::NoError)
        result->error = raw->errorString();
    if (result->succeeded()) {
        result->body = raw->readAll();
        if (result->body.size() > maxBytes) {
            result->tooLarge = true;
            result->body.clear();
        }
    }
    co_return BoundedDownload(*result);
}

} // namespace norvale
