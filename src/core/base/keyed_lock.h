#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <coroutine>
#include <deque>
#include <memory>

namespace norvale {

// Serialises asynchronous work per key (a stock change per "<shopId>_<productId>"): the holder of
// a key's guard runs alone; later acquirers wait in arrival order.
class KeyedLock {
    struct Slot {
        std::deque<std::coroutine_handle<>> waiters;
    };
    using Slots = QHash<QString, std::shared_ptr<Slot>>;

public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept;
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release();
        bool ownsLock() const { return m_lock != nullptr; }
        // Whether this guard holds `key` of `lock`.
        bool holds(const KeyedLock &lock, const QString &key) const { return m_lock == &lock && m_key == key; }

    private:
        friend class KeyedLock;
        Guard(KeyedLock *lock, QString key) : m_lock(lock), m_key(std::move(key)) {}
        KeyedLock *m_lock = nullptr;
        QString m_key;
    };

    KeyedLock() = default;
    KeyedLock(const KeyedLock &) = delete;
    KeyedLock &operator=(const KeyedLock &) = delete;

    QCoro::Task<Guard> acquire(QString key);
    bool isLocked(const QString &key) const { return m_slots.contains(key); }
    int waitingCount(const QString &key) const;

private:
    void releaseKey(const QString &key);

    Slots m_slots;
};

} // namespace norvale
