/*
 * Checks what encrypted boxes leave on disk and how opening them fails. Most tests write through a
 * BoxStore, close it, alter stored bytes through RawDatabase where needed, and reopen with the
 * same or another key; openFailure turns the thrown error into a value to compare. Two failures
 * are kept apart: CannotDecrypt when no entry opens, DamagedEntries when some open and others do
 * not. With setAsideDamaged the open succeeds and moves the bad values away. The byte offsets used
 * here take a sealed value as one leading byte, a 12-byte nonce, the cipher text and a closing
 * tag.
 */
#include "storage_test_support.h"

#include "support/test_support.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using norvale::BoxOptions;
using norvale::BoxStore;
using norvale::BoxStoreError;
using norvale::test::fixedKey;

namespace {

// One text outside ASCII and one inside it, both unusual enough not to turn up in a database file
// by chance.
const QString kArabic = u"فاتورة السيد كريم الجبوري"_s;
const QString kLatin = u"Zanzibar-Quokka-7731"_s;

// A key of nullopt asks for a plain box.
BoxOptions withKey(std::optional<QByteArray> key)
{
    return BoxOptions{std::move(key), {}};
}

// Returns nullopt when the box opened; the handle is dropped at once. Exceptions of another type
// pass through and fail the test.
std::optional<BoxStoreError::Reason> openFailure(BoxStore &store, const QString &name, const BoxOptions &options)
{
    try {
        store.openBox(name, options);
        return std::nullopt;
    } catch (const BoxStoreError &e) {
        return e.reason();
    }
}

} // namespace

TEST(BoxEncryptionTest, EncryptedValuesNeverReachTheFilesInPlain)
{
    norvale::test::TempDir dir;
    // The plain pass is the control: it proves that the search finds the texts when they are
    // there. It must come second, because both boxes live in the same database, and plain values
    // written first would be found in the encrypted pass.
    for (const bool encrypted : {true, false}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const QString name = encrypted ? u"clients"_s : u"saved_carts"_s;
        QString path;
        {
            BoxStore store(dir.path());
            path = store.databasePath();
            auto box = store.openBox(name, withKey(encrypted ? std::optional(fixedKey('s')) : std::nullopt));
            // The texts are stored inside a map, as a bare value and inside a list, so nesting
            // cannot hide a leak.
            box->put(u"c1"_s, QVariantMap{{u"name"_s, kArabic}, {u"code"_s, kLatin}});
            box->putAll({{u"c2"_s, kArabic}, {u"c3"_s, QVariantList{kLatin}}});
            // While open, the newest writes sit in the write-ahead log.
            const QByteArray live = norvale::test::databaseBytes(store);
            EXPECT_EQ(live.contains(kArabic.toUtf8()), !encrypted);
            EXPECT_EQ(live.contains(kLatin.toUtf8()), !encrypted);
            store.checkpoint();
        }
        const QByteArray closed = norvale::test::databaseBytes(path);
        // An empty read would contain neither text and let the encrypted pass succeed for nothing.
        ASSERT_FALSE(closed.isEmpty());
        EXPECT_EQ(closed.contains(kArabic.toUtf8()), !encrypted);
        EXPECT_EQ(closed.contains(kLatin.toUtf8()), !encrypted);
    }
}

TEST(BoxEncryptionTest, AWrongKeyFailsTheOpenAndChangesNoByte)
{
    norvale::test::TempDir dir;
    QString path;
    {
        BoxStore store(dir.path());
        path = store.databasePath();
        auto box = store.openBox(u"sales"_s, withKey(fixedKey('r')));
        for (int i = 0; i < 20; ++i)
            box->put(u"s"_s + QString::number(i), QVariantMap{{u"n"_s, i}});
    }
    // Hashed after the store has closed, so whatever closing writes is already included.
    const QByteArray before = norvale::test::fileSha256(path);
    ASSERT_FALSE(before.isEmpty());
    {
        BoxStore store(dir.path());
        EXPECT_EQ(openFailure(store, u"sales"_s, withKey(fixedKey('w'))), BoxStoreError::Reason::CannotDecrypt);
        // A failed open must not leave the name registered as open.
        EXPECT_FALSE(store.isBoxOpen(u"sales"_s));
        // The same store still opens it with the right key: the failure left nothing half open.
        auto box = store.openBox(u"sales"_s, withKey(fixedKey('r')));
        EXPECT_EQ(box->size(), 20);
    }
    // Covers the failed open and the good one after it: neither may write to the file, not even on
    // closing.
    EXPECT_EQ(norvale::test::fileSha256(path), before);

    BoxStore store(dir.path());
    EXPECT_EQ(openFailure(store, u"sales"_s, withKey(fixedKey('w'))), BoxStoreError::Reason::CannotDecrypt);
    EXPECT_EQ(store.openBox(u"sales"_s, withKey(fixedKey('r')))->get(u"s7"_s).toMap().value(u"n"_s).toInt(), 7);
}

TEST(BoxEncryptionTest, EncryptedWithoutKeyAndPlainWithKeyBothFailToOpen)
{
    norvale::test::TempDir dir;
    {
        BoxStore store(dir.path());
        store.openBox(u"sales"_s, withKey(fixedKey('r')))->put(u"a"_s, 1);
        store.openBox(u"saved_carts"_s)->put(u"a"_s, 1);
    }
    struct Case {
        const char *label;
        QString box;
        std::optional<QByteArray> key;
        std::optional<BoxStoreError::Reason> failure;
    };
    // The mismatch is tried in both directions with the same reason expected. The last two rows
    // open the same boxes properly, which shows that the failures come from the key and not from
    // the data.
    const Case cases[] = {
        {"encrypted box, no key", u"sales"_s, std::nullopt, BoxStoreError::Reason::CannotDecrypt},
        {"plain box, a key", u"saved_carts"_s, fixedKey('r'), BoxStoreError::Reason::CannotDecrypt},
        {"encrypted box, its key", u"sales"_s, fixedKey('r'), std::nullopt},
        {"plain box, no key", u"saved_carts"_s, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new store for each row, so no box is still open from the row before.
        BoxStore store(dir.path());
        EXPECT_EQ(openFailure(store, c.box, withKey(c.key)), c.failure);
    }
}

// A sealed value belongs to its box and its entry key. The bytes are copied unchanged and both
// boxes share one encryption key, so the new place is all that can make the open fail.
TEST(BoxEncryptionTest, AValueMovedUnderAnotherKeyOrIntoAnotherBoxFailsToOpen)
{
    struct Case {
        const char *label;
        QString targetBox;
        QString targetKey;
    };
    // The first row overwrites an entry, the other two add one. In each case at least one good
    // entry stays beside it: s1, then s1 and s2, then r1.
    const Case cases[] = {
        {"another key of the same box", u"sales"_s, u"s2"_s},
        {"a new key of the same box", u"sales"_s, u"s9"_s},
        {"the same key in another box", u"returns"_s, u"s1"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        norvale::test::TempDir dir;
        QString path;
        {
            BoxStore store(dir.path());
            path = store.databasePath();
            store.openBox(u"sales"_s, withKey(fixedKey('r')))->putAll({{u"s1"_s, 100}, {u"s2"_s, 200}});
            // Without this entry the copied value would be alone in its box, and the failure would
            // read as a wrong key.
            store.openBox(u"returns"_s, withKey(fixedKey('r')))->put(u"r1"_s, 5);
        }
        {
            norvale::test::RawDatabase raw(path);
            // Taken as a copy: s1 stays in sales as it was, which is why sales still opens when
            // returns is the target.
            const QByteArray sealed = raw.valueOf(raw.tableOf(u"sales"_s), u"s1"_s);
            raw.setValue(raw.tableOf(c.targetBox), c.targetKey, sealed);
        }
        BoxStore store(dir.path());
        // Beside entries that open, the moved value is damage, not a sign of another key.
        EXPECT_EQ(openFailure(store, c.targetBox, withKey(fixedKey('r'))), BoxStoreError::Reason::DamagedEntries);
        // The untouched box still opens.
        const QString other = c.targetBox == u"sales"_s ? u"returns"_s : u"sales"_s;
        EXPECT_EQ(openFailure(store, other, withKey(fixedKey('r'))), std::nullopt);
    }
}

TEST(BoxEncryptionTest, ATamperedValueFailsToOpen)
{
    norvale::test::TempDir dir;
    QString path;
    {
        BoxStore store(dir.path());
        path = store.databasePath();
        store.openBox(u"sales"_s, withKey(fixedKey('r')))->put(u"s1"_s, u"مبلغ ١٠٠٠"_s);
    }
    {
        norvale::test::RawDatabase raw(path);
        const QString table = raw.tableOf(u"sales"_s);
        QByteArray sealed = raw.valueOf(table, u"s1"_s);
        // Flips one bit in the middle and leaves the length alone, so the change can be noticed by
        // authentication but not by size.
        sealed[sealed.size() / 2] = static_cast<char>(sealed.at(sealed.size() / 2) ^ 0x01);
        raw.setValue(table, u"s1"_s, sealed);
    }
    BoxStore store(dir.path());
    // The damaged value is the box's single entry. With nothing beside it that opens, damage
    // cannot be told from a wrong key, hence CannotDecrypt.
    EXPECT_EQ(openFailure(store, u"sales"_s, withKey(fixedKey('r'))), BoxStoreError::Reason::CannotDecrypt);
}

TEST(BoxEncryptionTest, OneDamagedValueAmongReadableOnesIsDamageNotAWrongKey)
{
    norvale::test::TempDir dir;
    QString path;
    {
        BoxStore store(dir.path());
        path = store.databasePath();
        auto box = store.openBox(u"sales"_s, withKey(fixedKey('r')));
        for (int i = 0; i < 10; ++i)
            box->put(u"s"_s + QString::number(i), QVariantMap{{u"total"_s, 1000 + i}});
    }
    QByteArray damaged;
    {
        norvale::test::RawDatabase raw(path);
        const QString table = raw.tableOf(u"sales"_s);
        // Kept outside the scope to be compared later with the bytes that were set aside.
        damaged = raw.valueOf(table, u"s4"_s);
        damaged[damaged.size() / 2] = static_cast<char>(damaged.at(damaged.size() / 2) ^ 0x01);
        raw.setValue(table, u"s4"_s, damaged);
    }
    // Taken after the damage was done, as the baseline for the two failing opens.
    const QByteArray before = norvale::test::fileSha256(path);
    {
        // Asked to change nothing, the store names the damage and leaves every byte.
        BoxStore store(dir.path());
        EXPECT_EQ(openFailure(store, u"sales"_s, withKey(fixedKey('r'))), BoxStoreError::Reason::DamagedEntries);
        // Under another key still no entry opens: that stays a wrong key.
        EXPECT_EQ(openFailure(store, u"sales"_s, withKey(fixedKey('w'))), BoxStoreError::Reason::CannotDecrypt);
        EXPECT_TRUE(store.hasEncryptedEntries());
    }
    EXPECT_EQ(norvale::test::fileSha256(path), before);

    {
        BoxStore store(dir.path());
        BoxOptions options = withKey(fixedKey('r'));
        // Turns the same damage from a failure into a move: s4 leaves the box and the other 9 of
        // the 10 entries open.
        options.setAsideDamaged = true;
        auto box = store.openBox(u"sales"_s, options);
        EXPECT_EQ(box->size(), 9);
        EXPECT_EQ(box->setAsideCount(), 1);
        EXPECT_FALSE(box->containsKey(u"s4"_s));
        // Samples both ends and the neighbours of s4, to show that taking it out shifted no value
        // to another key.
        for (int i : {0, 3, 5, 9})
            EXPECT_EQ(box->get(u"s"_s + QString::number(i)).toMap().value(u"total"_s).toInt(), 1000 + i);
        const auto aside = store.setAsideEntries(u"sales"_s);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(aside.first().box, u"sales"_s);
        EXPECT_EQ(aside.first().key, u"s4"_s);
        // The damaged bytes are kept exactly as found, neither repaired nor dropped.
        EXPECT_EQ(aside.first().stored, damaged);
    }
    // Set aside for good: the next open is clean, and the kept value is still there to inspect.
    BoxStore store(dir.path());
    auto box = store.openBox(u"sales"_s, withKey(fixedKey('r')));
    EXPECT_EQ(box->size(), 9);
    // The box counts what this open set aside, which is nothing; the store counts what it holds
    // from earlier opens as well.
    EXPECT_EQ(box->setAsideCount(), 0);
    EXPECT_EQ(store.setAsideCount(), 1);
}

TEST(BoxEncryptionTest, ABoxSetAsideWholeKeepsEveryValueAsStored)
{
    norvale::test::TempDir dir;
    BoxStore store(dir.path());
    EXPECT_FALSE(store.hasEncryptedEntries());
    EXPECT_EQ(store.setAsideCount(), 0);
    store.openBox(u"notes"_s)->put(u"plain"_s, u"x"_s);
    // Entries of a plain box do not count as encrypted.
    EXPECT_FALSE(store.hasEncryptedEntries());
    auto box = store.openBox(u"sales"_s, withKey(fixedKey('r')));
    box->put(u"a"_s, 1);
    box->put(u"b"_s, 2);
    EXPECT_TRUE(store.hasEncryptedEntries());

    // Takes no key and returns the number of entries moved, so a box can be put away even when its
    // key is lost.
    EXPECT_EQ(store.setAsideBox(u"sales"_s), 2);
    // The handle held here is closed by the call, so callers must open the box again.
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(store.hasEncryptedEntries());
    // The name is free again: no old entry is left to test the key against, so a different key is
    // accepted for the new, empty box.
    EXPECT_EQ(store.openBox(u"sales"_s, withKey(fixedKey('w')))->size(), 0);
    // Without a box name the entries of the whole store are listed. The plain notes entry was not
    // moved, so there are two.
    const auto aside = store.setAsideEntries();
    ASSERT_EQ(aside.size(), 2);
    EXPECT_EQ(aside.at(0).key, u"a"_s);
    EXPECT_EQ(aside.at(1).key, u"b"_s);
    EXPECT_EQ(aside.at(1).stored.at(0), char(0x01)) << "kept sealed, as it was stored";
}

TEST(BoxEncryptionTest, AKeyOfTheWrongLengthIsRefused)
{
    norvale::test::TempDir dir;
    BoxStore store(dir.path());
    EXPECT_EQ(openFailure(store, u"sales"_s, withKey(QByteArray(16, 'k'))), BoxStoreError::Reason::CannotDecrypt);
    // The key is refused before anything is created, so no empty box stays behind.
    EXPECT_FALSE(store.boxExists(u"sales"_s));
    const QByteArray a = BoxStore::generateSecureKey(), b = BoxStore::generateSecureKey();
    EXPECT_EQ(a.size(), BoxStore::kKeyLength);
    EXPECT_NE(a, b);
}

TEST(BoxEncryptionTest, EverySealedValueGetsItsOwnNonce)
{
    // AES-GCM under one key falls apart when a nonce repeats; the same value written again and
    // many values in a row (more than any internal batch of random bytes) must all differ.
    norvale::test::TempDir dir;
    QString path;
    {
        BoxStore store(dir.path());
        path = store.databasePath();
        auto box = store.openBox(u"sales"_s, withKey(fixedKey('n')));
        QMap<QString, QVariant> entries;
        for (int i = 0; i < 700; ++i)
            entries.insert(u"s"_s + QString::number(i).rightJustified(3, QChar(u'0')), u"same"_s);
        box->putAll(entries);
    }
    QByteArray first;
    {
        norvale::test::RawDatabase raw(path);
        // Saved now, because the rewrite below replaces this value.
        first = raw.valueOf(raw.tableOf(u"sales"_s), u"s000"_s);
    }
    {
        // Rewritten after a restart: a fresh nonce, not the first one again.
        BoxStore store(dir.path());
        store.openBox(u"sales"_s, withKey(fixedKey('n')))->put(u"s000"_s, u"same"_s);
    }
    norvale::test::RawDatabase raw(path);
    const QString table = raw.tableOf(u"sales"_s);
    // Skips the leading byte and compares the 12 bytes of the nonce. Box, key and text are the
    // same both times, so the nonce has to make the difference.
    EXPECT_NE(raw.valueOf(table, u"s000"_s).mid(1, 12), first.mid(1, 12));
    // Starts with the nonce that was overwritten, so a repeat of it among the current values would
    // be noticed too.
    QSet<QByteArray> nonces{first.mid(1, 12)};
    for (int i = 0; i < 700; ++i) {
        const QByteArray sealed = raw.valueOf(table, u"s"_s + QString::number(i).rightJustified(3, QChar(u'0')));
        // More than 1 + 12 bytes, or the slice below would not be a whole nonce followed by data.
        ASSERT_GT(sealed.size(), 13);
        const QByteArray nonce = sealed.mid(1, 12);
        EXPECT_NE(nonce, QByteArray(12, '\0'));
        nonces.insert(nonce);
    }
    // The 700 current nonces plus the overwritten one; a single repeat would make the set smaller.
    EXPECT_EQ(nonces.size(), 701);
}

TEST(BoxEncryptionTest, AForkedChildNeverSealsWithItsParentsNextNonce)
{
    // A child starts with a copy of its parent's memory, random bytes drawn for later nonces
    // included: both would seal their next values under the same nonce unless the child draws
    // afresh. fork() copies only the calling thread, so no other may be running.
    ASSERT_EQ(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << "the test process runs other threads; the forked child could hang";
    // Separate directories, so that parent and child never share a database.
    norvale::test::TempDir parentDir;
    norvale::test::TempDir childDir;
    // On the heap so that the store can be closed before its file is read raw.
    auto parent = std::make_unique<BoxStore>(parentDir.path());
    const QString parentPath = parent->databasePath();
    auto box = parent->openBox(u"sales"_s, withKey(fixedKey('f')));
    box->put(u"a"_s, u"before"_s);  // draws a block of nonces

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 0;
        // No exception may leave the child, which would otherwise carry on as a second copy of the
        // test runner. A failure becomes exit code 1, and _exit skips the exit handlers and stream
        // buffers copied from the parent.
        try {
            BoxStore child(childDir.path());
            child.openBox(u"sales"_s, withKey(fixedKey('f')))->put(u"b"_s, u"same"_s);
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    int status = 0;
    // The child has sealed its value before the parent seals its own, so each has taken its next
    // nonce since the fork.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not write";
    // Same box name, entry key, text and encryption key as in the child, so a shared nonce would
    // be a real repeat under one key.
    box->put(u"b"_s, u"same"_s);
    // The box goes first, then its store, so the database is closed before RawDatabase opens it.
    box.reset();
    parent.reset();

    norvale::test::RawDatabase parentRaw(parentPath);
    const QByteArray ours = parentRaw.valueOf(parentRaw.tableOf(u"sales"_s), u"b"_s);
    // The child's store object existed in the other process alone, so the path is put together
    // here by hand.
    norvale::test::RawDatabase childRaw(QDir(childDir.path()).filePath(u"boxes.sqlite"_s));
    const QByteArray theirs = childRaw.valueOf(childRaw.tableOf(u"sales"_s), u"b"_s);
    ASSERT_GT(ours.size(), 13);
    ASSERT_GT(theirs.size(), 13);
    EXPECT_NE(ours.mid(1, 12), theirs.mid(1, 12));
}

// A box large enough that its values are opened in slices on several threads: one damaged value
// must fail the open wherever it lies and however it is damaged, never fall through as a value
// that opened, and never be confused with a wrong key.
TEST(BoxEncryptionTest, OneDamagedValueInALargeBoxFailsTheOpenWhereverItLies)
{
    constexpr int kEntries = 5000;
    // Five padded digits make key order equal number order, which the walk at the end relies on.
    auto keyOf = [](int i) -> QString { return u"s"_s + QString::number(i).rightJustified(5, u'0'); };
    enum class Damage { CipherText, Tag, Truncated };
    struct Case {
        int at;
        Damage damage;
    };
    // The first and last entry, positions on both sides of 2048 and just past 4096, and some in
    // between, so the damage meets the start, the end and the inside of the work.
    const Case cases[] = {{0, Damage::CipherText}, {2500, Damage::Tag}, {kEntries - 1, Damage::Truncated},
                          {1024, Damage::CipherText}, {4097, Damage::Tag}, {2047, Damage::Tag},
                          {2048, Damage::CipherText}, {4096, Damage::Truncated}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        norvale::test::TempDir dir;
        QString path;
        {
            BoxStore store(dir.path());
            path = store.databasePath();
            QMap<QString, QVariant> entries;
            for (int i = 0; i < kEntries; ++i)
                entries.insert(keyOf(i), QVariantMap{{u"total"_s, 1000 + i}});
            store.openBox(u"sales"_s, withKey(fixedKey('r')))->putAll(entries);
        }
        QByteArray damaged;
        {
            norvale::test::RawDatabase raw(path);
            const QString table = raw.tableOf(u"sales"_s);
            damaged = raw.valueOf(table, keyOf(c.at));
            switch (c.damage) {
            // Offset 13 is the first byte after the leading byte and the nonce.
            case Damage::CipherText: damaged[1 + 12] = static_cast<char>(damaged.at(1 + 12) ^ 0x40); break;
            case Damage::Tag: damaged[damaged.size() - 1] = static_cast<char>(damaged.at(damaged.size() - 1) ^ 0x01); break;
            // 20 bytes leave 7 after the first 13, fewer than the usual 16-byte GCM tag, so the
            // value is too short to be checked at all.
            case Damage::Truncated: damaged.truncate(20); break;
            }
            raw.setValue(table, keyOf(c.at), damaged);
        }
        const QByteArray before = norvale::test::fileSha256(path);
        {
            BoxStore store(dir.path());
            // The other 4999 entries open under this key, so it is damage; under the other key
            // below none does.
            EXPECT_EQ(openFailure(store, u"sales"_s, withKey(fixedKey('r'))), BoxStoreError::Reason::DamagedEntries);
            EXPECT_EQ(openFailure(store, u"sales"_s, withKey(fixedKey('w'))), BoxStoreError::Reason::CannotDecrypt);
            EXPECT_FALSE(store.isBoxOpen(u"sales"_s));
        }
        EXPECT_EQ(norvale::test::fileSha256(path), before);

        BoxStore store(dir.path());
        BoxOptions options = withKey(fixedKey('r'));
        options.setAsideDamaged = true;
        auto box = store.openBox(u"sales"_s, options);
        EXPECT_EQ(box->size(), kEntries - 1);
        EXPECT_FALSE(box->containsKey(keyOf(c.at)));
        const auto aside = store.setAsideEntries(u"sales"_s);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(aside.first().key, keyOf(c.at));
        EXPECT_EQ(aside.first().stored, damaged);
        // Every other value opened as itself, under its own key.
        const QMap<QString, QVariant> &entries = box->entries();
        int i = 0;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it, ++i) {
            // The index counts the original positions and jumps over the one set aside: with 2500
            // damaged, s02499 is followed by s02501. When the last entry is the damaged one, the
            // loop ends before the jump.
            if (i == c.at)
                ++i;
            ASSERT_EQ(it.key(), keyOf(i));
            ASSERT_EQ(it.value().toMap().value(u"total"_s).toInt(), 1000 + i);
        }
    }
}

// Opened while the table is still being read, in runs: whatever the count, every value comes back
// as itself under its own key, in key order, the last run whole or not.
TEST(BoxEncryptionTest, EveryValueOfABoxOpensAsItselfWhateverItsSize)
{
    // Nothing, a single entry, one below, exactly and one above 2048, two times 2048, and 6001 = 2
    // * 2048 + 1905 for a last run that is partly filled.
    for (const int count : {0, 1, 2047, 2048, 2049, 4096, 6001}) {
        SCOPED_TRACE(count);
        norvale::test::TempDir dir;
        auto keyOf = [](int i) -> QString { return u"k"_s + QString::number(i).rightJustified(5, u'0'); };
        {
            BoxStore store(dir.path());
            QMap<QString, QVariant> entries;
            for (int i = 0; i < count; ++i)
                entries.insert(keyOf(i), QVariantMap{{u"n"_s, i}, {u"text"_s, QString(u"قيمة "_s + QString::number(i))}});
            store.openBox(u"sales"_s, withKey(fixedKey('r')))->putAll(entries);
        }
        BoxStore store(dir.path());
        const QMap<QString, QVariant> &entries = store.openBox(u"sales"_s, withKey(fixedKey('r')))->entries();
        // Checked before the walk, since a map that came back short would end the loop early
        // without a complaint.
        ASSERT_EQ(entries.size(), count);
        int i = 0;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it, ++i) {
            // QMap iterates in key order, so position i must hold key i; a value that ended up
            // under its neighbour's key would show in n and in text.
            ASSERT_EQ(it.key(), keyOf(i));
            ASSERT_EQ(it.value().toMap().value(u"n"_s).toInt(), i);
            ASSERT_EQ(it.value().toMap().value(u"text"_s).toString(), u"قيمة "_s + QString::number(i));
        }
    }
}
