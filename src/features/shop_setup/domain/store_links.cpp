#include "features/shop_setup/domain/store_links.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString storeLinkWithoutScheme(QStringView host, QStringView slug)
{
    return host.toString() + u"/shop/"_s + slug.toString();
}

QString storeLink(QStringView host, QStringView slug)
{
    return u"https://"_s + storeLinkWithoutScheme(host, slug);
}

QByteArray encodeUriComponent(QStringView text)
{
    // QByteArray::toPercentEncoding keeps letters, digits and - . _ ~ already.
    return text.toString().toUtf8().toPercentEncoding("!*'()");
}

namespace {

QUrl withQuery(const char *base, const char *key, const QByteArray &encodedValue)
{
    // Built from the encoded form so the value reaches the browser exactly as encoded here.
    return QUrl::fromEncoded(QByteArray(base) + '?' + key + '=' + encodedValue, QUrl::StrictMode);
}

} // namespace

QUrl whatsAppShareUrl(QStringView link)
{
    return withQuery("https://wa.me/", "text", encodeUriComponent(QString(kStoreInvitation + link.toString())));
}

QUrl facebookShareUrl(QStringView link)
{
    return withQuery("https://www.facebook.com/sharer/sharer.php", "u", encodeUriComponent(link));
}

} // namespace norvale
