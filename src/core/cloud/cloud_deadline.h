/*
 * Races a task against a timer on a given clock. withDeadline starts driveDeadline, which awaits
 * the task and records its value or exception in a shared state; if that isn't done at once,
 * withDeadline sets the timer and suspends. Whichever side comes first resumes it. Shared
 * ownership keeps the state alive, so a task that ends late still has somewhere to write. There
 * are no locks: the task and the timer must resume on the same thread.
 */
#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_error_codes.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace norvale {

namespace detail {
// A void task stores a bool, since std::optional can't hold void.
template<typename T>
struct DeadlineState {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;
    bool timedOut = false;
    // Whoever resumes this swaps it out first, so the waiter is resumed only once.
    std::coroutine_handle<> waiter;
    TimerHandle timer;
};

template<typename T>
QCoro::Task<void> driveDeadline(QCoro::Task<T> task, std::shared_ptr<DeadlineState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    // Must come before the resume: withDeadline reads it on waking to tell a result from a
    // time-out.
    state->finished = true;
    state->timer.cancel();
    if (auto waiter = std::exchange(state->waiter, {}))
        waiter.resume();
}

template<typename T>
struct DeadlineAwaiter {
    std::shared_ptr<DeadlineState<T>> state;
    bool await_ready() const noexcept { return state->finished || state->timedOut; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
};
} // namespace detail

// Awaits `task` for at most `limit` on `clock`; past it, fails with CloudError
// "deadline-exceeded". The task itself runs on: a write that timed out may still apply, as it
// may on the platform.
template<typename T>
QCoro::Task<T> withDeadline(Clock &clock, std::chrono::milliseconds limit, QCoro::Task<T> task, QString what = {})
{
    auto state = std::make_shared<detail::DeadlineState<T>>();
    // QCoro runs a coroutine on the call up to its first suspension, so a task that needs no
    // waiting is finished by the next line and no timer is set.
    [[maybe_unused]] auto driver = detail::driveDeadline<T>(std::move(task), state);
    if (!state->finished) {
        state->timer = clock.callAfter(limit, nullptr, [state] {
            if (state->finished)
                return;
            state->timedOut = true;
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
        });
        // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
        detail::DeadlineAwaiter<T> awaiter{state};
        co_await awaiter;
    }
    // Waking with the task unfinished means that the timer won.
    if (!state->finished)
        throw CloudError(cloud_codes::deadlineExceeded,
                         QStringLiteral("Deadline exceeded after %1 ms%2")
                             .arg(limit.count())
                             .arg(what.isEmpty() ? QString() : QStringLiteral(": ") + what));
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace norvale
