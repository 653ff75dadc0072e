#pragma once

#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_http_server.h"

#include <QObject>
#include <QUrl>

namespace norvale {

// The page a reset mail's link opens, at "/__/auth/action" of the loopback server: GET with
// "mode=resetPassword" and "oobCode" shows a form for the new password, POST of that form sets it.
// A code works once and only within its hour.
class EmbeddedPasswordResetPage : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray kPath = QByteArrayLiteral("/__/auth/action");

    EmbeddedPasswordResetPage(EmbeddedHttpServer &http, EmbeddedAuthServer &auth, QObject *parent = nullptr);

    // "http://127.0.0.1:<port>/__/auth/action"
    QUrl actionUrl() const;

private:
    QCoro::Task<EmbeddedHttpResponse> serve(EmbeddedHttpRequest request);

    EmbeddedHttpServer &m_http;
    EmbeddedAuthServer &m_auth;
};

} // namespace norvale
