#pragma once

#include "core/base/app_error.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

namespace norvale {

// The key store could not be read or written at all (as opposed to an entry that is absent).
class KeyStoreError : public AppError {
public:
    explicit KeyStoreError(QString message) : AppError(std::move(message), Kind::General, QStringLiteral("key-store")) {}
};

// The operating system's store for secrets: the local store's encryption key lives here.
class SecureKeyStore {
public:
    virtual ~SecureKeyStore() = default;
    // nullopt when the entry is absent; throws KeyStoreError when the store can't be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws KeyStoreError when the value can't be stored.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// For tests: an in-memory store whose reads and writes can be made to fail.
class MemoryKeyStore final : public SecureKeyStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    void setReadFails(bool fails) { m_readFails = fails; }
    void setWriteFails(bool fails) { m_writeFails = fails; }
    void setFailingWrites(int count) { m_failingWrites = count; }  // the next `count` writes fail
    QHash<QString, QString> &values() { return m_values; }
    int writeCount() const { return m_writes; }

private:
    QHash<QString, QString> m_values;
    bool m_readFails = false;
    bool m_writeFails = false;
    int m_failingWrites = 0;
    int m_writes = 0;
};

// A file readable and writable by the user alone, for machines with no secret service running
// (servers, CI). Weaker than the system's key store, since the key sits beside the data.
class FileKeyStore final : public SecureKeyStore {
public:
    explicit FileKeyStore(QString filePath);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QString &filePath() const { return m_path; }

private:
    QHash<QString, QString> load() const;
    void save(const QHash<QString, QString> &values) const;

    QString m_path;
};

// The system's secret service as QtKeychain reaches it: every call answers with QtKeychain's
// error code (NoError when it succeeded) and, for a read, the text found.
class KeychainBackend {
public:
    struct Answer {
        QKeychain::Error error = QKeychain::NoError;
        QString errorString;
        QString text;
    };
    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<Answer> read(QString service, QString key) = 0;
    virtual QCoro::Task<Answer> write(QString service, QString key, QString value) = 0;
    virtual QCoro::Task<Answer> remove(QString service, QString key) = 0;
};

// The backend of the running system, through QtKeychain's jobs.
class QtKeychainBackend final : public KeychainBackend {
public:
    QCoro::Task<Answer> read(QString service, QString key) override;
    QCoro::Task<Answer> write(QString service, QString key, QString value) override;
    QCoro::Task<Answer> remove(QString service, QString key) override;
};

// The system's key store through QtKeychain (Windows Credential Manager, the secret service on
// Linux). Where no service answers, it falls back to a FileKeyStore for the rest of the run and
// says so in the log once. An entry missing from the system store is looked up in the file too,
// so a key written while no service ran is never taken for absent later.
//
// QtKeychain answers OtherError both where no secret service runs and where a running one failed
// this once (locked, timed out). So an OtherError read is answered from the key file only when the
// file holds the entry; otherwise the entry may well sit in the system store, and the read fails
// with KeyStoreError instead of reporting it absent. Only "no such entry" is absence.
class SystemKeyStore final : public SecureKeyStore {
public:
    SystemKeyStore(QString serviceName, QString fallbackFilePath, std::shared_ptr<KeychainBackend> backend = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    bool usesFallback() const { return m_useFallback; }

private:
    void switchToFallback(const QString &reason);

    QString m_service;
    FileKeyStore m_fallback;
    std::shared_ptr<KeychainBackend> m_backend;
    bool m_useFallback = false;
};

} // namespace norvale
