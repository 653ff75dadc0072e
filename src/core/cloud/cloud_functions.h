#pragma once

#include "core/base/app_error.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>

namespace norvale {

// A backend function's failure: the platform's lower-case code ("not-found", "unavailable",
// "permission-denied", ...) and the function's message. Both the functions client and the
// application's own function caller raise this kind, so callers handle them alike.
class FunctionsError : public CloudError {
public:
    FunctionsError(QString code, QString message) : CloudError(std::move(code), std::move(message)) {}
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
