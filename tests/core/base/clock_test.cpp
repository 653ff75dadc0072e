/*
 * Drives a manually advanced clock and checks that scheduled calls and sleeping coroutines run
 * when virtual time reaches their deadline, with no real waiting. The fake-clock tests schedule
 * work first and then call advance(), which runs what has come due before it returns, so
 * assertions can follow directly. The last test sleeps on the system clock instead.
 */
#include "core/base/async.h"
#include "core/base/clock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using norvale::FakeClock;
using norvale::Timestamp;

TEST(FakeClockTest, FiresCallsInDeadlineOrderWithinOneAdvance)
{
    FakeClock clock;
    const Timestamp start = clock.now();
    std::vector<std::pair<int, std::int64_t>> fired;
    // The clock is read when the call runs, so an entry holds the moment of firing and not the end
    // of the advance.
    auto record = [&](int id) { return [&, id] { fired.emplace_back(id, clock.now().millisSince(start)); }; };
    clock.callAfter(300ms, nullptr, record(3));
    clock.callAfter(100ms, nullptr, record(1));
    clock.callAfter(100ms, nullptr, record(2));  // same deadline: scheduling order
    clock.callAfter(100ms, nullptr, [&] { clock.callAfter(50ms, nullptr, record(4)); });  // scheduled while advancing

    clock.advance(200ms);
    EXPECT_EQ(fired, (std::vector<std::pair<int, std::int64_t>>{{1, 100}, {2, 100}, {4, 150}}));
    EXPECT_EQ(clock.now().millisSince(start), 200);
    EXPECT_EQ(clock.pendingCount(), 1);
    EXPECT_EQ(clock.millisUntilNext(), 100);

    clock.advance(100ms);
    EXPECT_EQ(fired.back(), std::make_pair(3, std::int64_t{300}));
    EXPECT_EQ(clock.millisUntilNext(), -1);
}

TEST(FakeClockTest, CancelledCallsAndDeadContextsNeverFire)
{
    FakeClock clock;
    int calls = 0;
    auto handle = clock.callAfter(10ms, nullptr, [&] { ++calls; });
    EXPECT_TRUE(handle.isActive());
    handle.cancel();
    EXPECT_FALSE(handle.isActive());

    auto context = std::make_unique<QObject>();
    clock.callAfter(10ms, context.get(), [&] { ++calls; });
    // Destroying the context ahead of the 10 ms deadline must drop the call, though the clock then
    // moves a full second.
    context.reset();

    clock.advance(1s);
    EXPECT_EQ(calls, 0);
}

TEST(FakeClockTest, SleepResumesOnlyWhenTimeReachesTheDeadline)
{
    FakeClock clock;
    bool resumed = false;
    auto task = [&]() -> QCoro::Task<void> {
        co_await clock.sleep(5s);
        resumed = true;
    }();
    clock.advance(4999ms);
    EXPECT_FALSE(resumed);
    clock.advance(1ms);
    EXPECT_TRUE(resumed);
    norvale::waitFor(std::move(task));
}

TEST(SystemClockTest, SleepWaitsRealTime)
{
    auto &clock = norvale::Clock::system();
    const Timestamp before = clock.now();
    norvale::waitFor(clock.sleep(30ms));
    // The bound is 29, so a wait measured one millisecond short still passes.
    EXPECT_GE(clock.now().millisSince(before), 29);
}
