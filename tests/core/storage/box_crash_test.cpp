#include "storage_test_support.h"

#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>

using namespace Qt::StringLiterals;
using norvale::BoxOptions;
using norvale::BoxStore;
using norvale::WriteGroup;

namespace {

const QStringList kSaleBoxes{u"sales"_s, u"inventory_movements"_s, u"cost_layers"_s, u"cash_movements"_s};
const QString kCounterBox = u"sync_queue"_s;
const QString kCounterKey = u"last_group"_s;
constexpr std::int32_t kWriterFailed = -1;

BoxOptions crashOptions()
{
    return BoxOptions{norvale::test::fixedKey('x'), {}};
}

QString groupKey(int group)
{
    return u"g"_s + QString::number(group).rightJustified(6, QChar(u'0'));
}

int lastGroup(BoxStore &store)
{
    return store.openBox(kCounterBox, crashOptions())->get(kCounterKey).toInt();
}

bool writeAll(int fd, std::int32_t value)
{
    const char *p = reinterpret_cast<const char *>(&value);
    std::size_t left = sizeof value;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The child: an endless stream of sale-shaped write groups, each reported right after its commit.
[[noreturn]] void runWriter(const QString &directory, int reportFd)
{
    try {
        BoxStore store(directory);
        std::vector<std::shared_ptr<norvale::Box>> boxes;
        for (const QString &name : kSaleBoxes)
            boxes.push_back(store.openBox(name, crashOptions()));
        auto counter = store.openBox(kCounterBox, crashOptions());
        const QByteArray payload(1500, 'p');
        for (int group = counter->get(kCounterKey).toInt() + 1; group < 1000000; ++group) {
            WriteGroup writes(store);
            for (const auto &box : boxes)
                box->put(groupKey(group), QVariantMap{{u"group"_s, group}, {u"payload"_s, payload}});
            counter->put(kCounterKey, group);
            writes.commit();
            if (!writeAll(reportFd, group))
                ::_exit(3);
        }
    } catch (...) {
        writeAll(reportFd, kWriterFailed);
        ::_exit(2);
    }
    ::_exit(0);
}

// Reads one report; nullopt at the end of the pipe or when nothing came within the time-out.
std::optional<std::int32_t> readReport(int fd, int timeoutMs)
{
    std::int32_t value = 0;
    char *p = reinterpret_cast<char *>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t n = ::read(fd, p + got, sizeof value - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return value;
}

int threadCount()
{
    return static_cast<int>(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

unsigned crashSeed()
{
    const QByteArray fromEnvironment = qgetenv("NORVALE_CRASH_SEED");
    return fromEnvironment.isEmpty() ? 20251215u : fromEnvironment.toUInt();
}

} // namespace

// A power cut in the middle of a sale must leave all of the sale or none of it: a writer is
// killed at random points, and after each kill the store must open, hold every group whose
// commit had returned, and hold no part of any later group.
TEST(BoxCrashTest, AKilledWriterLeavesEveryReturnedGroupAndNoPartOfAnother)
{
    const unsigned seed = crashSeed();
    std::mt19937 random(seed);
    SCOPED_TRACE("replay with NORVALE_CRASH_SEED=" + std::to_string(seed));
    std::cout << "[ seed     ] NORVALE_CRASH_SEED=" << seed << std::endl;

    // fork() copies only the calling thread: a lock another thread held (in malloc, in Qt) would
    // stay locked for ever in the writer.
    ASSERT_EQ(threadCount(), 1) << "the test process runs other threads; the forked writer could hang";

    norvale::test::TempDir dir;
    int returned = 0;  // the last group whose commit the writer reported
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int reportsBeforeKill = std::uniform_int_distribution<int>(0, 5)(random);
        const long delayMicros = std::uniform_int_distribution<long>(0, 4000)(random);

        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            runWriter(dir.path(), fds[1]);
        }
        ::close(fds[1]);

        bool writerFailed = false;
        for (int i = 0; i < reportsBeforeKill && !writerFailed; ++i) {
            const auto report = readReport(fds[0], 10000);
            ASSERT_TRUE(report.has_value()) << "the writer stopped reporting";
            writerFailed = *report == kWriterFailed;
            if (!writerFailed) {
                EXPECT_EQ(*report, returned + 1) << "groups must be reported in order";
                returned = *report;
            }
        }
        // The kill lands anywhere: in the middle of a group, in its commit, or while the writer is
        // still opening the store after the previous kill.
        const timespec pause{0, delayMicros * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        while (const auto report = readReport(fds[0], 0)) {
            writerFailed = writerFailed || *report == kWriterFailed;
            if (*report != kWriterFailed)
                returned = *report;
        }
        ::close(fds[0]);
        ASSERT_FALSE(writerFailed) << "the writer failed on its own";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended before it was killed";

        BoxStore store(dir.path());
        const int last = lastGroup(store);
        // The group whose commit had returned but whose report did not go out yet counts too.
        EXPECT_TRUE(last == returned || last == returned + 1) << "last group " << last << ", returned " << returned;
        for (const QString &name : kSaleBoxes) {
            auto box = store.openBox(name, crashOptions());
            EXPECT_EQ(box->size(), last) << name.toStdString() << " disagrees with the counter";
            if (last > 0) {
                EXPECT_EQ(box->get(groupKey(last)).toMap().value(u"group"_s).toInt(), last) << name.toStdString();
            }
            EXPECT_FALSE(box->containsKey(groupKey(last + 1))) << name.toStdString();
        }
        returned = last;
        if (HasFailure())
            return;
    }
    EXPECT_GT(returned, kRounds) << "too few groups were written to test anything";
}
