/*
 * Serves both halves of a password reset in the browser: showing the form and taking it back. Each
 * request has its path, method, mode and code checked in that order before a form is shown or a
 * password changed. The form carries the mode, code and continue address as hidden fields, so no
 * state is kept here between the GET and the POST.
 */
#include "core/cloud/embedded/embedded_password_reset_page.h"

#include "core/base/app_error.h"
#include "core/cloud/embedded/embedded_html.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcResetPage, "norvale.embedded.auth.reset")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kTitle = u"Norvale | نورفيل - تعيين كلمة المرور"_s;

EmbeddedHttpResponse message(int status, const QString &text, const QString &continueUrl = {})
{
    QString body = u"<div class=\"card\"><p>"_s + text.toHtmlEscaped() + u"</p>"_s;
    // Only a web address leads on: a continue address is the web application, never a program.
    const QUrl next(continueUrl, QUrl::StrictMode);
    // The default empty address makes an invalid QUrl, so pages built without one get no link.
    if (next.isValid() && (next.scheme() == u"http"_s || next.scheme() == u"https"_s))
        body += u"<p><a href=\""_s + QString::fromUtf8(next.toEncoded()).toHtmlEscaped() + u"\">متابعة</a></p>"_s;
    body += u"</div>"_s;
    return embedded_html::page(status, embedded_html::document(kTitle, body));
}

EmbeddedHttpResponse form(const QString &email, const QString &code, const QString &continueUrl, const QString &error = {})
{
    QString body = u"<div class=\"card\"><h2>تعيين كلمة مرور جديدة</h2><p>"_s + email.toHtmlEscaped() + u"</p>"_s;
    if (!error.isEmpty())
        body += u"<div class=\"error\">"_s + error.toHtmlEscaped() + u"</div>"_s;
    // The form has no action, so the browser posts it back to the page's own address. Code and
    // continue address come from the request, so they are escaped before entering the attributes;
    // toHtmlEscaped() covers double quotes too.
    body += u"<form method=\"post\"><input type=\"hidden\" name=\"mode\" value=\"resetPassword\">"
            "<input type=\"hidden\" name=\"oobCode\" value=\""_s
        + code.toHtmlEscaped() + u"\"><input type=\"hidden\" name=\"continueUrl\" value=\""_s
        + continueUrl.toHtmlEscaped()
        + u"\"><input type=\"password\" name=\"newPassword\" minlength=\"6\" required "
          "placeholder=\"كلمة المرور الجديدة\"><button type=\"submit\">حفظ</button></form></div>"_s;
    return embedded_html::page(200, embedded_html::document(kTitle, body));
}

const QString kInvalidCode = u"هذا الرابط منتهي أو مستخدم من قبل. اطلب رابطاً جديداً."_s;

} // namespace

EmbeddedPasswordResetPage::EmbeddedPasswordResetPage(EmbeddedHttpServer &http, EmbeddedAuthServer &auth, QObject *parent)
    : QObject(parent), m_http(http), m_auth(auth)
{
    // The route holds a bare `this`, so the page must live as long as the server may dispatch to
    // it.
    m_http.addRoute(kPath, [this](EmbeddedHttpRequest request) { return serve(std::move(request)); });
}

QUrl EmbeddedPasswordResetPage::actionUrl() const
{
    // The address contains the server's port, which is 0 until listen() has run.
    QUrl url = m_http.baseUrl();
    url.setPath(QString::fromLatin1(kPath));
    return url;
}

QCoro::Task<EmbeddedHttpResponse> EmbeddedPasswordResetPage::serve(EmbeddedHttpRequest request)
{
    // Routes match by prefix, so a longer path such as "/__/auth/action/x" also arrives here and
    // has to be turned away.
    if (request.encodedPath != kPath)
        co_return message(404, u"الصفحة غير موجودة"_s);
    const bool post = request.method == "POST";
    if (!post && request.method != "GET")
        co_return message(405, u"الطلب غير مسموح"_s);
    // A POST is read from its body alone; a query still present in its address is ignored.
    const QUrlQuery fields = post ? embedded_html::formFields(request.body) : request.query;
    const QString mode = fields.queryItemValue(u"mode"_s, QUrl::FullyDecoded);
    const QString code = fields.queryItemValue(u"oobCode"_s, QUrl::FullyDecoded);
    const QString continueUrl = fields.queryItemValue(u"continueUrl"_s, QUrl::FullyDecoded);
    if (mode != u"resetPassword"_s)
        co_return message(400, u"طلب غير معروف"_s);
    const auto email = m_auth.checkPasswordResetCode(code);
    if (!email)
        co_return message(400, kInvalidCode);
    if (!post)
        co_return form(*email, code, continueUrl);
    try {
        co_await m_auth.confirmPasswordReset(code, fields.queryItemValue(u"newPassword"_s, QUrl::FullyDecoded));
    } catch (const AuthError &error) {
        // A weak password brings the form back with the same code, so the user can try another.
        // Other refusals, such as a code used up since the check above, show the dead link
        // message.
        if (error.code() == auth_codes::weakPassword)
            co_return form(*email, code, continueUrl, u"كلمة المرور ضعيفة جداً. استخدم 6 أحرف على الأقل."_s);
        // Logs the error code but neither the reset code nor the address.
        qCInfo(lcResetPage) << "reset refused:" << error.code();
        co_return message(400, kInvalidCode);
    }
    co_return message(200, u"تم تغيير كلمة المرور. سجّل الدخول بكلمة المرور الجديدة."_s, continueUrl);
}

} // namespace norvale
