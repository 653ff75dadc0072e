/*
 * Collects the keys changed in a watched box and calls onSettled once no change has come for the
 * length of the delay. One signal adds keys to m_keys and the other restarts the timer;
 * takeChangedKeys() hands the set over and starts a new one.
 */
#include "core/data/box_debouncer.h"

#include "core/services/local_storage_service.h"

namespace norvale {

BoxDebouncer::BoxDebouncer(LocalStorageService &localStorage, QString boxName, Clock &clock,
                           std::chrono::milliseconds delay, std::function<void()> onSettled, QObject *parent)
    : QObject(parent), m_localStorage(localStorage), m_boxName(std::move(boxName)), m_clock(clock), m_delay(delay),
      m_onSettled(std::move(onSettled))
{
}

BoxDebouncer::~BoxDebouncer()
{
    stop();
}

void BoxDebouncer::start()
{
    if (m_watch)
        return;
    m_watch = m_localStorage.watchBox(m_boxName);
    connect(m_watch.get(), &BoxWatch::entryChanged, this, &BoxDebouncer::onEntryChanged);
    connect(m_watch.get(), &BoxWatch::changed, this, &BoxDebouncer::onChanged);
}

void BoxDebouncer::stop()
{
    // Cancelled so that a pending onSettled doesn't run after stop().
    m_timer.cancel();
    m_watch.reset();
    // What changes while nobody watches is not known.
    m_keys.clear();
    m_keysLost = true;
}

std::optional<QSet<QString>> BoxDebouncer::takeChangedKeys()
{
    // None means that any key may have changed, unlike an empty set. After stop() and start() the
    // first call gives none, and the next one the keys heard since.
    QSet<QString> keys = std::exchange(m_keys, {});
    // From now on every change is heard, as long as the watch runs.
    const bool lost = std::exchange(m_keysLost, m_watch == nullptr);
    if (lost)
        return std::nullopt;
    return keys;
}

void BoxDebouncer::onEntryChanged(const QString &key)
{
    if (m_keysLost)
        return;
    if (m_keys.size() >= kMaxKeys) {
        m_keys.clear();
        m_keysLost = true;
        return;
    }
    m_keys.insert(key);
}

void BoxDebouncer::onChanged()
{
    ++m_changesHeard;
    m_timer.cancel();
    // With a delay of 100 ms, changes at 0, 60 and 120 ms give one call at 220 ms.
    m_timer = m_clock.callAfter(m_delay, this, [this] {
        if (m_onSettled)
            m_onSettled();
    });
}

} // namespace norvale
