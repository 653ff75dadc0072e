/*
 * Repeats a callback by booking one timer at a time on the clock, each frame booking the next. The
 * first frame comes 16 ms after start(), not at once.
 */
#include "shared/widgets/frame_ticker.h"

namespace norvale {

FrameTicker::FrameTicker(std::function<void()> onFrame, QObject *parent)
    : QObject(parent), m_clock(&Clock::system()), m_onFrame(std::move(onFrame))
{
}

FrameTicker::~FrameTicker()
{
    m_next.cancel();
}

void FrameTicker::setClock(Clock *clock)
{
    const bool running = m_running;
    // Restarting takes a new start time, since times from two clocks can't be compared;
    // elapsedMs() begins again at 0.
    stop();
    m_clock = clock ? clock : &Clock::system();
    if (running)
        start();
}

void FrameTicker::start()
{
    if (m_running)
        return;
    m_running = true;
    m_startedAt = m_clock->now();
    scheduleNext();
}

void FrameTicker::stop()
{
    m_running = false;
    m_next.cancel();
}

std::int64_t FrameTicker::elapsedMs() const
{
    return m_running ? m_clock->now().millisSince(m_startedAt) : 0;
}

void FrameTicker::scheduleNext()
{
    m_next = m_clock->callAfter(kFrame, this, [this] {
        if (!m_running)
            return;
        if (m_onFrame)
            m_onFrame();
        scheduleNext();
    });
}

} // namespace norvale
