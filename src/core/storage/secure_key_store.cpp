/*
 * Stores named text secrets behind one read, write and remove interface, in memory, in a JSON file
 * or in the system key store through QtKeychain. The system variant asks its backend first and
 * turns to the file store when the backend cannot be used; a flag then sends later calls straight
 * to the file. A read gives nullopt for an absent key and throws KeyStoreError when the store
 * could not answer, so callers can tell the two apart. All operations are coroutines, and their
 * errors reach the caller when the task is awaited.
 */
#include "core/storage/secure_key_store.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>


using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcKeyStore, "norvale.keystore")

namespace norvale {

QCoro::Task<std::optional<QString>> MemoryKeyStore::read(QString key)
{
    if (m_readFails)
        throw KeyStoreError(u"key store unavailable"_s);
    const auto it = m_values.constFind(key);
    co_return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> MemoryKeyStore::write(QString key, QString value)
{
    // Counts attempts, so a refused write is included.
    ++m_writes;
    if (m_writeFails || m_failingWrites > 0) {
        // With m_failingWrites at 2 and m_writeFails unset, the first two writes throw and the
        // third is stored.
        if (m_failingWrites > 0)
            --m_failingWrites;
        throw KeyStoreError(u"key store refused the write"_s);
    }
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryKeyStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

FileKeyStore::FileKeyStore(QString filePath) : m_path(std::move(filePath)) {}

// Reads the whole file afresh on each call. A missing file is an empty store, but one that exists
// and can't be read or parsed throws: taken as empty, it would be overwritten by the next save and
// its other keys lost.
QHash<QString, QString> FileKeyStore::load() const
{
    QHash<QString, QString> values;
    QFile file(m_path);
    if (!file.exists())
        return values;
    if (!file.open(QIODevice::ReadOnly))
        throw KeyStoreError(u"can't read the key file "_s + m_path);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw KeyStoreError(u"the key file is damaged: "_s + m_path);
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not text is damage too: read as empty, it would pass for a malformed
        // key and be replaced, and the data sealed under the real key would be lost.
        if (!it.value().isString())
            throw KeyStoreError(u"the key file is damaged: "_s + m_path);
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

// Replaces the whole file through QSaveFile, which puts the new content in place only on commit,
// so a failure leaves the old keys intact.
void FileKeyStore::save(const QHash<QString, QString> &values) const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), it.value());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw KeyStoreError(u"can't write the key file "_s + m_path);
    // Narrowed before the content goes in, so the secrets are not readable by other users while
    // being written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // Also catches a failed write above, since commit() refuses after a write error.
    if (!file.commit())
        throw KeyStoreError(u"can't write the key file "_s + m_path);
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QCoro::Task<std::optional<QString>> FileKeyStore::read(QString key)
{
    const auto values = load();
    const auto it = values.constFind(key);
    co_return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

// There is no co_await between load and save, so another task on the same thread can't change the
// file in between and have its update overwritten.
QCoro::Task<void> FileKeyStore::write(QString key, QString value)
{
    auto values = load();
    values.insert(key, value);
    save(values);
    co_return;
}

QCoro::Task<void> FileKeyStore::remove(QString key)
{
    auto values = load();
    // Removing an absent key leaves the file untouched, or uncreated.
    if (values.remove(key) > 0)
        save(values);
    co_return;
}

namespace {
// The codes by which QtKeychain says that no secret service can be reached at all.
bool meansNoBackend(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented;
}

template<typename Job>
QCoro::Task<KeychainBackend::Answer> runJob(Job &job)
{
    // The job is a local of the calling coroutine, so it must not delete itself on finishing. The
    // caller has to await this task before that local goes away.
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    co_return KeychainBackend::Answer{job.error(), job.errorString(), {}};
}
} // namespace

QCoro::Task<KeychainBackend::Answer> QtKeychainBackend::read(QString service, QString key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    Answer answer = co_await runJob(job);
    // runJob leaves the text empty because only a read job has any to give.
    if (answer.error == QKeychain::NoError)
        answer.text = job.textData();
    co_return answer;
}

QCoro::Task<KeychainBackend::Answer> QtKeychainBackend::write(QString service, QString key, QString value)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(value);
    co_return co_await runJob(job);
}

QCoro::Task<KeychainBackend::Answer> QtKeychainBackend::remove(QString service, QString key)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    co_return co_await runJob(job);
}

SystemKeyStore::SystemKeyStore(QString serviceName, QString fallbackFilePath, std::shared_ptr<KeychainBackend> backend)
    : m_service(std::move(serviceName)), m_fallback(std::move(fallbackFilePath)),
      m_backend(backend ? std::move(backend) : std::make_shared<QtKeychainBackend>())
{
}

// Repeat calls are harmless: only the first logs, even if several operations fail while in flight
// together.
void SystemKeyStore::switchToFallback(const QString &reason)
{
    if (!m_useFallback)
        qCWarning(lcKeyStore) << "system key store unavailable (" << reason << "); using the key file" << m_fallback.filePath();
    m_useFallback = true;
}

QCoro::Task<std::optional<QString>> SystemKeyStore::read(QString key)
{
    if (m_useFallback)
        co_return co_await m_fallback.read(key);
    const KeychainBackend::Answer answer = co_await m_backend->read(m_service, key);
    if (answer.error == QKeychain::NoError)
        co_return answer.text;
    // The key may have been put in the file while the system store was out of reach, so the file
    // is asked too, without switching to it.
    if (answer.error == QKeychain::EntryNotFound)
        co_return co_await m_fallback.read(key);
    if (meansNoBackend(answer.error)) {
        switchToFallback(answer.errorString);
        co_return co_await m_fallback.read(key);
    }
    if (answer.error == QKeychain::OtherError) {
        // The file answers only for what it holds: its silence says nothing of the system store.
        std::optional<QString> inFile = co_await m_fallback.read(key);
        if (inFile) {
            switchToFallback(answer.errorString);
            co_return inFile;
        }
    }
    throw KeyStoreError(u"the system key store could not be read: "_s + answer.errorString);
}

QCoro::Task<void> SystemKeyStore::write(QString key, QString value)
{
    if (!m_useFallback) {
        const KeychainBackend::Answer answer = co_await m_backend->write(m_service, key, value);
        if (answer.error == QKeychain::NoError)
            co_return;
        // Other errors, such as denied access, are thrown rather than diverting the secret to the
        // file.
        if (!meansNoBackend(answer.error) && answer.error != QKeychain::OtherError)
            throw KeyStoreError(u"system key store refused the write: "_s + answer.errorString);
        // Switching matters beyond this write: the system store may still hold an older value for
        // the key, which a later read would otherwise return.
        switchToFallback(answer.errorString);
    }
    co_await m_fallback.write(key, value);
}

QCoro::Task<void> SystemKeyStore::remove(QString key)
{
    if (!m_useFallback) {
        const KeychainBackend::Answer answer = co_await m_backend->remove(m_service, key);
        if (meansNoBackend(answer.error) || answer.error == QKeychain::OtherError)
            switchToFallback(answer.errorString);
    }
    // Runs even after the system store removed its entry, because read() looks in the file when
    // the system has none and a copy left there would reappear.
    co_await m_fallback.remove(key);
}

} // namespace norvale
