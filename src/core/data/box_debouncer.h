#pragma once

#include "core/base/clock.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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

    // The keys written or deleted since the last call, or none when they are not all known: the
    // watch was stopped meanwhile, or more than kMaxKeys changed (a fill is read whole anyway).
    std::optional<QSet<QString>> takeChangedKeys();
    static constexpr qsizetype kMaxKeys = 10'000;
    // How many changes the watch has heard since it was made: equal numbers at two moments mean
    // the box was not written in between (while the watch ran).
    quint64 changesHeard() const { return m_changesHeard; }

private:
    void onChanged();
    void onEntryChanged(const QString &key);

    LocalStorageService &m_localStorage;
    QString m_boxName;
    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::function<void()> m_onSettled;
    std::unique_ptr<BoxWatch> m_watch;
    TimerHandle m_timer;
    QSet<QString> m_keys;
    bool m_keysLost = true;
    quint64 m_changesHeard = 0;
};

} // namespace norvale
