#pragma once

#include <QDate>
#include <QSettings>
#include <QString>

namespace norvale {

// The short forms of the privacy policy and the terms of use that the acceptance screen shows
// before the user agrees. Both end with the product's support address, which is a setting of the
// build ("legal/supportEmail" in the application's settings).
class LegalSummaries {
public:
    static inline const QString kSupportEmailKey = QStringLiteral("legal/supportEmail");
    static inline const QString kDefaultSupportEmail = QStringLiteral("support@norvale.app");

    static inline const QString kSiteUrlKey = QStringLiteral("legal/siteUrl");

    // The configured support address, or the default when the setting is absent or blank.
    static QString supportEmail(const QSettings &settings);
    // The site the full texts live on ("legal/siteUrl"), or `fallback` when absent or blank.
    static QString siteUrl(const QSettings &settings, const QString &fallback);

    // The day these texts were last changed: change it with them. The legal pages show it, never
    // the clock's date, so the texts never claim an update they did not have.
    static inline const QDate kLastUpdated{2026, 12, 1};
    // "2026/12/01"
    static QString lastUpdatedText() { return kLastUpdated.toString(QStringLiteral("yyyy/MM/dd")); }

    static QString privacy(const QString &supportEmail);
    static QString terms(const QString &supportEmail);
    // The summary a document card shows: the privacy one when its title names privacy.
    static QString forTitle(const QString &title, const QString &supportEmail);
};

} // namespace norvale
