#pragma once

#include "core/base/clock.h"

#include <QObject>

#include <functional>

namespace norvale {

// Drives an animation frame by frame through a Clock, so animated views (spinners, shimmer) run on
// the same time source as every other timer and tests can step them with a FakeClock.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFrame{16};

    explicit FrameTicker(std::function<void()> onFrame, QObject *parent = nullptr);
    ~FrameTicker() override;

    void setClock(Clock *clock);
    Clock &clock() const { return *m_clock; }

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // Milliseconds since start() on the ticker's clock (0 when stopped).
    std::int64_t elapsedMs() const;

private:
    void scheduleNext();

    Clock *m_clock;
    std::function<void()> m_onFrame;
    TimerHandle m_next;
    Timestamp m_startedAt;
    bool m_running = false;
};

} // namespace norvale
