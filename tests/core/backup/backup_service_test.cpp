/*
 * Exercises BackupService against a real LocalStorageService in a temporary folder, with a fake
 * clock and in-memory keys. The usual path is to fill the store, take a snapshot, make or craft a
 * sealed backup file, restore it and compare snapshots; after a refused restore the two must be
 * equal. Hand-built archives are sealed with the right passphrase, so it is the checks on their
 * contents that refuse them. Backup and restore report failure in their result, while sharing
 * throws BackupError, and waitFor() turns each asynchronous call into a blocking one.
 */
#include "core/backup/backup_archive.h"
#include "core/backup/backup_cipher.h"
#include "core/backup/backup_error.h"
#include "core/backup/backup_service.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// shopB supplies the foreign ids and records that a backup of shopA must neither carry nor accept.
const QString kShop = u"shopA"_s;
const QString kOther = u"shopB"_s;
// Long enough to be accepted for sealing; the four characters of "1234" are refused further down.
const QString kPass = u"correct horse battery"_s;

using Snapshot = QMap<QString, QMap<QString, QVariant>>;

// gtest builds a new fixture object for each test, so each one starts with its own folder, clock
// and keys. Services from makeBackup() share the backups and pictures folders under m_dir even
// when they sit on different stores, so a file written through one can be listed or restored
// through another.
class BackupServiceTest : public ::testing::Test {
protected:
    void SetUp() override { m_service = openStore(m_dir.filePath(u"hive"_s), m_keys); }

    // Waits for initialize() before handing the store out, so callers can use its boxes at once.
    // The store is given a raw pointer to m_clock and must not outlive the fixture. Passing
    // another folder and key store stands for a second machine.
    std::unique_ptr<LocalStorageService> openStore(const QString &folder, std::shared_ptr<SecureKeyStore> keys)
    {
        auto service = std::make_unique<LocalStorageService>(LocalStorageService::Options{folder, keys, &m_clock});
        norvale::waitFor(service->initialize());
        return service;
    }

    // The service works on the caller's store and on the fixture's clock, so both have to outlive
    // it. Tests override only the limits, to reach a bound with small input instead of a huge
    // file.
    std::unique_ptr<BackupService> makeBackup(LocalStorageService &store, BackupLimits limits = {})
    {
        return std::make_unique<BackupService>(
            store, BackupServiceOptions{m_dir.filePath(u"backups"_s), m_dir.filePath(u"pictures"_s),
                                        BackupKdfLimits::interactive(), limits, &m_clock});
    }

    // Where pictures of a shop live on disk. Inside an archive the same place is called images/,
    // so an entry images/link.jpg belongs at pictures/image/shopA/link.jpg.
    QString shopFolder(const QString &shopId) const { return m_dir.filePath(u"pictures/image/"_s + shopId); }

    // Creates the parent folders first, since QFile does not, and WriteOnly replaces earlier
    // content. The fatal assertion needs a void function and leaves only this helper: the calling
    // test is marked as failed but runs on.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A file that can't be opened reads as empty bytes, so a missing picture shows up as a failed
    // comparison with its expected content.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every entry of every box, for "nothing changed" checks.
    static Snapshot snapshot(LocalStorageService &store)
    {
        Snapshot all;
        // The names come from disk and each one is inserted even when its box is empty, so a box
        // that a refused restore had created would already make two snapshots differ.
        for (const QString &name : store.store()->boxNamesOnDisk())
            all.insert(name, store.box(name)->entries());
        return all;
    }

    // Records of two shops in boxes of every key form the store uses, with timestamps.
    void seed(LocalStorageService &store)
    {
        // The second part is not zero on purpose: a backup that kept only whole seconds would fail
        // the comparison after the restore.
        const Timestamp when(1'780'000'000, 123'456'000);
        store.box(u"products"_s)->put(u"shopA_p1"_s, QVariantMap{{u"name"_s, u"مفك"_s}, {u"shopId"_s, kShop},
                                                                 {u"createdAt"_s, QVariant::fromValue(when)},
                                                                 {u"stock"_s, 7}, {u"pricesIqd"_s, QVariantList{1.5, 2}}});
        store.box(u"products"_s)->put(u"shopB_p9"_s, QVariantMap{{u"name"_s, u"other"_s}, {u"shopId"_s, kOther}});
        // These two records carry no shopId field, so only the shopA_ at the front of the key ties
        // them to their shop.
        store.box(u"cash_drawer_sessions"_s)->put(u"shopA_s1"_s, QVariantMap{{u"openedAt"_s, QVariant::fromValue(when)}});
        store.box(u"cash_drawer_sessions"_s)->put(u"shopA_current_session"_s, QVariantMap{{u"id"_s, u"s1"_s}});
        // Here the key says nothing about the shop and the shopId field alone decides: m-1 belongs
        // to shopA, m-2 to shopB.
        store.box(u"cash_movements"_s)->put(u"m-1"_s, QVariantMap{{u"shopId"_s, kShop}, {u"amount"_s, 5000}});
        store.box(u"cash_movements"_s)->put(u"m-2"_s, QVariantMap{{u"shopId"_s, kOther}, {u"amount"_s, 1}});
        // The shop id sits in the middle of the key, after order_, and the value does not name the
        // shop.
        store.box(u"online_orders"_s)->put(u"order_shopA_o1"_s, QVariantMap{{u"total"_s, 12.25}});
        store.box(u"exchange_rates"_s)->put(kShop, QVariantMap{{u"rate"_s, 1500}});
        store.box(u"shops"_s)->put(kShop, QVariantMap{{u"name"_s, u"متجري"_s}});
        // Keyed by the owner instead of the shop, so the link is the _shopId field with its
        // leading underscore.
        store.box(u"shops"_s)->put(u"owner-uid"_s, QVariantMap{{u"_shopId"_s, kShop}});
        store.box(u"sync_queue"_s)->put(u"tx1"_s, QVariantMap{{u"id"_s, u"tx1"_s}, {u"shopId"_s, kShop},
                                                             {u"collection"_s, u"products"_s}});
        store.box(u"sync_queue"_s)->put(u"tx2"_s, QVariantMap{{u"id"_s, u"tx2"_s}, {u"shopId"_s, kOther}});
        // A box no start list names, as a later feature would add.
        store.box(u"audit_entries"_s)->put(u"shopA_a1"_s, QVariantMap{{u"at"_s, QVariant::fromValue(when)}});
    }

    // Uses the service's own belongsToShop() rule to pick the records. A box gets an entry only
    // when something in it matches, so boxes without shopA records drop out and stores with
    // different sets of boxes can still be compared.
    static Snapshot ofShopA(const Snapshot &all)
    {
        Snapshot mine;
        for (auto box = all.cbegin(); box != all.cend(); ++box) {
            for (auto it = box.value().cbegin(); it != box.value().cend(); ++it) {
                if (BackupService::belongsToShop(it.key(), it.value(), kShop))
                    mine[box.key()].insert(it.key(), it.value());
            }
        }
        return mine;
    }

    // A sealed file holding exactly these entries, as an attacker would craft it.
    QString craft(const QList<BackupArchive::Entry> &entries, const QString &name = u"crafted.zip"_s)
    {
        const QString path = m_dir.filePath(name);
        // Sealing with kPass lets the file pass decryption, so a refusal has to come from what is
        // inside. Calls that keep the default name overwrite the previous file, which is fine as
        // long as each is restored before the next is crafted.
        writeFile(path, BackupCipher::seal(BackupArchive::write(entries), kPass, BackupKdfLimits::interactive()));
        return path;
    }

    // The smallest metadata entry the tests use: a version and the shop the file claims to belong
    // to.
    static QByteArray metadata(const QString &shopId)
    {
        return QJsonDocument(QJsonObject{{u"version"_s, u"1.0"_s}, {u"shopId"_s, shopId}}).toJson();
    }

    test::TempDir m_dir;
    FakeClock m_clock{Timestamp(1'780'000'000, 0)};
    std::shared_ptr<MemoryKeyStore> m_keys = std::make_shared<MemoryKeyStore>();
    // Declared last so that it is destroyed first, while the clock, the keys and the folder it
    // works with still exist.
    std::unique_ptr<LocalStorageService> m_service;
};

// The heavy work runs off the interface thread: its event loop keeps turning while a backup and a
// restore are under way, and the progress arrives on it, picture by picture.
TEST_F(BackupServiceTest, BackupAndRestoreLeaveTheInterfaceThreadFree)
{
    // Thirty pictures of 20,000 bytes give the progress signal something to count; the letter
    // changes with i, so neighbouring files differ.
    seed(*m_service);
    for (int i = 0; i < 30; ++i)
        writeFile(shopFolder(kShop) + u"/products/p"_s + QString::number(i) + u"/a.jpg"_s, QByteArray(20'000, char('a' + i % 26)));
    auto backup = makeBackup(*m_service);

    QList<std::pair<qint64, qint64>> progress;
    bool progressOnInterfaceThread = true;
    // Once a signal arrives on another thread the flag stays false, so a single stray one among
    // the thirty is enough to fail the test.
    QObject::connect(backup.get(), &BackupService::progressChanged, backup.get(), [&](qint64 done, qint64 total) {
        progress.append({done, total});
        progressOnInterfaceThread = progressOnInterfaceThread && QThread::currentThread() == qApp->thread();
    });
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    // A timer with interval zero fires once per pass of the event loop, so turns counts how often
    // the loop came round while waitFor() was waiting.
    ticker.start(0);

    const BackupResult made = norvale::waitFor(backup->createLocalBackup(true, kShop, kPass));
    // Fatal, because the next lines read made.stats, which should only be relied on after a
    // success.
    ASSERT_TRUE(made.success) << made.errorMessage.toStdString();
    EXPECT_EQ(made.stats->totalImages, 30);
    // Key derivation alone takes a good part of a second: a thread that did it could not turn.
    EXPECT_GT(turns, 20) << "the event loop stood still during the backup";
    // Fatal again: first() and last() need a list that isn't empty.
    ASSERT_EQ(progress.size(), 30);
    EXPECT_EQ(progress.first(), (std::pair<qint64, qint64>{1, 30}));
    EXPECT_EQ(progress.last(), (std::pair<qint64, qint64>{30, 30}));
    EXPECT_TRUE(progressOnInterfaceThread);

    // Starting again from zero makes the restore earn its own turns instead of passing on those of
    // the backup.
    turns = 0;
    const QString file = backup->listLocalBackups().first().value(u"filePath"_s).toString();
    const BackupResult restored = norvale::waitFor(backup->restoreFromLocalBackup(file, true, kShop, kPass));
    ASSERT_TRUE(restored.success) << restored.errorMessage.toStdString();
    EXPECT_EQ(restored.stats->totalImages, 30);
    EXPECT_GT(turns, 20) << "the event loop stood still during the restore";
}

TEST_F(BackupServiceTest, BackupWipeRestoreGivesBackEveryRecordAndPicture)
{
    seed(*m_service);
    writeFile(shopFolder(kShop) + u"/products/p1/a.jpg"_s, "jpeg-bytes-1");
    writeFile(shopFolder(kShop) + u"/logo/logo.jpg"_s, "logo");
    // Taken before the wipe and limited to shopA, this is the state the restore has to rebuild.
    const Snapshot before = ofShopA(snapshot(*m_service));

    auto backup = makeBackup(*m_service);
    const BackupResult made = norvale::waitFor(backup->createLocalBackup(true, kShop, kPass));
    ASSERT_TRUE(made.success) << made.errorMessage.toStdString();
    // Counted from seed(): one product, two drawer sessions, one cash movement, one order, one
    // exchange rate, two entries in shops, one queued change and one audit entry make 10. The
    // shopB records are not in the count.
    EXPECT_EQ(made.stats->totalDocuments, 10);
    EXPECT_EQ(made.stats->totalImages, 2);
    const QList<QVariantMap> listed = backup->listLocalBackups();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().value(u"shopId"_s).toString(), kShop);
    const QString file = listed.first().value(u"filePath"_s).toString();
    // The fake clock stands at 1,780,000,000 seconds, which is 20:26:40 UTC on 28 May 2026. Three
    // hours are added for Iraq, giving 23-26-40, and the last 000 is the milliseconds.
    EXPECT_EQ(QFileInfo(file).fileName(), u"backup_shopA_2026-05-28T23-26-40-000.zip"_s);
    // Named in Iraq time, and sealed: no record text and no archive signature in the clear.
    const QByteArray raw = readFile(file);
    EXPECT_FALSE(raw.contains("shopA_p1"));
    EXPECT_FALSE(raw.startsWith("PK"));

    norvale::waitFor(m_service->clearAllShopData());
    // With the queue emptied as well, tx1 can only come back from the file, and tx2 would show up
    // if the backup had carried it.
    m_service->box(u"sync_queue"_s)->clear();
    QDir(shopFolder(kShop)).removeRecursively();
    // Proves the wipe took effect; otherwise the restore could pass by doing nothing.
    ASSERT_TRUE(m_service->box(u"products"_s)->isEmpty());

    const BackupResult restored = norvale::waitFor(backup->restoreFromLocalBackup(file, true, kShop, kPass));
    ASSERT_TRUE(restored.success) << restored.errorMessage.toStdString();
    EXPECT_EQ(restored.stats->totalImages, 2);
    const Snapshot after = snapshot(*m_service);
    EXPECT_EQ(ofShopA(after), before);
    // Another shop's records and queue never travel in this shop's backup.
    EXPECT_FALSE(after.value(u"sync_queue"_s).contains(u"tx2"_s));
    EXPECT_FALSE(after.value(u"products"_s).contains(u"shopB_p9"_s));
    EXPECT_EQ(m_service->getShop(kShop)->value(u"name"_s).toString(), u"متجري"_s);
    // Checked as a Timestamp and not as text, so both its type and its fraction have to survive
    // the way through the file.
    EXPECT_EQ(m_service->box(u"products"_s)->get(u"shopA_p1"_s).toMap().value(u"createdAt"_s).value<Timestamp>(),
              Timestamp(1'780'000'000, 123'456'000));
    EXPECT_EQ(readFile(shopFolder(kShop) + u"/products/p1/a.jpg"_s), QByteArray("jpeg-bytes-1"));
    EXPECT_EQ(readFile(shopFolder(kShop) + u"/logo/logo.jpg"_s), QByteArray("logo"));

    // Restoring again merges to the same state.
    ASSERT_TRUE(norvale::waitFor(backup->restoreFromLocalBackup(file, false, kShop, kPass)).success);
    EXPECT_EQ(snapshot(*m_service), after);
}

TEST_F(BackupServiceTest, RestoreOnAFreshMachineGivesBackTheSameShop)
{
    seed(*m_service);
    const Snapshot before = ofShopA(snapshot(*m_service));
    auto backup = makeBackup(*m_service);
    ASSERT_TRUE(norvale::waitFor(backup->createLocalBackup(false, kShop, kPass)).success);
    const QString file = backup->listLocalBackups().first().value(u"filePath"_s).toString();

    // Another store folder under another store key.
    auto fresh = openStore(m_dir.filePath(u"hive2"_s), std::make_shared<MemoryKeyStore>());
    // This service reads the same backups folder but writes to the other store. The two stores
    // share no key, so the passphrase is all the restore has to open the file with.
    auto freshBackup = makeBackup(*fresh);
    const BackupResult restored = norvale::waitFor(freshBackup->restoreFromLocalBackup(file, true, kShop, kPass));
    ASSERT_TRUE(restored.success) << restored.errorMessage.toStdString();
    // Pictures were asked for, but the backup was made without them, so the restore succeeds with
    // a count of zero.
    EXPECT_EQ(restored.stats->totalImages, 0);
    // The left side is not filtered by shop, so a shopB product that slipped into the file would
    // make this fail.
    EXPECT_EQ(snapshot(*fresh).value(u"products"_s), before.value(u"products"_s));
    EXPECT_EQ(ofShopA(snapshot(*fresh)), before);
}

TEST_F(BackupServiceTest, WrongPassphraseIsRefusedAndWritesNothing)
{
    seed(*m_service);
    auto backup = makeBackup(*m_service);
    ASSERT_TRUE(norvale::waitFor(backup->createLocalBackup(false, kShop, kPass)).success);
    const QString file = backup->listLocalBackups().first().value(u"filePath"_s).toString();
    // The store is emptied first, so even one record written by the refused restore would change
    // the snapshot.
    norvale::waitFor(m_service->clearAllShopData());
    const Snapshot before = snapshot(*m_service);

    const BackupResult result = norvale::waitFor(backup->restoreFromLocalBackup(file, true, kShop, u"wrong passphrase"_s));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorMessage, u"كلمة مرور النسخة الاحتياطية غير صحيحة، أو أن الملف تالف"_s);
    EXPECT_EQ(snapshot(*m_service), before);

    // A short passphrase never seals a backup.
    const BackupResult weak = norvale::waitFor(backup->createLocalBackup(false, kShop, u"1234"_s));
    EXPECT_FALSE(weak.success);
    EXPECT_EQ(backup->listLocalBackups().size(), 1);
}

TEST_F(BackupServiceTest, TamperedOrCutFileIsRefused)
{
    seed(*m_service);
    auto backup = makeBackup(*m_service);
    ASSERT_TRUE(norvale::waitFor(backup->createLocalBackup(false, kShop, kPass)).success);
    const QString file = backup->listLocalBackups().first().value(u"filePath"_s).toString();
    const QByteArray good = readFile(file);
    QByteArray flipped = good;
    // Flips the lowest bit of the fifth byte from the end, the smallest change a file can suffer;
    // its length stays the same.
    flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 0x01);
    for (const QByteArray &bad : {flipped, good.first(good.size() - 20)}) {
        // Overwrites the backup in place. Both bad variants were derived from the intact bytes in
        // good, so the second is only cut short and does not also carry the flipped bit.
        writeFile(file, bad);
        const Snapshot before = snapshot(*m_service);
        const BackupResult result = norvale::waitFor(backup->restoreFromLocalBackup(file, true, kShop, kPass));
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.errorMessage.isEmpty());
        EXPECT_EQ(snapshot(*m_service), before);
    }
}

// One archive that must be refused. The label goes into the failure trace, and a message that is
// set has to match exactly, which also shows which check refused the file.
struct CraftedCase {
    const char *what;
    QList<BackupArchive::Entry> entries;
    QString message;  // empty: any non-empty message
};

TEST_F(BackupServiceTest, CraftedArchivesAreRefusedAndWriteNothing)
{
    // A valid data entry without records, so cases that use it can only fail for the reason they
    // are named after.
    const QByteArray emptyData = QJsonDocument(QJsonObject{{u"shopId"_s, kShop}, {u"collections"_s, QJsonObject{}}}).toJson();
    // A genuine record of another shop, in the stored form, slipped into this shop's file.
    auto otherBackup = makeBackup(*m_service);
    // These records go through a real backup of shopB so that their values have the encoding the
    // service itself writes, which the test then doesn't have to rebuild by hand.
    m_service->box(u"sync_queue"_s)->put(u"evil"_s, QVariantMap{{u"id"_s, u"evil"_s}, {u"shopId"_s, kOther},
                                                               {u"type"_s, u"delete"_s}});
    m_service->box(u"products"_s)->put(u"shopB_x"_s, QVariantMap{{u"shopId"_s, kOther}});
    ASSERT_TRUE(norvale::waitFor(otherBackup->createLocalBackup(false, kOther, kPass)).success);
    const QString otherFile = otherBackup->listLocalBackups().first().value(u"filePath"_s).toString();
    QByteArray otherData;
    for (const auto &entry : BackupArchive::read(BackupCipher::open(readFile(otherFile), kPass, 1 << 20), {}))
        if (entry.name == u"data/shop_data.json"_s)
            otherData = entry.content;
    otherData.replace("\"shopId\":\"shopB\"", "\"shopId\":\"shopA\"");  // only the top-level claim
    // The store held only shopB records, so shopA can appear only if the replacement found its
    // text. Without this check a change in the JSON spacing would leave the claim untouched and
    // the case would test something else.
    ASSERT_TRUE(otherData.contains("shopA"));
    // Removes the foreign records from the store itself, so that finding them there after a
    // restore could only mean the crafted file put them in.
    norvale::waitFor(m_service->clearAllShopData());
    m_service->box(u"sync_queue"_s)->clear();

    // The first four cases pair a valid metadata entry with one bad path each. The two "other
    // shop" cases differ in where the mismatch lies: in the metadata, or in records behind a
    // matching claim.
    const QList<CraftedCase> cases{
        {"climbing picture", {{u"metadata.json"_s, metadata(kShop)}, {u"images/../x.jpg"_s, "x"}},
         u"ملف النسخة الاحتياطية يحتوي على مسار غير آمن ولن تتم استعادته: images/../x.jpg"_s},
        {"absolute path", {{u"metadata.json"_s, metadata(kShop)}, {u"/tmp/x.jpg"_s, "x"}}, {}},
        {"backslash", {{u"metadata.json"_s, metadata(kShop)}, {u"images\\..\\x.jpg"_s, "x"}}, {}},
        {"drive letter", {{u"metadata.json"_s, metadata(kShop)}, {u"C:/x.jpg"_s, "x"}}, {}},
        {"other shop's metadata", {{u"metadata.json"_s, metadata(kOther)}, {u"data/shop_data.json"_s, emptyData}},
         u"النسخة الاحتياطية لمتجر آخر (shopB)"_s},
        {"other shop's records", {{u"metadata.json"_s, metadata(kShop)}, {u"data/shop_data.json"_s, otherData}},
         u"النسخة الاحتياطية تحتوي على سجلات لمتجر آخر، ولم تتم استعادة أي شيء"_s},
        {"zip bomb", {{u"metadata.json"_s, metadata(kShop)}, {u"images/big.jpg"_s, QByteArray(300'000, '\0')}},
         u"ملف النسخة الاحتياطية أكبر من الحد المسموح"_s},
        {"no metadata", {{u"data/shop_data.json"_s, emptyData}}, u"ملف النسخة الاحتياطية غير صالح (metadata مفقود)"_s},
    };
    BackupLimits small;
    // The 300,000 zero bytes of the "zip bomb" case exceed this bound once unpacked, though they
    // compress to very little. The other cases stay far below it, so they reach the check they are
    // meant for.
    small.maxUnpackedBytes = 100'000;
    auto backup = makeBackup(*m_service, small);
    const Snapshot before = snapshot(*m_service);
    for (const CraftedCase &c : cases) {
        SCOPED_TRACE(c.what);
        const BackupResult result = norvale::waitFor(backup->restoreFromLocalBackup(craft(c.entries), true, kShop, kPass));
        EXPECT_FALSE(result.success);
        if (c.message.isEmpty())
            EXPECT_FALSE(result.errorMessage.isEmpty());
        else
            EXPECT_EQ(result.errorMessage, c.message);
        EXPECT_EQ(snapshot(*m_service), before);
        // The place where images/../x.jpg would land if the name were simply joined to the shop's
        // picture folder: one level above shopA.
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"pictures/image/x.jpg"_s)));
        EXPECT_FALSE(QFileInfo::exists(shopFolder(kShop) + u"/big.jpg"_s));
    }
}

TEST_F(BackupServiceTest, TooManyEntriesAndLinksAreRefused)
{
    // One metadata entry and twenty small ones make 21, over the limit of 10 set below. Their
    // total size is tiny, so only the number of entries can cause the refusal.
    QList<BackupArchive::Entry> many{{u"metadata.json"_s, metadata(kShop)}};
    for (int i = 0; i < 20; ++i)
        many.append({u"images/"_s + QString::number(i), "x"});
    BackupLimits limits;
    limits.maxEntries = 10;
    // The temporary service lives until the end of this full expression, so it is still there
    // while waitFor() runs the restore.
    EXPECT_EQ(norvale::waitFor(makeBackup(*m_service, limits)->restoreFromLocalBackup(craft(many), true, kShop, kPass)).errorMessage,
              u"ملف النسخة الاحتياطية أكبر من الحد المسموح"_s);

    // A symbolic link entry, as Unix zip tools store it.
    QByteArray zipBytes;
    {
        // QuaZip is used directly because the entries given to craft() hold just a name and
        // content, with no room for a file mode. The inner block ends the writer before zipBytes
        // is sealed.
        QBuffer buffer(&zipBytes);
        QuaZip zip(&buffer);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        // Both tuples need the same type for the list to be deduced, hence the spelled-out
        // QByteArray. The content of a link entry is the path it points to.
        for (const auto &[name, content, attr] : {std::tuple{u"metadata.json"_s, metadata(kShop), quint32(0100644)},
                                                  std::tuple{u"images/link.jpg"_s, QByteArray("/etc/passwd"),
                                                             quint32(0120777)}}) {
            QuaZipNewInfo info(name);
            // Unix zip tools keep the file mode in the upper 16 bits: 0120777, a link with full
            // permissions, is 0xA1FF and becomes 0xA1FF0000. The value is unsigned because that
            // shift would not fit in a signed 32-bit int.
            info.externalAttr = attr << 16;
            QuaZipFile file(&zip);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly, info));
            file.write(content);
            file.close();
        }
        zip.close();
    }
    const QString path = m_dir.filePath(u"link.zip"_s);
    writeFile(path, BackupCipher::seal(zipBytes, kPass, BackupKdfLimits::interactive()));
    const BackupResult result = norvale::waitFor(makeBackup(*m_service)->restoreFromLocalBackup(path, true, kShop, kPass));
    EXPECT_FALSE(result.success);
    // The message has to name the link entry, which shows that the link caused the refusal and not
    // the ordinary metadata entry.
    EXPECT_TRUE(result.errorMessage.contains(u"images/link.jpg"_s));
    EXPECT_FALSE(QFileInfo::exists(shopFolder(kShop) + u"/link.jpg"_s));
}

// The entries of a backup file as written, in their order.
QList<BackupArchive::Entry> entriesOf(const QString &file)
{
    QFile in(file);
    // An unreadable file gives no entries, so the caller's comparison of names fails with a clear
    // difference.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return BackupArchive::read(BackupCipher::open(in.readAll(), kPass, 1 << 24), {});
}

// Returns the first entry with that name. A missing entry, or one that isn't a JSON object, gives
// an empty object, so callers need defaults that can't pass for real values.
QJsonObject jsonEntry(const QList<BackupArchive::Entry> &entries, const QString &name)
{
    for (const BackupArchive::Entry &entry : entries) {
        if (entry.name == name)
            return QJsonDocument::fromJson(entry.content).object();
    }
    return {};
}

TEST_F(BackupServiceTest, AShopWithNoRecordsGivesAValidEmptyBackup)
{
    // Another shop's records are in the store; this shop has none.
    m_service->box(u"products"_s)->put(u"shopB_p9"_s, QVariantMap{{u"name"_s, u"other"_s}, {u"shopId"_s, kOther}});
    auto backup = makeBackup(*m_service);
    const BackupResult made = norvale::waitFor(backup->createLocalBackup(true, kShop, kPass));
    ASSERT_TRUE(made.success) << made.errorMessage.toStdString();
    EXPECT_EQ(made.stats->totalDocuments, 0);
    EXPECT_EQ(made.stats->totalImages, 0);
    // value(0) gives an empty map when nothing is listed, where first() would need an element; the
    // path is then empty and the checks below fail in the normal way.
    const QString file = backup->listLocalBackups().value(0).value(u"filePath"_s).toString();

    const QList<BackupArchive::Entry> entries = entriesOf(file);
    QStringList names;
    for (const BackupArchive::Entry &entry : entries)
        names.append(entry.name);
    EXPECT_EQ(names, (QStringList{u"data/shop_data.json"_s, u"metadata.json"_s}));
    const QJsonObject data = jsonEntry(entries, u"data/shop_data.json"_s);
    EXPECT_EQ(data.value(u"shopId"_s).toString(), kShop);
    // The default of -1 tells a missing number from a stored zero.
    EXPECT_EQ(data.value(u"stats"_s).toObject().value(u"totalDocuments"_s).toInteger(-1), 0);
    const QJsonObject collections = data.value(u"collections"_s).toObject();
    // A box without records must still be written, as an empty array: a missing member is
    // undefined and isArray() would be false.
    for (const QString &box : {u"products"_s, u"sales"_s, u"clients"_s, u"sync_queue"_s})
        EXPECT_TRUE(collections.value(box).isArray()) << box.toStdString();
    for (auto it = collections.constBegin(); it != collections.constEnd(); ++it) {
        EXPECT_TRUE(it.value().isArray()) << it.key().toStdString();
        EXPECT_TRUE(it.value().toArray().isEmpty()) << it.key().toStdString();
    }
    // From here to the end of the test this local hides the fixture's metadata() function.
    const QJsonObject metadata = jsonEntry(entries, u"metadata.json"_s);
    EXPECT_EQ(metadata.value(u"shopId"_s).toString(), kShop);
    EXPECT_EQ(metadata.value(u"stats"_s).toObject().value(u"totalDocuments"_s).toInteger(-1), 0);
    EXPECT_EQ(metadata.value(u"stats"_s).toObject().value(u"totalImages"_s).toInteger(-1), 0);

    const Snapshot before = snapshot(*m_service);
    const BackupResult restored = norvale::waitFor(backup->restoreFromLocalBackup(file, true, kShop, kPass));
    ASSERT_TRUE(restored.success) << restored.errorMessage.toStdString();
    EXPECT_EQ(restored.stats->totalDocuments, 0);
    EXPECT_EQ(restored.stats->totalImages, 0);
    EXPECT_EQ(snapshot(*m_service), before);
}

TEST_F(BackupServiceTest, ListingReadsTheNamesAndPutsTheNewestFirst)
{
    const QString folder = m_dir.filePath(u"backups"_s);
    // A whole second, so the modification times compare exactly even where the file system keeps
    // no fraction.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
    // The two QVariant fields stay invalid when the name yields no such part, which is also what
    // QVariantMap::value() returns for an absent key, so one comparison covers both.
    struct Listed {
        QString fileName;
        int ageMinutes;   // how long before `base` it was last written
        QVariant shopId;  // invalid: absent
        QVariant timestamp;
    };
    // Not in name order nor in age order, so the sort has something to do.
    const QList<Listed> files{
        {u"backup_abc_2026-12-14T00-21-49-123.zip"_s, 30, u"abc"_s, u"2026-12-14T00-21-49-123"_s},
        {u"plain.zip"_s, 5, {}, {}},
        {u"backup_shop_2026_12_14_extra.zip"_s, 60, u"shop"_s, u"2026_12_14_extra"_s},
        {u"backup_x.zip"_s, 1, {}, {}},
    };
    for (const Listed &f : files) {
        const QString path = QDir(folder).filePath(f.fileName);
        // Ten bytes per minute of age gives 300, 50, 600 and 10 bytes, so a size reported for the
        // wrong file would be noticed.
        writeFile(path, QByteArray(f.ageMinutes * 10, 'z'));
        QFile file(path);
        // setFileTime() needs an open file, and ReadWrite keeps the content where WriteOnly would
        // cut it to nothing and spoil the sizes. The time is set after the writing, which would
        // otherwise replace it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addSecs(-60 * f.ageMinutes), QFileDevice::FileModificationTime));
    }
    // Not backups: another extension, the letters in another case, and a folder.
    writeFile(QDir(folder).filePath(u"notes.txt"_s), "x");
    writeFile(QDir(folder).filePath(u"LOUD.ZIP"_s), "x");
    ASSERT_TRUE(QDir(folder).mkpath(u"old.zip"_s));

    const QList<QVariantMap> listed = makeBackup(*m_service)->listLocalBackups();
    QStringList order;
    for (const QVariantMap &entry : listed)
        order.append(entry.value(u"fileName"_s).toString());
    // Sorted by age alone: 1, 5, 30 and 60 minutes.
    EXPECT_EQ(order, (QStringList{u"backup_x.zip"_s, u"plain.zip"_s, u"backup_abc_2026-12-14T00-21-49-123.zip"_s,
                                  u"backup_shop_2026_12_14_extra.zip"_s}));
    for (const Listed &f : files) {
        SCOPED_TRACE(f.fileName.toStdString());
        const auto it = std::find_if(listed.cbegin(), listed.cend(), [&](const QVariantMap &entry) {
            return entry.value(u"fileName"_s).toString() == f.fileName;
        });
        ASSERT_NE(it, listed.cend());
        EXPECT_EQ(it->value(u"filePath"_s).toString(), QFileInfo(QDir(folder).filePath(f.fileName)).absoluteFilePath());
        EXPECT_EQ(it->value(u"shopId"_s), f.shopId);
        EXPECT_EQ(it->value(u"timestamp"_s), f.timestamp);
        EXPECT_EQ(it->value(u"sizeBytes"_s).toLongLong(), f.ageMinutes * 10);
        // Even the largest file, 600 bytes, rounds to zero at two decimals.
        EXPECT_EQ(it->value(u"sizeMB"_s).toString(), u"0.00"_s);
        // QDateTime compares moments in time, so the text may be written in a different zone than
        // base.
        EXPECT_EQ(QDateTime::fromString(it->value(u"createdAt"_s).toString(), Qt::ISODateWithMs),
                  base.addSecs(-60 * f.ageMinutes));
    }

    // No folder at all: nothing to list.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(makeBackup(*m_service)->listLocalBackups().isEmpty());
}

TEST_F(BackupServiceTest, DeleteAnswersWhetherAFileWasRemoved)
{
    auto backup = makeBackup(*m_service);
    // Nothing was seeded; a shop without records still yields a file, which is all this test
    // needs.
    ASSERT_TRUE(norvale::waitFor(backup->createLocalBackup(false, kShop, kPass)).success);
    const QString file = backup->listLocalBackups().value(0).value(u"filePath"_s).toString();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(backup->deleteLocalBackup(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(backup->listLocalBackups().isEmpty());
    // A second delete of the same path and a path that never existed get the same answer, false,
    // and neither throws.
    EXPECT_FALSE(backup->deleteLocalBackup(file));
    EXPECT_FALSE(backup->deleteLocalBackup(m_dir.filePath(u"backups/never.zip"_s)));
}

TEST_F(BackupServiceTest, RestoringAMissingFileSaysSo)
{
    // The missing file comes back as a failed result with its own sentence, so waitFor() has
    // nothing to rethrow here.
    const BackupResult result = norvale::waitFor(
        makeBackup(*m_service)->restoreFromLocalBackup(m_dir.filePath(u"backups/gone.zip"_s), true, kShop, kPass));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorMessage, u"ملف النسخة الاحتياطية غير موجود"_s);
}

// A stored shop id that is not the given one is named in its text form, whatever kind of value
// it is; only an absent or null one reads "null". A number that reads like the shop id is still
// another shop's.
TEST_F(BackupServiceTest, AnotherShopsBackupNamesTheStoredId)
{
    // The optional keeps an absent member apart from a stored JSON null, though both are shown as
    // null. In the "number like the shop id" case the shown text equals the restoring shop, 12345,
    // and the file is refused all the same.
    const struct {
        const char *what;
        QString restoringShop;
        std::optional<QJsonValue> stored;  // none: the member is left out
        QString shown;
    } cases[] = {
        {"text", kShop, QJsonValue(u"shopB"_s), u"shopB"_s},
        {"number", kShop, QJsonValue(42), u"42"_s},
        {"fraction", kShop, QJsonValue(4.5), u"4.5"_s},
        {"boolean", kShop, QJsonValue(true), u"true"_s},
        {"number like the shop id", u"12345"_s, QJsonValue(12345), u"12345"_s},
        {"null", kShop, QJsonValue(QJsonValue::Null), u"null"_s},
        {"absent", kShop, std::nullopt, u"null"_s},
    };
    auto backup = makeBackup(*m_service);
    const Snapshot before = snapshot(*m_service);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject meta{{u"version"_s, u"1.0"_s}};
        if (c.stored)
            meta.insert(u"shopId"_s, *c.stored);
        // The archive holds no data entry, so the shop check has to work from the metadata alone.
        const QString file = craft({{u"metadata.json"_s, QJsonDocument(meta).toJson()}});
        const BackupResult result = norvale::waitFor(backup->restoreFromLocalBackup(file, true, c.restoringShop, kPass));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.errorMessage, u"النسخة الاحتياطية لمتجر آخر ("_s + c.shown + u")"_s);
        EXPECT_EQ(snapshot(*m_service), before);
    }
}

// A failure nobody foresaw reaches the owner as the general sentence, not as the engine's
// English text nor as a claim about the file.
TEST_F(BackupServiceTest, UnexpectedFailuresGiveTheFriendlyMessage)
{
    const QString unexpected = u"حدث خطأ غير متوقع، يرجى التواصل مع الدعم الفني."_s;

    // A record whose stored form is not one the store ever writes.
    const QByteArray data = QJsonDocument(QJsonObject{
        {u"shopId"_s, kShop},
        {u"collections"_s, QJsonObject{{u"products"_s, QJsonArray{QJsonObject{
                               {u"key"_s, u"shopA_p1"_s},
                               {u"value"_s, QString::fromLatin1(QByteArray("\x78\x10").toBase64())}}}}}}}).toJson();
    // Metadata, shop id and key are all correct here, which leaves the undecodable value as the
    // only thing that can go wrong.
    const QString file = craft({{u"metadata.json"_s, metadata(kShop)}, {u"data/shop_data.json"_s, data}});
    const Snapshot before = snapshot(*m_service);
    const BackupResult restored = norvale::waitFor(makeBackup(*m_service)->restoreFromLocalBackup(file, true, kShop, kPass));
    EXPECT_FALSE(restored.success);
    EXPECT_EQ(restored.errorMessage, unexpected);
    EXPECT_EQ(snapshot(*m_service), before);

    // A local store that can't be opened: its folder is taken by a file.
    const QString blocked = m_dir.filePath(u"blocked"_s);
    writeFile(blocked, "not a folder");
    // Built without openStore(), so initialize() is not called here and the unusable folder only
    // shows once createLocalBackup() needs the store.
    LocalStorageService broken(LocalStorageService::Options{blocked, m_keys, &m_clock});
    const BackupResult made = norvale::waitFor(makeBackup(broken)->createLocalBackup(false, kShop, kPass));
    EXPECT_FALSE(made.success);
    EXPECT_EQ(made.errorMessage, unexpected);
    // Asks through the working store, which is enough because both services use the same backups
    // folder: the failed attempt left no file there.
    EXPECT_TRUE(makeBackup(*m_service)->listLocalBackups().isEmpty());
}

// Needs no store, so it does without the fixture. A slash at the end marks a folder and is
// allowed, while an empty part in the middle, as in images//x, is not.
TEST(BackupArchiveNames, SafeAndUnsafeNames)
{
    for (const QString &good : {u"metadata.json"_s, u"images/products/p1/a.jpg"_s, u"images/dir/"_s})
        EXPECT_TRUE(BackupArchive::isSafeEntryName(good)) << good.toStdString();
    for (const QString &bad : {u""_s, u"images/../x"_s, u"../x"_s, u"/x"_s, u"images\\x"_s, u"C:x"_s,
                               u"images//x"_s, u"images/./x"_s, u"images/a\nb"_s, u".."_s})
        EXPECT_FALSE(BackupArchive::isSafeEntryName(bad)) << bad.toStdString();
}

TEST_F(BackupServiceTest, ShareOpensTheBackupsFolderAndRefusesAMissingFile)
{
    QList<QUrl> opened;
    // The callback reads this by reference, so changing it later changes the answer of the service
    // already built.
    bool systemTakesIt = true;
    BackupServiceOptions options{m_dir.filePath(u"backups"_s), m_dir.filePath(u"pictures"_s),
                                 BackupKdfLimits::interactive(), {}, &m_clock};
    // Takes the place of the call to the system: it records the folder and gives the chosen
    // answer, so no window opens during the test.
    options.openFolder = [&](const QUrl &folder) {
        opened.append(folder);
        return systemTakesIt;
    };
    BackupService backup(*m_service, options);
    ASSERT_TRUE(norvale::waitFor(backup.createLocalBackup(false, kShop, kPass)).success);
    const QString file = backup.listLocalBackups().value(0).value(u"filePath"_s).toString();

    norvale::waitFor(backup.shareBackup(file));
    ASSERT_EQ(opened.size(), 1);
    // The folder that holds the backup is opened, not the file itself.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QFileInfo(file).absolutePath()));

    // Turns the outcome into a value: the reason when BackupError is thrown, empty when sharing
    // works. Other exceptions pass through and fail the test.
    const auto reasonOf = [&backup](const QString &path) {
        try {
            norvale::waitFor(backup.shareBackup(path));
        } catch (const BackupError &e) {
            return std::optional(e.reason());
        }
        return std::optional<BackupError::Reason>();
    };
    EXPECT_EQ(reasonOf(m_dir.filePath(u"backups/gone.zip"_s)), BackupError::Reason::Missing);
    systemTakesIt = false;
    EXPECT_EQ(reasonOf(file), BackupError::Reason::Failed);
    EXPECT_EQ(opened.size(), 2);  // the missing file never reached the system
}


} // namespace
} // namespace norvale
