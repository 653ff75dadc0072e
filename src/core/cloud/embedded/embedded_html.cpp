/*
 * Builds HTML responses in steps: document wraps a body in the page shell, page turns HTML text
 * into an uncached response, and redirect adds a target to such a page. Form bodies are parsed
 * here as well.
 */
#include "core/cloud/embedded/embedded_html.h"

using namespace Qt::StringLiterals;

namespace norvale::embedded_html {

QString document(const QString &title, const QString &body)
{
    return u"<!DOCTYPE html>\n<html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>"_s
        + title.toHtmlEscaped()
        + u"</title><style>body{font-family:sans-serif;background:#f5f5f5;margin:0;display:flex;"
          "justify-content:center}main{max-width:440px;width:100%;padding:24px}"
          ".card{background:#fff;border-radius:12px;padding:20px;margin-bottom:16px;text-align:center}"
          ".error{background:#fdecea;color:#b71c1c;border-radius:8px;padding:12px;margin-bottom:12px}"
          "input,button{width:100%;box-sizing:border-box;padding:12px;margin:6px 0;font-size:16px}"
          "</style></head><body><main>"_s
        + body + u"</main></body></html>"_s;
}

EmbeddedHttpResponse page(int status, const QString &html)
{
    EmbeddedHttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = html.toUtf8();
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return response;
}

EmbeddedHttpResponse redirect(const QUrl &to, const QString &html)
{
    // Status 303 makes the browser fetch the target with GET even after a POST, so reloading the
    // target does not submit the form again.
    EmbeddedHttpResponse response = page(303, html);
    response.headers.append(qMakePair(QByteArray("Location"), to.toEncoded()));
    return response;
}

QUrlQuery formFields(const QByteArray &body)
{
    QByteArray text = body;
    // QUrlQuery does not read "+" as a blank, so it is rewritten before parsing. A typed plus
    // arrives as "%2B" and is untouched: "a+b%2Bc" becomes "a%20b%2Bc", which decodes to "a b+c".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(text));
}

} // namespace norvale::embedded_html
