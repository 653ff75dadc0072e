/*
 * Sends print jobs to loopback sockets and checks what arrives, or which ThermalPrinterError comes
 * back. The sockets run in real time on the Qt event loop, while the transport's time-out runs on
 * a FakeClock that moves only when a test advances it. The last test goes through the factory
 * instead, which has to turn a settings address into a TCP transport or refuse it.
 */
#include "features/thermal_printing/application/tcp_printer_transport.h"

#include "core/base/async.h"
#include "fake_network_printer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

QByteArray randomBytes(qsizetype size)
{
    // The bytes start uninitialised because the loop overwrites each one. bounded(256) gives 0 to
    // 255, so zero bytes and line feeds can occur in a job and must arrive unchanged.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

TEST(TcpPrinterTransportTest, DeliversTheWholeJobAndCloses)
{
    test::FakeNetworkPrinter printer;
    ASSERT_TRUE(printer.isListening());
    FakeClock clock;
    TcpPrinterTransport transport(ThermalTcpAddress{u"127.0.0.1"_s, printer.port()}, clock);
    // Larger than a socket's buffers, so the write has to wait for the printer to read.
    const QByteArray job = randomBytes(3 * 1024 * 1024);
    waitFor(transport.send(job));
    // The end of send is the sender's side only, so wait until the printer has seen the connection
    // close before looking at its bytes.
    ASSERT_TRUE(printer.waitForJobs(1));
    ASSERT_EQ(printer.jobs().size(), 1);
    EXPECT_EQ(printer.jobs().first().size(), job.size());
    EXPECT_TRUE(printer.jobs().first() == job);
}

TEST(TcpPrinterTransportTest, ClosedPortFailsAtOnceWithTheCashiersMessage)
{
    FakeClock clock;
    TcpPrinterTransport transport(ThermalTcpAddress{u"127.0.0.1"_s, test::closedLoopbackPort()}, clock);
    // The fake clock never moves: a refusal must not wait out the time-out.
    try {
        waitFor(transport.send(QByteArray("\x1b@", 2)));
        FAIL() << "a closed port took the job";
    } catch (const ThermalPrinterError &error) {
        EXPECT_EQ(error.message(), u"طابعتك ممصلة زين أو مطفية. افحص الواير واطبع مرة ثانية."_s);
    }
}

TEST(TcpPrinterTransportTest, SilentPrinterFailsWhenTheTimeOutRunsOut)
{
    test::SilentNetworkPrinter silent;
    if (!silent.hangs())
        GTEST_SKIP() << "this machine refuses a full listen queue instead of leaving the client waiting";
    FakeClock clock;
    constexpr std::chrono::milliseconds timeout{4000};
    TcpPrinterTransport transport(ThermalTcpAddress{u"127.0.0.1"_s, silent.port()}, clock, timeout);
    bool done = false;
    std::optional<QString> message;
    std::optional<QString> code;
    // The closure has a name because a coroutine reads its captures through the closure object,
    // which must still exist when the suspended send resumes.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await transport.send(QByteArray("\x1b@", 2));
        } catch (const ThermalPrinterError &error) {
            message = error.message();
            code = error.code();
        }
        done = true;
    };
    startDetached(run(), u"silent printer"_s);
    // The predicate is never true, so this runs events for the full 300 ms and lets the send get
    // as far as waiting before the clock moves.
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    // 4000 - 1 = 3999 ms must leave the send pending; the single millisecond added further down
    // reaches the time-out exactly.
    clock.advance(timeout - std::chrono::milliseconds(1));
    test::drainEvents();
    EXPECT_FALSE(done) << "gave up before its time-out";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::processEventsUntil([&] { return done; }, std::chrono::seconds(5)));
    EXPECT_EQ(message, u"طابعتك ممصلة زين أو مطفية. افحص الواير واطبع مرة ثانية."_s);
    EXPECT_EQ(code, u"deadline-exceeded"_s);
}

TEST(TcpPrinterTransportTest, FactoryBuildsOnlyFromACheckedAddress)
{
    test::FakeNetworkPrinter printer;
    ThermalPrinterSettings settings;
    settings.address = printer.address();
    auto transport = makeThermalPrinterTransport(settings);
    auto *tcp = dynamic_cast<TcpPrinterTransport *>(transport.get());
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp->address(), (ThermalTcpAddress{u"127.0.0.1"_s, printer.port()}));

    for (const QString &bad : {u"http://127.0.0.1:9100/"_s, u"127.0.0.1 9100"_s, u""_s}) {
        settings.address = bad;
        try {
            makeThermalPrinterTransport(settings);
            ADD_FAILURE() << "took " << bad.toStdString();
        } catch (const ThermalPrinterError &error) {
            EXPECT_EQ(error.code(), u"invalid-argument"_s);
        }
    }
}

} // namespace
} // namespace norvale
