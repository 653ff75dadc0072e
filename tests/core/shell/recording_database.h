/*
 * Sits between a service and a real database in tests, noting calls before passing them to the
 * inner database. Single document reads, writes and control calls first consult a replaceable
 * hook, and a non-empty code from it becomes a CloudError before the inner database is reached.
 * Reads and control calls are noted even when the hook fails them, while a batch refused by
 * failWrite is not. Settings and persistence clearing are noted but never forwarded.
 */
#pragma once

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "support/forwarding_database.h"

#include <QStringList>

#include <functional>

namespace norvale::test {

// Wraps a database, records every write and control call, counts reads, and fails what a test
// asks it to fail.
class RecordingDatabase final : public ForwardingDatabase {
public:
    explicit RecordingDatabase(CloudDatabase &inner) : ForwardingDatabase(inner) {}

    // Holds writes that passed failWrite, including those the inner database then rejects, because
    // recording comes before forwarding.
    QList<CloudWrite> writes;
    QStringList controlCalls;
    // Counts calls, not documents: a query adds one however many documents it returns.
    int reads = 0;
    // Return a code to fail the call with that CloudError code; empty lets it through.
    std::function<QString(const CloudWrite &)> failWrite = [](const CloudWrite &) { return QString(); };
    // Asked for single document reads only; queries do not pass through it.
    std::function<QString(const CloudPath &)> failRead = [](const CloudPath &) { return QString(); };
    std::function<QString(const QString &call)> failControl = [](const QString &) { return QString(); };

    // The writes to documents within `collection` (a collection path).
    QList<CloudWrite> writesUnder(const QString &collection) const
    {
        // Only direct children match, since the parent path must be equal: for "shops", a write to
        // shops/s1 counts and one to shops/s1/app_logs/x does not.
        QList<CloudWrite> out;
        const CloudPath c = CloudPath::parse(collection);
        for (const CloudWrite &w : writes) {
            if (w.path.parent() == c)
                out.append(w);
        }
        return out;
    }

    using CloudDatabase::get;
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        ++reads;
        // Thrown inside a coroutine, the error reaches the caller when the task is awaited, as a
        // real read failure would.
        if (const QString code = failRead(path); !code.isEmpty())
            throw CloudError(code, QStringLiteral("injected read failure"));
        co_return co_await m_inner.get(path);
    }
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        ++reads;
        co_return co_await m_inner.get(std::move(query));
    }
    QCoro::Task<void> enableNetwork() override
    {
        QString call = QStringLiteral("enableNetwork");
        co_await control(std::move(call));
        co_await m_inner.enableNetwork();
    }
    QCoro::Task<void> applySettings(DatabaseSettings settings) override
    {
        // The settings are folded into the recorded text so that tests can compare one string:
        // persistence on with 1048576 bytes gives "applySettings(persistence on, 1048576)".
        QString call = QStringLiteral("applySettings(persistence off)");
        if (settings.persistenceEnabled)
            call = QStringLiteral("applySettings(persistence on, %1)").arg(settings.cacheSizeBytes);
        co_await control(std::move(call));
    }
    QCoro::Task<void> clearPersistence() override
    {
        QString call = QStringLiteral("clearPersistence");
        co_await control(std::move(call));
    }

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> batchWrites) override
    {
        // The whole batch is checked before anything is recorded or sent: if the second of three
        // writes fails, none of the three appears in writes or reaches the inner database.
        for (const CloudWrite &w : batchWrites) {
            if (const QString code = failWrite(w); !code.isEmpty())
                throw CloudError(code, QStringLiteral("injected write failure"));
        }
        // Must come before the forward below, which moves the list away.
        writes.append(batchWrites);
        co_await forward(std::move(batchWrites));
    }

private:
    QCoro::Task<void> control(QString call)
    {
        // Recorded before the hook is asked, so a test can see that a failed call was attempted.
        controlCalls.append(call);
        if (const QString code = failControl(call); !code.isEmpty())
            throw CloudError(code, QStringLiteral("injected control failure"));
        co_return;
    }
};

} // namespace norvale::test
