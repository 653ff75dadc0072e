/*
 * Checks which errors the wrapper runs an operation again for, how long it waits first and when it
 * gives up. Each operation counts its own runs and throws from inside a coroutine, so the error
 * surfaces when the task is awaited. The wrapper and the drive helper share one fake clock, so the
 * waits show up as fake time that the tests can measure.
 */
#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/sync/retry_wrappers.h"

#include "support/drive.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace norvale;

// The sync engine's wrapper repeats what the cloud layer calls transient and nothing else: the
// errors this stack really raises, not the message texts of another platform's client.
TEST(RetryWrappersTest, RepeatsTheCloudsTransientCodesAndNeverARefusal)
{
    struct Case {
        const char *name;
        std::function<void()> fail;
        bool repeated;
    };
    const QList<Case> cases{
        {"unavailable", [] { throw CloudError(cloud_codes::unavailable, u"the service is down"_s); }, true},
        {"deadline-exceeded", [] { throw CloudError(cloud_codes::deadlineExceeded, u"no answer"_s); }, true},
        {"resource-exhausted", [] { throw CloudError(cloud_codes::resourceExhausted, u"quota"_s); }, true},
        {"aborted", [] { throw CloudError(cloud_codes::aborted, u"transaction lost a race"_s); }, true},
        {"permission-denied", [] { throw CloudError(cloud_codes::permissionDenied, u"no rights"_s); }, false},
        {"not-found", [] { throw CloudError(cloud_codes::notFound, u"missing"_s); }, false},
        {"invalid-argument", [] { throw CloudError(cloud_codes::invalidArgument, u"bad field"_s); }, false},
        {"unauthenticated", [] { throw CloudError(cloud_codes::unauthenticated, u"signed out"_s); }, false},
        // The old channel words in a message carry no meaning here.
        {"channel text without a code", [] { throw AppError(u"platform channel messages dropped"_s); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clock and run counter for each case keep one case's wait out of the next one's
        // figures.
        FakeClock clock;
        const Timestamp start = clock.now();
        int runs = 0;
        // A coroutine lambda's captures live in the closure, not in the coroutine frame, so this
        // named object has to outlive the drive call.
        std::function<QCoro::Task<int>()> operation = [&]() -> QCoro::Task<int> {
            if (++runs == 1)
                c.fail();
            co_return 7;
        };
        if (c.repeated) {
            EXPECT_EQ(test::drive(executeFirestoreOperationSafely<int>(operation, 5, clock), clock), 7);
            EXPECT_EQ(runs, 2);
            // One wait of 2 s plus 100 ms before the second run.
            EXPECT_GE(clock.now().millisSince(start), 2100);
            // The upper bound catches an extra wait: a second one of 2100 ms would end at 4200.
            EXPECT_LT(clock.now().millisSince(start), 2300);
        } else {
            // Five attempts are allowed here too, so a single run shows that the error's kind
            // stopped the repeats, not the limit.
            EXPECT_THROW(test::drive(executeFirestoreOperationSafely<int>(operation, 5, clock), clock), AppError);
            EXPECT_EQ(runs, 1);
        }
    }
}

TEST(RetryWrappersTest, ATransientErrorThatLastsIsPassedOnAfterTheLastAttempt)
{
    FakeClock clock;
    int runs = 0;
    std::function<QCoro::Task<void>()> operation = [&]() -> QCoro::Task<void> {
        ++runs;
        throw CloudError(cloud_codes::unavailable, u"down"_s);
        // Never reached, but it makes the lambda a coroutine; without it the body would be a plain
        // function that throws at the call.
        co_return;
    };
    try {
        test::drive(executeFirestoreOperationSafely<void>(operation, 3, clock), clock);
        // Without this, a normal return would skip the catch block and its check of the code.
        ADD_FAILURE() << "the error was swallowed";
    } catch (const AppError &e) {
        EXPECT_EQ(e.code(), cloud_codes::unavailable);
    }
    // The limit counts the first run too: 3 means one run and two repeats.
    EXPECT_EQ(runs, 3);
}
