/*
 * Derives a cached report's id from its shop and period by hashing one text made of the three.
 */
#include "features/reports/domain/report_id.h"

#include <QCryptographicHash>

namespace norvale {

QString reportIsoText(Timestamp instant)
{
    QString iso = instant.toIso();  // six fraction digits, "Z"
    const qsizetype dot = iso.lastIndexOf(u'.');
    // A length of 8 from the dot means the dot, six digits and "Z". Only zero microseconds are
    // cut: ".123000Z" becomes ".123Z", while ".123456Z" stays whole.
    if (dot > 0 && iso.endsWith(u'Z') && iso.size() - dot == 8 && QStringView(iso).mid(dot + 4, 3) == u"000")
        iso.remove(dot + 4, 3);
    return iso;
}

QString cachedReportId(QStringView prefix, QStringView shopId, Timestamp start, Timestamp end)
{
    const QString text = shopId.toString() + u'-' + reportIsoText(start) + u'-' + reportIsoText(end);
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return prefix.toString() + QString::fromLatin1(digest.left(10));
}

} // namespace norvale
