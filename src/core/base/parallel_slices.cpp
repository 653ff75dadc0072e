/*
 * Cuts an index range into consecutive slices and maps a callback over them on a pool that lives
 * only for this call.
 */
#include "core/base/parallel_slices.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace norvale {

void forEachSlice(std::size_t count, const std::function<void(std::size_t, std::size_t)> &work, std::size_t slice)
{
    // An empty range also ends here, so work still runs once, with (0, 0).
    if (count <= slice) {
        work(0, count);
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> slices;
    // 2500 items in slices of 1024 give [0, 1024), [1024, 2048) and [2048, 2500).
    for (std::size_t begin = 0; begin < count; begin += slice)
        slices.emplace_back(begin, std::min(count, begin + slice));
    QThreadPool pool;
    pool.setMaxThreadCount(static_cast<int>(std::min<std::size_t>(slices.size(), std::max(1, QThread::idealThreadCount()))));
    QtConcurrent::blockingMap(&pool, slices, [&work](std::pair<std::size_t, std::size_t> &s) { work(s.first, s.second); });
}

} // namespace norvale
