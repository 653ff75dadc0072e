/*
 * Posts one backend call and turns what comes back into a map or an exception. The call checks the
 * sign-in, fetches the token, checks the address and arguments, and then sends the request through
 * postWithin and reads the reply. Failures of these checks and of the answer are thrown as
 * FunctionsError, so a caller that gets a map knows the server answered 200 with a JSON object.
 * The checks before the post mean that a call refused there sends nothing to the function.
 */
#include "shared/services/callable_function_helper.h"

#include "core/cloud/callable_protocol.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "core/cloud/timed_post.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

Q_LOGGING_CATEGORY(lcCallable, "norvale.callablefunctions")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kSignInFirst = u"يجب تسجيل الدخول أولاً"_s;
const QString kNoToken = u"تعذّر الحصول على رمز المصادقة"_s;
const QString kCannotConnect = u"تعذّر الاتصال بالخادم — حاول مرة ثانية"_s;
const QString kServerError = u"صار خطأ في الخادم — حاول مرة ثانية"_s;
const QString kInvalidAnswer = u"استجابة غير صالحة من الخادم"_s;
const QString kUnknown = u"unknown"_s;

// True when JSON can carry the value as it is. QJsonValue::fromVariant turns what it can't carry
// into null without a word, and an argument must not silently become null.
bool isEncodable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // The check goes down through nested maps and lists, so one unsuitable value at any depth
        // refuses the whole argument. An empty map passes.
        return std::all_of(map.cbegin(), map.cend(), isEncodable);
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isEncodable);
    }
    case QMetaType::QStringList:
        return true;
    // Dates, byte arrays and QVariantHash are among the types refused here; a caller has to turn
    // them into text or a QVariantMap first.
    default:
        return false;
    }
}

} // namespace

CallableFunctionHelper::CallableFunctionHelper(Setup setup)
    : m_auth(setup.auth), m_network(setup.network), m_clock(setup.clock), m_baseUrl(std::move(setup.baseUrl))
{
    // The clock is dereferenced in call without a check, so it must be set and outlive this
    // object. A null auth or network is let through here and ends as a FunctionsError in call.
    Q_ASSERT(m_clock);
}

QCoro::Task<QVariantMap> CallableFunctionHelper::call(QVariantMap data, QString functionName, QString callerLabel,
                                                      std::chrono::milliseconds timeout) const
{
    if (!m_auth || !m_auth->currentUser())
        throw FunctionsError(cloud_codes::unauthenticated, kSignInFirst);
    // A failure of the token request itself reaches the caller unchanged.
    const QString token = co_await m_auth->getIdToken(false);
    if (token.isEmpty())
        throw FunctionsError(cloud_codes::unauthenticated, kNoToken);

    // This comes after the wait for the token because the network manager may be destroyed while
    // the coroutine is suspended, which clears the QPointer.
    if (!m_network || !m_baseUrl.isValid() || m_baseUrl.isEmpty()) {
        qCWarning(lcCallable) << callerLabel << "calls" << functionName << "but no functions address is configured";
        throw FunctionsError(cloud_codes::unavailable, kCannotConnect);
    }
    if (!isEncodable(QVariant(data))) {
        qCWarning(lcCallable) << callerLabel << "passed arguments JSON can't carry to" << functionName;
        throw FunctionsError(cloud_codes::unavailable, kCannotConnect);
    }

    // Trailing slashes are cut so that the single slash added below is the only one. The name is
    // percent-encoded, so "a/b" becomes "a%2Fb" and stays one path segment.
    QByteArray base = m_baseUrl.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    QNetworkRequest request(QUrl::fromEncoded(base + '/' + QUrl::toPercentEncoding(functionName), QUrl::StrictMode));
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QByteArray body = QJsonDocument(QJsonObject{{u"data"_s, QJsonObject::fromVariantMap(data)}}).toJson(QJsonDocument::Compact);

    const TimedReply posted = co_await postWithin(*m_network, *m_clock, request, body, timeout);
    // The reply still belongs to posted, so this pointer is good only while posted lives.
    QNetworkReply *reply = posted.reply.get();
    // The attribute is set only when an HTTP answer arrived. A 403 therefore passes this test and
    // is handled as a server error below, while a refused connection stops here.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (posted.timedOut || !statusAttribute.isValid()) {
        qCInfo(lcCallable) << callerLabel << "could not reach" << functionName << (posted.timedOut ? "(time-out)" : "")
                           << reply->errorString();
        throw FunctionsError(cloud_codes::unavailable, kCannotConnect);
    }
    const int status = statusAttribute.toInt();
    const QByteArray answer = reply->readAll();

    if (status != 200) {
        // Each step yields an empty object when the body is not the expected JSON, so an HTML
        // error page ends as the code "unknown" with the general server message.
        const QJsonObject error = QJsonDocument::fromJson(answer).object().value(u"error"_s).toObject();
        const QJsonValue statusText = error.value(u"status"_s);
        const QJsonValue messageText = error.value(u"message"_s);
        // The wire writes canonical statuses ("PERMISSION_DENIED"); the application, like the
        // platform's functions client, works with the lower-case codes ("permission-denied").
        const QString code = statusText.isString() ? callable_protocol::codeFromStatus(statusText.toString()) : kUnknown;
        const QString message = messageText.isString() ? messageText.toString() : kServerError;
        qCWarning(lcCallable) << callerLabel << functionName << "answered" << status << answer.left(1000);
        throw FunctionsError(code, message);
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw FunctionsError(cloud_codes::internal, kInvalidAnswer);
    // An object is returned as it is, and another result is wrapped: {"result": 5} gives a map
    // with "value" set to 5. A null result and a missing one both give "value" with an invalid
    // QVariant, so the caller can't tell them apart.
    const QJsonValue result = document.object().value(u"result"_s);
    if (result.isObject())
        co_return result.toObject().toVariantMap();
    co_return QVariantMap{{u"value"_s, result.isUndefined() || result.isNull() ? QVariant() : result.toVariant()}};
}

} // namespace norvale
