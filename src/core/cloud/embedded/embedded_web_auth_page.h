#pragma once

#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_http_server.h"

#include <QObject>
#include <QUrl>

namespace norvale {

// The web application's desktop sign-in page as the embedded backend serves it: there is no web
// build and no Google here, so the page signs in an embedded account with e-mail and password and
// hands over to the desktop application a single-use custom token that expires within minutes,
// sent to the redirect address with "type" = "custom_token" and the desktop's "state".
//
// "<web base>/auth" with "platform=desktop", a non-empty "redirect" and "state" shows the form;
// anything else sends the browser to "<web base>/". The only redirect accepted is the desktop
// application's loopback callback address: another one gets an error and never a token.
class EmbeddedWebAuthPage : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray kBasePath = QByteArrayLiteral("/web");

    EmbeddedWebAuthPage(EmbeddedHttpServer &http, EmbeddedAuthServer &auth, QUrl desktopCallbackUrl,
                        QObject *parent = nullptr);

    // "http://127.0.0.1:<port>/web": the web application's base address on this machine.
    QUrl webBaseUrl() const;

private:
    QCoro::Task<EmbeddedHttpResponse> serve(EmbeddedHttpRequest request);
    QCoro::Task<EmbeddedHttpResponse> signInAndHandOver(QString email, QString password, QString redirect, QString state);
    bool isAllowedRedirect(const QString &redirect) const;

    EmbeddedHttpServer &m_http;
    EmbeddedAuthServer &m_auth;
    QUrl m_desktopCallbackUrl;
};

} // namespace norvale
