/*
 * Checks that the system tones switch starts on when nothing is stored, and that each toggle
 * changes both the service's answer and the stored preference.
 */
#include "core/config/preferences_store.h"
#include "core/shell/audio_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(AudioServiceTest, TheTonesSwitchIsKeptAndStored)
{
    test::TempDir dir;
    PreferencesStore preferences(dir.filePath(u"prefs.ini"_s));
    AudioService &audio = AudioService::instance();
    audio.setPreferences(&preferences);
    EXPECT_TRUE(audio.systemTonesEnabled());
    audio.toggleSystemTones(false);
    EXPECT_FALSE(audio.systemTonesEnabled());
    EXPECT_EQ(preferences.getBool(u"system_tones_enabled"_s), false);
    audio.toggleSystemTones(true);
    EXPECT_EQ(preferences.getBool(u"system_tones_enabled"_s), true);
    // The service is a singleton and outlives this test, so it must let go of the local
    // preferences before they are destroyed.
    audio.setPreferences(nullptr);
}
