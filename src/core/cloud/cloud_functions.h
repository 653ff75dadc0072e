#pragma once

#include "core/base/app_error.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace norvale {

// What came back from a backend function that failed, for callers that tell the user the
// server's own words: the HTTP status (0 when no answer came: offline, no connection, the
// time-out), whether the body was a JSON object, and the text its error object's "message" held
// (none when it held no text there).
struct FunctionAnswer {
    int httpStatus = 0;
    bool isJsonObject = false;
    std::optional<QString> errorMessage;
};

// A backend function's failure: the platform's lower-case code ("not-found", "unavailable",
// "permission-denied", ...) and the function's message. Both the functions client and the
// application's own function caller raise this kind, so callers handle them alike.
class FunctionsError : public CloudError {
public:
    FunctionsError(QString code, QString message, FunctionAnswer answer = {})
        : CloudError(std::move(code), std::move(message)), m_answer(std::move(answer)) {}

    const FunctionAnswer &answer() const { return m_answer; }

private:
    FunctionAnswer m_answer;
};

// Callable backend functions by name.
class CloudFunctions : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{70'000};

    using QObject::QObject;
    ~CloudFunctions() override = default;

    // Calls the function with the signed-in account's ID token (none when signed out) and
    // gives its result; throws FunctionsError, "deadline-exceeded" after `timeout`.
    virtual QCoro::Task<QVariant> call(QString name, QVariant data,
                                       std::chrono::milliseconds timeout = kDefaultTimeout) = 0;
};

} // namespace norvale
