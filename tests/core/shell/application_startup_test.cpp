/*
 * Runs the start sequence with handles that note their own names in a list, then checks what ran,
 * in which order and with what outcome. The fixture supplies the handles, its run() drives one
 * start to the end, and the tests read the step list, the database's control calls and the stored
 * crash reports. Failures are switched on through fixture fields before the start. A failed
 * backend, messaging or order step lets the start go on, while a failed local store or preferences
 * load ends it and leaves one report.
 */
#include "shell_fixture.h"

#include "core/cloud/cloud_messaging.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/providers/provider_container.h"
#include "core/shell/application_startup.h"
#include "core/shell/crash_log.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class RecordingMessaging final : public CloudMessaging {
public:
    explicit RecordingMessaging(QStringList &log) : m_log(log) {}
    bool fail = false;
    QCoro::Task<void> registerBackgroundHandler(MessageHandler handler) override
    {
        // Logged before the possible throw, so a refused registration still shows up in the step
        // list.
        m_log << u"registerBackgroundHandler"_s;
        if (fail)
            throw CloudError(u"unavailable"_s, u"no messaging"_s);
        handler({});  // the handler does nothing and must not throw
        co_return;
    }

private:
    QStringList &m_log;
};

struct StartupFixture : test::ShellFixture {
    // Declaration order matters: crashLog is given the address of db, and messaging keeps a
    // reference to steps, so db and steps must be built first and destroyed last.
    test::RecordingDatabase db{trusted};
    CrashLog crashLog{&db, clock, CrashLog::Environment{[] { return u"os"_s; }, [] { return u"1.0.0"_s; }}};
    QStringList steps;
    RecordingMessaging messaging{steps};
    ProviderContainer container;
    int backendFailures = 0;  // how many initialisations fail, from the first
    bool localStoreFails = false;
    bool preferencesFail = false;
    bool orderNoticesThrow = false;
    std::shared_ptr<PreferencesStore> preferences = std::make_shared<PreferencesStore>(dir.filePath(u"prefs.ini"_s));

    // The handles capture this, so the returned object must not outlive the fixture. Each step
    // logs its name before it can throw, which lets the tests count failed attempts as well.
    ApplicationStartup startup()
    {
        ApplicationStartup::Handles h;
        h.crashLog = &crashLog;
        h.database = &db;
        h.messaging = &messaging;
        h.container = &container;
        h.initializeBackend = [this]() -> QCoro::Task<void> {
            steps << u"initializeBackend"_s;
            // The post-decrement makes only the first calls fail: with 1, the first call sees 1
            // and throws, the second sees 0 and passes.
            if (backendFailures-- > 0)
                throw AppError(u"backend options missing"_s);
            // Makes the lambda a coroutine, so the throw above is kept in the task and surfaces
            // where the task is awaited, not at the call.
            co_return;
        };
        h.openLocalStore = [this]() -> QCoro::Task<void> {
            steps << u"openLocalStore"_s;
            if (localStoreFails)
                throw AppError(u"the local store can't be opened"_s);
            co_return;
        };
        h.initNotifications = [this] { steps << u"initNotifications"_s; };
        h.startOrderNotifications = [this] {
            steps << u"startOrderNotifications"_s;
            if (orderNoticesThrow)
                throw std::runtime_error("no order service");
        };
        h.loadPreferences = [this] {
            steps << u"loadPreferences"_s;
            if (preferencesFail)
                throw PreferencesError(u"unreadable preferences"_s);
            return preferences;
        };
        h.startRootView = [this] { steps << u"startRootView"_s; };
        return ApplicationStartup(std::move(h));
    }

    ApplicationStartup::Result run()
    {
        // Kept in a named local so that the closures held by its handles live until waitFor() has
        // finished the coroutine.
        ApplicationStartup s = startup();
        return norvale::waitFor(s.run());
    }
    QStringList all() const { return db.controlCalls + steps; }
};

const QString kOnSettings = u"applySettings(persistence on, 104857600)"_s;

} // namespace

TEST(ApplicationStartupTest, StepsRunInOrderAndThePreferencesReachTheRootContainer)
{
    StartupFixture f;
    const auto result = f.run();
    EXPECT_EQ(result.outcome, ApplicationStartup::Outcome::started);
    EXPECT_TRUE(result.backendAvailable);
    EXPECT_EQ(f.db.controlCalls, (QStringList{u"enableNetwork"_s, kOnSettings}));
    EXPECT_EQ(f.steps, (QStringList{u"initializeBackend"_s, u"openLocalStore"_s, u"initNotifications"_s,
                                    u"registerBackgroundHandler"_s, u"startOrderNotifications"_s,
                                    u"loadPreferences"_s, u"startRootView"_s}));
    // This compares pointers: the container must hand out the very store that loadPreferences
    // returned.
    EXPECT_EQ(f.container.read(sharedPreferencesProvider), f.preferences);
    EXPECT_TRUE(f.storedIn(u"system_logs/crashes/reports"_s).isEmpty());
}

TEST(ApplicationStartupTest, BackendFallbacks)
{
    struct Case {
        int backendFailures;
        QString failingControl;
        QStringList controlCalls;
        int initialisations;
        bool backendAvailable;
    };
    // With no failed initialisation, both control calls are made even if one of them fails, and
    // nothing is retried. After one failure the start clears persistence, turns it off and
    // initialises again, even if the clearing fails. After two failures no control call is made
    // and the backend counts as unavailable, yet the root view still starts.
    const QList<Case> cases{
        {0, u"applySettings(persistence on, 104857600)"_s, {u"enableNetwork"_s, kOnSettings}, 1, true},
        {0, u"enableNetwork"_s, {u"enableNetwork"_s, kOnSettings}, 1, true},
        {1, {}, {u"clearPersistence"_s, u"applySettings(persistence off)"_s}, 2, true},
        {1, u"clearPersistence"_s, {u"clearPersistence"_s, u"applySettings(persistence off)"_s}, 2, true},
        {2, {}, {}, 2, false},
    };
    for (const Case &c : cases) {
        StartupFixture f;
        f.backendFailures = c.backendFailures;
        // Gives an error code for the one call named in the row and an empty string for the
        // others.
        f.db.failControl = [&c](const QString &call) { return call == c.failingControl ? u"unavailable"_s : QString(); };
        const auto result = f.run();
        EXPECT_EQ(result.outcome, ApplicationStartup::Outcome::started) << c.backendFailures;
        EXPECT_EQ(result.backendAvailable, c.backendAvailable) << c.backendFailures;
        EXPECT_EQ(f.db.controlCalls, c.controlCalls) << c.backendFailures << c.failingControl.toStdString();
        EXPECT_EQ(f.steps.count(u"initializeBackend"_s), c.initialisations);
        EXPECT_EQ(f.steps.last(), u"startRootView"_s);
    }
}

TEST(ApplicationStartupTest, ALocalStoreThatDoesNotOpenStopsTheStartAndRecordsOneCrash)
{
    StartupFixture f;
    f.localStoreFails = true;
    const auto result = f.run();
    EXPECT_EQ(result.outcome, ApplicationStartup::Outcome::localStoreFailed);
    EXPECT_FALSE(f.steps.contains(u"startRootView"_s));
    EXPECT_FALSE(f.steps.contains(u"loadPreferences"_s));
    const QList<QVariantMap> crashes = f.storedIn(u"system_logs/crashes/reports"_s);
    ASSERT_EQ(crashes.size(), 1);
    // No shop id was set and no screen is known this early, so both fields hold their fallback
    // texts.
    EXPECT_EQ(crashes[0].value(u"shopId"_s).toString(), u"UNKNOWN_SHOP"_s);
    EXPECT_EQ(crashes[0].value(u"screen"_s).toString(), u"unknown"_s);
    EXPECT_TRUE(crashes[0].value(u"errorMessage"_s).toString().contains(u"local store"_s));
}

TEST(ApplicationStartupTest, OptionalStepsMayFailAndPreferencesMayNot)
{
    StartupFixture f;
    f.messaging.fail = true;
    f.orderNoticesThrow = true;
    EXPECT_EQ(f.run().outcome, ApplicationStartup::Outcome::started);
    EXPECT_TRUE(f.storedIn(u"system_logs/crashes/reports"_s).isEmpty());

    // A fresh fixture, because the step list and the stored reports of the first start would
    // otherwise mix with this one.
    StartupFixture g;
    g.preferencesFail = true;
    EXPECT_EQ(g.run().outcome, ApplicationStartup::Outcome::preferencesFailed);
    EXPECT_FALSE(g.steps.contains(u"startRootView"_s));
    EXPECT_EQ(g.storedIn(u"system_logs/crashes/reports"_s).size(), 1);
}

TEST(ApplicationStartupTest, AFailedDetachedTaskReachesTheCrashLog)
{
    StartupFixture f;
    ApplicationStartup s = f.startup();
    s.installErrorHooks();
    // The lambda captures nothing, so the coroutine doesn't depend on this temporary closure. The
    // co_return is never reached, but without it the lambda would be no coroutine and would throw
    // before startDetached() is called.
    startDetached([]() -> QCoro::Task<void> {
        throw AppError(u"lost in the background"_s);
        co_return;
    }(), u"background refresh"_s);
    f.settle();
    // Cleared before the assertions, because a failed ASSERT leaves the test early. A handler left
    // in place could reach this fixture's crash log after it is destroyed.
    setUnhandledTaskErrorHandler({});
    const QList<QVariantMap> crashes = f.storedIn(u"system_logs/crashes/reports"_s);
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_EQ(crashes[0].value(u"errorMessage"_s).toString(), u"lost in the background"_s);
}
