#pragma once

#include "core/storage/box_store_error.h"
#include "core/storage/box_value_codec.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace norvale {

class BoxStore;
class BoxStoreEngine;

// Called after deletions with the box's entry count and its count of deleted entries since the
// last compaction; answering true compacts the file.
using CompactionRule = std::function<bool(int entryCount, int deletedCount)>;

struct BoxOptions {
    // A 32-byte AES-256 key; absent means the box is kept without encryption.
    std::optional<QByteArray> cipherKey;
    CompactionRule compactionRule;
    // With a cipher, when some entries open under it and some don't: move the ones that don't into
    // the store's set-aside table (see BoxStore::setAsideEntries) and open the box with the rest.
    // Unset, such a box fails to open with DamagedEntries and nothing changes on disk.
    bool setAsideDamaged = false;
};

// A stored value that did not open, kept as it was found so that it can be inspected.
struct SetAsideEntry {
    QString box;
    QString key;
    QByteArray stored;
};

struct BoxEvent {
    QString key;
    QVariant value;  // invalid for a deletion
    bool deleted = false;
};

// One named box: text keys in ascending order mapped to values, read whole when it opens and
// served from memory. Every write is durable when the call returns, or, inside a WriteGroup, when
// the group commits; the in-memory mirror changes only then.
class Box : public QObject {
    Q_OBJECT
public:
    ~Box() override;

    const QString &name() const { return m_name; }
    bool isOpen() const { return m_open; }
    bool isEncrypted() const { return m_cipherKey.has_value(); }

    int size() const;
    bool isEmpty() const { return size() == 0; }
    bool containsKey(const QString &key) const;
    // An invalid QVariant when the key is absent.
    QVariant get(const QString &key) const;
    QStringList keys() const;                   // ascending
    const QMap<QString, QVariant> &entries() const;  // ascending, the mirror itself (decodes every entry)
    // Every entry in ascending key order as the mirror holds it, decoding none: `visit` gets an
    // entry read before as its value (and empty bytes), one not read yet as an invalid value and
    // its stored bytes, which decodeStored and decodeStoredFields read without touching the
    // mirror. A reader that needs a few fields of each of many records starts here.
    void forEachStored(const std::function<void(const QString &key, const QVariant &value, const QByteArray &encoded)> &visit) const;
    // The value of bytes that forEachStored gave, or only the named fields of such a map (none
    // when it is no map). Both throw BoxStoreError (CorruptValue) for damaged bytes, change
    // nothing, and may run on several threads at once.
    QVariant decodeStored(const QByteArray &encoded) const;
    // The codec of this box's values, for readers that walk stored bytes themselves.
    const BoxValueCodec &codec() const;
    std::optional<QVariantMap> decodeStoredFields(const QByteArray &encoded, const QStringList &names) const;
    // The mirror as it is now, shared with the box rather than copied: the values read so far and
    // the stored bytes of the others (which decodeStored reads), never sharing a key. It may be
    // read on another thread while the box goes on changing here: the box's own maps part from
    // it at their next change, and it stays what the box held when it was taken.
    struct Snapshot {
        QMap<QString, QVariant> entries;
        QMap<QString, QByteArray> undecoded;
    };
    Snapshot snapshot() const;
    int deletedCount() const { return m_deletedCount; }
    // Entries that did not open and were moved aside when this box was opened.
    int setAsideCount() const { return m_setAsideCount; }

    void put(const QString &key, const QVariant &value);
    // put() with `encoded` the bytes codec().encode(value) gives, laid out by the caller (see
    // BoxMapWriter): the value is not walked again to encode it.
    void putEncoded(const QString &key, const QVariant &value, const QByteArray &encoded);
    // All entries in one transaction: all of them are written or none.
    void putAll(const QMap<QString, QVariant> &entries);
    void remove(const QString &key);
    void removeAll(const QStringList &keys);
    // removeAll() for entries whose loss to a power cut costs nothing but doing their work again
    // (sent sync records, whose cloud markers make a second send a no-op): the commit does not wait
    // for the disk, and the next durable commit of the store takes it to disk with its own. The
    // database stays whole either way; inside a WriteGroup it is as durable as the group.
    void removeAllLazily(const QStringList &keys);
    // Empties the box; returns how many entries it held.
    int clear();
    void compact();
    void close();

Q_SIGNALS:
    void changed(const norvale::BoxEvent &event);

private:
    friend class BoxStore;
    friend class BoxStoreEngine;
    Box(BoxStoreEngine *engine, QString name, QString table, BoxOptions options, QMap<QString, QByteArray> undecoded,
        int deletedCount, int setAsideCount);

    void ensureOpen() const;
    void decodeAll() const;
    QByteArray seal(const QString &key, const QByteArray &plain) const;
    void writeEntries(const QMap<QString, QVariant> &puts, const QStringList &removes, bool clearAll,
                      bool waitForDisk = true);

    struct Sealer;

    BoxStoreEngine *m_engine;
    QString m_name;
    QString m_table;
    std::optional<QByteArray> m_cipherKey;
    mutable std::unique_ptr<Sealer> m_sealer;  // made at the first sealed write
    CompactionRule m_compactionRule;
    // The mirror. Opening checks and opens every stored value but turns none of them into values
    // yet: a box of 100,000 records would otherwise cost its whole size in maps before the first
    // screen. Each entry is decoded when first read, and all of them when entries() is asked.
    // The two maps never share a key.
    mutable QMap<QString, QVariant> m_entries;
    mutable QMap<QString, QByteArray> m_undecoded;
    int m_deletedCount = 0;
    int m_setAsideCount = 0;
    bool m_open = true;
};

// The store: one SQLite database file in a folder, one table per box, WAL with full sync, so a
// power cut never leaves half a write. Used from one thread.
class BoxStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeyLength = 32;

    // Opens or creates the database in `directory`. Throws BoxStoreError (Io).
    explicit BoxStore(const QString &directory, QObject *parent = nullptr);
    ~BoxStore() override;

    QString directory() const;
    QString databasePath() const;

    void registerAdapter(std::shared_ptr<const BoxValueAdapter> adapter);
    bool isAdapterRegistered(int typeId) const;

    // Opens (creating when needed) the named box; names compare without regard to letter case.
    // An already open box is returned as it is. Opening with a cipher under which no entry opens
    // (another key, or entries written without encryption, or the reverse) throws BoxStoreError
    // (CannotDecrypt) and changes nothing on disk. Under a cipher where some entries open and some
    // don't, the box is damaged, not locked: see BoxOptions::setAsideDamaged.
    std::shared_ptr<Box> openBox(const QString &name, const BoxOptions &options = {});
    std::shared_ptr<Box> openedBox(const QString &name) const;  // null when not open
    bool isBoxOpen(const QString &name) const;
    bool boxExists(const QString &name) const;  // on disk, open or not
    QStringList boxNamesOnDisk() const;
    void closeBox(const QString &name);
    void closeAll();
    // Closes the box if it is open and removes its entries from disk.
    void deleteBoxFromDisk(const QString &name);
    // Closes the box if it is open and moves every entry it holds into the set-aside table, in one
    // commit; answers how many it moved.
    int setAsideBox(const QString &name);

    // Whether any box holds a value sealed with a cipher (whichever key sealed it).
    bool hasEncryptedEntries() const;
    // The values set aside so far, oldest first; of one box when a name is given.
    QList<SetAsideEntry> setAsideEntries(const QString &boxName = {}) const;
    int setAsideCount() const;

    // Moves the WAL into the database file and truncates it (files then show their real size).
    void checkpoint();

    // 32 bytes from the operating system's secure random source.
    static QByteArray generateSecureKey();

private:
    friend class WriteGroup;
    std::unique_ptr<BoxStoreEngine> m_engine;
};

// Makes writes to several boxes one atomic, durable commit:
//     WriteGroup group(store); sales->put(...); movements->put(...); group.commit();
// A group destroyed without commit() rolls back, and no mirror changes. Groups nest: an inner group
// joins the outer one, and an inner rollback makes the outer commit fail. A group never spans a
// co_await: any other coroutine writing meanwhile would join it.
class WriteGroup {
public:
    explicit WriteGroup(BoxStore &store);
    ~WriteGroup();
    WriteGroup(const WriteGroup &) = delete;
    WriteGroup &operator=(const WriteGroup &) = delete;

    // Throws BoxStoreError; the group is rolled back then.
    void commit();

private:
    BoxStoreEngine *m_engine;
    bool m_done = false;
};

} // namespace norvale

Q_DECLARE_METATYPE(norvale::BoxEvent)
