#pragma once

#include "core/base/clock.h"
#include "core/base/timeout.h"
#include "core/cloud/cloud_auth.h"
#include "features/authentication/data/auth_settings.h"
#include "features/authentication/data/loopback_http_server.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class UrlOpener;

// The desktop half of the browser sign-in: a loopback server for the callback, the web
// application's "/auth" page opened in the system browser, and the wait for the browser to come
// back with a token, which it signs in with. One instance serves one sign-in.
//
// Every sign-in puts a fresh random "state" into the browser address; a callback is heard only
// when it carries that state, so no other page or program can settle the sign-in, neither with
// its own account nor with an error.
class WebAuthBridgeService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kWaitTimeout{300};

    // The web base's "/auth" page is opened; the callback listens on the settings' port.
    WebAuthBridgeService(CloudAuth &auth, UrlOpener &urlOpener, Clock &clock, AuthSettings settings,
                         QObject *parent = nullptr);
    ~WebAuthBridgeService() override;

    // The credential of the account the browser handed over; none when no callback came within
    // kWaitTimeout. Throws when the port can't be bound ("Could not listen ..."), when the browser
    // can't be opened ("Could not launch browser"), and with the failure a callback reported.
    QCoro::Task<std::optional<CloudUserCredential>> signInWithGoogleViaWeb();

    // "http://127.0.0.1:<port>/auth-callback"
    QUrl callbackUrl() const { return m_settings.callbackUrl(); }

    // The pages the browser sees; every inserted text is HTML-escaped.
    static QString _getWaitingHtml();
    static QString _getSuccessHtml(const QString &name);
    static QString _getErrorHtml(const QString &error);

private:
    using Pending = detail::RaceState<CloudUserCredential>;

    void _startLocalServer();
    void _stopLocalServer();
    QCoro::Task<LoopbackHttpResponse> _handleRequest(LoopbackHttpRequest request);
    QCoro::Task<LoopbackHttpResponse> _handleAuthCallback(LoopbackHttpRequest request);
    static LoopbackHttpResponse _sendHtmlResponse(const QString &html, int status = 200);
    QUrl browserUrl() const;

    QPointer<CloudAuth> m_auth;
    UrlOpener &m_urlOpener;
    Clock &m_clock;
    AuthSettings m_settings;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::shared_ptr<Pending> m_pending;
    QString m_state;
    bool m_callbackTaken = false;
};

} // namespace norvale
