#include "core/base/secure_random.h"

#include "core/base/app_error.h"

#include <QCoreApplication>

#include <openssl/rand.h>
#include <pthread.h>

#include <atomic>
#include <cstring>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr std::size_t kBlock = 4096;
// Larger requests go to the generator directly: they are rare, and they would empty the block.
constexpr std::size_t kLargestFromBlock = kBlock / 8;

// Bumped in a forked child; read on every draw, so an atomic load replaces the system call that
// asking for the process id costs each time.
std::atomic<unsigned> g_forks{0};

void countFork()
{
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

void fromGenerator(unsigned char *out, std::size_t size)
{
    if (RAND_bytes(out, static_cast<int>(size)) != 1)
        throw AppError(u"no secure random bytes"_s);
}

struct Block {
    unsigned char bytes[kBlock];
    std::size_t used = kBlock;
    unsigned filledAt = 0;
    qint64 owner = 0;
};

} // namespace

void secureRandomBytes(void *out, std::size_t size)
{
    auto *to = static_cast<unsigned char *>(out);
    if (size > kLargestFromBlock) {
        fromGenerator(to, size);
        return;
    }
    static const bool watching = [] { return pthread_atfork(nullptr, nullptr, &countFork) == 0; }();
    thread_local Block block;
    const unsigned forks = g_forks.load(std::memory_order_relaxed);
    // Where the fork watch could not be set, the process id tells a child from its parent.
    const qint64 self = watching ? 0 : QCoreApplication::applicationPid();
    if (kBlock - block.used < size || block.filledAt != forks || block.owner != self) {
        fromGenerator(block.bytes, kBlock);
        block.used = 0;
        block.filledAt = forks;
        block.owner = self;
    }
    unsigned char *from = block.bytes + block.used;
    std::memcpy(to, from, size);
    // Each byte is handed out once: wipe it from the block.
    std::memset(from, 0, size);
    block.used += size;
}

QString randomUuidText()
{
    unsigned char b[16];
    secureRandomBytes(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    QString text(36, Qt::Uninitialized);
    char16_t *at = reinterpret_cast<char16_t *>(text.data());
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *at++ = u'-';
        *at++ = kHex[b[i] >> 4];
        *at++ = kHex[b[i] & 0x0f];
    }
    return text;
}

} // namespace norvale
