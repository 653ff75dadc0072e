/*
 * Reads the public host from the settings and accepts it only if it has the shape of a host name;
 * otherwise the default stays.
 */
#include "core/config/public_store_settings.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcPublicStore, "norvale.config.store")

using namespace Qt::StringLiterals;

namespace norvale {

bool PublicStoreSettings::isPlainHost(const QString &text)
{
    // Each dot-separated label has 1 to 63 characters (1 + 61 + 1) and neither starts nor ends
    // with a hyphen: "a-b:80" passes, "-a" and "a/b" don't.
    static const QRegularExpression plain(
        u"^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*(?::[0-9]{1,5})?$"_s);
    return plain.match(text).hasMatch();
}

PublicStoreSettings PublicStoreSettings::fromSettings(const QSettings &settings)
{
    PublicStoreSettings s;
    const QString host = settings.value(kHostKey).toString().trimmed();
    if (host.isEmpty())
        return s;
    if (isPlainHost(host))
        s.host = host;
    else
        qCWarning(lcPublicStore) << kHostKey << "is not a plain host name; the default is used";
    return s;
}

} // namespace norvale
