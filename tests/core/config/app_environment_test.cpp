/*
 * Pins down how configuration is resolved: text to build flavour, backend options from a settings
 * file, preferences kept in an ini file, and providers that hold nothing until a container
 * overrides them. The tests that touch files each make their own temporary directory, so no stored
 * state passes between them. Where a refusal is expected, the tests check the code of the AppError
 * and not just that something was thrown.
 */
#include "core/config/app_environment.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(AppEnvironmentTest, DevAndStagingInAnyCaseSelectDevelopmentAndEverythingElseProduction)
{
    // Case is ignored but the rest of the text must match exactly: "DeV" gives dev, while
    // "develop" and " dev" with its leading space give prod. Unrecognised text here lands on
    // production.
    const std::pair<QString, AppFlavor> cases[] = {
        {u"dev"_s, AppFlavor::dev},      {u"DeV"_s, AppFlavor::dev},       {u"staging"_s, AppFlavor::dev},
        {u"STAGING"_s, AppFlavor::dev},  {u"prod"_s, AppFlavor::prod},     {u"production"_s, AppFlavor::prod},
        {u""_s, AppFlavor::prod},        {u"develop"_s, AppFlavor::prod},  {u" dev"_s, AppFlavor::prod},
    };
    for (const auto &[text, flavor] : cases)
        EXPECT_EQ(AppEnvironment::parseFlavor(text), flavor) << text.toStdString();
    EXPECT_EQ(AppEnvironment::flavorLabel(AppFlavor::prod), u"PROD"_s);
    EXPECT_EQ(AppEnvironment::flavorLabel(AppFlavor::dev), u"DEV"_s);
    EXPECT_EQ(AppEnvironment::flavorName(AppFlavor::dev), u"AppFlavor.dev"_s);
    // The build's own flavour comes from the build setting.
    EXPECT_EQ(AppEnvironment::flavor(), AppEnvironment::parseFlavor(AppEnvironment::buildFlavorText()));
}

TEST(AppEnvironmentTest, BackendOptionsAreReadFromSettingsAndADevelopmentBuildHasNone)
{
    test::TempDir dir;
    QSettings backend(dir.filePath(u"backend.ini"_s), QSettings::IniFormat);
    backend.setValue(u"backend/prod/projectId"_s, u"norvale-prod-01"_s);
    backend.setValue(u"backend/dev/projectId"_s, u"norvale-dev-01"_s);
    backend.setValue(u"backend/prod/apiKey"_s, u"key-from-settings"_s);

    EXPECT_EQ(AppEnvironment::firebaseProjectId(backend, AppFlavor::prod), u"norvale-prod-01"_s);
    EXPECT_EQ(AppEnvironment::firebaseProjectId(backend, AppFlavor::dev), u"norvale-dev-01"_s);
    const FirebaseOptions options = AppEnvironment::currentFirebaseOptions(backend, AppFlavor::prod);
    EXPECT_EQ(options.apiKey, u"key-from-settings"_s);
    EXPECT_EQ(options.projectId, u"norvale-prod-01"_s);
    // Only the project id and the API key were stored. An incomplete production set is returned
    // without an error, so a caller has to ask isComplete() before relying on it.
    EXPECT_FALSE(options.isComplete());
    try {
        // The dev project id is stored and firebaseProjectId reads it, yet asking for the options
        // of that flavour throws.
        AppEnvironment::currentFirebaseOptions(backend, AppFlavor::dev);
        FAIL() << "a development build got options";
    } catch (const AppError &e) {
        EXPECT_EQ(e.code(), u"failed-precondition"_s);
    }
}

TEST(PreferencesStoreTest, ValuesSurviveANewStoreOnTheSameFileAndTheProviderNeedsAnOverride)
{
    test::TempDir dir;
    const QString path = dir.filePath(u"config/preferences.ini"_s);
    {
        // The inner scope destroys this store before the second one opens, so the reads below come
        // from the file and not from memory.
        PreferencesStore store(path);
        store.setInt(u"sequence_sale_20261214"_s, 7);
        store.setBool(u"system_tones_enabled"_s, false);
        store.setStringList(u"shown_broadcast_ids"_s, {u"b1"_s, u"b2"_s});
        store.setString(u"name"_s, u"متجر"_s);
    }
    PreferencesStore again(path);
    EXPECT_EQ(again.getInt(u"sequence_sale_20261214"_s), 7);
    EXPECT_EQ(again.getBool(u"system_tones_enabled"_s), false);
    EXPECT_EQ(again.getStringList(u"shown_broadcast_ids"_s), (QStringList{u"b1"_s, u"b2"_s}));
    EXPECT_EQ(again.getString(u"name"_s), u"متجر"_s);
    // An absent key gives an empty optional, which a caller can tell from a stored 0.
    EXPECT_FALSE(again.getInt(u"missing"_s).has_value());

    ProviderContainer container;
    try {
        container.read(sharedPreferencesProvider);
        FAIL() << "a store without override";
    } catch (const AppError &e) {
        EXPECT_EQ(e.code(), u"unimplemented"_s);
    }
    ProviderContainer root;
    auto store = std::make_shared<PreferencesStore>(path);
    root.overrideWithValue(sharedPreferencesProvider, store);
    // This compares shared pointers: the very object given to the override must come back, not
    // another store on the same file.
    EXPECT_EQ(root.read(sharedPreferencesProvider), store);
}

TEST(PreferencesStoreTest, GroupedChangesReachTheFileAndKeysListsEveryValue)
{
    test::TempDir dir;
    const QString path = dir.filePath(u"preferences.ini"_s);
    PreferencesStore store(path);
    store.setStrings({{u"a"_s, u"1"_s}, {u"user_has_shop_x"_s, u"true"_s}, {u"c"_s, u"3"_s}});
    // "missing" was never stored, and naming it must not stop the removal of "a" and "c" around
    // it.
    store.remove(QStringList{u"a"_s, u"missing"_s, u"c"_s});
    // The first store is still open here, so the grouped changes must be in the file already,
    // without waiting for it to close.
    PreferencesStore again(path);
    EXPECT_EQ(again.keys(), QStringList{u"user_has_shop_x"_s});
    // The value was stored as the text "true", so getBool has to accept that form.
    EXPECT_EQ(again.getBool(u"user_has_shop_x"_s), true);
}

TEST(CloudProvidersTest, TheBackendHandlesComeOnlyFromTheRootContainersOverrides)
{
    ProviderContainer container;
    // Returns the code of the AppError a read throws. A read that succeeds gives a null string,
    // which fails the comparisons below.
    const auto code = [](const std::function<void()> &read) {
        try {
            read();
        } catch (const AppError &e) {
            return e.code();
        }
        return QString();
    };
    EXPECT_EQ(code([&] { container.read(firestoreProvider); }), u"unimplemented"_s);
    EXPECT_EQ(code([&] { container.read(firebaseAuthProvider); }), u"unimplemented"_s);
}

} // namespace
} // namespace norvale
