/*
 * Reads both update locations from the settings, trimmed; a blank document keeps the default,
 * while a missing or malformed address gives an invalid URL.
 */
#include "core/shell/update_settings.h"

namespace norvale {

UpdateSettings UpdateSettings::fromSettings(const QSettings &settings)
{
    UpdateSettings s;
    s.versionFileUrl = QUrl(settings.value(kVersionFileUrlKey).toString().trimmed(), QUrl::StrictMode);
    const QString document = settings.value(kConfigDocumentKey).toString().trimmed();
    if (!document.isEmpty())
        s.configDocument = document;
    return s;
}

} // namespace norvale
