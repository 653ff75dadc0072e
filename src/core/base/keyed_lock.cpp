#include "core/base/keyed_lock.h"

#include <QTimer>

namespace norvale {

KeyedLock::Guard::Guard(Guard &&other) noexcept
    : m_lock(std::exchange(other.m_lock, nullptr)), m_key(std::move(other.m_key))
{
}

KeyedLock::Guard &KeyedLock::Guard::operator=(Guard &&other) noexcept
{
    if (this != &other) {
        release();
        m_lock = std::exchange(other.m_lock, nullptr);
        m_key = std::move(other.m_key);
    }
    return *this;
}

void KeyedLock::Guard::release()
{
    if (auto *lock = std::exchange(m_lock, nullptr))
        lock->releaseKey(m_key);
}

namespace {
struct WaitTurn {
    std::shared_ptr<void> keepAlive;
    std::deque<std::coroutine_handle<>> &queue;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { queue.push_back(handle); }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<KeyedLock::Guard> KeyedLock::acquire(QString key)
{
    auto it = m_slots.find(key);
    if (it == m_slots.end()) {
        m_slots.insert(key, std::make_shared<Slot>());
        co_return Guard(this, key);
    }
    std::shared_ptr<Slot> slot = it.value();
    // Ownership passes straight from the releasing guard to the first waiter.
    // A named awaiter: GCC 12 destroys a braced temporary awaiter twice, which would drop the
    // slot's reference count once too often.
    WaitTurn turn{slot, slot->waiters};
    co_await turn;
    co_return Guard(this, key);
}

int KeyedLock::waitingCount(const QString &key) const
{
    const auto slot = m_slots.value(key);
    return slot ? static_cast<int>(slot->waiters.size()) : 0;
}

void KeyedLock::releaseKey(const QString &key)
{
    auto it = m_slots.find(key);
    if (it == m_slots.end())
        return;
    std::shared_ptr<Slot> slot = it.value();
    if (slot->waiters.empty()) {
        m_slots.erase(it);
        return;
    }
    std::coroutine_handle<> next = slot->waiters.front();
    slot->waiters.pop_front();
    // Resume from the event loop, not inside the releasing frame, so a long chain of waiters never
    // nests on the stack.
    QTimer::singleShot(0, [next] { next.resume(); });
}

} // namespace norvale
