#include "shell_fixture.h"

#include "core/config/preferences_store.h"
#include "core/shell/application_startup.h"
#include "core/shell/crash_log.h"
#include "core/shell/fatal_error_hooks.h"

#include <QFile>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

Q_LOGGING_CATEGORY(lcToolkit, "qt.widgets.test")
Q_LOGGING_CATEGORY(lcOwn, "norvale.test")

const QString kReports = u"system_logs/crashes/reports"_s;

struct HooksFixture : test::ShellFixture {
    CrashLog crashLog{&trusted, clock, CrashLog::Environment{[] { return u"os"_s; }, [] { return u"1.0.0"_s; }}};
    QString pendingFile = dir.filePath(u"pending_crash.json"_s);

    HooksFixture() { FatalErrorHooks::install(&crashLog, pendingFile); }
    ~HooksFixture() { FatalErrorHooks::uninstall(); }
};

} // namespace

TEST(FatalErrorHooksTest, OnlyTheToolkitsCriticalMessagesBecomeCrashes)
{
    HooksFixture f;
    qCWarning(lcToolkit) << "a warning is no crash";
    qCCritical(lcOwn) << "our own handled failure";
    qCCritical(lcToolkit) << "painter not active";
    f.settle();

    const QList<QVariantMap> reports = f.storedIn(kReports);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].value(u"errorMessage"_s).toString(), u"painter not active"_s);
    // The screen says where the toolkit was: the category and the function that complained.
    const QString screen = reports[0].value(u"screen"_s).toString();
    EXPECT_TRUE(screen.startsWith(u"qt.widgets.test"_s)) << screen.toStdString();
}

TEST(FatalErrorHooksTest, AKeptCrashIsSentOnceAtTheNextStart)
{
    HooksFixture f;
    FatalErrorHooks::writePendingCrash(f.pendingFile, {u"ASSERT failure in QList"_s, std::nullopt, u"qt.core"_s});

    // The next run's start sends it as soon as the backend is up, before the root view.
    ApplicationStartup::Handles handles;
    handles.crashLog = &f.crashLog;
    handles.pendingCrashFile = f.pendingFile;
    handles.loadPreferences = [&f] { return std::make_shared<PreferencesStore>(f.dir.filePath(u"p.ini"_s)); };
    ApplicationStartup startup(std::move(handles));
    EXPECT_EQ(norvale::waitFor(startup.run()).outcome, ApplicationStartup::Outcome::started);
    f.settle();

    const QList<QVariantMap> reports = f.storedIn(kReports);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].value(u"errorMessage"_s).toString(), u"ASSERT failure in QList"_s);
    EXPECT_EQ(reports[0].value(u"screen"_s).toString(), u"qt.core"_s);
    EXPECT_FALSE(QFile::exists(f.pendingFile));

    norvale::waitFor(FatalErrorHooks::sendPendingCrash(f.crashLog, f.pendingFile));
    EXPECT_EQ(f.storedIn(kReports).size(), 1);
}

// The kept crash goes out through the rules the app meets, before anyone has signed in, and the
// file stays until a report is written: an offline start keeps it for the next one.
TEST(FatalErrorHooksTest, AKeptCrashStaysUntilItsReportIsWrittenSignedOut)
{
    test::ShellFixture f;
    CrashLog crashLog{&f.client, f.clock, CrashLog::Environment{[] { return u"os"_s; }, [] { return u"1.0.0"_s; }}};
    const QString pendingFile = f.dir.filePath(u"pending_crash.json"_s);
    FatalErrorHooks::writePendingCrash(pendingFile, {QString(3000, u'x'), u"frame 1"_s, u"qt.core"_s});

    f.clientContext.setOffline(true);
    norvale::waitFor(FatalErrorHooks::sendPendingCrash(crashLog, pendingFile));
    EXPECT_TRUE(QFile::exists(pendingFile)) << "a report that never reached the cloud is kept";
    EXPECT_TRUE(f.storedIn(kReports).isEmpty());

    f.clientContext.setOffline(false);
    CrashLog nextRun{&f.client, f.clock, CrashLog::Environment{[] { return u"os"_s; }, [] { return u"1.0.0"_s; }}};
    norvale::waitFor(FatalErrorHooks::sendPendingCrash(nextRun, pendingFile));
    const QList<QVariantMap> reports = f.storedIn(kReports);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].value(u"errorMessage"_s).toString().size(), CrashLog::kReportTextLength);
    EXPECT_EQ(reports[0].value(u"shopId"_s).toString(), CrashLog::kUnknownShop);
    EXPECT_FALSE(QFile::exists(pendingFile));
}

TEST(FatalErrorHooksTest, AnUnreadableKeptCrashIsDroppedQuietly)
{
    test::TempDir dir;
    const QString file = dir.filePath(u"pending_crash.json"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("{not json");
    out.close();
    EXPECT_FALSE(FatalErrorHooks::takePendingCrash(file).has_value());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(FatalErrorHooks::takePendingCrash(file).has_value());
}

TEST(FatalErrorHooksDeathTest, AnExceptionNobodyCatchesIsKeptForTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child runs this test again from the top in a fresh process: it finds the
    // parent's file name in the environment it inherited.
    test::TempDir dir;
    if (qEnvironmentVariableIsEmpty("NORVALE_TEST_PENDING_CRASH"))
        qputenv("NORVALE_TEST_PENDING_CRASH", dir.filePath(u"pending_crash.json"_s).toLocal8Bit());
    const QString file = qEnvironmentVariable("NORVALE_TEST_PENDING_CRASH");
    EXPECT_DEATH(
        {
            FatalErrorHooks::install(nullptr, file);
            // What a throw through noexcept does: terminate with the exception still active.
            try {
                throw std::runtime_error("stock count overflow");
            } catch (...) {
                std::terminate();
            }
        },
        "stock count overflow");
    const std::optional<FatalErrorHooks::PendingCrash> kept = FatalErrorHooks::takePendingCrash(file);
    qunsetenv("NORVALE_TEST_PENDING_CRASH");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->error, u"stock count overflow"_s);
}
