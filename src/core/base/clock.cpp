/*
 * Schedules callbacks either on real Qt timers or on a list that moves only when told to. Both
 * clocks share a State between the handle and the pending call, so cancelling through any copy of
 * the handle stops the call. Sleeping is built on callAfter, so it follows whichever clock it is
 * used with.
 */
#include "core/base/clock.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace norvale {

void TimerHandle::cancel()
{
    if (!m_state || m_state->cancelled || m_state->fired)
        return;
    m_state->cancelled = true;
    if (m_state->onCancel)
        std::exchange(m_state->onCancel, nullptr)();
}

namespace {

struct SleepAwaiter {
    Clock &clock;
    std::chrono::milliseconds delay;

    // Only a negative delay continues at once; zero still suspends and goes through the clock.
    bool await_ready() const noexcept { return delay.count() < 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // No context is passed, so no object's destruction can drop the resume and leave the
        // coroutine suspended.
        clock.callAfter(delay, nullptr, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay)
{
    SleepAwaiter awaiter{*this, delay};
    co_await awaiter;
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

Timestamp SystemClock::now() const
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return Timestamp::fromMicros(micros);
}

TimerHandle SystemClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                   std::function<void()> callback)
{
    auto state = std::make_shared<TimerHandle::State>();
    // The timer has no parent and needs a running event loop in the calling thread; it deletes
    // itself on firing or on cancel.
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> guard(context);
    // A null guard alone can't tell a call made without a context from one whose context has been
    // destroyed.
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, guard, hasContext, cb = std::move(callback)] {
        timer->deleteLater();
        if (state->cancelled || (hasContext && !guard))
            return;
        // Set before the callback, so a cancel() made inside it does nothing.
        state->fired = true;
        state->onCancel = nullptr;
        cb();
    });
    QPointer<QTimer> timerGuard(timer);
    state->onCancel = [timerGuard] {
        if (timerGuard) {
            timerGuard->stop();
            timerGuard->deleteLater();
        }
    };
    timer->start(std::max<std::chrono::milliseconds>(delay, std::chrono::milliseconds(0)));
    return TimerHandle(state);
}

FakeClock::FakeClock(Timestamp start) : m_now(start) {}

TimerHandle FakeClock::callAfter(std::chrono::milliseconds delay, QObject *context,
                                 std::function<void()> callback)
{
    auto state = std::make_shared<TimerHandle::State>();
    const auto clamped = std::max<std::int64_t>(delay.count(), 0);
    m_pending.push_back(Pending{m_now.addMillis(clamped), m_sequence++, QPointer<QObject>(context),
                                context != nullptr, std::move(callback), state});
    return TimerHandle(state);
}

void FakeClock::advance(std::chrono::milliseconds delta)
{
    // The target is fixed up front, and each pass searches again because a callback may add or
    // cancel calls. With advance(100), a call due at 30 that schedules another 50 later sees that
    // one run at 80, and the clock ends at 100.
    const Timestamp target = m_now.addMillis(delta.count());
    for (;;) {
        std::erase_if(m_pending, [](const Pending &p) { return p.state->cancelled; });
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
            return std::tie(a.deadline, a.sequence) < std::tie(b.deadline, b.sequence);
        });
        if (next == m_pending.end() || next->deadline > target)
            break;
        // Taken out of the list before it runs, as a callback that schedules may reallocate the
        // vector.
        Pending due = std::move(*next);
        m_pending.erase(next);
        // The clock steps to the deadline first, so the callback reads its own due time and new
        // delays count from there.
        if (due.deadline > m_now)
            m_now = due.deadline;
        if (due.hasContext && !due.context)
            continue;
        due.state->fired = true;
        due.callback();
    }
    if (target > m_now)
        m_now = target;
}

void FakeClock::setNow(Timestamp now)
{
    // Calls wait for a span of time, as a system timer does, not for a time of day: each keeps
    // what was left of its wait when the clock is set.
    const std::int64_t shift = now.millisSince(m_now);
    // With the clock at 400 and a deadline of 1000, setting it to 5000 shifts the deadline to
    // 5600, still 600 away.
    for (Pending &p : m_pending)
        p.deadline = p.deadline.addMillis(shift);
    m_now = now;
}

int FakeClock::pendingCount() const
{
    // Cancelled entries stay listed until the next advance, so they are skipped here.
    return static_cast<int>(std::count_if(m_pending.begin(), m_pending.end(),
                                          [](const Pending &p) { return !p.state->cancelled; }));
}

std::int64_t FakeClock::millisUntilNext() const
{
    std::int64_t best = -1;
    for (const Pending &p : m_pending) {
        if (p.state->cancelled)
            continue;
        const std::int64_t wait = std::max<std::int64_t>(p.deadline.millisSince(m_now), 0);
        if (best < 0 || wait < best)
            best = wait;
    }
    return best;
}

} // namespace norvale
