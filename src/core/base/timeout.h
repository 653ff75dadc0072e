#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace norvale {

namespace detail {
template<typename T>
struct RaceState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;

    void finish()
    {
        if (done)
            return;
        done = true;
        if (auto w = std::exchange(waiter, nullptr))
            w.resume();
    }
};

template<>
struct RaceState<void> {
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;

    void finish()
    {
        if (done)
            return;
        done = true;
        if (auto w = std::exchange(waiter, nullptr))
            w.resume();
    }
};

template<typename T>
struct RaceAwaiter {
    std::shared_ptr<RaceState<T>> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const noexcept {}
};

template<typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            auto result = co_await std::move(task);
            if (!state->done)
                state->value.emplace(std::move(result));
        }
    } catch (...) {
        if (!state->done)
            state->error = std::current_exception();
    }
    state->finish();
}
} // namespace detail

// The error of an operation that gave no answer in time.
class TimeoutError : public NetworkError {
public:
    explicit TimeoutError(QString message) : NetworkError(std::move(message), QStringLiteral("deadline-exceeded")) {}
};

// Awaits `task` for at most `timeout` on `clock`. On time-out throws TimeoutError(message); the
// task itself is not cancelled, and whatever it later returns or throws is dropped.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, Clock &clock, std::chrono::milliseconds timeout, QString message)
{
    auto state = std::make_shared<detail::RaceState<T>>();
    bool timedOut = false;
    auto timer = clock.callAfter(timeout, nullptr, [state, &timedOut] {
        if (!state->done) {
            timedOut = true;
            state->finish();
        }
    });
    // Started after the timer so a task that finishes at once still wins.
    [[maybe_unused]] auto runner = detail::runInto<T>(std::move(task), state);
    // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
    detail::RaceAwaiter<T> awaiter{state};
    co_await awaiter;
    timer.cancel();
    if (timedOut)
        throw TimeoutError(std::move(message));
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

} // namespace norvale
