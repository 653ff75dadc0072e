#include "core/base/secure_random.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using norvale::randomUuidText;
using norvale::secureRandomBytes;

namespace {

QByteArray draw(qsizetype size)
{
    QByteArray bytes(size, '\0');
    secureRandomBytes(bytes.data(), static_cast<std::size_t>(size));
    return bytes;
}

} // namespace

TEST(SecureRandomTest, UuidTextIsVersionFourWithTheRfcVariantInQUuidsOwnForm)
{
    static const QRegularExpression form(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    for (int i = 0; i < 2000; ++i) {
        const QString text = randomUuidText();
        ASSERT_TRUE(form.match(text).hasMatch()) << text.toStdString();
        const QUuid parsed = QUuid::fromString(text);
        ASSERT_FALSE(parsed.isNull()) << text.toStdString();
        EXPECT_EQ(parsed.version(), QUuid::Random);
        EXPECT_EQ(parsed.variant(), QUuid::DCE);
        EXPECT_EQ(parsed.toString(QUuid::WithoutBraces), text);
    }
}

TEST(SecureRandomTest, UuidTextsNeverRepeatAndEveryRandomDigitVaries)
{
    // More than one block of the per-thread source, so a refill that handed out bytes again, or a
    // copy taken after the wipe, shows here.
    constexpr int kDraws = 20000;
    QSet<QString> seen;
    seen.reserve(kDraws);
    std::array<QSet<QChar>, 36> digits;
    for (int i = 0; i < kDraws; ++i) {
        const QString text = randomUuidText();
        seen.insert(text);
        for (int at = 0; at < 36; ++at)
            digits[static_cast<std::size_t>(at)].insert(text.at(at));
    }
    EXPECT_EQ(seen.size(), kDraws);
    for (int at = 0; at < 36; ++at) {
        SCOPED_TRACE(at);
        const qsizetype expected = (at == 8 || at == 13 || at == 18 || at == 23) ? 1  // the dashes
                                   : at == 14                                     ? 1  // the version
                                   : at == 19                                     ? 4  // the variant: 8, 9, a, b
                                                                                  : 16;
        EXPECT_EQ(digits[static_cast<std::size_t>(at)].size(), expected);
    }
}

TEST(SecureRandomTest, DrawsOfEverySizeAreFreshBytesNeverRepeatedOrWiped)
{
    // Sizes that fit the block many times, that leave a remainder too small for the next draw, and
    // that go to the generator directly.
    for (const qsizetype size : {qsizetype(1), qsizetype(12), qsizetype(16), qsizetype(500), qsizetype(513),
                                 qsizetype(4096), qsizetype(10000)}) {
        SCOPED_TRACE(size);
        const int draws = size == 1 ? 9000 : 60;
        QSet<QByteArray> seen;
        QSet<char> values;
        qsizetype zeros = 0;
        for (int i = 0; i < draws; ++i) {
            const QByteArray bytes = draw(size);
            seen.insert(bytes);
            for (const char c : bytes) {
                values.insert(c);
                zeros += c == '\0';
            }
        }
        const qsizetype total = size * draws;
        // Wiped bytes handed out would be zeros: a fair source gives one in 256, give or take.
        EXPECT_LT(zeros, total / 64 + 8);
        if (size == 1)
            EXPECT_EQ(values.size(), 256);
        else
            EXPECT_EQ(seen.size(), draws);
    }
}

TEST(SecureRandomTest, ThreadsNeverShareBytes)
{
    constexpr int kThreads = 4;
    constexpr int kDraws = 3000;
    std::vector<std::vector<QByteArray>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[static_cast<std::size_t>(t)].push_back(draw(16));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QSet<QByteArray> seen;
    for (const auto &ofThread : drawn) {
        for (const QByteArray &bytes : ofThread)
            seen.insert(bytes);
    }
    EXPECT_EQ(seen.size(), kThreads * kDraws);
}

TEST(SecureRandomTest, AForkedChildNeverDrawsItsParentsNextBytes)
{
    // A child starts with a copy of its parent's memory, the rest of its block of bytes included:
    // both would hand out the same ones unless the child draws afresh. fork() copies only the
    // calling thread, so no other may be running.
    ASSERT_EQ(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << "the test process runs other threads; the forked child could hang";
    draw(16);  // the parent's block is filled, with most of it still to hand out
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeEnds[0]);
        int code = 0;
        try {
            const QByteArray bytes = draw(64);
            code = ::write(pipeEnds[1], bytes.constData(), 64) == 64 ? 0 : 2;
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    ::close(pipeEnds[1]);
    QByteArray theirs(64, '\0');
    const ssize_t got = ::read(pipeEnds[0], theirs.data(), 64);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not draw";
    ASSERT_EQ(got, 64);
    const QByteArray ours = draw(64);
    EXPECT_NE(ours, theirs);
    // Nor any stretch of them: the child's bytes come from no place of the parent's block.
    EXPECT_FALSE(ours.contains(theirs.left(12)));
    EXPECT_NE(theirs, QByteArray(64, '\0'));
}
