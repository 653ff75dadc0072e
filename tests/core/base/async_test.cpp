/*
 * Checks how errors leave coroutines: waitFor() hands them to the caller, while a detached task,
 * which has no caller, passes them to one process-wide handler.
 */
#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

TEST(AsyncTest, WaitForReturnsTheValueAndRethrowsTheError)
{
    auto ok = []() -> QCoro::Task<int> { co_return 42; };
    EXPECT_EQ(norvale::waitFor(ok()), 42);

    auto fails = []() -> QCoro::Task<int> {
        // Suspending first makes the error arise after a resume, not during the first call.
        co_await norvale::Clock::system().sleep(1ms);
        throw norvale::CloudError(u"permission-denied"_s, u"denied"_s);
    };
    try {
        norvale::waitFor(fails());
        FAIL() << "expected a CloudError";
    } catch (const norvale::AppError &e) {
        EXPECT_EQ(e.kind(), norvale::AppError::Kind::Cloud);
        EXPECT_EQ(e.code(), u"permission-denied"_s);
        EXPECT_STREQ(e.what(), "permission-denied: denied");
    }
}

TEST(AsyncTest, DetachedTaskFailureReachesTheHandler)
{
    QString seen;
    norvale::setUnhandledTaskErrorHandler([&](const QString &what, std::exception_ptr error) {
        seen = what + u" / "_s + norvale::describeException(error);
    });
    norvale::FakeClock clock;
    norvale::startDetached([&]() -> QCoro::Task<void> {
        co_await clock.sleep(5ms);
        throw norvale::FormatError(u"bad json"_s);
    }(), u"presence update"_s);
    // The fake clock hasn't moved, so the task is still asleep; advance() resumes it before
    // returning.
    EXPECT_TRUE(seen.isEmpty());
    clock.advance(5ms);
    EXPECT_EQ(seen, u"presence update / bad json"_s);
    // The handler refers to the local seen, so it must be removed before this test ends.
    norvale::setUnhandledTaskErrorHandler(nullptr);
}
