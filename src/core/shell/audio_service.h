#pragma once

#include <QString>

namespace norvale {

class PreferencesStore;

// The application's tones. The desktop build plays none; the switch is kept so the settings
// screen can show and change it.
class AudioService {
public:
    static inline const QString kSystemTonesKey = QStringLiteral("system_tones_enabled");
    static inline const QString kWelcomeSound = QStringLiteral("assets/sounds/welcome.mp3");
    static inline const QString kSuccessSound = QStringLiteral("assets/sounds/success.mp3");

    static AudioService &instance();

    // Where toggleSystemTones keeps the switch; null keeps it in memory only.
    void setPreferences(PreferencesStore *preferences) { m_preferences = preferences; }

    bool systemTonesEnabled() const { return m_systemTonesEnabled; }
    // Keeps the switch and stores it under "system_tones_enabled"; a failed store is logged.
    void toggleSystemTones(bool enabled);

    void playWelcomeTone() { _playSound(kWelcomeSound); }
    void playSuccessTone() { _playSound(kSuccessSound); }

private:
    AudioService() = default;
    void _playSound(const QString &asset);

    PreferencesStore *m_preferences = nullptr;
    bool m_systemTonesEnabled = true;
};

} // namespace norvale
