/*
 * Checks two key stores, one kept in a JSON file and one kept in the system keychain that can drop
 * back to such a file. The file tests read entries back through new instances, check the mode bits
 * and feed in damaged contents. The keychain tests run once against the machine's own service and
 * then, case by case, against a fake whose entries and read error are set beforehand. Reads,
 * writes and removals are asynchronous, so waitFor finishes each before the next check.
 */
#include "core/base/async.h"
#include "core/storage/secure_key_store.h"
#include "support/fake_keychain.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using norvale::FileKeyStore;
using norvale::KeyStoreError;
using norvale::SystemKeyStore;


namespace {

const QString kKey = u"hive_aes_key"_s;
const QString kValue = u"q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80="_s;

// Mode bits as the file system reports them, independent of Qt's owner/user permission mapping.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    // A path that can't be examined gives 0, which never equals 0600, so a missing file fails the
    // mode checks.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    return info.st_mode & 0777;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file closes as this local ends, so the bytes are written out before a store reads the
    // path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(FileKeyStoreTest, RoundTripsEntriesInAFileOnlyItsOwnerCanRead)
{
    norvale::test::TempDir dir;
    const QString path = dir.filePath(u"keys/keys.json"_s);  // the folder does not exist yet
    FileKeyStore store(path);
    // A file that doesn't exist yet means "no entry"; a file that exists with no bytes in it is an
    // error, as the damaged cases below require.
    EXPECT_EQ(norvale::waitFor(store.read(kKey)), std::nullopt);

    norvale::waitFor(store.write(kKey, kValue));
    norvale::waitFor(store.write(u"other"_s, u"قيمة"_s));
    EXPECT_EQ(modeOf(path), 0600u);
    // New instances can only know the entries from the file, so these reads prove what was stored.
    EXPECT_EQ(norvale::waitFor(FileKeyStore(path).read(kKey)), kValue);
    EXPECT_EQ(norvale::waitFor(FileKeyStore(path).read(u"other"_s)), u"قيمة"_s);

    // A file left readable by others is narrowed again by the next write.
    ::chmod(QFile::encodeName(path).constData(), 0644);
    norvale::waitFor(store.write(kKey, u"replaced"_s));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(norvale::waitFor(store.read(kKey)), u"replaced"_s);

    norvale::waitFor(store.remove(kKey));
    EXPECT_EQ(norvale::waitFor(store.read(kKey)), std::nullopt);
    EXPECT_EQ(norvale::waitFor(store.read(u"other"_s)), u"قيمة"_s);
}

TEST(FileKeyStoreTest, ADamagedFileIsAnErrorAndNeverAnAbsentEntry)
{
    struct Case {
        const char *label;
        QByteArray contents;
    };
    // The noise row passes its length of 4 because its first byte is zero: a length taken from the
    // string itself would be 0 and repeat the empty row.
    const Case cases[] = {
        {"not JSON", QByteArray("{\"hive_aes_key\": \"abc")},
        {"empty", QByteArray()},
        {"a list", QByteArray("[\"hive_aes_key\"]")},
        {"a value that is not text", QByteArray("{\"hive_aes_key\": 12}")},
        {"binary noise", QByteArray("\x00\xff\x13\x37", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        norvale::test::TempDir dir;
        const QString path = dir.filePath(u"keys.json"_s);
        writeFile(path, c.contents);
        FileKeyStore store(path);
        EXPECT_THROW(norvale::waitFor(store.read(kKey)), KeyStoreError);
        // A write must not paper over the damage by replacing the other entries it can't read.
        EXPECT_THROW(norvale::waitFor(store.write(u"other"_s, u"x"_s)), KeyStoreError);
        // Comparing the raw bytes shows that the refused write left the damaged file exactly as it
        // was.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.contents);
    }
}

TEST(SystemKeyStoreTest, WithoutASecretServiceItFallsBackToTheKeyFile)
{
    norvale::test::TempDir dir;
    const QString fallback = dir.filePath(u"fallback/keys.json"_s);
    {
        // The folder's name goes into the service name to keep the entries of different folders
        // apart; the second store below must build the same name to find the key.
        SystemKeyStore store(u"norvale-test-"_s + QFileInfo(dir.path()).fileName(), fallback);
        norvale::waitFor(store.write(kKey, kValue));
        EXPECT_TRUE(store.usesFallback()) << "this machine runs no secret service; the file must serve";
        EXPECT_EQ(norvale::waitFor(store.read(kKey)), kValue);
    }
    EXPECT_EQ(modeOf(fallback), 0600u);
    EXPECT_EQ(norvale::waitFor(FileKeyStore(fallback).read(kKey)), kValue);
    // A new run finds the key again.
    SystemKeyStore again(u"norvale-test-"_s + QFileInfo(dir.path()).fileName(), fallback);
    EXPECT_EQ(norvale::waitFor(again.read(kKey)), kValue);
    norvale::waitFor(again.remove(kKey));
    EXPECT_EQ(norvale::waitFor(FileKeyStore(fallback).read(kKey)), std::nullopt);
}

TEST(SystemKeyStoreTest, OnlyNoSuchEntryReadsAsAbsent)
{
    struct Case {
        const char *name;
        bool inKeychain;
        bool inFile;
        // With nullopt the fake reports no forced error, so the result depends on what the two
        // places hold.
        std::optional<QKeychain::Error> readError;
        // The value read, nullopt for absent; ignored when the read must fail.
        std::optional<QString> expected;
        bool fails;
        bool fallsBack;
    };
    const QString fileValue = u"from-the-file"_s;
    // A catch-all error is settled by the file: if it holds the key, that value is returned,
    // otherwise the read throws. A refusal throws even when both places hold the key.
    const Case cases[] = {
        {"held and answered", true, false, std::nullopt, kValue, false, false},
        {"no such entry anywhere", false, false, std::nullopt, std::nullopt, false, false},
        {"no such entry, written while no service ran", false, true, std::nullopt, fileValue, false, false},
        {"catch-all failure of a key held only by the service", true, false, QKeychain::OtherError, std::nullopt, true, false},
        {"catch-all failure where the file holds the key", false, true, QKeychain::OtherError, fileValue, false, true},
        {"no service at all", false, false, QKeychain::NoBackendAvailable, std::nullopt, false, true},
        {"access denied", true, false, QKeychain::AccessDenied, std::nullopt, true, false},
        {"refused by the user", true, true, QKeychain::AccessDeniedByUser, std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        norvale::test::TempDir dir;
        const QString file = dir.filePath(u"keys.json"_s);
        if (c.inFile)
            norvale::waitFor(FileKeyStore(file).write(kKey, fileValue));
        auto keychain = std::make_shared<norvale::test::FakeKeychain>();
        if (c.inKeychain)
            keychain->entries.insert(kKey, kValue);
        keychain->readError = c.readError;
        SystemKeyStore store(u"norvale-test"_s, file, keychain);
        if (c.fails) {
            EXPECT_THROW(norvale::waitFor(store.read(kKey)), KeyStoreError);
        } else {
            EXPECT_EQ(norvale::waitFor(store.read(kKey)), c.expected);
        }
        // Finding a key in the file is not enough to count as falling back: the row written while
        // no service ran expects false.
        EXPECT_EQ(store.usesFallback(), c.fallsBack);
        EXPECT_EQ(keychain->writes, 0) << "a read never writes";
    }
}
