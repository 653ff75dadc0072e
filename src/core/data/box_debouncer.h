#pragma once

#include "core/base/clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace norvale {

class BoxWatch;
class LocalStorageService;

// Watches one box and calls back once a burst of changes has been quiet for `delay`: a bootstrap
// or a merge saves items one by one, and the views want one re-read, not one per item.
class BoxDebouncer : public QObject {
    Q_OBJECT
public:
    BoxDebouncer(LocalStorageService &localStorage, QString boxName, Clock &clock, std::chrono::milliseconds delay,
                 std::function<void()> onSettled, QObject *parent = nullptr);
    ~BoxDebouncer() override;

    void start();
    // Ends the watch and drops a pending call.
    void stop();
    bool isWatching() const { return m_watch != nullptr; }

private:
    void onChanged();

    LocalStorageService &m_localStorage;
    QString m_boxName;
    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::function<void()> m_onSettled;
    std::unique_ptr<BoxWatch> m_watch;
    TimerHandle m_timer;
};

} // namespace norvale
