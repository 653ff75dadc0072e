/*
 * Posts a JSON request to a named cloud function and turns the reply into a QVariant or a
 * FunctionsError. A call passes an offline check, an optional token fetch and the timed post, and
 * then its answer is read. Errors raised before an HTTP status is known carry only a code and a
 * text; later ones also carry a FunctionAnswer with the status and what the body held. The
 * coroutine uses members after it resumes, so the client must outlive its running calls.
 */
#include "core/cloud/callable_functions_client.h"

#include "core/base/async.h"
#include "core/cloud/callable_protocol.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/timed_post.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcCallableFunctions, "norvale.cloud.functions")

using namespace Qt::StringLiterals;

namespace norvale {

CallableFunctionsClient::CallableFunctionsClient(CloudAuth &auth, Clock &clock, AddressOf addressOf, IsOffline isOffline,
                                                 QObject *parent)
    : CloudFunctions(parent), m_auth(&auth), m_clock(clock), m_addressOf(std::move(addressOf)), m_isOffline(std::move(isOffline)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here, where QNetworkAccessManager is a complete type, as unique_ptr needs to delete it.
CallableFunctionsClient::~CallableFunctionsClient() = default;

QCoro::Task<QVariant> CallableFunctionsClient::call(QString name, QVariant data, std::chrono::milliseconds timeout)
{
    // Comes first so that an offline call fails without waiting for a token. An empty callback
    // counts as online.
    if (m_isOffline && m_isOffline())
        throw FunctionsError(cloud_codes::unavailable, u"The service is currently unavailable (offline)."_s);

    QString token;
    if (m_auth && m_auth->currentUser()) {
        // Like the platform's client: a token that can't be had leaves the call without one,
        // and a function that needs a caller answers "unauthenticated".
        try {
            token = co_await m_auth->getIdToken();
        } catch (...) {
            qCInfo(lcCallableFunctions) << "calling" << name << "without a token:" << describeException(std::current_exception());
        }
    }

    QNetworkRequest request(m_addressOf(name));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    const QByteArray body = QJsonDocument(QJsonObject{{u"data"_s, QJsonValue::fromVariant(data)}}).toJson(QJsonDocument::Compact);

    // The time limit covers this post only, not the token fetch above. The raw reply pointer below
    // is borrowed from posted, which must stay in scope while it is used.
    const TimedReply posted = co_await postWithin(*m_network, m_clock, request, body, timeout);
    QNetworkReply *reply = posted.reply.get();
    if (posted.timedOut)
        throw FunctionsError(cloud_codes::deadlineExceeded, u"The function did not answer in time."_s);
    // A missing attribute converts to 0, which means that no HTTP answer arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0)
        throw FunctionsError(cloud_codes::unavailable, u"The functions service could not be reached: "_s + reply->errorString());

    // A body that isn't JSON gives an empty document, so the lookups below find nothing and the
    // HTTP status alone decides the code.
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    FunctionAnswer seen{status, answer.isObject(), std::nullopt};
    if (status != 200) {
        const QJsonObject error = answer.object().value(u"error"_s).toObject();
        if (error.value(u"message"_s).isString())
            seen.errorMessage = error.value(u"message"_s).toString();
        if (error.value(u"status"_s).isString()) {
            QString code = callable_protocol::codeFromStatus(error.value(u"status"_s).toString());
            if (code == error.value(u"status"_s).toString())
                code = cloud_codes::internal;  // not a canonical status: the platform's client says "internal"
            // The code doubles as the text when the body has no message string.
            throw FunctionsError(code, error.value(u"message"_s).toString(code), std::move(seen));
        }
        // Reached when the body names no status, as with an HTML error page.
        const QString code = callable_protocol::codeFromHttpStatus(status);
        throw FunctionsError(code, code, std::move(seen));
    }
    const QJsonObject object = answer.object();
    // Tests for the key, not its value, so {"result": null} is a success that returns a null
    // value. When both keys are present, "result" wins.
    if (!answer.isObject() || !(object.contains(u"result"_s) || object.contains(u"data"_s)))
        throw FunctionsError(cloud_codes::internal, u"Response is not valid JSON object."_s, std::move(seen));
    co_return (object.contains(u"result"_s) ? object.value(u"result"_s) : object.value(u"data"_s)).toVariant();
}

} // namespace norvale
