/*
 * Sends one chat turn to the aiChat function over HTTP and gives back the parsed reply, or throws
 * a FunctionsError with a cloud code and a message. sendMessage builds the body once and hands it
 * to _post, repeating the call at most once when the code is a retried one. _post checks sign-in,
 * token and address in that order, posts, waits under the clock's time-out and sorts the answer
 * into result or error. Both HTTP numbers and status names are brought to the same kind of code,
 * because the retry decision rests on it.
 */
#include "features/ai_assistant/data/agent_service_v2.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

Q_LOGGING_CATEGORY(lcAgentService, "norvale.assistant.service")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kSignIn = u"يجب تسجيل الدخول"_s;
const QString kNoToken = u"تعذّر التحقق من تسجيل الدخول"_s;
const QString kTimedOut = u"انتهى الوقت قبل وصول الرد"_s;
const QString kCannotConnect = u"تعذّر الاتصال: "_s;
const QString kInvalidReply = u"رد غير صالح من الخادم"_s;

QString failedRequest(int httpStatus)
{
    return u"فشل الطلب (HTTP "_s + QString::number(httpStatus) + u")"_s;
}

// Used when the reply names no status of its own. Server errors outside the list become internal
// and are therefore retried: 502 is tried again, while 418 turns into "unknown" and is not.
QString codeOfHttpStatus(int httpStatus)
{
    switch (httpStatus) {
    case 400: return cloud_codes::invalidArgument;
    case 401: return cloud_codes::unauthenticated;
    case 403: return cloud_codes::permissionDenied;
    case 404: return cloud_codes::notFound;
    case 409: return cloud_codes::aborted;
    case 429: return cloud_codes::resourceExhausted;
    case 499: return cloud_codes::cancelled;
    case 503: return cloud_codes::unavailable;
    case 504: return cloud_codes::deadlineExceeded;
    default: return httpStatus >= 500 ? cloud_codes::internal : u"unknown"_s;
    }
}

// A JSON text literal, quotes and escapes included.
QByteArray jsonText(const QString &text)
{
    // Qt writes JSON documents only around an array or object, so the text goes into a one-element
    // array and the two brackets are cut off: ["a"] becomes "a". Compact output puts nothing else
    // at the ends.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A time-out has a code outside this set, so a turn that has already waited the full time is not
// sent again.
bool isRetried(const QString &code)
{
    return code == cloud_codes::internal || code == cloud_codes::unavailable || code == cloud_codes::aborted;
}

// A reply member that is there but not an object counts as absent; a message or status of
// another kind is turned into text.
QString memberText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    // Absent, null, array and object all give an empty text, which makes the callers use their
    // fallback.
    return {};
}

} // namespace

const Provider<AgentServiceV2> agentServiceV2Provider{
    "agentServiceV2Provider", [](ProviderContainer &) -> std::shared_ptr<AgentServiceV2> {
        throw AppError(u"agentServiceV2Provider must be overridden in the root container with the running "
                       "backend's functions address"_s,
                       AppError::Kind::General, u"unimplemented"_s);
    }};

AgentServiceV2::AgentServiceV2(Setup setup)
    : m_auth(setup.auth), m_network(setup.network), m_clock(setup.clock)
{
    // The clock drives both the retry delay and the time-out, so it is required; a null auth or
    // network is accepted here and reported by _post on each turn.
    Q_ASSERT(m_clock);
    QByteArray base = setup.functionsBaseUrl.toEncoded();
    // Trailing slashes go first, so a base with or without them gives the same endpoint. An empty
    // base leaves the endpoint empty, and _post then throws.
    while (base.endsWith('/'))
        base.chop(1);
    // Strict parsing leaves a malformed address invalid instead of repairing it, and _post tests
    // for that.
    if (!base.isEmpty())
        m_endpoint = QUrl::fromEncoded(base + "/aiChat", QUrl::StrictMode);
}

QUrl AgentServiceV2::endpoint() const
{
    return m_endpoint;
}

QString AgentServiceV2::_gRpcStatusToCode(const QString &status, int httpStatus)
{
    if (status.isEmpty())
        return codeOfHttpStatus(httpStatus);
    // Brings a status name to the form of the cloud codes: RESOURCE_EXHAUSTED becomes
    // resource-exhausted.
    return status.toLower().replace(u'_', u'-');
}

QByteArray AgentServiceV2::requestBody(const QString &shopId, const QString &message,
                                       const QList<AgentHistoryEntry> &history, const QString &requestId,
                                       const QString &audioBase64, const QString &audioMime,
                                       const QString &imageBase64, const QString &imageMime)
{
    // Joined by hand, which keeps the members in this order; a QJsonObject would sort them. Every
    // caller's text must pass through jsonText, or a quote in a message would break the body.
    QByteArray body = R"({"data":{"shopId":)" + jsonText(shopId) + R"(,"message":)" + jsonText(message)
                      + R"(,"history":[)";
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (i > 0)
            body += ',';
        body += R"({"role":)" + jsonText(history[i].role) + R"(,"text":)" + jsonText(history[i].text) + '}';
    }
    body += R"(],"requestId":)" + jsonText(requestId);
    // The type travels only with its data: without audio both members are left out, even if a type
    // was given. The image below follows the same rule.
    if (!audioBase64.isEmpty())
        body += R"(,"audioBase64":)" + jsonText(audioBase64) + R"(,"audioMime":)" + jsonText(audioMime);
    if (!imageBase64.isEmpty())
        body += R"(,"imageBase64":)" + jsonText(imageBase64) + R"(,"imageMime":)" + jsonText(imageMime);
    body += "}}";
    return body;
}

// The arguments are taken by value because the coroutine may still be suspended after the caller's
// own strings are gone.
QCoro::Task<AgentChatResult> AgentServiceV2::sendMessage(QString shopId, QString message,
                                                         QList<AgentHistoryEntry> history, QString requestId,
                                                         QString audioBase64, QString audioMime,
                                                         QString imageBase64, QString imageMime) const
{
    const QByteArray body =
        requestBody(shopId, message, history, requestId, audioBase64, audioMime, imageBase64, imageMime);
    QJsonObject result;
    bool retried = false;
    for (;;) {
        // Carries the code out of the handler, since co_await is not allowed inside a catch block.
        std::optional<QString> retryCode;
        try {
            result = co_await _post(body);
        } catch (const FunctionsError &error) {
            // A second failure reaches the caller as it is, whatever its code: 503 followed by 503
            // throws the second one.
            if (retried || !isRetried(error.code()))
                throw;
            retryCode = error.code();
        }
        if (!retryCode)
            break;
        // The same body, so the same request id: the backend answers a repeat once.
        qCDebug(lcAgentService) << "retrying the turn after" << *retryCode;
        retried = true;
        co_await m_clock->sleep(kRetryDelay);
    }
    // Stands outside the try, so an error raised while converting the reply does not send the turn
    // again.
    AgentChatResult out = AgentChatResult::fromResult(result);
    qCDebug(lcAgentService) << "reply: text" << out.text.size() << "characters," << out.pendingActions.size()
                            << "actions," << (out.parsedInvoice ? out.parsedInvoice->items.size() : 0)
                            << "invoice lines";
    co_return out;
}

QCoro::Task<QJsonObject> AgentServiceV2::_post(QByteArray body) const
{
    if (!m_auth || !m_auth->currentUser())
        throw FunctionsError(cloud_codes::unauthenticated, kSignIn);
    // The sign-in client hands out its cached token while it is valid and a fresh one after it
    // has expired, so a chat left open for hours still signs its turns.
    QString token;
    try {
        token = co_await m_auth->getIdToken(false);
    } catch (const std::exception &e) {
        // Only logged: the token stays empty, and the check below turns the failure into the
        // unauthenticated error.
        qCInfo(lcAgentService) << "no ID token for the turn:" << e.what();
    }
    if (token.isEmpty())
        throw FunctionsError(cloud_codes::unauthenticated, kNoToken);
    if (!m_network || m_endpoint.isEmpty() || !m_endpoint.isValid())
        throw FunctionsError(cloud_codes::unavailable, kCannotConnect + u"no functions address"_s);

    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(0);  // the Clock's time-out below covers the whole response

    // Released through deleteLater because the coroutine may resume from inside the reply's own
    // finished signal, where deleting it at once would pull it from under the emitter.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->post(request, body),
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    // Shared with the timer's callback, which keeps the flag alive by its own reference.
    auto timedOut = std::make_shared<bool>(false);
    TimerHandle timer = m_clock->callAfter(kTimeout, reply.get(), [timedOut, r = reply.get()] {
        *timedOut = true;
        // Aborting emits finished, which wakes the wait below; the flag then tells this apart from
        // a network failure.
        r->abort();
    });
    // A reply that has already finished will not emit the signal again, so awaiting it would hang.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    timer.cancel();

    // Tested before the status, because an aborted reply may already have received its headers and
    // would pass for an answer.
    if (*timedOut)
        throw FunctionsError(cloud_codes::deadlineExceeded, kTimedOut);
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer arrived, such as a refused connection. An error status does
    // not stop here, since its body may explain the failure.
    if (!statusAttribute.isValid())
        throw FunctionsError(cloud_codes::unavailable, kCannotConnect + reply->errorString());
    const int status = statusAttribute.toInt();
    const QByteArray answer = reply->readAll();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    // The body itself becomes the message, so a 502 with the plain text "Bad Gateway" gives
    // internal with those words. A 200 that is not JSON also throws, with the code "unknown".
    if (parseError.error != QJsonParseError::NoError) {
        const QString text = QString::fromUtf8(answer);
        throw FunctionsError(codeOfHttpStatus(status), text.isEmpty() ? kInvalidReply : text);
    }
    // Valid JSON of another kind, such as an array, counts as an empty object.
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    if (status >= 200 && status <= 299)
        co_return AgentChatResult::resultOf(object);

    const QJsonValue error = object.value(u"error"_s);
    if (error.isObject()) {
        // The server's own status name outranks the HTTP number, which decides only when the name
        // is missing.
        const QString statusText = memberText(error.toObject(), u"status"_s);
        QString message = memberText(error.toObject(), u"message"_s);
        if (message.isEmpty())
            message = failedRequest(status);
        throw FunctionsError(_gRpcStatusToCode(statusText, status), message);
    }
    // Error statuses without an error object end here: a 503 with an empty object gives
    // unavailable, which sendMessage retries.
    throw FunctionsError(codeOfHttpStatus(status), failedRequest(status));
}

} // namespace norvale
