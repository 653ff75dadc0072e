/*
 * Answers callable requests under one path prefix by running the handler registered for the rest
 * of the path. A request is checked in a fixed order: the function's name, the method and content
 * type, the shape of the body, then the bearer token. The handler's value goes back as "result", a
 * CloudError goes back with its own code and message, and other exceptions become a general
 * internal error. Handlers are looked up per request, so they can be registered after the route
 * exists.
 */
#include "core/cloud/embedded/embedded_functions_server.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/callable_protocol.h"
#include "core/cloud/cloud_error_codes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFunctionsServer, "norvale.embedded.functions.server")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

EmbeddedHttpResponse errorResponse(const QString &code, const QString &message)
{
    return EmbeddedHttpResponse::json(callable_protocol::httpStatusForCode(code),
                                      {{u"error"_s, QJsonObject{{u"status"_s, callable_protocol::statusFromCode(code)},
                                                                {u"message"_s, message}}}});
}

} // namespace

EmbeddedFunctionsServer::EmbeddedFunctionsServer(Options options, EmbeddedHttpServer &http, EmbeddedAuthServer &auth,
                                                 QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_http(http), m_auth(auth)
{
    m_http.addRoute(pathPrefix(), [this](EmbeddedHttpRequest request) { return serve(std::move(request)); });
}

// With the default options this gives "/norvale-embedded/europe-west3/". The closing slash lets
// serve take what follows the prefix as the function name.
QByteArray EmbeddedFunctionsServer::pathPrefix() const
{
    return '/' + QUrl::toPercentEncoding(m_options.projectId) + '/' + QUrl::toPercentEncoding(m_options.region) + '/';
}

QUrl EmbeddedFunctionsServer::baseUrl() const
{
    QByteArray prefix = pathPrefix();
    // The closing slash is dropped because EmbeddedFunctions adds its own before the name, and a
    // doubled slash would become part of the name looked up.
    prefix.chop(1);
    return QUrl::fromEncoded(m_http.baseUrl().toEncoded() + prefix, QUrl::StrictMode);
}

void EmbeddedFunctionsServer::registerFunction(const QString &name, Handler handler, bool requiresAuth)
{
    m_functions.insert(name, Registration{std::move(handler), requiresAuth});
}

QCoro::Task<EmbeddedHttpResponse> EmbeddedFunctionsServer::serve(EmbeddedHttpRequest request)
{
    const QString name = QUrl::fromPercentEncoding(request.encodedPath.mid(pathPrefix().size()));
    const auto found = m_functions.constFind(name);
    if (found == m_functions.constEnd())
        co_return errorResponse(cloud_codes::notFound, u"Function "_s + name + u" not found."_s);
    if (request.method != "POST" || !request.header("Content-Type").startsWith("application/json"))
        co_return errorResponse(cloud_codes::invalidArgument, u"Bad Request"_s);
    QJsonParseError parseError;
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &parseError);
    // The envelope must hold "data" and nothing else: {"data": null} passes, while {} and {"data":
    // 1, "x": 2} are refused. Text that fails to parse gives a document that is not an object, so
    // it is refused here too.
    if (!body.isObject() || !body.object().contains(u"data"_s) || body.object().size() != 1)
        co_return errorResponse(cloud_codes::invalidArgument, u"Bad Request"_s);

    std::optional<FunctionCaller> caller;
    const QByteArray authorization = request.header("Authorization");
    // A header without the "Bearer " prefix is treated like a token that failed verification. With
    // no header at all, the caller stays empty and an optional-auth handler has to cope with that.
    if (!authorization.isEmpty()) {
        // A token that is present but wrong is refused even where signing in is optional.
        const auto verified = authorization.startsWith("Bearer ")
            ? m_auth.verifyIdToken(QString::fromLatin1(authorization.mid(7)))
            : std::nullopt;
        if (!verified)
            co_return errorResponse(cloud_codes::unauthenticated, u"Unauthenticated"_s);
        caller = FunctionCaller{verified->uid, verified->email, verified->isAnonymous, verified->signInProvider,
                                verified->claims};
    } else if (found->requiresAuth) {
        co_return errorResponse(cloud_codes::unauthenticated, u"Unauthenticated"_s);
    }

    const Handler handler = found->handler;  // the registration may change while the handler runs
    try {
        const QVariant result = co_await handler(caller, body.object().value(u"data"_s).toVariant());
        co_return EmbeddedHttpResponse::json(200, {{u"result"_s, QJsonValue::fromVariant(result)}});
    } catch (const CloudError &error) {
        co_return errorResponse(error.code(), error.message());
    } catch (...) {
        // Details of an unexpected failure stay in the log, as the platform keeps them server-side.
        qCWarning(lcFunctionsServer) << "function" << name << "failed:" << describeException(std::current_exception());
        co_return errorResponse(cloud_codes::internal, u"INTERNAL"_s);
    }
}

} // namespace norvale
