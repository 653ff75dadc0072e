/*
 * Runs one browser sign-in from start to finish. signInWithGoogleViaWeb() makes a fresh state,
 * starts the loopback server, opens the web page and waits for a shared result, which either the
 * callback or the timer settles. The callback checks the state, exchanges the token at the sign-in
 * client and answers the browser with a page. Both coroutines work on m_pending, m_state and
 * m_callbackTaken, so two sign-ins can't overlap on one instance.
 */
#include "features/authentication/data/web_auth_bridge_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/shell/url_opener.h"
#include "features/authentication/data/auth_exceptions.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcWebAuthBridge, "norvale.auth.webbridge")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kNoToken = u"No token received"_s;
const QString kSignInFailed = u"Sign-in failed"_s;
const QString kWrongState = u"This answer does not belong to the sign-in the application started"_s;

// 256 random bits from the system's generator, as URL-safe text.
QString freshState()
{
    // The 32 bytes are filled as eight 32-bit words and give 43 Base64 characters without padding.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Compares without stopping at the first difference, so the time taken tells nothing about how
// much of a guessed state was right.
bool sameState(const QString &given, const QString &expected)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = expected.toUtf8();
    // An empty expected state matches nothing, not even an empty answer; m_state is empty whenever
    // no sign-in is running.
    if (a.size() != b.size() || b.isEmpty())
        return false;
    // A bit that differed once stays set: "a" against "b" leaves 3, and equal characters after it
    // can't clear that.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Every argument goes into the page as it stands, so callers must escape foreign text before they
// pass it.
QString page(const QString &title, const QString &gradient, const QString &card, const QString &script = {})
{
    return u"<!DOCTYPE html>\n<html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>"_s
        + title
        + u"</title><style>html,body{height:100%;margin:0}body{min-height:100vh;display:flex;"
          "align-items:center;justify-content:center;font-family:sans-serif;color:#fff;background:"_s
        + gradient
        + u"}.card{background:rgba(255,255,255,0.15);border-radius:20px;padding:40px;text-align:center;"
          "max-width:420px;box-shadow:0 8px 32px rgba(0,0,0,0.2)}.icon{font-size:56px}"
          ".ring{width:48px;height:48px;margin:20px auto;border:5px solid rgba(255,255,255,0.3);"
          "border-top-color:#fff;border-radius:50%;animation:spin 1s linear infinite}"
          "@keyframes spin{to{transform:rotate(360deg)}}"
          "pre{font-family:monospace;background:rgba(0,0,0,0.25);padding:12px;border-radius:8px;"
          "white-space:pre-wrap;word-break:break-word;direction:ltr;text-align:left}"
          ".note{opacity:0.85;font-size:14px}</style></head><body><div class=\"card\">"_s
        + card + u"</div>"_s + script + u"</body></html>"_s;
}

} // namespace

WebAuthBridgeService::WebAuthBridgeService(CloudAuth &auth, UrlOpener &urlOpener, Clock &clock, AuthSettings settings,
                                           QObject *parent)
    : QObject(parent), m_auth(&auth), m_urlOpener(urlOpener), m_clock(clock), m_settings(std::move(settings))
{
}

WebAuthBridgeService::~WebAuthBridgeService()
{
    _stopLocalServer();
}

QUrl WebAuthBridgeService::browserUrl() const
{
    // Trailing slashes are cut so that a base ending in "/app//" leads to "/app/auth" and not to
    // "/app///auth".
    QByteArray base = m_settings.webBaseUrl.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    // The redirect is an address inside a query, so its ":" and "/" become %3A and %2F. The state
    // needs no encoding, as URL-safe Base64 has only letters, digits, "-" and "_".
    const QByteArray address = base + "/auth?platform=desktop&redirect=" + QUrl::toPercentEncoding(callbackUrl().toString())
        + "&timestamp=" + QByteArray::number(qint64(m_clock.now().toMillis())) + "&state=" + m_state.toLatin1();
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

void WebAuthBridgeService::_startLocalServer()
{
    // A request can still be heard after this service is gone, since the server's backend is
    // deleted later; the guarded pointer turns it into a 404.
    m_server = std::make_unique<LoopbackHttpServer>(
        [self = QPointer<WebAuthBridgeService>(this)](LoopbackHttpRequest request) -> QCoro::Task<LoopbackHttpResponse> {
            if (!self)
                co_return LoopbackHttpResponse{404, {}, {}};
            co_return co_await self->_handleRequest(std::move(request));
        });
    m_server->listen(m_settings.callbackPort);
}

// Runs at the end of a sign-in and again from the destructor, so a second call must find nothing
// to do.
void WebAuthBridgeService::_stopLocalServer()
{
    if (!m_server)
        return;
    m_server->close();
    m_server.reset();
}

QCoro::Task<std::optional<CloudUserCredential>> WebAuthBridgeService::signInWithGoogleViaWeb()
{
    // The sign-in, the timer and the callback each hold this result, so it outlasts whichever of
    // them ends first.
    auto pending = std::make_shared<Pending>();
    m_pending = pending;
    m_state = freshState();
    m_callbackTaken = false;

    // A failure is kept instead of thrown at once, so that the server, the pending result and the
    // state are cleared before the caller hears of it.
    std::exception_ptr failure;
    std::optional<CloudUserCredential> result;
    try {
        // Listening comes before the browser: a port that is taken then fails without opening a
        // page, and the redirect finds someone to answer it.
        _startLocalServer();
        bool opened = false;
        // An opener that throws and one that returns false end in the same error for the caller;
        // the details go to the log alone.
        try {
            opened = m_urlOpener.openExternally(browserUrl());
        } catch (const std::exception &e) {
            qCWarning(lcWebAuthBridge) << "asking the system to open the browser failed:" << e.what();
        }
        if (!opened)
            throw AppError(u"Could not launch browser"_s);
        // The timer finishes the wait with neither value nor error, which is how the caller comes
        // to get none instead of an exception after 300 seconds.
        TimerHandle timeout = m_clock.callAfter(kWaitTimeout, this, [pending] {
            if (!pending->done)
                qCInfo(lcWebAuthBridge) << "no answer from the browser within" << kWaitTimeout.count() << "s";
            pending->finish();
        });
        // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
        detail::RaceAwaiter<CloudUserCredential> awaiter{pending};
        co_await awaiter;
        timeout.cancel();
        if (pending->error)
            failure = pending->error;
        else
            result = pending->value;
    } catch (...) {
        failure = std::current_exception();
    }
    _stopLocalServer();
    m_pending.reset();
    m_state.clear();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<LoopbackHttpResponse> WebAuthBridgeService::_handleRequest(LoopbackHttpRequest request)
{
    if (request.path == callbackUrl().path())
        co_return co_await _handleAuthCallback(std::move(request));
    // Other paths, such as a browser's own request for a site icon, get a 404 and leave the
    // sign-in waiting.
    if (request.path == u"/"_s)
        co_return _sendHtmlResponse(_getWaitingHtml());
    co_return LoopbackHttpResponse{404, {}, {}};
}

QCoro::Task<LoopbackHttpResponse> WebAuthBridgeService::_handleAuthCallback(LoopbackHttpRequest request)
{
    // Everything the rest needs is copied now: this service may be gone once the sign-in is awaited.
    const std::shared_ptr<Pending> pending = m_pending;
    const QPointer<CloudAuth> auth = m_auth;
    const QUrlQuery &query = request.query;
    // A refused callback leaves the pending result untouched, so the genuine one can still arrive
    // afterwards.
    if (!pending || pending->done || m_callbackTaken
        || !sameState(query.queryItemValue(u"state"_s, QUrl::FullyDecoded), m_state)) {
        qCWarning(lcWebAuthBridge) << "ignored a callback that does not carry the sign-in's state";
        co_return _sendHtmlResponse(_getErrorHtml(kWrongState), 400);
    }
    // Set before the first await. While the token is being exchanged `done` is still false, and
    // reloading the callback page would otherwise start a second exchange.
    m_callbackTaken = true;
    // A result that the timeout has already settled keeps its outcome; the browser still gets its
    // error page.
    auto settleFailure = [&pending](std::exception_ptr error) {
        if (pending->done)
            return;
        pending->error = std::move(error);
        pending->finish();
    };

    // The error is looked at before the token, so an answer that carries both counts as a failure.
    if (query.hasQueryItem(u"error"_s)) {
        const QString error = query.queryItemValue(u"error"_s, QUrl::FullyDecoded);
        settleFailure(std::make_exception_ptr(AppError(error)));
        co_return _sendHtmlResponse(_getErrorHtml(error));
    }
    if (!query.hasQueryItem(u"token"_s)) {
        settleFailure(std::make_exception_ptr(AppError(kNoToken)));
        co_return _sendHtmlResponse(_getErrorHtml(kNoToken));
    }
    const QString token = query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    // A missing type means a custom token, and so does any type other than "google_access_token".
    const QString type = query.hasQueryItem(u"type"_s) ? query.queryItemValue(u"type"_s, QUrl::FullyDecoded)
                                                         : u"custom_token"_s;
    std::exception_ptr failure;
    try {
        if (!auth)
            throw AppError(kSignInFailed);
        CloudUserCredential credential;
        if (type == u"google_access_token"_s)
            credential = co_await auth->signInWithGoogleAccessToken(token);
        else
            credential = co_await auth->signInWithCustomToken(token);
        // A credential without a uid names no account, so it counts as a failure even though the
        // client did not throw.
        if (credential.user.uid.isEmpty())
            throw AppError(kSignInFailed);
        const CloudUser &user = credential.user;
        // An account with only an e-mail is greeted by that, and one with neither name nor e-mail
        // as "User".
        const QString name = !user.displayName.isEmpty() ? user.displayName
            : !user.email.isEmpty()                        ? user.email
                                                           : u"User"_s;
        // The page is made before finish(), because the waiting sign-in may then go on, stop the
        // server and let this service go. From there on only local copies are used.
        const LoopbackHttpResponse response = _sendHtmlResponse(_getSuccessHtml(name));
        if (!pending->done) {
            pending->value = credential;
            pending->finish();
        }
        co_return response;
    } catch (...) {
        failure = std::current_exception();
    }
    settleFailure(failure);
    const QString message = failureMessage(failure);
    co_return _sendHtmlResponse(_getErrorHtml(message.isEmpty() ? kSignInFailed : message));
}

// "no-store" keeps a page with the account's name out of the browser's cache.
LoopbackHttpResponse WebAuthBridgeService::_sendHtmlResponse(const QString &html, int status)
{
    // No "Access-Control-Allow-*": no other site may read these pages (they name the account).
    return LoopbackHttpResponse{status,
                                html.toUtf8(),
                                {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store, no-cache"}}};
}

QString WebAuthBridgeService::_getWaitingHtml()
{
    return page(u"Norvale | نورفيل - تسجيل الدخول"_s, u"linear-gradient(135deg,#667eea 0%,#764ba2 100%)"_s,
                u"<h1>🔐 Norvale | نورفيل</h1><div class=\"ring\"></div><p>كمّل تسجيل الدخول بالمتصفح...</p>"_s);
}

// Browsers may refuse window.close() for a tab that no script opened, so the note also asks the
// person to close it.
QString WebAuthBridgeService::_getSuccessHtml(const QString &name)
{
    return page(u"Norvale | نورفيل - تم تسجيل الدخول"_s, u"linear-gradient(135deg,#11998e 0%,#38ef7d 100%)"_s,
                u"<div class=\"icon\">✅</div><h1>اتسجّلت بنجاح! أهلاً وسهلاً</h1><p>مرحباً بك، <b>"_s
                    + name.toHtmlEscaped()
                    + u"</b></p><p class=\"note\">يمكنك إغلاق هذه النافذة والعودة إلى التطبيق</p>"_s,
                u"<script>setTimeout(function(){window.close();},3000);</script>"_s);
}

// The text can come straight from the callback's query, which is why it is escaped before page()
// inserts it.
QString WebAuthBridgeService::_getErrorHtml(const QString &error)
{
    return page(u"Norvale | نورفيل - خطأ"_s, u"linear-gradient(135deg,#eb3349 0%,#f45c43 100%)"_s,
                u"<div class=\"icon\">❌</div><h1>حدث خطأ</h1><pre>"_s + error.toHtmlEscaped()
                    + u"</pre><p class=\"note\">يمكنك إغلاق هذه النافذة والمحاولة مرة أخرى</p>"_s);
}

} // namespace norvale
