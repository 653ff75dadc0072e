/*
 * Checks which crashes are admitted, what a report contains and where it is written. Crashes go
 * through the awaitable _logGlobalCrash, or once through the detached logGlobalCrash, and the
 * tests then read the stored documents back. A test clock moves the rate limiter's window, and a
 * recording database can refuse chosen writes. The crash log keeps state between calls (recent
 * signatures, the number sent, the shop id), so the order of crashes within a test matters.
 */
#include "support/fake_cloud_auth.h"
#include "shell_fixture.h"

#include "core/shell/crash_log.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

const QString kReports = u"system_logs/crashes/reports"_s;

struct CrashFixture : test::ShellFixture {
    test::RecordingDatabase db{trusted};
    CrashLog log{&db, clock, CrashLog::Environment{[] { return u"Windows 11"_s; }, [] { return u"1.4.2"_s; }}};

    // Takes the screen before the stack, the reverse of _logGlobalCrash, because more tests set a
    // screen than a stack.
    void crash(const QString &error, std::optional<QString> screen = std::nullopt,
               std::optional<QString> stack = std::nullopt)
    {
        norvale::waitFor(log._logGlobalCrash(error, stack, screen));
    }
    qsizetype reports() { return storedIn(kReports).size(); }
};

} // namespace

TEST(CrashLogTest, RateLimiterTable)
{
    CrashFixture f;
    const QString longA = QString(200, u'x') + u"first tail"_s;
    const QString longB = QString(200, u'x') + u"second tail"_s;
    struct Step {
        std::chrono::milliseconds advance;
        QString error;
        std::optional<QString> screen;
        bool admitted;
        const char *why;
    };
    // One fixture serves all rows, so the advances add up: 10 s + 289.999 s is 299.999 s after the
    // first E1 on Sales and is still refused, and 1 ms more makes 300 s and is admitted. The
    // refused attempt at 10 s therefore doesn't prolong the window. The two long errors differ
    // only after character 200, so they count as the same error.
    const QList<Step> steps{
        {0ms, u"E1"_s, u"Sales"_s, true, "first of its kind"},
        {10s, u"E1"_s, u"Sales"_s, false, "same error, same screen, within 5 minutes"},
        {0ms, u"E1"_s, u"Stock"_s, true, "same error on another screen"},
        {0ms, u"E1"_s, std::nullopt, true, "same error without a screen"},
        {0ms, longA, u"Sales"_s, true, "a long error"},
        {0ms, longB, u"Sales"_s, false, "agrees in its first 200 characters"},
        {289'999ms, u"E1"_s, u"Sales"_s, false, "4:59.999 after the first"},
        {1ms, u"E1"_s, u"Sales"_s, true, "5 minutes after the first"},
        {1s, u"E1"_s, u"Sales"_s, false, "the new admission starts a new window"},
    };
    qsizetype expected = 0;
    for (const Step &s : steps) {
        f.clock.advance(s.advance);
        f.crash(s.error, s.screen);
        expected += s.admitted ? 1 : 0;
        EXPECT_EQ(f.reports(), expected) << s.why;
    }
    // The signature is the first 200 characters of the error, a bar and the screen. Without a
    // screen nothing follows the bar.
    EXPECT_EQ(CrashLog::crashSignature(longA, u"Sales"_s), QString(200, u'x') + u"|Sales"_s);
    EXPECT_EQ(CrashLog::crashSignature(u"E"_s, std::nullopt), u"E|"_s);
}

TEST(CrashLogTest, TwentyReportsARunAndFailedWritesCount)
{
    CrashFixture f;
    int failing = 5;
    // Refuses the first five writes. No shop is set, so each admitted crash makes a single write
    // and this means five lost reports.
    f.db.failWrite = [&failing](const CloudWrite &) { return failing-- > 0 ? u"unavailable"_s : QString(); };
    // The texts all differ, so the five-minute window holds none of them back and only the cap of
    // 20 applies: 20 admitted less 5 refused leaves 15 stored.
    for (int i = 0; i < 25; ++i)
        f.crash(u"error %1"_s.arg(i));
    EXPECT_EQ(f.log.reportsSent(), 20);
    EXPECT_EQ(f.reports(), 15);  // five admitted reports failed to write and still counted
    // Well past the window and with a new error text, so only the cap can stop this report: it
    // doesn't reset with time.
    f.clock.advance(10min);
    f.crash(u"a later error"_s);
    EXPECT_EQ(f.reports(), 15);
}

TEST(CrashLogTest, RecordFieldsAndTruncation)
{
    CrashFixture f;
    // One character over the limit here and exactly at it in the next call, which pins the cut at
    // 2000. The stack is cut to the same length.
    f.crash(QString(2001, u'a'), std::nullopt, std::nullopt);
    f.crash(QString(2000, u'b'), u"Checkout"_s, QString(2500, u's'));

    const QList<QVariantMap> reports = f.storedIn(kReports);
    ASSERT_EQ(reports.size(), 2);
    // Finds a report by the first letter of its error, so the test doesn't depend on the order in
    // which storedIn() lists them.
    const auto byError = [&reports](QChar c) {
        for (const QVariantMap &r : reports) {
            if (r.value(u"errorMessage"_s).toString().startsWith(c))
                return r;
        }
        return QVariantMap();
    };
    const QVariantMap first = byError(u'a');
    const QVariantMap second = byError(u'b');
    EXPECT_EQ(first.value(u"errorMessage"_s).toString(), QString(2000, u'a'));
    EXPECT_EQ(first.value(u"stackTrace"_s).toString(), u"No StackTrace"_s);
    EXPECT_EQ(first.value(u"shopId"_s).toString(), u"UNKNOWN_SHOP"_s);
    EXPECT_EQ(first.value(u"screen"_s).toString(), u"unknown"_s);
    EXPECT_EQ(first.value(u"platform"_s).toString(), u"windows"_s);
    EXPECT_EQ(first.value(u"osVersion"_s).toString(), u"Windows 11"_s);
    EXPECT_EQ(first.value(u"appVersion"_s).toString(), u"1.4.2"_s);
    EXPECT_EQ(first.value(u"timestamp"_s).value<Timestamp>(), f.clock.now());
    EXPECT_EQ(second.value(u"errorMessage"_s).toString(), QString(2000, u'b'));
    EXPECT_EQ(second.value(u"stackTrace"_s).toString(), QString(2000, u's'));
    EXPECT_EQ(second.value(u"screen"_s).toString(), u"Checkout"_s);
    // No shop was known: nothing went to any shop's log.
    for (const CloudWrite &w : f.db.writes)
        EXPECT_TRUE(w.path.toString().startsWith(u"system_logs/"_s)) << w.path.toString().toStdString();
}

TEST(CrashLogTest, AKnownShopAlsoGetsAShortEntry)
{
    CrashFixture f;
    f.log.setCrashShopId(u"shop1"_s);
    // One character over the shop entry's limit of 500, which is shorter than the report's 2000.
    f.crash(QString(501, u'm'), u"POS"_s);
    EXPECT_EQ(f.storedIn(kReports).value(0).value(u"shopId"_s).toString(), u"shop1"_s);
    const QList<QVariantMap> entries = f.storedIn(u"shops/shop1/app_logs"_s);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].value(u"type"_s).toString(), u"crash"_s);
    EXPECT_EQ(entries[0].value(u"message"_s).toString(), QString(500, u'm'));
    EXPECT_EQ(entries[0].value(u"screen"_s).toString(), u"POS"_s);
    EXPECT_EQ(entries[0].value(u"appVersion"_s).toString(), u"1.4.2"_s);
}

TEST(CrashLogTest, AnUnreadableVersionIsUnknownAndAFailedReportWritesNoShopEntry)
{
    test::ShellFixture f;
    test::RecordingDatabase db{f.trusted};
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // crash must still be reported, with the version given as unknown.
    CrashLog log{&db, f.clock, CrashLog::Environment{[] { return u"Linux"_s; }, []() -> QString { throw std::runtime_error("no package info"); }}};
    log.setCrashShopId(u"shop1"_s);
    norvale::waitFor(log._logGlobalCrash(u"E"_s, std::nullopt, std::nullopt));
    EXPECT_EQ(f.storedIn(kReports).value(0).value(u"appVersion"_s).toString(), u"unknown"_s);

    // Only the report's path is refused. A shop entry could still be written, so the unchanged
    // count below shows that the entry depends on the report having been stored.
    db.failWrite = [](const CloudWrite &w) { return w.path.toString().startsWith(u"system_logs"_s) ? u"unavailable"_s : QString(); };
    // A different error from the first, or the rate limiter would drop it before any write was
    // tried.
    norvale::waitFor(log._logGlobalCrash(u"F"_s, std::nullopt, std::nullopt));
    EXPECT_EQ(f.storedIn(u"shops/shop1/app_logs"_s).size(), 1);  // only the first crash's entry
}

TEST(CrashLogTest, SigningOutOrSwitchingAccountsForgetsTheShop)
{
    CrashFixture f;
    test::FakeAuth auth;
    auth.signIn(u"owner1"_s);
    f.log.followSignIn(auth);
    f.log.setCrashShopId(u"shop1"_s);
    auth.signIn(u"owner1"_s);  // the same account again: a token refresh, not a change
    EXPECT_EQ(f.log.crashShopId(), u"shop1"_s);

    norvale::waitFor(auth.signOut());
    EXPECT_FALSE(f.log.crashShopId().has_value());
    auth.signIn(u"other"_s);
    f.crash(u"the next account's crash"_s);
    EXPECT_EQ(f.storedIn(kReports).value(0).value(u"shopId"_s).toString(), u"UNKNOWN_SHOP"_s);
    EXPECT_TRUE(f.storedIn(u"shops/shop1/app_logs"_s).isEmpty());

    // This time the account changes with no sign-out in between, and that alone must clear the
    // shop.
    f.log.setCrashShopId(u"shop2"_s);
    auth.signIn(u"third"_s);
    EXPECT_FALSE(f.log.crashShopId().has_value());
}

TEST(CrashLogTest, TheDetachedEntryPointWritesWithoutBeingAwaited)
{
    CrashFixture f;
    // There is no task to await here, so settle() has to let the write finish before the report is
    // read.
    f.log.logGlobalCrash(u"from a hook"_s, std::nullopt, u"Dashboard"_s);
    f.settle();
    EXPECT_EQ(f.storedIn(kReports).value(0).value(u"screen"_s).toString(), u"Dashboard"_s);
}
