#include "core/base/large_page_heap.h"

// First, so that the C library has said who it is before the test below.
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#endif

namespace norvale {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

constexpr const char *kTunables = "GLIBC_TUNABLES";
constexpr const char *kHugePages = "glibc.malloc.hugetlb=1";
// How far a heap grows past what a request needs. The default (128 KiB) makes the threads that
// decode a large box grow their heaps a few thousand times each, every time a system call and a
// fresh mapping; most of a start's processor time went there. Memory grown and not touched costs
// nothing.
constexpr int kTopPad = 64 * 1024 * 1024;

// "always" or "madvise" is chosen; "never" (or no such file) makes the setting useless.
bool kernelOffersHugePages()
{
    std::FILE *file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!file)
        return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read && (std::strstr(line, "[always]") || std::strstr(line, "[madvise]"));
}

} // namespace

void useLargePageHeap(char **argv)
{
    // Set in this process whether or not it starts again: a restarted one comes back here.
    mallopt(M_TOP_PAD, kTopPad);
    const char *current = std::getenv(kTunables);
    // Already asked for (by this function before the restart, or by whoever started us): done.
    // A C library that ignores the setting finds it set too, so there is never a second restart.
    if (current && std::strstr(current, "glibc.malloc.hugetlb"))
        return;
    if (!argv || !kernelOffersHugePages())
        return;
    std::string value = current && *current ? std::string(current) + ':' + kHugePages : std::string(kHugePages);
    if (setenv(kTunables, value.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not restarted: go on as we are, with the setting left for any child (it is harmless there).
}

#else

void useLargePageHeap(char **) {}

#endif

} // namespace norvale
