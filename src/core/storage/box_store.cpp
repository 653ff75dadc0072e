#include "core/storage/box_store.h"

#include "core/base/parallel_slices.h"
#include "core/base/secure_random.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBoxStore, "norvale.boxstore")

namespace norvale {

namespace {

constexpr char kFormatPlain = 0x00;
constexpr char kFormatAesGcm = 0x01;
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;
const QByteArray kAadPrefix = QByteArrayLiteral("norvale.box.v1");

[[noreturn]] void throwIo(sqlite3 *db, const QString &what)
{
    throw BoxStoreError(BoxStoreError::Reason::Io,
                        what + u": "_s + QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database"));
}

class CipherContext {
public:
    CipherContext() : m_ctx(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(m_ctx); }
    CipherContext(const CipherContext &) = delete;
    CipherContext &operator=(const CipherContext &) = delete;
    EVP_CIPHER_CTX *get() const { return m_ctx; }

private:
    EVP_CIPHER_CTX *m_ctx;
};

// Fresh random nonces: secureRandomBytes hands each of its bytes out once, in a forked child as
// well, so no two values are ever sealed under the same nonce.
void nextNonce(unsigned char *nonce)
{
    try {
        secureRandomBytes(nonce, kNonceLength);
    } catch (const AppError &) {
        throw BoxStoreError(BoxStoreError::Reason::Io, u"no secure random bytes for a nonce"_s);
    }
}

// The associated data of every value of one box shares its start; only the key differs.
QByteArray aadPrefixFor(const QString &boxName)
{
    QByteArray prefix = kAadPrefix;
    prefix.append('\0').append(boxName.toUtf8()).append('\0');
    return prefix;
}

// Seals or opens many values under one key with one context: the key is set once and only the
// nonce changes per value, since a context and its key schedule per value cost as much as the
// cipher itself on a record of a few hundred bytes. Not shared between threads.
class BoxCipher {
public:
    BoxCipher(const QByteArray &key, bool sealing) : m_sealing(sealing)
    {
        const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
        m_ok = sealing ? EVP_EncryptInit_ex(m_ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                             && EVP_CIPHER_CTX_ctrl(m_ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
                             && EVP_EncryptInit_ex(m_ctx.get(), nullptr, nullptr, k, nullptr) == 1
                       : EVP_DecryptInit_ex(m_ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                             && EVP_CIPHER_CTX_ctrl(m_ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
                             && EVP_DecryptInit_ex(m_ctx.get(), nullptr, nullptr, k, nullptr) == 1;
    }

    // The sealed form: format byte, a fresh nonce, the cipher text and its tag.
    QByteArray seal(const QByteArray &aad, const QByteArray &plain)
    {
        Q_ASSERT(m_sealing);
        QByteArray out(1 + kNonceLength + plain.size() + kTagLength, Qt::Uninitialized);
        out[0] = kFormatAesGcm;
        auto *nonce = reinterpret_cast<unsigned char *>(out.data() + 1);
        nextNonce(nonce);
        int len = 0;
        auto *cipherText = reinterpret_cast<unsigned char *>(out.data() + 1 + kNonceLength);
        const bool ok =
            m_ok && EVP_EncryptInit_ex(m_ctx.get(), nullptr, nullptr, nullptr, nonce) == 1
            && EVP_EncryptUpdate(m_ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()), static_cast<int>(aad.size())) == 1
            && EVP_EncryptUpdate(m_ctx.get(), cipherText, &len, reinterpret_cast<const unsigned char *>(plain.constData()), static_cast<int>(plain.size())) == 1
            && EVP_EncryptFinal_ex(m_ctx.get(), cipherText + len, &len) == 1
            && EVP_CIPHER_CTX_ctrl(m_ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, cipherText + plain.size()) == 1;
        if (!ok)
            throw BoxStoreError(BoxStoreError::Reason::Io, u"encryption failed"_s);
        return out;
    }

    // Opens a sealed value where it lies: the plain bytes overwrite the cipher text, starting
    // 1 + kNonceLength bytes into `sealed`. The associated data is `prefix` followed by `suffix`.
    // Answers the plain length, or -1 when the value does not open (another key, another box or
    // key, or damage; its bytes are spoiled then).
    qsizetype openInPlace(const QByteArray &prefix, const char *suffix, int suffixLength, char *sealed, qsizetype size)
    {
        Q_ASSERT(!m_sealing);
        if (!m_ok || size < 1 + kNonceLength + kTagLength || sealed[0] != kFormatAesGcm)
            return -1;
        const int cipherLength = static_cast<int>(size) - 1 - kNonceLength - kTagLength;
        const auto *nonce = reinterpret_cast<const unsigned char *>(sealed + 1);
        auto *text = reinterpret_cast<unsigned char *>(sealed + 1 + kNonceLength);
        unsigned char tag[kTagLength];
        std::memcpy(tag, text + cipherLength, kTagLength);
        int len = 0;
        const bool ok =
            EVP_DecryptInit_ex(m_ctx.get(), nullptr, nullptr, nullptr, nonce) == 1
            && EVP_DecryptUpdate(m_ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(prefix.constData()), static_cast<int>(prefix.size())) == 1
            && EVP_DecryptUpdate(m_ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>(suffix), suffixLength) == 1
            && EVP_DecryptUpdate(m_ctx.get(), text, &len, text, cipherLength) == 1
            && EVP_CIPHER_CTX_ctrl(m_ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag) == 1
            && EVP_DecryptFinal_ex(m_ctx.get(), text + len, &len) == 1;
        return ok ? cipherLength : -1;
    }

private:
    CipherContext m_ctx;
    bool m_sealing;
    bool m_ok = false;
};

// A stored row on its way into the mirror.
struct LoadedRow {
    QString key;
    // Sealed: the key's UTF-8 bytes, then the value as the table holds it, until it is opened in
    // place and becomes the plain value alone. Plain: the value without its format byte. One
    // buffer per row, read once and never copied again: at a few hundred thousand rows, every
    // extra allocation and every byte of memory touched costs more than the cipher does.
    QByteArray bytes;
    int keyLength = 0;
    bool opened = false;
};

// Opens `count` rows under one key, where they lie, and turns their keys into text. Every row is
// tried; which ones opened is in the rows. A row that does not open loses its bytes (the caller
// reads it again to keep it as stored).
void openRowRange(LoadedRow *rows, std::size_t count, const QByteArray &key, const QByteArray &prefix)
{
    BoxCipher cipher(key, false);
    for (std::size_t i = 0; i < count; ++i) {
        LoadedRow &row = rows[i];
        char *data = row.bytes.data();
        row.key = QString::fromUtf8(data, row.keyLength);
        char *sealed = data + row.keyLength;
        const qsizetype plain = cipher.openInPlace(prefix, data, row.keyLength, sealed, row.bytes.size() - row.keyLength);
        row.opened = plain >= 0;
        if (!row.opened) {
            row.bytes.clear();
            continue;
        }
        std::memmove(data, sealed + 1 + kNonceLength, static_cast<std::size_t>(plain));
        row.bytes.truncate(plain);
    }
}

// Rows read from a table in runs, each run of sealed rows opened on a worker while the next one is
// read: the store's thread keeps its connection and does nothing but step through the table.
// The runs stay in the order they were read.
class RowRuns {
public:
    static constexpr std::size_t kRun = 2048;

    RowRuns(const std::optional<QByteArray> &key, const QString &boxName)
        : m_key(key), m_prefix(key ? aadPrefixFor(boxName) : QByteArray())
    {
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    }
    // The workers are done before the rows go.
    ~RowRuns() { m_pool.waitForDone(); }
    RowRuns(const RowRuns &) = delete;
    RowRuns &operator=(const RowRuns &) = delete;

    LoadedRow &next()
    {
        if (m_runs.empty() || m_runs.back()->size() == kRun) {
            handOut();
            m_runs.push_back(std::make_unique<std::vector<LoadedRow>>());
            m_runs.back()->reserve(kRun);
        }
        return m_runs.back()->emplace_back();
    }

    // Every run opened; the rows in the order they were read. A table of one run is opened here
    // alone: handing it out would cost more than it saves, and a process forked from one with
    // threads (a writer child of the crash tests) must start none.
    std::vector<std::unique_ptr<std::vector<LoadedRow>>> &finish()
    {
        if (m_key && m_runs.size() == 1 && m_handedOut == 0) {
            openRowRange(m_runs.front()->data(), m_runs.front()->size(), *m_key, m_prefix);
            m_handedOut = 1;
        }
        handOut();
        m_pool.waitForDone();
        return m_runs;
    }

private:
    void handOut()
    {
        if (!m_key || m_runs.empty() || m_handedOut == m_runs.size())
            return;
        std::vector<LoadedRow> *run = m_runs.back().get();
        m_handedOut = m_runs.size();
        m_pool.start([run, this] { openRowRange(run->data(), run->size(), *m_key, m_prefix); });
    }

    const std::optional<QByteArray> &m_key;
    const QByteArray m_prefix;
    std::vector<std::unique_ptr<std::vector<LoadedRow>>> m_runs;
    std::size_t m_handedOut = 0;
    // Last, so that it is gone (its threads ended) before anything it works on.
    QThreadPool m_pool;
};

// The store's file read through a memory map while this lives (as far as SQLite allows one), then
// through plain reads again. A map that can't be had leaves the reads as they are.
class FileMapForScan {
public:
    explicit FileMapForScan(sqlite3 *db) : m_db(db)
    {
        sqlite3_exec(m_db, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);
    }
    ~FileMapForScan() { sqlite3_exec(m_db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr); }
    FileMapForScan(const FileMapForScan &) = delete;
    FileMapForScan &operator=(const FileMapForScan &) = delete;

private:
    sqlite3 *m_db;
};

class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            throwIo(db, u"prepare"_s);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    void bindText(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int index, const QByteArray &blob)
    {
        sqlite3_bind_blob(m_stmt, index, blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    }
    // Bound without a copy: the bytes must stay unchanged until exec() has run, which clears them.
    void bindTextBytes(int index, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    }
    void bindBlobBytes(int index, const QByteArray &blob)
    {
        sqlite3_bind_blob(m_stmt, index, blob.constData(), static_cast<int>(blob.size()), SQLITE_STATIC);
    }
    void bindInt(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    // Runs a statement that returns no rows, then resets it for the next use.
    void exec(const QString &what)
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (rc != SQLITE_DONE)
            throwIo(m_db, what);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

void execSql(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        throw BoxStoreError(BoxStoreError::Reason::Io, QString::fromUtf8(sql) + u": "_s + message);
    }
}

int pragmaInt(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throwIo(db, QString::fromUtf8(sql));
    const int rc = sqlite3_step(stmt);
    const int value = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        throwIo(db, QString::fromUtf8(sql));
    return value;
}

QString tableNameFor(const QString &lowerName)
{
    // Hex keeps any box name a safe SQL identifier.
    return u"b_"_s + QString::fromLatin1(lowerName.toUtf8().toHex());
}

QString quoted(const QString &identifier)
{
    return u"\""_s + identifier + u"\""_s;
}

} // namespace

// Owns the database connection, the open boxes and the write group state.
class BoxStoreEngine {
public:
    struct TableStatements {
        std::unique_ptr<Statement> upsert;
        std::unique_ptr<Statement> remove;
        std::unique_ptr<Statement> clear;
    };

    struct StagedChange {
        QPointer<Box> box;
        QMap<QString, QVariant> puts;
        QStringList removes;
        bool clearAll = false;
        int deletedIncrement = 0;
        // A put of one entry, the most common write of a group, is kept here instead of in a map
        // of its own: a sale stages hundreds of them.
        std::optional<std::pair<QString, QVariant>> single;
    };

    explicit BoxStoreEngine(const QString &directory) : m_directory(directory)
    {
        if (!QDir().mkpath(directory))
            throw BoxStoreError(BoxStoreError::Reason::Io, u"can't create the store folder "_s + directory);
        m_path = QDir(directory).filePath(u"boxes.sqlite"_s);
        const QByteArray path = QFile::encodeName(m_path);
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw BoxStoreError(BoxStoreError::Reason::Io, u"can't open "_s + m_path + u": "_s + message);
        }
        try {
            // auto_vacuum must be chosen before the first table exists; it lets compaction give
            // freed pages back to the file system. Setting it rewrites the header even when it is
            // already chosen, so an existing file is left alone: opening must change no byte.
            if (pragmaInt(m_db, "PRAGMA auto_vacuum") != 2)
                execSql(m_db, "PRAGMA auto_vacuum=INCREMENTAL");
            execSql(m_db, "PRAGMA journal_mode=WAL");
            execSql(m_db, "PRAGMA synchronous=FULL");
            // One application instance owns the store: a second one fails to open it instead of
            // keeping a mirror that silently goes stale.
            execSql(m_db, "PRAGMA locking_mode=EXCLUSIVE");
            // SQLite's default page cache (2 MB) does not even hold the inner pages of a shop's
            // large tables, so every write of a sale read its path down the tree from the file
            // again. The cache lives as long as the connection (the lock is exclusive) and only
            // grows with the pages actually touched.
            execSql(m_db, "PRAGMA cache_size=-32768");
            takeOverCheckpoints();
            execSql(m_db, "CREATE TABLE IF NOT EXISTS _boxes (name TEXT PRIMARY KEY, tbl TEXT NOT NULL, deleted INTEGER NOT NULL DEFAULT 0)");
            m_begin = std::make_unique<Statement>(m_db, u"BEGIN IMMEDIATE"_s);
            m_commit = std::make_unique<Statement>(m_db, u"COMMIT"_s);
            m_rollback = std::make_unique<Statement>(m_db, u"ROLLBACK"_s);
            m_register = std::make_unique<Statement>(m_db, u"INSERT OR IGNORE INTO _boxes (name, tbl) VALUES (?1, ?2)"_s);
            m_setDeleted = std::make_unique<Statement>(m_db, u"UPDATE _boxes SET deleted = ?2 WHERE name = ?1"_s);
            m_addDeleted = std::make_unique<Statement>(m_db, u"UPDATE _boxes SET deleted = deleted + ?2 WHERE name = ?1"_s);
        } catch (...) {
            m_begin.reset();
            m_commit.reset();
            m_rollback.reset();
            m_register.reset();
            m_setDeleted.reset();
            m_addDeleted.reset();
            sqlite3_close(m_db);
            m_db = nullptr;
            throw;
        }
    }

    ~BoxStoreEngine()
    {
        m_quietCheckpoint.reset();
        closeAll();
        m_statements.clear();
        m_begin.reset();
        m_commit.reset();
        m_rollback.reset();
        m_register.reset();
        m_setDeleted.reset();
        m_addDeleted.reset();
        sqlite3_close(m_db);
    }

    sqlite3 *db() const { return m_db; }
    const QString &path() const { return m_path; }
    const QString &directory() const { return m_directory; }
    BoxValueCodec &codec() { return m_codec; }

    std::shared_ptr<Box> openBox(const QString &name, const BoxOptions &options)
    {
        const QString lower = name.toLower();
        if (lower.isEmpty() || lower.size() > 255)
            throw BoxStoreError(BoxStoreError::Reason::InvalidName, u"invalid box name"_s);
        if (auto it = m_open.find(lower); it != m_open.end())
            return it->second;
        if (options.cipherKey && options.cipherKey->size() != BoxStore::kKeyLength)
            throw BoxStoreError(BoxStoreError::Reason::CannotDecrypt, u"the cipher needs a 32-byte key"_s);
        if (m_groupDepth > 0)
            throw BoxStoreError(BoxStoreError::Reason::WriteGroup, u"boxes can't be opened inside a write group"_s);

        const QString table = tableNameFor(lower);
        QMap<QString, QByteArray> entries;
        int deleted = 0;
        int setAside = 0;
        if (tableExists(lower)) {
            Loaded loaded = loadEntries(lower, table, options.cipherKey);
            if (!loaded.unreadable.isEmpty()) {
                if (!options.setAsideDamaged)
                    throw BoxStoreError(BoxStoreError::Reason::DamagedEntries,
                                        u"box "_s + lower + u" holds "_s + QString::number(loaded.unreadable.size())
                                            + u" entries that do not open beside "_s + QString::number(loaded.entries.size())
                                            + u" that do"_s);
                setAside = moveAside(lower, table, loaded.unreadable);
            }
            entries = std::move(loaded.entries);
            deleted = readDeletedCount(lower);
        } else {
            execSql(m_db, (u"CREATE TABLE IF NOT EXISTS "_s + quoted(table) + u" (k TEXT PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID"_s).toUtf8().constData());
            m_register->bindText(1, lower);
            m_register->bindText(2, table);
            m_register->exec(u"register box"_s);
        }
        auto box = std::shared_ptr<Box>(new Box(this, lower, table, options, std::move(entries), deleted, setAside));
        m_open[lower] = box;
        return box;
    }

    std::shared_ptr<Box> openedBox(const QString &name) const
    {
        const auto it = m_open.find(name.toLower());
        return it == m_open.end() ? nullptr : it->second;
    }

    void closeBox(const QString &name)
    {
        const auto it = m_open.find(name.toLower());
        if (it == m_open.end())
            return;
        it->second->m_open = false;
        m_statements.erase(it->second->m_table);
        m_open.erase(it);
    }

    void closeAll()
    {
        for (auto &[name, box] : m_open)
            box->m_open = false;
        m_open.clear();
        m_statements.clear();
    }

    void deleteBoxFromDisk(const QString &name)
    {
        if (m_groupDepth > 0)
            throw BoxStoreError(BoxStoreError::Reason::WriteGroup, u"boxes can't be deleted inside a write group"_s);
        const QString lower = name.toLower();
        closeBox(lower);
        if (!tableExists(lower))
            return;
        beginTransaction();
        try {
            execSql(m_db, (u"DROP TABLE IF EXISTS "_s + quoted(tableNameFor(lower))).toUtf8().constData());
            Statement drop(m_db, u"DELETE FROM _boxes WHERE name = ?1"_s);
            drop.bindText(1, lower);
            drop.exec(u"unregister box"_s);
            commitTransaction();
        } catch (...) {
            rollbackTransaction();
            throw;
        }
        incrementalVacuum();
    }

    int setAsideBox(const QString &name)
    {
        if (m_groupDepth > 0)
            throw BoxStoreError(BoxStoreError::Reason::WriteGroup, u"boxes can't be set aside inside a write group"_s);
        const QString lower = name.toLower();
        closeBox(lower);
        if (!tableExists(lower))
            return 0;
        const QString table = tableNameFor(lower);
        QList<std::pair<QString, QByteArray>> rows;
        {
            Statement select(m_db, u"SELECT k, v FROM "_s + quoted(table));
            while (sqlite3_step(select.get()) == SQLITE_ROW)
                rows.append({columnText(select.get(), 0), columnBlob(select.get(), 1)});
        }
        return moveAside(lower, table, rows);
    }

    bool hasEncryptedEntries() const
    {
        for (const QString &name : boxNames()) {
            Statement find(m_db, u"SELECT 1 FROM "_s + quoted(tableNameFor(name)) + u" WHERE substr(v, 1, 1) = ?1 LIMIT 1"_s);
            find.bindBlob(1, QByteArray(1, kFormatAesGcm));
            if (sqlite3_step(find.get()) == SQLITE_ROW)
                return true;
        }
        return false;
    }

    QList<SetAsideEntry> setAsideEntries(const QString &boxName) const
    {
        QList<SetAsideEntry> found;
        if (!setAsideTableExists())
            return found;
        Statement select(m_db, boxName.isEmpty() ? u"SELECT box, k, v FROM _set_aside ORDER BY id"_s
                                                 : u"SELECT box, k, v FROM _set_aside WHERE box = ?1 ORDER BY id"_s);
        if (!boxName.isEmpty())
            select.bindText(1, boxName.toLower());
        while (sqlite3_step(select.get()) == SQLITE_ROW)
            found.append({columnText(select.get(), 0), columnText(select.get(), 1), columnBlob(select.get(), 2)});
        return found;
    }

    int setAsideCount() const
    {
        return setAsideTableExists() ? pragmaInt(m_db, "SELECT count(*) FROM _set_aside") : 0;
    }

    bool tableExists(const QString &lower) const
    {
        Statement find(m_db, u"SELECT 1 FROM _boxes WHERE name = ?1"_s);
        find.bindText(1, lower);
        const bool found = sqlite3_step(find.get()) == SQLITE_ROW;
        return found;
    }

    QStringList boxNames() const
    {
        QStringList names;
        Statement list(m_db, u"SELECT name FROM _boxes ORDER BY name"_s);
        while (sqlite3_step(list.get()) == SQLITE_ROW)
            names.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list.get(), 0))));
        return names;
    }

    TableStatements &statementsFor(const QString &table)
    {
        auto &s = m_statements[table];
        if (!s.upsert) {
            s.upsert = std::make_unique<Statement>(m_db, u"INSERT OR REPLACE INTO "_s + quoted(table) + u" (k, v) VALUES (?1, ?2)"_s);
            s.remove = std::make_unique<Statement>(m_db, u"DELETE FROM "_s + quoted(table) + u" WHERE k = ?1"_s);
            s.clear = std::make_unique<Statement>(m_db, u"DELETE FROM "_s + quoted(table));
        }
        return s;
    }

    void writeDeletedCount(const QString &lower, int count)
    {
        m_setDeleted->bindText(1, lower);
        m_setDeleted->bindInt(2, count);
        m_setDeleted->exec(u"record deletions"_s);
    }

    // Adds to the count on disk rather than writing the mirror's count plus the increment: inside a
    // write group the mirror's count moves only at commit, so several deletions of one group
    // would each write the same total and all but one would be lost on disk.
    void addDeletedCount(const QString &lower, int increment)
    {
        m_addDeleted->bindText(1, lower);
        m_addDeleted->bindInt(2, increment);
        m_addDeleted->exec(u"record deletions"_s);
    }

    // Whether a commit outside a write group waits until its log is on disk (the store's rule) or
    // only until it is written (see Box::removeAllLazily).
    void setWaitForDisk(bool wait) { execSql(m_db, wait ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL"); }

    void beginTransaction() { m_begin->exec(u"begin"_s); }
    void commitTransaction() { m_commit->exec(u"commit"_s); }
    void rollbackTransaction()
    {
        if (!sqlite3_get_autocommit(m_db)) {
            const int rc = sqlite3_step(m_rollback->get());
            sqlite3_reset(m_rollback->get());
            if (rc != SQLITE_DONE)
                qCWarning(lcBoxStore) << "rollback failed:" << sqlite3_errmsg(m_db);
        }
    }

    void incrementalVacuum()
    {
        execSql(m_db, "PRAGMA incremental_vacuum");
        checkpoint();
    }

    void checkpoint()
    {
        if (m_groupDepth > 0)
            return;
        int logFrames = 0, checkpointed = 0;
        if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed) != SQLITE_OK)
            qCWarning(lcBoxStore) << "checkpoint failed:" << sqlite3_errmsg(m_db);
    }

    // SQLite's own rule moves the log into the database inside the commit that takes the log past
    // 1,000 pages: that commit then copies every page of the log and syncs both files, several
    // times what the sale being committed costs. The log is moved when the store has been quiet
    // for a moment instead, and inside a commit only once it has grown well past that (no event
    // loop runs, or writes never pause). Durability is the commit's alone: a committed write is in
    // the synced log whether or not it was moved yet.
    static constexpr int kQuietCheckpointFrames = 1000;
    static constexpr int kCommitCheckpointFrames = 4000;
    static constexpr int kQuietMs = 500;

    void takeOverCheckpoints() { sqlite3_wal_hook(m_db, &BoxStoreEngine::afterWalCommit, this); }

    static int afterWalCommit(void *engine, sqlite3 *, const char *, int frames)
    {
        static_cast<BoxStoreEngine *>(engine)->afterCommit(frames);
        return SQLITE_OK;
    }

    void afterCommit(int frames)
    {
        if (frames >= kCommitCheckpointFrames) {
            passiveCheckpoint();
            return;
        }
        // Without an event loop on this thread no quiet moment is ever seen: the cap alone holds.
        if (frames < kQuietCheckpointFrames || !QAbstractEventDispatcher::instance())
            return;
        if (!m_quietCheckpoint) {
            m_quietCheckpoint = std::make_unique<QTimer>();
            m_quietCheckpoint->setSingleShot(true);
            m_quietCheckpoint->setInterval(kQuietMs);
            QObject::connect(m_quietCheckpoint.get(), &QTimer::timeout, m_quietCheckpoint.get(), [this] {
                if (m_groupDepth > 0)
                    m_quietCheckpoint->start();
                else
                    passiveCheckpoint();
            });
        }
        // Started again by every commit: it fires once the writes pause.
        m_quietCheckpoint->start();
    }

    void passiveCheckpoint()
    {
        if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
            qCWarning(lcBoxStore) << "checkpoint failed:" << sqlite3_errmsg(m_db);
    }

    // Write groups.
    bool inGroup() const { return m_groupDepth > 0; }
    void enterGroup()
    {
        if (m_groupDepth == 0) {
            beginTransaction();
            m_groupFailed = false;
            m_staged.clear();
        }
        ++m_groupDepth;
    }
    void stage(StagedChange change) { m_staged.push_back(std::move(change)); }
    void markGroupFailed() { m_groupFailed = true; }

    void leaveGroup(bool commit)
    {
        if (m_groupDepth == 0)
            return;
        if (!commit)
            m_groupFailed = true;
        if (--m_groupDepth > 0)
            return;
        std::vector<StagedChange> staged = std::move(m_staged);
        m_staged.clear();
        if (m_groupFailed) {
            rollbackTransaction();
            if (commit)
                throw BoxStoreError(BoxStoreError::Reason::WriteGroup, u"an inner part of the write group failed; nothing was written"_s);
            return;
        }
        try {
            commitTransaction();
        } catch (...) {
            rollbackTransaction();
            throw;
        }
        for (StagedChange &change : staged) {
            if (change.box && change.box->m_open)
                applyToMirror(*change.box, change);
        }
        for (StagedChange &change : staged) {
            if (change.box && change.box->m_open)
                maybeCompact(*change.box);
        }
    }

    void applyToMirror(Box &box, const StagedChange &change);
    void maybeCompact(Box &box);
    // The stored form of a value of `box` under the key whose UTF-8 bytes are given.
    static QByteArray sealFor(const Box &box, const QByteArray &keyUtf8, const QByteArray &plain);
    void putOne(Box &box, const QString &key, const QVariant &value, const QByteArray *encoded = nullptr);

private:
    struct Loaded {
        QMap<QString, QByteArray> entries;  // opened, not decoded
        QList<std::pair<QString, QByteArray>> unreadable;  // as stored
    };

    static QString columnText(sqlite3_stmt *stmt, int column)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    }

    static QByteArray columnBlob(sqlite3_stmt *stmt, int column)
    {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
    }

    bool setAsideTableExists() const
    {
        Statement find(m_db, u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_set_aside'"_s);
        return sqlite3_step(find.get()) == SQLITE_ROW;
    }

    // Moves the given rows of a box into the set-aside table in one commit, as they were stored.
    int moveAside(const QString &lower, const QString &table, const QList<std::pair<QString, QByteArray>> &rows)
    {
        if (rows.isEmpty())
            return 0;
        beginTransaction();
        try {
            execSql(m_db, "CREATE TABLE IF NOT EXISTS _set_aside (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "box TEXT NOT NULL, k TEXT NOT NULL, v BLOB NOT NULL)");
            Statement keep(m_db, u"INSERT INTO _set_aside (box, k, v) VALUES (?1, ?2, ?3)"_s);
            Statement drop(m_db, u"DELETE FROM "_s + quoted(table) + u" WHERE k = ?1"_s);
            for (const auto &[key, stored] : rows) {
                keep.bindText(1, lower);
                keep.bindText(2, key);
                keep.bindBlob(3, stored);
                keep.exec(u"set an entry aside"_s);
                drop.bindText(1, key);
                drop.exec(u"set an entry aside"_s);
            }
            commitTransaction();
        } catch (...) {
            rollbackTransaction();
            throw;
        }
        qCWarning(lcBoxStore) << rows.size() << "entries of box" << lower << "did not open and were set aside";
        return static_cast<int>(rows.size());
    }

    // Every stored value, opened but not decoded. Under a cipher, the values that do not open are
    // told apart from the rest: none opening means the key is not this box's, some means damage.
    // The rows are read here and opened on several threads; the mirror is built in key order.
    Loaded loadEntries(const QString &lower, const QString &table, const std::optional<QByteArray> &key)
    {
        // Runs of rows that never move once read, opened while the next ones are read.
        RowRuns rows(key, lower);
        {
            // The whole table is read once, front to back: through a map of the file SQLite reads
            // its pages in place instead of copying each one through a system call, which was most
            // of opening a large box. The map lasts only for this scan, so the pages it touched
            // don't stay counted against the process.
            const FileMapForScan mapped(m_db);
            Statement select(m_db, u"SELECT k, v FROM "_s + quoted(table));
            int rc;
            while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
                const auto *keyText = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0));
                const int keyLength = sqlite3_column_bytes(select.get(), 0);
                const auto *blob = static_cast<const char *>(sqlite3_column_blob(select.get(), 1));
                const int size = sqlite3_column_bytes(select.get(), 1);
                LoadedRow &row = rows.next();
                if (key) {
                    row.bytes = QByteArray(keyLength + size, Qt::Uninitialized);
                    std::memcpy(row.bytes.data(), keyText, static_cast<std::size_t>(keyLength));
                    if (size > 0)
                        std::memcpy(row.bytes.data() + keyLength, blob, static_cast<std::size_t>(size));
                    row.keyLength = keyLength;
                    continue;
                }
                row.key = QString::fromUtf8(keyText, keyLength);
                if (size < 1)
                    throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"empty stored value in box "_s + lower);
                if (blob[0] != kFormatPlain)
                    throw BoxStoreError(BoxStoreError::Reason::CannotDecrypt,
                                        u"box "_s + lower + u" is encrypted and no key was given"_s);
                row.bytes = QByteArray(blob + 1, size - 1);
                row.opened = true;
            }
            if (rc != SQLITE_DONE)
                throwIo(m_db, u"read box "_s + lower);
        }
        Loaded loaded;
        for (std::unique_ptr<std::vector<LoadedRow>> &run : rows.finish()) {
            for (LoadedRow &row : *run) {
                // Rows come in key order, so the end is the right place; the hint makes the insert
                // constant time instead of a search.
                if (row.opened)
                    loaded.entries.insert(loaded.entries.cend(), std::move(row.key), std::move(row.bytes));
                else
                    loaded.unreadable.append({std::move(row.key), QByteArray()});
            }
            run.reset();
        }
        if (!loaded.unreadable.isEmpty() && loaded.entries.isEmpty())
            throw BoxStoreError(BoxStoreError::Reason::CannotDecrypt, u"box "_s + lower + u" can't be read with this key"_s);
        // Opening spoiled the bytes of the values that did not open: they are read again, as
        // stored, to be kept aside or reported.
        if (!loaded.unreadable.isEmpty()) {
            Statement again(m_db, u"SELECT v FROM "_s + quoted(table) + u" WHERE k = ?1"_s);
            for (auto &[rowKey, stored] : loaded.unreadable) {
                again.bindText(1, rowKey);
                if (sqlite3_step(again.get()) != SQLITE_ROW)
                    throwIo(m_db, u"read box "_s + lower);
                stored = columnBlob(again.get(), 0);
                sqlite3_reset(again.get());
            }
        }
        return loaded;
    }

    int readDeletedCount(const QString &lower) const
    {
        Statement find(m_db, u"SELECT deleted FROM _boxes WHERE name = ?1"_s);
        find.bindText(1, lower);
        return sqlite3_step(find.get()) == SQLITE_ROW ? sqlite3_column_int(find.get(), 0) : 0;
    }

    QString m_directory;
    QString m_path;
    sqlite3 *m_db = nullptr;
    BoxValueCodec m_codec;
    std::unordered_map<QString, std::shared_ptr<Box>> m_open;
    std::unordered_map<QString, TableStatements> m_statements;
    std::unique_ptr<Statement> m_begin, m_commit, m_rollback, m_register, m_setDeleted, m_addDeleted;
    int m_groupDepth = 0;
    bool m_groupFailed = false;
    std::vector<StagedChange> m_staged;
    std::unique_ptr<QTimer> m_quietCheckpoint;  // made at the first commit that needs it
};

void BoxStoreEngine::applyToMirror(Box &box, const StagedChange &change)
{
    if (change.clearAll) {
        const QStringList keys = box.keys();
        box.m_entries.clear();
        box.m_undecoded.clear();
        for (const QString &key : keys)
            Q_EMIT box.changed(BoxEvent{key, {}, true});
    }
    for (const QString &key : change.removes) {
        if (box.m_entries.remove(key) + box.m_undecoded.remove(key) > 0)
            Q_EMIT box.changed(BoxEvent{key, {}, true});
    }
    for (auto it = change.puts.cbegin(); it != change.puts.cend(); ++it) {
        box.m_undecoded.remove(it.key());
        box.m_entries.insert(it.key(), it.value());
        Q_EMIT box.changed(BoxEvent{it.key(), it.value(), false});
    }
    if (change.single) {
        const auto &[key, value] = *change.single;
        box.m_undecoded.remove(key);
        box.m_entries.insert(key, value);
        Q_EMIT box.changed(BoxEvent{key, value, false});
    }
    box.m_deletedCount += change.deletedIncrement;
}

void BoxStoreEngine::maybeCompact(Box &box)
{
    if (box.m_compactionRule && box.m_deletedCount > 0 && box.m_compactionRule(box.size(), box.m_deletedCount))
        box.compact();
}

// ---- Box ----

struct Box::Sealer {
    Sealer(const QByteArray &key, const QString &boxName)
        : cipher(key, true), aad(aadPrefixFor(boxName)), prefixLength(aad.size())
    {
    }
    BoxCipher cipher;
    QByteArray aad;  // the box's prefix, then the key of the value being sealed
    qsizetype prefixLength;
};

QByteArray BoxStoreEngine::sealFor(const Box &box, const QByteArray &keyUtf8, const QByteArray &plain)
{
    if (box.m_cipherKey) {
        if (!box.m_sealer)
            box.m_sealer = std::make_unique<Box::Sealer>(*box.m_cipherKey, box.m_name);
        QByteArray &aad = box.m_sealer->aad;
        aad.truncate(box.m_sealer->prefixLength);
        aad.append(keyUtf8);
        return box.m_sealer->cipher.seal(aad, plain);
    }
    QByteArray out;
    out.reserve(plain.size() + 1);
    out.append(kFormatPlain).append(plain);
    return out;
}

// One entry put: the same write as Box::writeEntries with one put and nothing else, without the
// maps and lists a general write needs.
void BoxStoreEngine::putOne(Box &box, const QString &key, const QVariant &value, const QByteArray *encoded)
{
    box.ensureOpen();
#ifndef NDEBUG
    // Bytes laid out by the caller are what the codec would write, or the value would read back
    // as something else.
    if (encoded && *encoded != m_codec.encode(value))
        throw BoxStoreError(BoxStoreError::Reason::InvalidValue, u"the bytes given for "_s + key + u" are not its encoding"_s);
#endif
    const QByteArray keyUtf8 = key.toUtf8();
    const QByteArray blob = sealFor(box, keyUtf8, encoded ? *encoded : m_codec.encode(value));
    TableStatements &statements = statementsFor(box.m_table);
    try {
        statements.upsert->bindTextBytes(1, keyUtf8);
        statements.upsert->bindBlobBytes(2, blob);
        statements.upsert->exec(u"write entry"_s);
    } catch (...) {
        if (inGroup())
            markGroupFailed();
        throw;
    }
    StagedChange change;
    change.box = &box;
    change.single.emplace(key, value);
    if (inGroup()) {
        stage(std::move(change));
        return;
    }
    applyToMirror(box, change);
    maybeCompact(box);
}

Box::Box(BoxStoreEngine *engine, QString name, QString table, BoxOptions options, QMap<QString, QByteArray> undecoded,
         int deletedCount, int setAsideCount)
    : m_engine(engine), m_name(std::move(name)), m_table(std::move(table)), m_cipherKey(std::move(options.cipherKey)),
      m_compactionRule(std::move(options.compactionRule)), m_undecoded(std::move(undecoded)), m_deletedCount(deletedCount),
      m_setAsideCount(setAsideCount)
{
}

Box::~Box() = default;

void Box::ensureOpen() const
{
    if (!m_open)
        throw BoxStoreError(BoxStoreError::Reason::Closed, u"box "_s + m_name + u" is closed"_s);
}

void Box::decodeAll() const
{
    if (m_undecoded.isEmpty())
        return;
    // Decoded on several threads, then moved into the mirror here in key order. A value that
    // can't be decoded stays as it was, and so do the others' reads: the first such error is
    // raised once the rest are in.
    const BoxValueCodec &codec = m_engine->codec();
    std::vector<QMap<QString, QByteArray>::iterator> pending;
    pending.reserve(m_undecoded.size());
    for (auto it = m_undecoded.begin(); it != m_undecoded.end(); ++it)
        pending.push_back(it);
    std::vector<QVariant> decoded(pending.size());
    std::vector<std::exception_ptr> errors(pending.size());
    forEachSlice(pending.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            try {
                decoded[i] = codec.decode(pending[i].value());
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    });
    const bool appending = m_entries.isEmpty();
    std::exception_ptr firstError;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (errors[i]) {
            if (!firstError)
                firstError = errors[i];
            continue;
        }
        if (appending)
            m_entries.insert(m_entries.cend(), pending[i].key(), decoded[i]);
        else
            m_entries.insert(pending[i].key(), decoded[i]);
        decoded[i] = QVariant();
        m_undecoded.erase(pending[i]);
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

int Box::size() const
{
    ensureOpen();
    return static_cast<int>(m_entries.size() + m_undecoded.size());
}

bool Box::containsKey(const QString &key) const
{
    ensureOpen();
    return m_entries.contains(key) || m_undecoded.contains(key);
}

QVariant Box::get(const QString &key) const
{
    ensureOpen();
    if (const auto it = m_entries.constFind(key); it != m_entries.cend())
        return it.value();
    const auto pending = m_undecoded.constFind(key);
    if (pending == m_undecoded.cend())
        return {};
    QVariant value = m_engine->codec().decode(pending.value());
    m_undecoded.erase(pending);
    m_entries.insert(key, value);
    return value;
}

QStringList Box::keys() const
{
    ensureOpen();
    if (m_undecoded.isEmpty())
        return m_entries.keys();
    if (m_entries.isEmpty())
        return m_undecoded.keys();
    // Both maps are in key order: merge them.
    QStringList keys;
    keys.reserve(m_entries.size() + m_undecoded.size());
    auto a = m_entries.keyBegin();
    auto b = m_undecoded.keyBegin();
    while (a != m_entries.keyEnd() || b != m_undecoded.keyEnd()) {
        if (b == m_undecoded.keyEnd() || (a != m_entries.keyEnd() && *a < *b))
            keys.append(*a++);
        else
            keys.append(*b++);
    }
    return keys;
}

void Box::forEachStored(const std::function<void(const QString &, const QVariant &, const QByteArray &)> &visit) const
{
    ensureOpen();
    // Both maps are in key order and never share a key: merge them.
    auto a = m_entries.cbegin();
    auto b = m_undecoded.cbegin();
    const QVariant none;
    const QByteArray noBytes;
    while (a != m_entries.cend() || b != m_undecoded.cend()) {
        if (b == m_undecoded.cend() || (a != m_entries.cend() && a.key() < b.key())) {
            visit(a.key(), a.value(), noBytes);
            ++a;
        } else {
            visit(b.key(), none, b.value());
            ++b;
        }
    }
}

QVariant Box::decodeStored(const QByteArray &encoded) const
{
    return m_engine->codec().decode(encoded);
}

const BoxValueCodec &Box::codec() const
{
    return m_engine->codec();
}

std::optional<QVariantMap> Box::decodeStoredFields(const QByteArray &encoded, const QStringList &names) const
{
    return m_engine->codec().decodeFields(encoded, names);
}

const QMap<QString, QVariant> &Box::entries() const
{
    ensureOpen();
    decodeAll();
    return m_entries;
}

QByteArray Box::seal(const QString &key, const QByteArray &plain) const
{
    return BoxStoreEngine::sealFor(*this, key.toUtf8(), plain);
}

void Box::put(const QString &key, const QVariant &value)
{
    m_engine->putOne(*this, key, value);
}

void Box::putEncoded(const QString &key, const QVariant &value, const QByteArray &encoded)
{
    m_engine->putOne(*this, key, value, &encoded);
}

void Box::putAll(const QMap<QString, QVariant> &entries)
{
    if (!entries.isEmpty())
        writeEntries(entries, {}, false);
}

void Box::remove(const QString &key)
{
    writeEntries({}, {key}, false);
}

void Box::removeAll(const QStringList &keys)
{
    if (!keys.isEmpty())
        writeEntries({}, keys, false);
}

void Box::removeAllLazily(const QStringList &keys)
{
    if (!keys.isEmpty())
        writeEntries({}, keys, false, false);
}

Box::Snapshot Box::snapshot() const
{
    ensureOpen();
    return Snapshot{m_entries, m_undecoded};
}

int Box::clear()
{
    ensureOpen();
    const int count = size();
    writeEntries({}, {}, true);
    return count;
}

void Box::writeEntries(const QMap<QString, QVariant> &puts, const QStringList &removes, bool clearAll, bool waitForDisk)
{
    ensureOpen();
    // Encode and seal everything before touching the database, so a value the store can't keep
    // fails the call with nothing written.
    struct Sealed {
        QByteArray keyUtf8;
        QByteArray blob;
    };
    std::vector<Sealed> sealed;
    sealed.reserve(puts.size());
    for (auto it = puts.cbegin(); it != puts.cend(); ++it) {
        QByteArray keyUtf8 = it.key().toUtf8();
        QByteArray blob = BoxStoreEngine::sealFor(*this, keyUtf8, m_engine->codec().encode(it.value()));
        sealed.push_back(Sealed{std::move(keyUtf8), std::move(blob)});
    }

    int deletedIncrement = 0;
    if (clearAll)
        deletedIncrement += size();
    for (const QString &key : removes) {
        if (containsKey(key))
            ++deletedIncrement;
    }

    auto &statements = m_engine->statementsFor(m_table);
    const bool inGroup = m_engine->inGroup();
    const bool single = !clearAll && deletedIncrement == 0 && sealed.size() + removes.size() == 1;
    const bool ownTransaction = !inGroup && !single;
    // A group's commit is the group's to make: a lazy write inside one is as durable as the rest.
    const bool lazy = !waitForDisk && !inGroup;
    struct DiskWait {
        BoxStoreEngine *engine;
        bool lazy;
        ~DiskWait()
        {
            if (!lazy)
                return;
            try {
                engine->setWaitForDisk(true);
            } catch (const std::exception &e) {
                qCCritical(lcBoxStore) << "the store could not go back to durable commits:" << e.what();
            }
        }
    } diskWait{m_engine, lazy};
    if (lazy)
        m_engine->setWaitForDisk(false);
    if (ownTransaction)
        m_engine->beginTransaction();
    try {
        if (clearAll)
            statements.clear->exec(u"clear box"_s);
        for (const QString &key : removes) {
            statements.remove->bindText(1, key);
            statements.remove->exec(u"delete entry"_s);
        }
        for (const Sealed &entry : sealed) {
            statements.upsert->bindTextBytes(1, entry.keyUtf8);
            statements.upsert->bindBlobBytes(2, entry.blob);
            statements.upsert->exec(u"write entry"_s);
        }
        if (deletedIncrement > 0)
            m_engine->addDeletedCount(m_name, deletedIncrement);
        if (ownTransaction)
            m_engine->commitTransaction();
    } catch (...) {
        if (ownTransaction)
            m_engine->rollbackTransaction();
        else if (inGroup)
            m_engine->markGroupFailed();
        throw;
    }

    BoxStoreEngine::StagedChange change{QPointer<Box>(this), puts, removes, clearAll, deletedIncrement, std::nullopt};
    if (inGroup) {
        m_engine->stage(std::move(change));
        return;
    }
    m_engine->applyToMirror(*this, change);
    m_engine->maybeCompact(*this);
}

void Box::compact()
{
    ensureOpen();
    if (m_engine->inGroup())
        return;
    m_engine->writeDeletedCount(m_name, 0);
    m_deletedCount = 0;
    m_engine->incrementalVacuum();
}

void Box::close()
{
    if (m_open)
        m_engine->closeBox(m_name);
}

// ---- BoxStore ----

BoxStore::BoxStore(const QString &directory, QObject *parent)
    : QObject(parent), m_engine(std::make_unique<BoxStoreEngine>(directory))
{
}

BoxStore::~BoxStore() = default;

QString BoxStore::directory() const { return m_engine->directory(); }
QString BoxStore::databasePath() const { return m_engine->path(); }

void BoxStore::registerAdapter(std::shared_ptr<const BoxValueAdapter> adapter)
{
    m_engine->codec().registerAdapter(std::move(adapter));
}

bool BoxStore::isAdapterRegistered(int typeId) const
{
    return m_engine->codec().isAdapterRegistered(typeId);
}

std::shared_ptr<Box> BoxStore::openBox(const QString &name, const BoxOptions &options)
{
    return m_engine->openBox(name, options);
}

std::shared_ptr<Box> BoxStore::openedBox(const QString &name) const
{
    return m_engine->openedBox(name);
}

bool BoxStore::isBoxOpen(const QString &name) const
{
    return m_engine->openedBox(name) != nullptr;
}

bool BoxStore::boxExists(const QString &name) const
{
    return m_engine->tableExists(name.toLower());
}

QStringList BoxStore::boxNamesOnDisk() const
{
    return m_engine->boxNames();
}

void BoxStore::closeBox(const QString &name) { m_engine->closeBox(name); }
void BoxStore::closeAll() { m_engine->closeAll(); }
void BoxStore::deleteBoxFromDisk(const QString &name) { m_engine->deleteBoxFromDisk(name); }
int BoxStore::setAsideBox(const QString &name) { return m_engine->setAsideBox(name); }
bool BoxStore::hasEncryptedEntries() const { return m_engine->hasEncryptedEntries(); }
QList<SetAsideEntry> BoxStore::setAsideEntries(const QString &boxName) const { return m_engine->setAsideEntries(boxName); }
int BoxStore::setAsideCount() const { return m_engine->setAsideCount(); }
void BoxStore::checkpoint() { m_engine->checkpoint(); }

QByteArray BoxStore::generateSecureKey()
{
    QByteArray key(kKeyLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeyLength) != 1)
        throw BoxStoreError(BoxStoreError::Reason::Io, u"no secure random bytes for a key"_s);
    return key;
}

// ---- WriteGroup ----

WriteGroup::WriteGroup(BoxStore &store) : m_engine(store.m_engine.get())
{
    m_engine->enterGroup();
}

WriteGroup::~WriteGroup()
{
    if (!m_done) {
        try {
            m_engine->leaveGroup(false);
        } catch (const std::exception &e) {
            qCWarning(lcBoxStore) << "write group rollback failed:" << e.what();
        }
    }
}

void WriteGroup::commit()
{
    if (m_done)
        throw BoxStoreError(BoxStoreError::Reason::WriteGroup, u"write group already ended"_s);
    m_done = true;
    m_engine->leaveGroup(true);
}

} // namespace norvale
