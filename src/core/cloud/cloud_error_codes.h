/*
 * Names the cloud error codes once, so that code which throws one and code which tests for it
 * share a constant instead of retyping the text.
 */
#pragma once

#include <QString>

namespace norvale::cloud_codes {

// The platform's error codes, lower-case as the platform names them.
inline const QString permissionDenied = QStringLiteral("permission-denied");
inline const QString notFound = QStringLiteral("not-found");
inline const QString alreadyExists = QStringLiteral("already-exists");
inline const QString unavailable = QStringLiteral("unavailable");
// Raised by withDeadline; the work it gave up on may still complete.
inline const QString deadlineExceeded = QStringLiteral("deadline-exceeded");
// The only code on which CloudDatabase::runTransaction tries again.
inline const QString aborted = QStringLiteral("aborted");
inline const QString resourceExhausted = QStringLiteral("resource-exhausted");
inline const QString cancelled = QStringLiteral("cancelled");
inline const QString invalidArgument = QStringLiteral("invalid-argument");
inline const QString failedPrecondition = QStringLiteral("failed-precondition");
inline const QString unauthenticated = QStringLiteral("unauthenticated");
inline const QString internal = QStringLiteral("internal");

} // namespace norvale::cloud_codes
