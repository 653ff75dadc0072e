#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace norvale {

// The public store link of a slug: "https://" + host + "/shop/" + slug.
QString storeLink(QStringView host, QStringView slug);
// The same without its scheme, as the screens preview it.
QString storeLinkWithoutScheme(QStringView host, QStringView slug);

// The text percent-encoded as JavaScript's encodeURIComponent does it: UTF-8, every byte but
// ASCII letters, digits and - _ . ! ~ * ' ( ) encoded.
QByteArray encodeUriComponent(QStringView text);

// WhatsApp's click-to-chat address whose "text" is the fixed invitation followed by the link.
QUrl whatsAppShareUrl(QStringView link);
// Facebook's web share page for the link ("u").
QUrl facebookShareUrl(QStringView link);

// The invitation that leads a shared store link; its emoji carries the variation selector and it
// ends in a space.
inline const QString kStoreInvitation = QStringLiteral("🛍️ زور متجري: ");

} // namespace norvale
