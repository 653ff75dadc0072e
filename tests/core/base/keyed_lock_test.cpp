/*
 * Checks that coroutines asking for one key run one at a time in arrival order, while different
 * keys proceed together. The shared helper counts how many bodies are inside and sleeps on the
 * fake clock while holding its key, so overlap shows in maxInside and order in the log.
 */
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/keyed_lock.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using norvale::FakeClock;
using norvale::KeyedLock;

namespace {
// The key is a by-value parameter, so the suspended coroutine owns it; the lock, clock, log and
// counters are references and must outlive the task.
QCoro::Task<void> criticalSection(KeyedLock &lock, FakeClock &clock, QString key, int id,
                                  std::vector<QString> &log, int &inside, int &maxInside)
{
    auto guard = co_await lock.acquire(key);
    ++inside;
    maxInside = std::max(maxInside, inside);
    log.push_back(u"start %1"_s.arg(id));
    co_await clock.sleep(10ms);
    log.push_back(u"end %1"_s.arg(id));
    --inside;
}
} // namespace

TEST(KeyedLockTest, SerialisesWorkOnOneKeyInArrivalOrder)
{
    KeyedLock lock;
    FakeClock clock;
    std::vector<QString> log;
    int inside = 0, maxInside = 0;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(criticalSection(lock, clock, u"shop_p1"_s, i, log, inside, maxInside));
    // Calling the helper runs it up to its first wait, so task 0 already holds the key and the
    // other two queue.
    EXPECT_EQ(lock.waitingCount(u"shop_p1"_s), 2);

    // Three holders sleep 10 ms in turn, so one advance cannot finish them; ten rounds bound the
    // loop.
    for (int step = 0; step < 10 && log.size() < 6; ++step) {
        clock.advance(10ms);
        norvale::test::drainEvents();
    }
    EXPECT_EQ(maxInside, 1);
    EXPECT_EQ(log, (std::vector<QString>{u"start 0"_s, u"end 0"_s, u"start 1"_s, u"end 1"_s, u"start 2"_s, u"end 2"_s}));
    EXPECT_FALSE(lock.isLocked(u"shop_p1"_s));
}

TEST(KeyedLockTest, DifferentKeysDoNotWaitForEachOther)
{
    KeyedLock lock;
    FakeClock clock;
    std::vector<QString> log;
    int inside = 0, maxInside = 0;
    auto a = criticalSection(lock, clock, u"shop_a"_s, 1, log, inside, maxInside);
    auto b = criticalSection(lock, clock, u"shop_b"_s, 2, log, inside, maxInside);
    EXPECT_EQ(maxInside, 2);
    clock.advance(10ms);
    EXPECT_FALSE(lock.isLocked(u"shop_a"_s));
    EXPECT_FALSE(lock.isLocked(u"shop_b"_s));
}

TEST(KeyedLockTest, ReleasingEarlyHandsTheKeyOn)
{
    KeyedLock lock;
    auto first = norvale::waitFor(lock.acquire(u"k"_s));
    bool secondGot = false;
    auto second = [&]() -> QCoro::Task<void> {
        auto g = co_await lock.acquire(u"k"_s);
        secondGot = true;
    }();
    EXPECT_FALSE(secondGot);
    first.release();
    EXPECT_TRUE(norvale::test::processEventsUntil([&] { return secondGot; }));
    EXPECT_FALSE(lock.isLocked(u"k"_s));
}
