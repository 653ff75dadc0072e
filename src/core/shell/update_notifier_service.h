#pragma once

#include "core/base/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace norvale {

class HttpGetter;
class UrlOpener;
enum class LinkOpenResult;

// What the update dialog offers.
struct UpdateOffer {
    static inline const QString kDefaultNotes = QStringLiteral("تحديث جديد متوفر!");

    QString version;
    QString releaseNotes;  // kDefaultNotes when the file has none
    QString downloadUrl;   // always an https link

    friend bool operator==(const UpdateOffer &, const UpdateOffer &) = default;
};

// The result of opening the download link, with the hint to show when it did not open.
struct DownloadLaunch {
    LinkOpenResult result;
    std::optional<QString> hint;
};

// Looks once per run for a newer version in the product's public version file (a JSON object
// with `version`, `downloadUrl` and an optional `releaseNotes`) and, when it names one, gives
// the offer for the update dialog. Any failure ends the check silently.
class UpdateNotifierService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kFetchLimit{10};

    UpdateNotifierService(HttpGetter &http, UrlOpener &opener, Clock &clock, std::function<QString()> currentVersion,
                          QUrl versionFileUrl, QObject *parent = nullptr);

    // The offer to show, or nothing. Only the first call of this service looks; every later call
    // gives nothing at once, also when the first one failed. The caller shows the dialog only
    // while its screen is still there.
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdates();
    bool hasChecked() const { return m_checkStarted; }

    // Opens the download link; the hint is for the user when it didn't open.
    DownloadLaunch launchDownload(const QString &url);

    static bool _isNewerVersion(const QString &current, const QString &latest);

private:
    QCoro::Task<std::optional<UpdateOffer>> fetch();

    HttpGetter &m_http;
    UrlOpener &m_opener;
    Clock &m_clock;
    std::function<QString()> m_currentVersion;
    QUrl m_versionFileUrl;
    bool m_checkStarted = false;
};

} // namespace norvale
