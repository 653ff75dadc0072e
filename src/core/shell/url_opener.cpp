/*
 * Lets only https links reach the system and reports the outcome as a LinkOpenResult, turning the
 * opener's standard exceptions into failed.
 */
#include "core/shell/url_opener.h"

#include <QDesktopServices>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcUrlOpener, "norvale.urlopener")

namespace norvale {

bool DesktopUrlOpener::openExternally(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool isSafeExternalLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty();
}

LinkOpenResult openSafeExternalLink(UrlOpener &opener, const QString &text)
{
    if (!isSafeExternalLink(text)) {
        qCWarning(lcUrlOpener) << "refused to open a link that is not https";
        return LinkOpenResult::refused;
    }
    try {
        // Trimmed and parsed exactly as in the check, so the address opened is the one that was
        // checked.
        if (opener.openExternally(QUrl(text.trimmed(), QUrl::StrictMode)))
            return LinkOpenResult::opened;
        qCInfo(lcUrlOpener) << "the system did not open the link";
        return LinkOpenResult::declined;
    } catch (const std::exception &e) {
        qCWarning(lcUrlOpener) << "opening the link failed:" << e.what();
        return LinkOpenResult::failed;
    }
}

} // namespace norvale
