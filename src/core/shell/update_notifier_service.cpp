/*
 * Checks at most once per service object whether the version file names a newer release, and opens
 * the download link on request. checkForUpdates guards the single attempt and the file's address,
 * fetch does the request and the validation, and whatever fetch throws is logged and becomes an
 * empty answer. launchDownload stands apart from that path: it opens the given link and pairs the
 * outcome with a hint.
 */
#include "core/shell/update_notifier_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/timeout.h"
#include "core/shell/http_getter.h"
#include "core/shell/url_opener.h"
#include "core/shell/version_comparison.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcUpdateNotifier, "norvale.updatenotifier")

namespace norvale {

UpdateNotifierService::UpdateNotifierService(HttpGetter &http, UrlOpener &opener, Clock &clock,
                                             std::function<QString()> currentVersion, QUrl versionFileUrl,
                                             QObject *parent)
    : QObject(parent), m_http(http), m_opener(opener), m_clock(clock), m_currentVersion(std::move(currentVersion)),
      m_versionFileUrl(std::move(versionFileUrl))
{
}

bool UpdateNotifierService::_isNewerVersion(const QString &current, const QString &latest)
{
    return isNewerVersion(current, latest);
}

QCoro::Task<std::optional<UpdateOffer>> UpdateNotifierService::fetch()
{
    // Without a version callback the current version is empty and compares as 0.0.0, so a file
    // naming 0.0.1 or above gives an offer.
    const QString current = m_currentVersion ? m_currentVersion() : QString();
    const HttpResponse response =
        co_await withTimeout(m_http.get(m_versionFileUrl), m_clock, kFetchLimit, u"version file"_s);
    if (response.status != 200) {
        qCDebug(lcUpdateNotifier) << "version file answered" << response.status;
        co_return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw FormatError(u"the version file is not a JSON object"_s);
    const QJsonObject file = doc.object();
    const QJsonValue version = file.value(u"version"_s);
    const QJsonValue downloadUrl = file.value(u"downloadUrl"_s);
    if (!version.isString() || !downloadUrl.isString())
        throw FormatError(u"the version file lacks version or downloadUrl"_s);
    // Checked before the versions are compared, so a bad link ends the check with an error even
    // when the file names nothing newer.
    if (!isSafeExternalLink(downloadUrl.toString()))
        throw FormatError(u"the version file's downloadUrl is not an https link"_s);
    if (!_isNewerVersion(current, version.toString()))
        co_return std::nullopt;
    // A missing or non-string value gets the default text; an empty string is kept as it is.
    const QJsonValue notes = file.value(u"releaseNotes"_s);
    co_return UpdateOffer{version.toString(), notes.isString() ? notes.toString() : UpdateOffer::kDefaultNotes,
                          downloadUrl.toString()};
}

QCoro::Task<std::optional<UpdateOffer>> UpdateNotifierService::checkForUpdates()
{
    if (m_checkStarted)
        co_return std::nullopt;
    // Set before the first co_await, so a second call made while the fetch is still running
    // returns empty too, and a failed check is not repeated.
    m_checkStarted = true;
    if (!m_versionFileUrl.isValid() || m_versionFileUrl.isEmpty()) {
        qCDebug(lcUpdateNotifier) << "no version file is configured";
        co_return std::nullopt;
    }
    // The file decides which download the owner is offered: it is only taken over https.
    if (!isSafeExternalLink(m_versionFileUrl.toString())) {
        qCWarning(lcUpdateNotifier) << "the version file address is not an https address; no update check";
        co_return std::nullopt;
    }
    std::optional<UpdateOffer> offer;
    try {
        offer = co_await fetch();
    } catch (...) {
        qCDebug(lcUpdateNotifier).noquote() << "update check ended:" << describeException(std::current_exception());
        co_return std::nullopt;
    }
    co_return offer;
}

DownloadLaunch UpdateNotifierService::launchDownload(const QString &url)
{
    const LinkOpenResult result = openSafeExternalLink(m_opener, url);
    switch (result) {
    // A refused link gets no hint, so an address that is not https is not put in front of the
    // user.
    case LinkOpenResult::opened:
    case LinkOpenResult::refused:
        return {result, std::nullopt};
    // For declined and failed the hint carries the link itself, so the user can still open it by
    // hand.
    case LinkOpenResult::declined:
        return {result, u"افتح %1 من المتصفّح لتحميل التحديث"_s.arg(url)};
    case LinkOpenResult::failed:
        return {result, u"تعذّر فتح رابط التحميل — افتح %1 يدويًّا"_s.arg(url)};
    }
    return {result, std::nullopt};
}

} // namespace norvale
