#pragma once

namespace norvale {

// Backs the C library's heaps with transparent huge pages, on Linux with glibc where the kernel
// offers them: the allocator takes that setting only from its environment when a program starts,
// so the program is started again in place (same process, same arguments) with it set, once. The
// mirror of a large local store is a few hundred megabytes of small allocations, and touching
// them page by page was most of its opening time. Elsewhere, or when starting again fails, it
// returns and nothing changes. The heaps also grow in large steps (see the source). Call it first
// in main, before any thread or resource exists.
void useLargePageHeap(char **argv);

} // namespace norvale
