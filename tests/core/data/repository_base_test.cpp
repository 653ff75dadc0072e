// The repository base: bounded retries of cloud reads and the quick online test, on the fake clock.

#include "note_repository.h"
#include "repo_test_fixture.h"
#include "scripted_cloud.h"

#include <gtest/gtest.h>

#include <list>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// A connectivity service that answers after a delay on the clock, or fails.
class SlowMonitor final : public ConnectivityMonitor {
public:
    SlowMonitor(Clock &clock, ConnectionKinds kinds, std::chrono::milliseconds delay, bool fails = false)
        : m_clock(clock), m_kinds(std::move(kinds)), m_delay(delay), m_fails(fails) {}
    ConnectionKinds current() const override { return m_kinds; }
    // A delayed check resumes on the clock and only then reads the members, so the monitor must
    // outlive a check whose caller has given up on it.
    QCoro::Task<ConnectionKinds> check() override
    {
        if (m_delay > 0ms)
            co_await m_clock.sleep(m_delay);
        if (m_fails)
            throw AppError(u"no network service"_s);
        co_return m_kinds;
    }
    QCoro::Task<bool> lookupHost(QString, std::chrono::milliseconds) override { co_return true; }

private:
    Clock &m_clock;
    ConnectionKinds m_kinds;
    std::chrono::milliseconds m_delay;
    bool m_fails;
};

// Carries the number of the attempt that threw it, so a test can tell the last attempt's error
// from an earlier one.
class AttemptError : public AppError {
public:
    explicit AttemptError(int n) : AppError(u"attempt %1 failed"_s.arg(n)), attempt(n) {}
    int attempt;
};

class RepositoryBaseTest : public ::testing::Test {
protected:
    // The order matters: the dead letter store is built on the opened local store, and the sync
    // service takes references to the parts made before it. The queue looks its box up by name at
    // each call instead of holding it.
    RepositoryBaseTest()
    {
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        queue = std::make_unique<SyncQueue>([this] { return local->store()->openedBox(u"sync_queue"_s); }, clock);
        deadLetters = std::make_unique<DeadLetterStore>(*local->store(), [this] { return local->store()->openedBox(u"dead_letter"_s); },
                                                        [this] { return openExtraBox(*local, u"saga_dead_letters"_s); }, *queue, clock);
        writer = std::make_unique<CloudSyncWriter>(cloud, clock);
        reports = std::make_unique<CloudSyncReports>(cloud);
        sync = std::make_unique<SyncService>(*queue, *deadLetters, *writer, *reports, auth, connectivity, clock,
                                             SyncService::Options{});
    }

    // A null withAuth gives the repository no sign-in of its own, so it falls back to the default
    // set on BaseRepository. The monitor is passed by address and must outlive the repository.
    std::unique_ptr<NoteRepository> repository(ConnectivityMonitor &monitor, CloudAuth *withAuth = nullptr)
    {
        return std::make_unique<NoteRepository>(cloud, *local, *sync, openExtraBox(*local, u"notes"_s), withAuth,
                                                RepositoryEnvironment{&clock, &monitor});
    }

    // Runs the task while moving the clock 10 ms at a time; the outcome and when it came.
    template<typename T>
    struct Finished {
        std::optional<T> value;
        std::exception_ptr error;
        qint64 afterMs = -1;
    };
    template<typename T>
    Finished<T> runTimed(QCoro::Task<T> task)
    {
        Finished<T> result;
        const qint64 begin = clock.now().toMillis();
        bool done = false;
        // The coroutine gets its state as parameters, which live in its own frame. Captures would
        // live in the temporary lambda, which is gone after this statement while the task may
        // still be suspended.
        startDetached(
            [](QCoro::Task<T> t, Finished<T> *out, bool *flag) -> QCoro::Task<void> {
                try {
                    out->value.emplace(co_await std::move(t));
                } catch (...) {
                    // Keeping the exception lets the flag below be set as well, so a task that
                    // throws ends the stepping loop just as one that returns does.
                    out->error = std::current_exception();
                }
                *flag = true;
            }(std::move(task), &result, &done),
            u"timed task"_s);
        // Events are drained before the clock moves, so work that needs no waiting ends at 0 ms.
        // The limit is 10000 steps of 10 ms, 100 s of fake time, well above the 31.2 s expected of
        // the retry test.
        for (int step = 0; step < 10000 && !done; ++step) {
            drainEvents();
            if (done)
                break;
            clock.advance(10ms);
        }
        EXPECT_TRUE(done) << "the task never ended";
        result.afterMs = clock.now().toMillis() - begin;
        return result;
    }

    // Members are destroyed in reverse order, so the sync service goes first and the clock, cloud
    // and store outlive it. A new member belongs after whatever it refers to.
    FakeClock clock;
    TempDir dir;
    ScriptedCloud cloud;
    FakeAuth auth;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<LocalStorageService> local;
    std::unique_ptr<SyncQueue> queue;
    std::unique_ptr<DeadLetterStore> deadLetters;
    std::unique_ptr<CloudSyncWriter> writer;
    std::unique_ptr<CloudSyncReports> reports;
    std::unique_ptr<SyncService> sync;
};

TEST_F(RepositoryBaseTest, ExecuteWithRetryAttemptsWaitsAndRethrowsTheLastError)
{
    auto repo = repository(connectivity);
    struct Case {
        const char *name;
        int maxRetries;
        int failuresBeforeSuccess;  // -1: always fails
        int expectedAttempts;
        QList<qint64> expectedStarts;  // ms after the call
        int expectedErrorAttempt;      // 0: success
    };
    // The count is of attempts, not of repeats, so 1 means no second try. With 3, waits of 400 and
    // 800 ms put the starts at 0, 400 and 400 + 800 = 1200.
    const Case cases[] = {
        {"one retry: one attempt, no wait", 1, -1, 1, {0}, 1},
        {"fails twice then succeeds", 3, 2, 3, {0, 400, 1200}, 0},
        {"always fails: the third error", 3, -1, 3, {0, 400, 1200}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<qint64> starts;
        const qint64 begin = clock.now().toMillis();
        int attempts = 0;
        auto outcome = runTimed(repo->executeWithRetry<int>(
            [&]() -> QCoro::Task<int> {
                ++attempts;
                starts.append(clock.now().toMillis() - begin);
                if (c.failuresBeforeSuccess < 0 || attempts <= c.failuresBeforeSuccess)
                    throw AttemptError(attempts);
                co_return 42;
            },
            c.maxRetries));
        EXPECT_EQ(attempts, c.expectedAttempts);
        EXPECT_EQ(starts, c.expectedStarts);
        if (c.expectedErrorAttempt == 0) {
            EXPECT_EQ(outcome.value, 42);
        } else {
            ASSERT_TRUE(outcome.error);
            try {
                std::rethrow_exception(outcome.error);
            } catch (const AttemptError &e) {
                EXPECT_EQ(e.attempt, c.expectedErrorAttempt) << "the last attempt's own error";
            }
        }
    }
}

TEST_F(RepositoryBaseTest, ExecuteWithRetryTimesOutAnOperationThatNeverAnswers)
{
    auto repo = repository(connectivity);
    // The hour of sleep is longer than runTimed's 100 s, so the task can end in time only if the
    // attempts are cut off. No count is passed, so this also checks the default number of
    // attempts.
    auto outcome = runTimed(repo->executeWithRetry<int>([this]() -> QCoro::Task<int> {
        co_await clock.sleep(std::chrono::hours(1));
        co_return 1;
    }));
    ASSERT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const AppError &e) {
        EXPECT_EQ(e.code(), u"deadline-exceeded"_s);
    }
    EXPECT_EQ(outcome.afterMs, 31200) << "three times 10 s plus waits of 400 and 800 ms";

    // This operation would succeed at once, yet a count of 0 must give an error. There is no
    // failed attempt whose error could be rethrown, so the message is the retry helper's own.
    auto none = runTimed(repo->executeWithRetry<int>([]() -> QCoro::Task<int> { co_return 1; }, 0));
    ASSERT_TRUE(none.error);
    try {
        std::rethrow_exception(none.error);
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Failed after 0 retries"_s);
    }
}

TEST_F(RepositoryBaseTest, IsOnlineQuickJudgesTheConnectionKindsWithin200Ms)
{
    struct Case {
        const char *name;
        ConnectionKinds kinds;
        std::chrono::milliseconds delay;
        bool fails;
        bool online;
    };
    // The delays of 150 and 300 ms lie on either side of the 200 ms limit. A None in the list
    // outweighs the Wifi beside it, and a failing check counts as offline instead of throwing.
    const Case cases[] = {
        {"wifi", {ConnectionKind::Wifi}, 0ms, false, true},
        {"empty list", {}, 0ms, false, false},
        {"wifi and none", {ConnectionKind::Wifi, ConnectionKind::None}, 0ms, false, false},
        {"answer after 300 ms", {ConnectionKind::Wifi}, 300ms, false, false},
        {"answer after 150 ms", {ConnectionKind::Ethernet}, 150ms, false, true},
        {"check fails", {ConnectionKind::Wifi}, 0ms, true, false},
    };
    // Kept to the end: a late answer still arrives after its check gave up.
    std::list<SlowMonitor> monitors;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A std::list never moves its elements, so the check still sleeping from the 300 ms case
        // keeps a valid monitor while later cases add theirs.
        SlowMonitor &monitor = monitors.emplace_back(clock, c.kinds, c.delay, c.fails);
        auto repo = repository(monitor);
        auto outcome = runTimed(repo->isOnlineQuick());
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, c.online);
        // 200 ms for the limit plus one 10 ms step of runTimed.
        EXPECT_LE(outcome.afterMs, 210);
    }
}

TEST_F(RepositoryBaseTest, CurrentUserIdFallsBackToTheApplicationsSignIn)
{
    FakeAuth application;
    // The default is static and outlives this test, so it is set back to null at the end, before
    // the local object it points to is gone.
    BaseRepository::setDefaultAuth(&application);
    auto withoutOwn = repository(connectivity);
    EXPECT_FALSE(withoutOwn->currentUserId()) << "nobody signed in";
    application.signIn(u"u7"_s);
    EXPECT_EQ(withoutOwn->currentUserId(), u"u7"_s);

    FakeAuth own;
    own.signIn(u"u9"_s);
    auto withOwn = repository(connectivity, &own);
    EXPECT_EQ(withOwn->currentUserId(), u"u9"_s);
    BaseRepository::setDefaultAuth(nullptr);
}

} // namespace
} // namespace norvale::test
