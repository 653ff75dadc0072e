/*
 * Serves the browser side of a desktop sign-in under kBasePath through a single route handler. A
 * GET of the auth path brings platform, redirect and state in its query and gets a form that
 * repeats them as hidden fields, so the POST that follows carries the same values and passes
 * through the same checks. Only such a POST reaches signInAndHandOver(), which turns the session's
 * uid into a token and sends the browser to the callback with it. The helpers in the unnamed
 * namespace only build HTML and keep no state.
 */
#include "core/cloud/embedded/embedded_web_auth_page.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_html.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWebAuthPage, "norvale.embedded.webauth")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kTitle = u"Norvale | نورفيل"_s;
const QString kFailed = u"فشل تسجيل الدخول — حاول مرة أخرى"_s;
const QString kRedirectRefused = u"عنوان الرجوع غير مسموح — افتح هذه الصفحة من تطبيق الكمبيوتر."_s;

QString header()
{
    return u"<div class=\"card\"><div style=\"font-size:40px\">🏪</div><h2>Norvale | نورفيل</h2>"
           "<p>ربط تطبيق الكمبيوتر</p></div>"_s;
}

// An empty error gives an empty string, so formPage() can add the box unconditionally.
QString errorBox(const QString &error)
{
    return error.isEmpty() ? QString() : u"<div class=\"error\">"_s + error.toHtmlEscaped() + u"</div>"_s;
}

// Redirect and state come from the request, so both are escaped, quotes included, before they go
// into attribute values. The form names no action: the browser posts it back to the address that
// served it.
EmbeddedHttpResponse formPage(const QString &redirect, const QString &state, const QString &error = {})
{
    const QString body = header() + u"<div class=\"card\" id=\"idle\">"_s + errorBox(error)
        + u"<p>لربط تطبيق الكمبيوتر بحسابك، سجّل الدخول بحساب Google الخاص بك.</p>"
          "<form method=\"post\" onsubmit=\"document.getElementById('idle').hidden=true;"
          "document.getElementById('busy').hidden=false\">"
          "<input type=\"hidden\" name=\"platform\" value=\"desktop\">"
          "<input type=\"hidden\" name=\"redirect\" value=\""_s
        + redirect.toHtmlEscaped() + u"\"><input type=\"hidden\" name=\"state\" value=\""_s + state.toHtmlEscaped()
        + u"\"><input type=\"email\" name=\"email\" required placeholder=\"البريد الإلكتروني\">"
          "<input type=\"password\" name=\"password\" required placeholder=\"كلمة المرور\">"
          "<button type=\"submit\">تسجيل الدخول</button></form></div>"
          "<div class=\"card\" id=\"busy\" hidden><p>جاري تسجيل الدخول بـ Google...</p></div>"_s;
    return embedded_html::page(200, embedded_html::document(kTitle, body));
}

QString donePage()
{
    return embedded_html::document(kTitle, header()
                                               + u"<div class=\"card\"><div style=\"font-size:40px;color:#2e7d32\">✔</div>"
                                                 "<p>✅ تم تسجيل الدخول بنجاح!</p>"
                                                 "<p>يمكنك إغلاق هذه النافذة والعودة إلى تطبيق الكمبيوتر.</p></div>"_s);
}

} // namespace

EmbeddedWebAuthPage::EmbeddedWebAuthPage(EmbeddedHttpServer &http, EmbeddedAuthServer &auth, QUrl desktopCallbackUrl,
                                         QObject *parent)
    : QObject(parent), m_http(http), m_auth(auth), m_desktopCallbackUrl(std::move(desktopCallbackUrl))
{
    // The handler keeps a bare `this`, so the page has to live as long as the server may still
    // call the route.
    m_http.addRoute(kBasePath + '/', [this](EmbeddedHttpRequest request) { return serve(std::move(request)); });
}

QUrl EmbeddedWebAuthPage::webBaseUrl() const
{
    // setPath() replaces the path of the server's address. The result has no trailing slash;
    // callers add their own.
    QUrl url = m_http.baseUrl();
    url.setPath(QString::fromLatin1(kBasePath));
    return url;
}

bool EmbeddedWebAuthPage::isAllowedRedirect(const QString &redirect) const
{
    // The whole address must be the callback's: a look-alike host, port, path or an added query
    // would hand the token to whoever serves it.
    const QUrl url(redirect, QUrl::StrictMode);
    // Strict parsing makes a malformed address invalid instead of repairing it, so a corrected
    // form is never what gets compared.
    return url.isValid() && url == m_desktopCallbackUrl;
}

QCoro::Task<EmbeddedHttpResponse> EmbeddedWebAuthPage::serve(EmbeddedHttpRequest request)
{
    const QByteArray authPath = kBasePath + "/auth";
    // The match is exact and on the encoded path: "/web/auth/" with a closing slash gets the 404.
    if (request.encodedPath != authPath) {
        if (request.encodedPath == kBasePath + '/')
            co_return embedded_html::page(200, embedded_html::document(kTitle, header()));
        co_return embedded_html::page(404, embedded_html::document(kTitle, header()));
    }
    const bool post = request.method == "POST";
    if (!post && request.method != "GET")
        co_return embedded_html::page(405, embedded_html::document(kTitle, header()));
    // A POST is read from its body alone; a query left in the address it was posted to is ignored.
    const QUrlQuery fields = post ? embedded_html::formFields(request.body) : request.query;
    const QString platform = fields.queryItemValue(u"platform"_s, QUrl::FullyDecoded);
    const QString redirect = fields.queryItemValue(u"redirect"_s, QUrl::FullyDecoded);
    const QString state = fields.queryItemValue(u"state"_s, QUrl::FullyDecoded);

    // Outside the desktop flow the page has nothing to do: on to the web application's start.
    if (platform != u"desktop"_s || redirect.isEmpty()) {
        QUrl home = webBaseUrl();
        home.setPath(home.path() + u"/"_s);
        co_return embedded_html::redirect(home);
    }
    // Runs for GET and POST alike, because the hidden field returns from the browser and may
    // differ from what the form was given. It has to come before any sign-in.
    if (!isAllowedRedirect(redirect)) {
        qCWarning(lcWebAuthPage) << "refused a hand-over to an address that is not the desktop callback";
        co_return embedded_html::page(400, embedded_html::document(kTitle, header() + errorBox(kRedirectRefused)));
    }
    if (!post)
        co_return formPage(redirect, state);
    co_return co_await signInAndHandOver(fields.queryItemValue(u"email"_s, QUrl::FullyDecoded),
                                         fields.queryItemValue(u"password"_s, QUrl::FullyDecoded), redirect, state);
}

// Expects a redirect that serve() has already accepted and does not check it again. The texts are
// taken by value because the coroutine outlives the caller's temporaries while it waits.
QCoro::Task<EmbeddedHttpResponse> EmbeddedWebAuthPage::signInAndHandOver(QString email, QString password, QString redirect,
                                                                          QString state)
{
    QString token;
    try {
        const EmbeddedAuthServer::Session session = co_await m_auth.signInWithPassword(std::move(email), std::move(password));
        token = m_auth.createHandoverToken(session.uid);
    } catch (const AuthError &error) {
        // The log gets the error code, while the user sees one message whatever the reason, on a
        // fresh form that keeps redirect and state for the next try.
        qCInfo(lcWebAuthPage) << "web sign-in refused:" << error.code();
        co_return formPage(redirect, state, kFailed);
    }
    QUrl target(redirect, QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(u"token"_s, token);
    query.addQueryItem(u"type"_s, u"custom_token"_s);
    // QUrlQuery takes a value as already percent-encoded, so the state is encoded first: "a%2Bb"
    // travels as "a%252Bb" and decodes to the original text, not to "a+b".
    query.addQueryItem(u"state"_s, QString::fromLatin1(QUrl::toPercentEncoding(state)));
    target.setQuery(query);
    co_return embedded_html::redirect(target, donePage());
}

} // namespace norvale
