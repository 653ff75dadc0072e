// The services that exist as entry points for other parts of the application but have nothing
// to do on this desktop build.
#include "core/shell/audio_service.h"
#include "core/shell/crash_reporter.h"
#include "core/shell/fcm_service.h"
#include "core/shell/notification_service.h"

#include "core/config/preferences_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShellStubs, "norvale.shellservices")

namespace norvale {

void CrashReporter::setShopContext(const QString &, const QString &, const QString &) {}

void FcmService::saveFcmToken(const QString &) {}

void FcmService::_fcmBackgroundHandler(const QVariantMap &) {}

NotificationService &NotificationService::instance()
{
    static NotificationService service;
    return service;
}

AudioService &AudioService::instance()
{
    static AudioService service;
    return service;
}

void AudioService::toggleSystemTones(bool enabled)
{
    m_systemTonesEnabled = enabled;
    if (!m_preferences)
        return;
    try {
        m_preferences->setBool(kSystemTonesKey, enabled);
    } catch (const std::exception &e) {
        qCWarning(lcShellStubs) << "system tones switch not stored:" << e.what();
    }
}

void AudioService::_playSound(const QString &) {}

} // namespace norvale
