// Where the assistant's model is configured: the address and model in the settings file, the key
// in the key store only.

#include "core/cloud/embedded/assistant_model_settings.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/open_ai_compatible_model_provider.h"
#include "core/storage/secure_key_store.h"
#include "support/test_support.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Gives each test its own temporary folder, an empty in-memory key store and a fake clock. The
// settings file and the key store stay separate, so a test can tell which of the two holds the
// key.
class AssistantModelSettingsTest : public ::testing::Test {
protected:
    QString file() const { return folder.filePath(u"Norvale.conf"_s); }
    QByteArray fileText() const
    {
        // Reads the raw bytes instead of asking QSettings, so the checks see what is on the disk.
        // A file that cannot be opened reads as empty, which alone would satisfy a check that some
        // text is absent.
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TempDir folder;
    MemoryKeyStore keys;
    FakeClock clock;
};

TEST_F(AssistantModelSettingsTest, AKeyInTheSettingsFileMovesIntoTheKeyStore)
{
    {
        // The inner scope destroys this object before the load, because QSettings writes its
        // pending changes when it is destroyed.
        QSettings settings(file(), QSettings::IniFormat);
        // The blanks around the address are deliberate: the loaded URL is expected without them.
        settings.setValue(u"assistant/baseUrl"_s, u" http://10.0.0.5:8000/v1 "_s);
        settings.setValue(u"assistant/model"_s, u"shop-model"_s);
        settings.setValue(u"assistant/apiKey"_s, u"sk-in-clear"_s);
    }
    QSettings settings(file(), QSettings::IniFormat);
    const AssistantModelSettings loaded = norvale::waitFor(AssistantModelSettings::load(settings, keys));
    EXPECT_EQ(loaded.baseUrl, QUrl(u"http://10.0.0.5:8000/v1"_s));
    EXPECT_EQ(loaded.model, u"shop-model"_s);
    EXPECT_EQ(loaded.apiKey, u"sk-in-clear"_s);
    EXPECT_EQ(keys.values().value(u"assistant/apiKey"_s), u"sk-in-clear"_s);
    // The settings object is still open here, so the key must have left the file by the time the
    // load finishes. The model name is looked for as well, to show that the file was really read
    // and kept its other entries.
    EXPECT_FALSE(fileText().contains("sk-in-clear"));
    EXPECT_TRUE(fileText().contains("shop-model"));
    EXPECT_NE(assistantModelProviderFor(loaded, clock), nullptr);

    // The next start finds the key in the store alone.
    QSettings again(file(), QSettings::IniFormat);
    EXPECT_EQ(norvale::waitFor(AssistantModelSettings::load(again, keys)).apiKey, u"sk-in-clear"_s);
}

TEST_F(AssistantModelSettingsTest, NoAddressNoProvider)
{
    struct Case {
        QString baseUrl;
        bool configured;
    };
    // An empty address, a blank one and a file URL all count as not configured, and for these the
    // factory has to return null instead of a provider that fails later.
    for (const Case &c : {Case{QString(), false}, Case{u"   "_s, false}, Case{u"file:///etc/passwd"_s, false},
                          Case{u"https://models.example.com/v1"_s, true}}) {
        QSettings settings(file(), QSettings::IniFormat);
        settings.setValue(u"assistant/baseUrl"_s, c.baseUrl);
        const AssistantModelSettings loaded = norvale::waitFor(AssistantModelSettings::load(settings, keys));
        EXPECT_EQ(loaded.isConfigured(), c.configured) << c.baseUrl.toStdString();
        EXPECT_EQ(assistantModelProviderFor(loaded, clock) != nullptr, c.configured) << c.baseUrl.toStdString();
    }
}

} // namespace
} // namespace norvale::test
