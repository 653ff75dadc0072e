#pragma once

#include "core/cloud/embedded/embedded_http_server.h"

#include <QString>
#include <QUrlQuery>

namespace norvale::embedded_html {

// A complete right-to-left HTML5 page. `body` is inserted as it is: every text in it that came
// from outside must already be escaped (QString::toHtmlEscaped).
QString document(const QString &title, const QString &body);

// An HTML answer that no cache keeps: these pages carry codes and tokens.
EmbeddedHttpResponse page(int status, const QString &html);
EmbeddedHttpResponse redirect(const QUrl &to, const QString &html = {});

// The fields of an "application/x-www-form-urlencoded" body ("+" is a blank there).
QUrlQuery formFields(const QByteArray &body);

} // namespace norvale::embedded_html
