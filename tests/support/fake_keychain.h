#pragma once

#include "core/storage/secure_key_store.h"

#include <QHash>

#include <optional>

namespace norvale::test {

// The system secret service as QtKeychain answers for it, with its failures: a read can be made to
// fail with any of QtKeychain's codes while the entry is still held, as a locked or timed-out
// service does with its catch-all OtherError.
class FakeKeychain final : public KeychainBackend {
public:
    QCoro::Task<Answer> read(QString, QString key) override
    {
        ++reads;
        if (readError)
            co_return Answer{*readError, QStringLiteral("Unknown error"), {}};
        const auto it = entries.constFind(key);
        if (it == entries.cend())
            co_return Answer{QKeychain::EntryNotFound, QStringLiteral("Entry not found"), {}};
        co_return Answer{QKeychain::NoError, {}, *it};
    }
    QCoro::Task<Answer> write(QString, QString key, QString value) override
    {
        ++writes;
        if (writeError)
            co_return Answer{*writeError, QStringLiteral("Unknown error"), {}};
        entries.insert(key, value);
        co_return Answer{};
    }
    QCoro::Task<Answer> remove(QString, QString key) override
    {
        entries.remove(key);
        co_return Answer{};
    }

    QHash<QString, QString> entries;
    std::optional<QKeychain::Error> readError;
    std::optional<QKeychain::Error> writeError;
    int reads = 0;
    int writes = 0;
};

} // namespace norvale::test
