/*
 * Checks the mapping between the callable protocol's status names, the client's error codes and
 * HTTP statuses. One table is run through the conversions from status to code, code to status and
 * code to HTTP status, and single checks then cover the way back from HTTP and the fallbacks for
 * unknown input.
 */
#include "core/cloud/callable_protocol.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(CallableProtocolTest, StatusesCodesAndHttpStatusesCorrespond)
{
    struct Case {
        QString status;
        QString code;
        int http;
    };
    const std::vector<Case> cases{
        {u"NOT_FOUND"_s, u"not-found"_s, 404},       {u"PERMISSION_DENIED"_s, u"permission-denied"_s, 403},
        {u"UNAUTHENTICATED"_s, u"unauthenticated"_s, 401}, {u"RESOURCE_EXHAUSTED"_s, u"resource-exhausted"_s, 429},
        {u"DEADLINE_EXCEEDED"_s, u"deadline-exceeded"_s, 504}, {u"UNAVAILABLE"_s, u"unavailable"_s, 503},
        {u"FAILED_PRECONDITION"_s, u"failed-precondition"_s, 400}, {u"ALREADY_EXISTS"_s, u"already-exists"_s, 409},
    };
    // Each pair is converted in both directions, so a row changed on one side alone fails.
    for (const Case &c : cases) {
        EXPECT_EQ(callable_protocol::codeFromStatus(c.status), c.code);
        EXPECT_EQ(callable_protocol::statusFromCode(c.code), c.status);
        EXPECT_EQ(callable_protocol::httpStatusForCode(c.code), c.http);
    }
    // Texts that are not canonical statuses pass unchanged; unknown codes travel as INTERNAL.
    EXPECT_EQ(callable_protocol::codeFromStatus(u"permission-denied"_s), u"permission-denied"_s);
    // Matching is case-sensitive: Not_Found is not taken for NOT_FOUND and comes back as it is.
    EXPECT_EQ(callable_protocol::codeFromStatus(u"Not_Found"_s), u"Not_Found"_s);
    EXPECT_EQ(callable_protocol::statusFromCode(u"made-up"_s), u"INTERNAL"_s);
    EXPECT_EQ(callable_protocol::httpStatusForCode(u"made-up"_s), 500);
    EXPECT_EQ(callable_protocol::codeFromHttpStatus(404), u"not-found"_s);
    // 418 has no code of its own and falls back to internal, the counterpart of the 500 given to
    // an unknown code.
    EXPECT_EQ(callable_protocol::codeFromHttpStatus(418), u"internal"_s);
}

} // namespace
} // namespace norvale
