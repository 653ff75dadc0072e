#pragma once

#include "core/base/async.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace norvale::test {

// A task started now and left running while the test moves the fake clock or its servers answer.
template<typename T>
class RunningTask {
public:
    explicit RunningTask(QCoro::Task<T> task) : m_state(std::make_shared<State>())
    {
        startDetached(run(std::move(task), m_state), QStringLiteral("test task"));
    }
    bool finished() const { return m_state->done; }
    // Waits (events only) until the task ends; its value, or its exception rethrown.
    T result()
    {
        EXPECT_TRUE(processEventsUntil([&] { return m_state->done; })) << "task did not finish";
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if (!m_state->value)
            throw std::runtime_error("the task did not finish");
        return std::move(*m_state->value);
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

} // namespace norvale::test
