#pragma once

#include <cstddef>
#include <functional>

namespace norvale {

// Runs work(begin, end) over slices of [0, count) on threads of its own and waits for them all.
// The threads have ended when it returns: a process that forks later (a writer child of the crash
// tests) must hold no pool thread that its child would wait for in vain. A count of one slice or
// less runs on the calling thread, where handing it out would cost more than it saves. `work`
// must not throw.
void forEachSlice(std::size_t count, const std::function<void(std::size_t begin, std::size_t end)> &work,
                  std::size_t slice = 1024);

} // namespace norvale
