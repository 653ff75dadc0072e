#pragma once

#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_http_server.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

namespace norvale {

// The signed-in account behind a function call, as its verified ID token says.
struct FunctionCaller {
    QString uid;
    QString email;
    bool isAnonymous = false;
    QString signInProvider;
    QVariantMap claims;
};

// The embedded backend's callable functions: in-process handlers served over the loopback HTTP
// server with the platform's callable envelope, at <baseUrl>/<name>. The bearer token is
// verified before a handler runs; a handler throws CloudError(code, message) to answer an error.
class EmbeddedFunctionsServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<QVariant>(std::optional<FunctionCaller> caller, QVariant data)>;

    struct Options {
        QString projectId = QStringLiteral("norvale-embedded");
        QString region = QStringLiteral("europe-west3");
    };

    // Adds its route to `http`.
    EmbeddedFunctionsServer(Options options, EmbeddedHttpServer &http, EmbeddedAuthServer &auth, QObject *parent = nullptr);

    // Registers or replaces a function. Unless `requiresAuth` is false, a call without a valid
    // token answers "unauthenticated" before the handler runs.
    void registerFunction(const QString &name, Handler handler, bool requiresAuth = true);
    void unregisterFunction(const QString &name) { m_functions.remove(name); }
    bool hasFunction(const QString &name) const { return m_functions.contains(name); }

    // "http://127.0.0.1:PORT/<project>/<region>": the function's name follows as the last segment.
    QUrl baseUrl() const;

private:
    struct Registration {
        Handler handler;
        bool requiresAuth = true;
    };
    QCoro::Task<EmbeddedHttpResponse> serve(EmbeddedHttpRequest request);
    QByteArray pathPrefix() const;

    Options m_options;
    EmbeddedHttpServer &m_http;
    EmbeddedAuthServer &m_auth;
    QHash<QString, Registration> m_functions;
};

} // namespace norvale
