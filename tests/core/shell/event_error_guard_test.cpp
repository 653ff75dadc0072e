/*
 * Passes handlers through deliverGuarded() and checks that a throw becomes the result false and a
 * stored crash report instead of reaching the caller. The report's screen is the receiver's class
 * name.
 */
#include "shell_fixture.h"

#include "core/shell/crash_log.h"
#include "core/shell/event_error_guard.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(EventErrorGuardTest, AThrowingHandlerIsRecordedWithItsReceiverAndTheAppGoesOn)
{
    test::ShellFixture f;
    CrashLog crashLog{&f.trusted, f.clock, CrashLog::Environment{[] { return u"os"_s; }, [] { return u"1.0.0"_s; }}};
    QTimer receiver;

    EXPECT_TRUE(deliverGuarded([] { return true; }, &receiver, &crashLog));
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw std::runtime_error("price is not a number"); }, &receiver, &crashLog));
    // An int is no std::exception and there is no receiver, so both the text and the screen fall
    // back.
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw 42; }, nullptr, &crashLog));
    f.settle();

    // Keyed by error, so the order of the reports doesn't matter.
    QMap<QString, QString> screens;  // error -> screen
    for (const QVariantMap &r : f.storedIn(u"system_logs/crashes/reports"_s))
        screens.insert(r.value(u"errorMessage"_s).toString(), r.value(u"screen"_s).toString());
    EXPECT_EQ(screens, (QMap<QString, QString>{{u"price is not a number"_s, u"QTimer"_s},
                                               {u"unknown exception"_s, u"unknown"_s}}));
}
