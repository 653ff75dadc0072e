#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace norvale {

// Records a failure of a task that nobody awaits. The crash log installs its recorder here at
// start-up; until then failures are only logged.
using UnhandledTaskErrorHandler = std::function<void(const QString &what, std::exception_ptr error)>;
void setUnhandledTaskErrorHandler(UnhandledTaskErrorHandler handler);

// Starts a task nobody awaits. A task started and left alone loses its exception, so every such
// task goes through here: a failure is logged and handed to the unhandled-task handler.
void startDetached(QCoro::Task<void> task, QString what);

namespace detail {
QCoro::Task<void> captureInto(QCoro::Task<void> task, std::exception_ptr &error);
void waitForVoid(QCoro::Task<void> task);

template<typename T>
QCoro::Task<void> captureValue(QCoro::Task<T> task, std::optional<T> &value, std::exception_ptr &error)
{
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace detail

// Runs a task to completion from synchronous code (tests, the rare synchronous caller) and
// rethrows its exception. QCoro::waitFor alone never returns when the task throws, so the task is
// awaited inside a wrapper that catches, and the error is rethrown after the wait.
template<typename T>
T waitFor(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    detail::waitForVoid(detail::captureValue(std::move(task), value, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void waitFor(QCoro::Task<void> task)
{
    std::exception_ptr error;
    detail::waitForVoid(detail::captureInto(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

// A short text for a caught exception, for log lines.
QString describeException(std::exception_ptr error);

} // namespace norvale
