/*
 * Carries a request through Qt's network manager and hands back a plain value with the status,
 * body, headers and transport error. send() reports HTTP errors and failed exchanges in that value
 * instead of throwing, and it doesn't consult isOffline(): testing that first and judging the
 * reply afterwards are up to the caller.
 */
#include "core/cloud/firebase/firebase_http.h"

#include "core/network/connectivity_monitor.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <memory>

using namespace Qt::StringLiterals;

namespace norvale {

// Names are compared without regard to case, as HTTP defines them. The first match wins, and a
// header that isn't there gives an empty array.
QByteArray FirebaseHttpReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<FirebaseHttpReply::Error> FirebaseHttpReply::error() const
{
    // A body that isn't JSON gives a null document: holder stays empty and the HTTP status decides
    // below.
    const QJsonDocument json = QJsonDocument::fromJson(body);
    QJsonObject holder;
    if (json.isObject()) {
        holder = json.object();
    } else if (json.isArray()) {
        // The first element with an "error" key is taken; elements that aren't objects convert to
        // empty ones and are passed over.
        for (const QJsonValue &element : json.array()) {
            if (element.toObject().contains(u"error"_s)) {
                holder = element.toObject();
                break;
            }
        }
    }
    const QJsonValue error = holder.value(u"error"_s);
    if (error.isObject())
        return Error{error.toObject().value(u"status"_s).toString(), error.toObject().value(u"message"_s).toString()};
    // A 502 with an HTML page, for example, gives an empty status name and the page's first 200
    // bytes as the message. A 2xx answer without an error object gives no error.
    if (!ok())
        return Error{{}, QString::fromUtf8(body.left(200))};
    return std::nullopt;
}

FirebaseHttp::FirebaseHttp(ConnectivityMonitor *connectivity) : m_connectivity(connectivity)
{
    // Redirects are never followed: no service of the platform answers a call with one.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool FirebaseHttp::isOffline() const
{
    // Without a monitor, or once it has been destroyed, the machine counts as online and requests
    // are left to fail by themselves.
    if (!m_connectivity)
        return false;
    const ConnectionKinds kinds = m_connectivity->current();
    // None means offline only when it stands alone; listed beside another kind it doesn't.
    return kinds.isEmpty() || (kinds.size() == 1 && kinds.first() == ConnectionKind::None);
}

QCoro::Task<FirebaseHttpReply> FirebaseHttp::send(QUrl url, QByteArray method, QByteArray body, QByteArray contentType,
                                                  QList<std::pair<QByteArray, QByteArray>> headers,
                                                  std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    // Qt aborts the transfer when no bytes move for this long, and the reply then ends with
    // OperationCanceledError.
    request.setTransferTimeout(int(timeout.count()));
    // HTTP/1.1 only: Qt 6.4's HTTP/2 client frees a request twice when a connection ends.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Deleted later: the reply is still inside its finished signal when this resumes.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network.sendCustomRequest(request, method, body),
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    // A reply that has already finished won't emit the signal again, so awaiting it then would not
    // return.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    FirebaseHttpReply out;
    // When no HTTP answer came the attribute is an invalid QVariant, and toInt() gives the 0 that
    // answered() tests for.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.networkError = reply->error();
    out.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.append(pair);
    co_return out;
}

} // namespace norvale
