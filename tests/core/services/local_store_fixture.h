/*
 * Gives the local store tests a temporary folder, a fake clock and an in-memory key store, and
 * runs coroutines to their end without real waiting. runAdvancing() starts a task through
 * recordInto(), which puts its result or exception in an Outcome, then turns the event loop and
 * moves the clock until it is done. The folder and the keys belong to the fixture, not the
 * service, so closing and opening a service again acts as a restart of the program on the same
 * data.
 */
#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace norvale::test {

// A key store that answers only after a moment on the fake clock, so callers really overlap.
class SlowKeyStore final : public SecureKeyStore {
public:
    explicit SlowKeyStore(Clock &clock) : m_clock(clock) {}
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted before the wait, so overlapping callers that each started a read would show.
        ++reads;
        co_await m_clock.sleep(std::chrono::milliseconds(10));
        co_return co_await inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { co_await inner.write(key, value); }
    QCoro::Task<void> remove(QString key) override { co_await inner.remove(key); }

    MemoryKeyStore inner;
    int reads = 0;

private:
    Clock &m_clock;
};

// Runs `task` to its end while moving the fake clock, for paths that wait between attempts.
template<typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Catches everything, because an exception has no caller to reach in a detached task;
// runAdvancing() throws it again. outcome must outlive the task, and done is set last, after the
// result is in place.
inline QCoro::Task<void> recordInto(QCoro::Task<void> task, Outcome<bool> *outcome)
{
    try {
        co_await std::move(task);
        outcome->value = true;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

inline void runAdvancing(QCoro::Task<void> task, FakeClock &clock)
{
    Outcome<bool> outcome;
    startDetached(recordInto(std::move(task), &outcome), QStringLiteral("test task"));
    // The bound of 1000 rounds at 10 ms each gives a task 10 seconds of fake time before the test
    // fails instead of hanging.
    for (int round = 0; round < 1000 && !outcome.done; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(outcome.done) << "the task never ended";
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

class LocalStoreFixture : public ::testing::Test {
protected:
    QString directory() const { return m_dir.filePath(QStringLiteral("hive")); }

    std::unique_ptr<LocalStorageService> makeService(std::shared_ptr<SecureKeyStore> keyStore = {})
    {
        return std::make_unique<LocalStorageService>(
            LocalStorageService::Options{directory(), keyStore ? keyStore : m_keys, &m_clock});
    }

    // A service opened on the fixture's folder and key store.
    LocalStorageService &openService()
    {
        m_service = makeService();
        runAdvancing(m_service->initialize(), m_clock);
        return *m_service;
    }

    void closeService() { m_service.reset(); }

    QByteArray storedKey() const
    {
        const QString text = m_keys->values().value(QStringLiteral("hive_aes_key"));
        return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
    }

    TempDir m_dir;
    FakeClock m_clock;
    std::shared_ptr<MemoryKeyStore> m_keys = std::make_shared<MemoryKeyStore>();
    // Declared last so that it is destroyed first, while the folder, clock and key store it uses
    // still exist.
    std::unique_ptr<LocalStorageService> m_service;
};

} // namespace norvale::test
