#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace norvale::test {

// Runs `task` to its end while moving the fake clock in steps of 100 ms (at most 10 minutes of
// fake time), for paths that wait on the clock; gives its value or rethrows its failure.
template<typename T>
T drive(QCoro::Task<T> task, FakeClock &clock)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> &v, std::exception_ptr &e, bool &d) -> QCoro::Task<void> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    startDetached(wrapper(std::move(task), value, error, done), QStringLiteral("test task"));
    for (int round = 0; round < 6000 && !done; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    if (!done)
        throw std::runtime_error("the task never ended");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void drive(QCoro::Task<void> task, FakeClock &clock)
{
    auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    };
    drive(wrap(std::move(task)), clock);
}

} // namespace norvale::test
