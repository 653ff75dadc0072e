#pragma once

#include <QString>

namespace norvale::callable_protocol {

// The wire form of callable functions: a POST of {"data": ...} with "Authorization: Bearer
// <ID token>", answered by 200 {"result": ...} or by an error status with
// {"error": {"status": "NOT_FOUND", "message": "..."}}. The wire writes canonical upper-case
// statuses; the application works with the platform's lower-case codes.

// "NOT_FOUND" -> "not-found". A text that is not a canonical status passes unchanged.
QString codeFromStatus(const QString &status);
// "not-found" -> "NOT_FOUND"; an unknown code gives "INTERNAL".
QString statusFromCode(const QString &code);
// The HTTP status that carries a code ("not-found" -> 404); an unknown code gives 500.
int httpStatusForCode(const QString &code);
// The code a bare HTTP status stands for when the body holds none (404 -> "not-found").
QString codeFromHttpStatus(int httpStatus);

} // namespace norvale::callable_protocol
