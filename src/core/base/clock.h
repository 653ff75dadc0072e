#pragma once

#include "core/base/timestamp.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace norvale {

// A scheduled call of a Clock. Cancelling is idempotent; a call whose context object is gone
// is never made.
class TimerHandle {
public:
    struct State {
        bool cancelled = false;
        bool fired = false;
        std::function<void()> onCancel;
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void cancel();
    bool isActive() const { return m_state && !m_state->cancelled && !m_state->fired; }

private:
    std::shared_ptr<State> m_state;
};

// Every timer, time-out, back-off and debounce of the application goes through a Clock, so tests
// drive time with FakeClock instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Timestamp now() const = 0;
    virtual TimerHandle callAfter(std::chrono::milliseconds delay, QObject *context,
                                  std::function<void()> callback) = 0;

    // Resumes the awaiting coroutine after `delay` on this clock.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay);

    // The process's real clock.
    static Clock &system();
};

class SystemClock final : public Clock {
public:
    Timestamp now() const override;
    TimerHandle callAfter(std::chrono::milliseconds delay, QObject *context,
                          std::function<void()> callback) override;
};

// A clock that moves only when a test advances it. Calls fall due in deadline order (equal
// deadlines in the order they were scheduled); a call scheduled while advancing fires in the same
// advance when its deadline is reached.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Timestamp start = Timestamp::fromMillis(1'765'000'000'000));

    Timestamp now() const override { return m_now; }
    TimerHandle callAfter(std::chrono::milliseconds delay, QObject *context,
                          std::function<void()> callback) override;

    void advance(std::chrono::milliseconds delta);
    // Sets the time of day; pending calls keep their remaining wait, and nothing fires.
    void setNow(Timestamp now);
    int pendingCount() const;
    // Milliseconds until the earliest active call, or -1 when none is scheduled.
    std::int64_t millisUntilNext() const;

private:
    struct Pending {
        Timestamp deadline;
        std::uint64_t sequence;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> callback;
        std::shared_ptr<TimerHandle::State> state;
    };

    Timestamp m_now;
    std::uint64_t m_sequence = 0;
    std::vector<Pending> m_pending;
};

} // namespace norvale
