#pragma once

#include <QCoroTask>

#include <functional>
#include <optional>

namespace norvale {

// An asynchronous value a provider hands out: loaded on each ask, or once and kept.
template<typename T>
class AsyncProviderValue {
public:
    AsyncProviderValue(std::function<QCoro::Task<T>()> load, bool keep) : m_load(std::move(load)), m_keep(keep) {}
    QCoro::Task<T> value()
    {
        if (m_kept) {
            // A copy: the coroutine's return moves from what it is given.
            T kept = *m_kept;
            co_return kept;
        }
        T loaded = co_await m_load();
        if (m_keep)
            m_kept = loaded;
        co_return loaded;
    }
    void invalidate() { m_kept.reset(); }

private:
    std::function<QCoro::Task<T>()> m_load;
    bool m_keep;
    std::optional<T> m_kept;
};

} // namespace norvale
