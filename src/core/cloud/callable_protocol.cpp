/*
 * Translates error names between the wire's upper-case statuses, the application's lower-case
 * codes and HTTP numbers. Three lookups scan one shared table, so a row added there serves them
 * all. The fourth, from a bare HTTP number, is a separate switch, because several rows share a
 * number and the table can't be read backwards. No lookup fails: each has a fallback for input it
 * doesn't know.
 */
#include "core/cloud/callable_protocol.h"

#include <array>

using namespace Qt::StringLiterals;

namespace norvale::callable_protocol {

namespace {
struct Entry {
    const char16_t *status;
    const char16_t *code;
    int http;
};

// Statuses and codes are unique here, but 400, 409 and 500 each stand in more than one row.
constexpr std::array<Entry, 16> kTable{{
    {u"CANCELLED", u"cancelled", 499},
    {u"UNKNOWN", u"unknown", 500},
    {u"INVALID_ARGUMENT", u"invalid-argument", 400},
    {u"DEADLINE_EXCEEDED", u"deadline-exceeded", 504},
    {u"NOT_FOUND", u"not-found", 404},
    {u"ALREADY_EXISTS", u"already-exists", 409},
    {u"PERMISSION_DENIED", u"permission-denied", 403},
    {u"RESOURCE_EXHAUSTED", u"resource-exhausted", 429},
    {u"FAILED_PRECONDITION", u"failed-precondition", 400},
    {u"ABORTED", u"aborted", 409},
    {u"OUT_OF_RANGE", u"out-of-range", 400},
    {u"UNIMPLEMENTED", u"unimplemented", 501},
    {u"INTERNAL", u"internal", 500},
    {u"UNAVAILABLE", u"unavailable", 503},
    {u"DATA_LOSS", u"data-loss", 500},
    {u"UNAUTHENTICATED", u"unauthenticated", 401},
}};
} // namespace

QString codeFromStatus(const QString &status)
{
    for (const Entry &e : kTable) {
        if (status == QStringView(e.status))
            return QString::fromUtf16(e.code);
    }
    return status;
}

QString statusFromCode(const QString &code)
{
    for (const Entry &e : kTable) {
        if (code == QStringView(e.code))
            return QString::fromUtf16(e.status);
    }
    return u"INTERNAL"_s;
}

int httpStatusForCode(const QString &code)
{
    for (const Entry &e : kTable) {
        if (code == QStringView(e.code))
            return e.http;
    }
    return 500;
}

QString codeFromHttpStatus(int httpStatus)
{
    switch (httpStatus) {
    case 400: return u"invalid-argument"_s;
    case 401: return u"unauthenticated"_s;
    case 403: return u"permission-denied"_s;
    case 404: return u"not-found"_s;
    // Both "already-exists" and "aborted" are sent as 409, so an "already-exists" reduced to its
    // number comes back as "aborted".
    case 409: return u"aborted"_s;
    case 429: return u"resource-exhausted"_s;
    case 499: return u"cancelled"_s;
    case 501: return u"unimplemented"_s;
    case 503: return u"unavailable"_s;
    case 504: return u"deadline-exceeded"_s;
    // Takes 500 as well as unlisted numbers such as 502.
    default: return u"internal"_s;
    }
}

} // namespace norvale::callable_protocol
