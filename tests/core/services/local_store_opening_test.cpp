/*
 * Runs the local store through starts, restarts and failures: a first key, plain data from before,
 * a half-done migration, bad or unreadable keys, damaged entries and overlapping callers. Many
 * tests write data through a service or straight into the file with rawStore(), close it, then
 * start a service again and compare the boxes, the key store and its write count. One rule runs
 * through them: a new key may be made while no box holds a sealed entry; once one does, a start
 * that cannot get a usable key fails and leaves key and data as they are.
 */
#include "local_store_fixture.h"
#include "sample_sale.h"

#include "support/fake_keychain.h"
#include "features/brands/data/brand_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QVariantMap product(const QString &name)
{
    return {{u"name"_s, name}, {u"stock"_s, 3}};
}

// Opens the store's file directly, as a second program would after the service is gone.
std::unique_ptr<BoxStore> rawStore(const QString &directory)
{
    // Tests close the service before calling this and let the raw store go before starting one
    // again.
    return std::make_unique<BoxStore>(directory);
}

BoxStoreError::Reason openFailure(BoxStore &store, const QString &box, const BoxOptions &options)
{
    try {
        store.openBox(box, options);
    } catch (const BoxStoreError &e) {
        return e.reason();
    }
    // The value returned after this is a filler; the recorded failure has already marked the test.
    ADD_FAILURE() << "the box opened";
    return BoxStoreError::Reason::Io;
}

class LocalStoreOpeningTest : public LocalStoreFixture {
protected:
    void expectStartFails(LocalStorageService &service, LocalStoreError::Reason reason)
    {
        // A LocalStoreError is expected here and compared by reason; an exception of another type
        // passes through and fails the test.
        try {
            runAdvancing(service.initialize(), m_clock);
            ADD_FAILURE() << "the start succeeded";
        } catch (const LocalStoreError &e) {
            EXPECT_EQ(e.reason(), reason);
        }
    }
};

TEST_F(LocalStoreOpeningTest, FirstStartStoresA32ByteKeyAndCreatesEveryBoxEncryptedAndEmpty)
{
    LocalStorageService &service = openService();

    const QString text = m_keys->values().value(u"hive_aes_key"_s);
    // 32 bytes in Base64 take 11 groups of 4 characters, 44 in all; the last group codes 2 bytes,
    // which gives 43 characters and one '='.
    EXPECT_EQ(text.size(), 44);
    EXPECT_TRUE(QRegularExpression(u"\\A[A-Za-z0-9_-]{43}=\\z"_s).match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(storedKey().size(), 32);
    EXPECT_TRUE(service.isEncrypted());
    for (const QString &name : LocalStorageService::startBoxes()) {
        const auto box = service.store()->openedBox(name);
        ASSERT_TRUE(box) << name.toStdString();
        EXPECT_TRUE(box->isEncrypted()) << name.toStdString();
        EXPECT_TRUE(box->isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(LocalStorageService::startBoxes().size(), 35);

    // A second initialize returns at once and changes nothing.
    runAdvancing(service.initialize(), m_clock);
    EXPECT_EQ(m_keys->writeCount(), 1);
}

TEST_F(LocalStoreOpeningTest, PlainBoxesOfAnEarlierInstallationMoveIntoEncryptedBoxesWithNothingLost)
{
    {
        auto store = rawStore(directory());
        auto products = store->openBox(u"products"_s);
        // Two digits with a leading zero, so the keys run from shop1_p00 to shop1_p19.
        for (int i = 0; i < 20; ++i)
            products->put(u"shop1_p%1"_s.arg(i, 2, 10, QChar(u'0')), product(u"منتج %1"_s.arg(i)));
        store->openBox(u"sync_queue"_s)->put(u"tx1"_s, QVariantMap{{u"op"_s, u"add"_s}});
    }

    LocalStorageService &service = openService();
    EXPECT_EQ(ProductLocalRecords(service).getAllProducts(u"shop1"_s).size(), 20);
    EXPECT_EQ(ProductLocalRecords(service).getProduct(u"shop1"_s, u"p07"_s)->name, u"منتج 7"_s);
    closeService();

    auto store = rawStore(directory());
    // Without a key the box must refuse to open, which shows that the data on disk is really
    // sealed.
    EXPECT_EQ(openFailure(*store, u"products"_s, {}), BoxStoreError::Reason::CannotDecrypt);
    EXPECT_EQ(store->openBox(u"products"_s, BoxOptions{storedKey(), {}})->size(), 20);
    EXPECT_EQ(store->openBox(u"sync_queue"_s, BoxOptions{storedKey(), {}})->size(), 1);
    for (const QString &name : store->boxNamesOnDisk())
        EXPECT_FALSE(name.contains(u"~migrating"_s)) << name.toStdString();
}

TEST_F(LocalStoreOpeningTest, AnEncryptionCutShortByAPowerCutIsFinishedAtTheNextStart)
{
    // The state right after the first commit of a migration: the plain box is empty and its
    // entries sit in the encrypted companion.
    const QByteArray key = BoxStore::generateSecureKey();
    // The start has to find the same key the companion was sealed with, or its two entries could
    // not be read.
    m_keys->values().insert(u"hive_aes_key"_s, QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding)));
    {
        auto store = rawStore(directory());
        // Opened without a key and left empty, as the plain half of the interrupted move.
        store->openBox(u"clients"_s);
        auto staging = store->openBox(u"clients~migrating"_s, BoxOptions{key, {}});
        staging->put(u"shop1_c1"_s, QVariantMap{{u"id"_s, u"c1"_s}, {u"shopId"_s, u"shop1"_s}, {u"name"_s, u"أحمد"_s}});
        staging->put(u"shop1_c2"_s, QVariantMap{{u"id"_s, u"c2"_s}, {u"shopId"_s, u"shop1"_s}, {u"name"_s, u"سارة"_s}});
    }

    LocalStorageService &service = openService();
    EXPECT_EQ(ClientLocalRecords(service).getAllClients(u"shop1"_s).size(), 2);
    EXPECT_FALSE(service.store()->boxExists(u"clients~migrating"_s));
}

TEST_F(LocalStoreOpeningTest, AMalformedKeyIsReplacedByANewOne)
{
    // Valid Base64 but half the length of a key.
    const QByteArray sixteen(16, 'k');
    // The right length, 32 bytes in 44 characters, so what rules it out is the alphabet: stored
    // keys use the URL-safe one, with '-' and '_'.
    QByteArray standardAlphabet(32, char(0xFB));  // Base64 of these bytes holds '+' and '/'
    standardAlphabet[1] = char(0xFF);
    const QString cases[] = {
        u"not base64 at all!"_s,
        QString::fromLatin1(sixteen.toBase64(QByteArray::Base64UrlEncoding)),
        QString::fromLatin1(standardAlphabet.toBase64()),
        u"مفتاح"_s,
    };
    // From the second turn on, boxes sealed under the previous turn's key are on disk, but they
    // hold no entries, so replacing the key costs nothing.
    for (const QString &malformed : cases) {
        SCOPED_TRACE(malformed.toStdString());
        m_keys->values().insert(u"hive_aes_key"_s, malformed);
        LocalStorageService &service = openService();
        const QString replaced = m_keys->values().value(u"hive_aes_key"_s);
        EXPECT_NE(replaced, malformed);
        EXPECT_EQ(storedKey().size(), 32);
        EXPECT_TRUE(service.isEncrypted());
        closeService();
    }

    // Once a box holds a sealed entry, a malformed key is never replaced: the start fails and the
    // key and the entry stay as they are.
    SaleLocalRecords(openService()).saveSale(u"shop1"_s, saleWithTotal(u"shop1"_s, u"s1"_s, 2500));
    closeService();
    // The sale is sealed under the key this line overwrites.
    m_keys->values().insert(u"hive_aes_key"_s, cases[0]);
    const int writes = m_keys->writeCount();
    // Made without openService(), which would let the exception out of the test.
    auto service = makeService();
    expectStartFails(*service, LocalStoreError::Reason::EncryptedWithoutKey);
    EXPECT_EQ(m_keys->values().value(u"hive_aes_key"_s), cases[0]);
    EXPECT_EQ(m_keys->writeCount(), writes);
}

TEST_F(LocalStoreOpeningTest, AnUnreadableKeyStoreFailsTheStartAndLeavesTheKeyAndTheBoxes)
{
    ProductLocalRecords(openService()).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p1"_s}, {u"name"_s, u"شاي"_s}}));
    closeService();
    const QString key = m_keys->values().value(u"hive_aes_key"_s);
    // Taken after the first start, so its own key write does not count.
    const int writes = m_keys->writeCount();

    // A failed read is not the same as an absent key: the key may well be there, so the start
    // reports KeyStoreUnreadable and writes nothing.
    m_keys->setReadFails(true);
    auto service = makeService();
    expectStartFails(*service, LocalStoreError::Reason::KeyStoreUnreadable);
    EXPECT_FALSE(service->isInitialized());
    EXPECT_EQ(m_keys->values().value(u"hive_aes_key"_s), key);
    EXPECT_EQ(m_keys->writeCount(), writes);

    // Once the key store answers again, the same service starts and finds its data.
    m_keys->setReadFails(false);
    runAdvancing(service->initialize(), m_clock);
    EXPECT_TRUE(ProductLocalRecords(*service).getProduct(u"shop1"_s, u"p1"_s).has_value());
}

TEST_F(LocalStoreOpeningTest, AKeyHeldOnlyByTheSystemStoreSurvivesItsCatchAllFailure)
{
    auto keychain = std::make_shared<FakeKeychain>();
    const QString keyFile = m_dir.filePath(u"keys.json"_s);
    // Each call makes a new key store over the same keychain and file, as a restart of the program
    // would.
    auto systemStore = [&] { return std::make_shared<SystemKeyStore>(u"norvale-test"_s, keyFile, keychain); };
    {
        auto first = makeService(systemStore());
        runAdvancing(first->initialize(), m_clock);
        SaleLocalRecords(*first).saveSale(u"shop1"_s, saleWithTotal(u"shop1"_s, u"s1"_s, 2500));
    }
    ASSERT_EQ(keychain->entries.size(), 1);
    const QString key = keychain->entries.value(u"hive_aes_key"_s);
    // The key went to the keychain, and no key file was written beside it.
    EXPECT_FALSE(QFile::exists(keyFile));

    // The service is there but fails this once, with QtKeychain's catch-all code.
    keychain->readError = QKeychain::OtherError;
    auto failing = makeService(systemStore());
    expectStartFails(*failing, LocalStoreError::Reason::KeyStoreUnreadable);
    failing.reset();
    EXPECT_EQ(keychain->writes, 1) << "no new key was written";
    EXPECT_EQ(keychain->entries.value(u"hive_aes_key"_s), key);
    EXPECT_FALSE(QFile::exists(keyFile));

    // With the error gone the same key is read and the sale opens, which a replaced key could not
    // do.
    keychain->readError.reset();
    auto again = makeService(systemStore());
    runAdvancing(again->initialize(), m_clock);
    EXPECT_EQ(SaleLocalRecords(*again).getSale(u"shop1"_s, u"s1"_s)->totalInPrimaryCurrency, 2500);
}

TEST_F(LocalStoreOpeningTest, AnUnreadableKeyStoreGetsANewKeyOnlyWhereNoBoxIsSealed)
{
    // Boxes that exist but hold nothing sealed: no key can be lost, so the start goes on.
    {
        auto store = rawStore(directory());
        store->openBox(u"products"_s);
        // Sealed under a key that is thrown away at once; with no entry in it the box can still be
        // taken over by a new key.
        store->openBox(u"sales"_s, BoxOptions{BoxStore::generateSecureKey(), {}});
    }
    // Reads fail but writes still work, so a new key can be stored.
    m_keys->setReadFails(true);
    LocalStorageService &service = openService();
    EXPECT_TRUE(service.isEncrypted());
    EXPECT_EQ(m_keys->writeCount(), 1);
    EXPECT_EQ(storedKey().size(), 32);
}

TEST_F(LocalStoreOpeningTest, AKeyMissingFromTheKeyStoreIsNeverReplacedWhileSealedBoxesExist)
{
    ProductLocalRecords(openService()).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p1"_s}, {u"name"_s, u"شاي"_s}}));
    closeService();
    // Read before the key store is cleared, to open the box by hand at the end.
    const QByteArray oldKey = storedKey();
    m_keys->values().clear();
    const int writes = m_keys->writeCount();

    auto service = makeService();
    expectStartFails(*service, LocalStoreError::Reason::EncryptedWithoutKey);
    service.reset();
    EXPECT_EQ(m_keys->writeCount(), writes);
    EXPECT_TRUE(m_keys->values().isEmpty());

    auto store = rawStore(directory());
    // The old key still opens the sealed products box, entry and all.
    EXPECT_TRUE(store->openBox(u"products"_s, BoxOptions{oldKey, {}})->containsKey(u"shop1_p1"_s));
}

TEST_F(LocalStoreOpeningTest, ABoxSealedUnderAnotherKeyIsSetAsideAndTheOthersOpen)
{
    ProductLocalRecords(openService()).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p1"_s}, {u"name"_s, u"شاي"_s}}));
    closeService();
    {
        auto store = rawStore(directory());
        // The first start left this box empty, so it opens under a fresh key, and the entry put in
        // it cannot be read with the stored one.
        store->openBox(u"returns"_s, BoxOptions{BoxStore::generateSecureKey(), {}})->put(u"shop1_r1"_s, product(u"x"_s));
    }

    LocalStorageService &service = openService();
    EXPECT_TRUE(service.getAllReturns(u"shop1"_s).isEmpty());
    EXPECT_TRUE(service.store()->openedBox(u"returns"_s)->isEncrypted());
    EXPECT_TRUE(ProductLocalRecords(service).getProduct(u"shop1"_s, u"p1"_s).has_value());
    // The unreadable entry is counted and kept aside rather than deleted, and the start goes on
    // without it.
    EXPECT_EQ(service.setAsideEntryCount(), 1);
    ASSERT_EQ(service.store()->setAsideEntries(u"returns"_s).size(), 1);
    EXPECT_EQ(service.store()->setAsideEntries(u"returns"_s).first().key, u"shop1_r1"_s);
}

TEST_F(LocalStoreOpeningTest, WithNoKeyStorableTheFirstStartRunsPlainAndALaterStartEncrypts)
{
    // With no box sealed yet, running unencrypted loses nothing, so the start is allowed; in
    // EncryptedBoxesAreNeverEmptiedInARunWithoutAKey a sealed sale forbids it.
    m_keys->setWriteFails(true);
    LocalStorageService &first = openService();
    EXPECT_FALSE(first.isEncrypted());
    EXPECT_FALSE(first.store()->openedBox(u"products"_s)->isEncrypted());
    ProductLocalRecords(first).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p1"_s}, {u"name"_s, u"قهوة"_s}}));
    closeService();

    m_keys->setWriteFails(false);
    LocalStorageService &second = openService();
    EXPECT_TRUE(second.isEncrypted());
    EXPECT_TRUE(second.store()->openedBox(u"products"_s)->isEncrypted());
    EXPECT_EQ(ProductLocalRecords(second).getProduct(u"shop1"_s, u"p1"_s)->name, u"قهوة"_s);
}

TEST_F(LocalStoreOpeningTest, EncryptedBoxesAreNeverEmptiedInARunWithoutAKey)
{
    SaleLocalRecords(openService()).saveSale(u"shop1"_s, saleWithTotal(u"shop1"_s, u"s1"_s, 2500));
    closeService();
    const QByteArray oldKey = storedKey();

    // The key entry is gone and no new one can be stored.
    m_keys->values().clear();
    // A failing write led to a plain start in the test above; with a sealed sale on disk it must
    // end in an error instead.
    m_keys->setWriteFails(true);
    auto service = makeService();
    expectStartFails(*service, LocalStoreError::Reason::EncryptedWithoutKey);
    service.reset();

    auto store = rawStore(directory());
    // The old key still opens the box, which shows that the failed start left the sale in place.
    EXPECT_EQ(store->openBox(u"sales"_s, BoxOptions{oldKey, {}})->get(u"shop1_s1"_s).toMap().value(u"totalInPrimaryCurrency"_s), 2500);
}

TEST_F(LocalStoreOpeningTest, OneDamagedValueOnDiskCostsOnlyItsOwnEntry)
{
    struct Case {
        const char *name;
        QString box;
        QByteArray damage;  // "flip" changes one byte of the stored value; anything else replaces it
    };
    const Case cases[] = {
        {"one byte of a sale", u"sales"_s, "flip"},
        {"an emptied sale", u"sales"_s, QByteArray()},
        {"one byte of a queued record", u"sync_queue"_s, "flip"},
    };
    // Entries set aside stay counted over restarts, so the total goes 1, 2, 3 over the three
    // cases.
    int setAsideBefore = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalStorageService &service = openService();
        const std::shared_ptr<Box> box = service.box(c.box);
        // The sales box comes round twice; the four good entries of the first turn go before five
        // new ones are put.
        box->clear();
        for (int i = 0; i < 5; ++i)
            box->put(u"shop1_r%1"_s.arg(i), QVariantMap{{u"id"_s, u"r%1"_s.arg(i)}, {u"total"_s, 1000 * i}});
        const QString dbPath = service.store()->databasePath();
        closeService();

        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
        // A box's table is named b_ followed by the hex of its UTF-8 name, so sales becomes
        // b_73616c6573.
        const QByteArray table = "b_" + c.box.toUtf8().toHex();
        QByteArray stored;
        {
            sqlite3_stmt *select = nullptr;
            const QByteArray sql = "SELECT v FROM \"" + table + "\" WHERE k = 'shop1_r2'";
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
            // Copied at once, because the blob's memory is no longer valid when the statement is
            // finalized.
            stored = QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 0)), sqlite3_column_bytes(select, 0));
            sqlite3_finalize(select);
        }
        // A flip changes one bit of the third byte from the end and keeps the length, so the
        // value's size gives nothing away. stored must hold exactly what is written, since it is
        // compared with the set-aside copy later.
        if (c.damage == "flip")
            stored[stored.size() - 3] = static_cast<char>(stored.at(stored.size() - 3) ^ 0x20);
        else
            stored = c.damage;
        sqlite3_stmt *update = nullptr;
        const QByteArray sql = "UPDATE \"" + table + "\" SET v = ?1 WHERE k = 'shop1_r2'";
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &update, nullptr), SQLITE_OK);
        sqlite3_bind_blob(update, 1, stored.constData(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
        sqlite3_finalize(update);
        sqlite3_close(db);

        LocalStorageService &reopened = openService();
        const std::shared_ptr<Box> after = reopened.box(c.box);
        EXPECT_EQ(after->size(), 4);
        EXPECT_FALSE(after->containsKey(u"shop1_r2"_s));
        for (int i : {0, 1, 3, 4})
            EXPECT_EQ(after->get(u"shop1_r%1"_s.arg(i)).toMap().value(u"total"_s).toInt(), 1000 * i) << i;
        EXPECT_EQ(reopened.setAsideEntryCount(), setAsideBefore + 1);
        const auto aside = reopened.store()->setAsideEntries(c.box);
        ASSERT_FALSE(aside.isEmpty());
        // After the second case sales has two entries aside under the same key, so look at the
        // newest, which comes last.
        EXPECT_EQ(aside.last().key, u"shop1_r2"_s);
        // Set aside byte for byte as found, the damage included.
        EXPECT_EQ(aside.last().stored, stored);
        setAsideBefore = reopened.setAsideEntryCount();
        closeService();
    }
}

TEST_F(LocalStoreOpeningTest, ConcurrentCallersShareOneInitialisationAndAFailedOneIsRetried)
{
    auto keys = std::make_shared<SlowKeyStore>(m_clock);
    auto service = makeService(keys);

    // Three callers before the first has finished: one read of the key store between them.
    Outcome<bool> a, b, c;
    startDetached(recordInto(service->initialize(), &a), u"a"_s);
    startDetached(recordInto(service->initialize(), &b), u"b"_s);
    // clearAuthData() needs an open store too, so it joins the running start instead of beginning
    // its own.
    startDetached(recordInto(service->clearAuthData(), &c), u"c"_s);
    // The read sleeps on the fake clock, which nothing has moved yet.
    EXPECT_FALSE(a.done);
    // A fourth caller, which also moves the clock for the other three.
    runAdvancing(service->initialize(), m_clock);
    EXPECT_TRUE(a.done && b.done && c.done);
    EXPECT_FALSE(a.error || b.error || c.error);
    EXPECT_EQ(keys->reads, 1);

    // A failing attempt fails every waiter of it; the next call starts afresh.
    auto failingKeys = std::make_shared<SlowKeyStore>(m_clock);
    {
        // An entry is sealed so that a failed read ends the start. With nothing sealed the start
        // would make a new key and succeed.
        const QByteArray key = BoxStore::generateSecureKey();
        // The temporary store closes at the end of this statement, before the service uses the
        // folder.
        BoxStore(m_dir.filePath(u"other"_s)).openBox(u"products"_s, BoxOptions{key, {}})->put(u"shop1_p1"_s, product(u"شاي"_s));
        failingKeys->inner.values().insert(u"hive_aes_key"_s, QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding)));
    }
    failingKeys->inner.setReadFails(true);
    auto second = std::make_unique<LocalStorageService>(
        LocalStorageService::Options{m_dir.filePath(u"other"_s), failingKeys, &m_clock});
    Outcome<bool> d, e;
    startDetached(recordInto(second->initialize(), &d), u"d"_s);
    startDetached(recordInto(second->initialize(), &e), u"e"_s);
    // Moves the clock by hand, since both tasks are already running and their errors are to be
    // inspected, not thrown.
    processEventsUntil([&] {
        m_clock.advance(std::chrono::milliseconds(10));
        return d.done && e.done;
    });
    EXPECT_TRUE(d.error && e.error);
    // Two failed callers, one read: the failure was shared.
    EXPECT_EQ(failingKeys->reads, 1);
    failingKeys->inner.setReadFails(false);
    runAdvancing(second->initialize(), m_clock);
    // The failed attempt was not remembered, so the key store is read again.
    EXPECT_EQ(failingKeys->reads, 2);
    EXPECT_TRUE(second->isInitialized());
}

TEST_F(LocalStoreOpeningTest, RecordOperationsBeforeTheStoreIsOpenFailClearly)
{
    auto service = makeService();
    const auto reason = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const LocalStoreError &e) {
            return e.reason();
        }
        // Reached when the call did not throw; it differs from NotInitialized, so the comparison
        // below fails.
        return LocalStoreError::Reason::KeyStoreUnreadable;
    };
    // Quiet operations too: a store that was never opened is not a box failure to swallow.
    EXPECT_EQ(reason([&] { BrandLocalRecords(*service).saveBrand(u"s"_s, Brand{u"b"_s, u"n"_s, {}, {}, u"s"_s, {}, {}, true}); }), LocalStoreError::Reason::NotInitialized);
    EXPECT_EQ(reason([&] { BrandLocalRecords(*service).getAllBrands(u"s"_s); }), LocalStoreError::Reason::NotInitialized);
    EXPECT_EQ(reason([&] { ProductLocalRecords(*service).getProduct(u"s"_s, u"p"_s); }), LocalStoreError::Reason::NotInitialized);
}

TEST_F(LocalStoreOpeningTest, ABoxIsCompactedAfterMoreThanFiftyDeletions)
{
    LocalStorageService &service = openService();
    for (int i = 0; i < 60; ++i)
        service.saveProductVariant(u"shop1"_s, u"v%1"_s.arg(i, 2, 10, QChar(u'0')), {{u"productId"_s, u"p"_s}});
    const auto box = service.store()->openedBox(u"product_variants"_s);
    for (int i = 0; i < 50; ++i)
        service.deleteProductVariant(u"shop1"_s, u"v%1"_s.arg(i, 2, 10, QChar(u'0')));
    EXPECT_EQ(box->deletedCount(), 50);  // 50 is not more than 50
    service.deleteProductVariant(u"shop1"_s, u"v50"_s);
    EXPECT_EQ(box->deletedCount(), 0);  // the 51st compacted the file
    // 60 saved less the 51 deleted, v00 to v50.
    EXPECT_EQ(box->size(), 9);
}

TEST_F(LocalStoreOpeningTest, ClearingShopDataEmptiesShopBoxesButKeepsTheQueueAndTheLogs)
{
    LocalStorageService &service = openService();
    ProductLocalRecords(service).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p1"_s}}));
    ProductLocalRecords(service).saveProduct(u"shop2"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p2"_s}}));
    SaleLocalRecords(service).saveSale(u"shop1"_s, saleWithTotal(u"shop1"_s, u"s1"_s, 0));
    service.store()->openedBox(u"sync_queue"_s)->put(u"tx1"_s, QVariantMap{{u"shopId"_s, u"shop1"_s}});
    service.store()->openedBox(u"dead_letter"_s)->put(u"tx0"_s, QVariantMap{{u"shopId"_s, u"shop1"_s}});
    service.saveCustomerReport(u"shop1"_s, u"r1"_s, {{u"total"_s, 1}});
    service.saveSupplierReport(u"shop1"_s, u"r2"_s, {{u"total"_s, 1}});
    runAdvancing(service.saveAuditEntry(u"shop1"_s, {{u"id"_s, u"a1"_s}, {u"action"_s, u"sale"_s}}), m_clock);

    // Starts at a count no clearing can return, so a value left unassigned would show.
    int emptied = -1;
    // Captures live in the lambda object and not in the coroutine, so the lambda captures nothing
    // and takes both references as parameters. out carries the count out, because runAdvancing()
    // takes a task without a result.
    runAdvancing([](LocalStorageService &s, int &out) -> QCoro::Task<void> { out = co_await s.clearAllShopData(); }(
                     service, emptied),
                 m_clock);

    EXPECT_EQ(emptied, 35);
    EXPECT_TRUE(ProductLocalRecords(service).getAllProducts(u"shop1"_s).isEmpty());
    // Clearing is not tied to one shop: shop2 is emptied as well.
    EXPECT_TRUE(ProductLocalRecords(service).getAllProducts(u"shop2"_s).isEmpty());
    EXPECT_FALSE(SaleLocalRecords(service).getSale(u"shop1"_s, u"s1"_s).has_value());
    // The report caches go with the shop data: they hold clients' and suppliers' debts.
    EXPECT_FALSE(service.getCustomerReport(u"shop1"_s, u"r1"_s).has_value());
    EXPECT_FALSE(service.getSupplierReport(u"shop1"_s, u"r2"_s).has_value());
    // Unsent records, failed records and the audit trail stay.
    EXPECT_EQ(service.store()->openedBox(u"sync_queue"_s)->size(), 1);
    EXPECT_EQ(service.store()->openedBox(u"dead_letter"_s)->size(), 1);
    EXPECT_EQ(service.store()->openedBox(u"audit_entries"_s)->size(), 1);
    // The emptied boxes stay open and usable.
    ProductLocalRecords(service).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p3"_s}}));
    EXPECT_EQ(ProductLocalRecords(service).getAllProducts(u"shop1"_s).size(), 1);
}

TEST_F(LocalStoreOpeningTest, AClosedBoxIsLetGoAtOnceAndReadFromDiskWhenNextAskedFor)
{
    LocalStorageService &service = openService();
    // A weak pointer, so that the test itself does not keep the box alive after closeBox().
    std::weak_ptr<Box> before = service.box(u"products"_s);
    before.lock()->put(u"s1_tea"_s, product(u"شاي"_s));

    service.closeBox(u"products"_s);
    EXPECT_TRUE(before.expired()) << "the store still holds the closed box";
    EXPECT_FALSE(service.store()->isBoxOpen(u"products"_s));

    // A new box object, filled from disk; asking again below gives this same object back.
    const std::shared_ptr<Box> after = service.box(u"products"_s);
    ASSERT_TRUE(after->isOpen());
    EXPECT_EQ(after->get(u"s1_tea"_s).toMap().value(u"name"_s).toString(), u"شاي"_s);
    after->put(u"s1_rice"_s, product(u"رز"_s));
    EXPECT_EQ(service.box(u"products"_s), after);
    EXPECT_EQ(service.box(u"products"_s)->size(), 2);
}

TEST_F(LocalStoreOpeningTest, WatchingANewBoxCreatesItEncryptedAndReportsEachLaterWrite)
{
    LocalStorageService &service = openService();
    auto watch = service.watchBox(u"report_drafts"_s);
    QSignalSpy changes(watch.get(), &BoxWatch::changed);
    ASSERT_TRUE(watch->isActive());
    EXPECT_TRUE(service.store()->boxExists(u"report_drafts"_s));
    const auto box = service.store()->openedBox(u"report_drafts"_s);
    EXPECT_TRUE(box->isEncrypted());
    // Gives a queued notice the chance to arrive before the count.
    drainEvents();
    EXPECT_EQ(changes.count(), 0);  // nothing at subscription

    box->put(u"a"_s, QVariantMap{{u"x"_s, 1}});
    box->put(u"b"_s, QVariantMap{{u"x"_s, 2}});
    box->remove(u"a"_s);
    // Two puts and one remove; the spy has them without the event loop being run here, so the
    // notice is sent during each write.
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(LocalStoreOpeningTest, AWatchEndsQuietlyWhenTheStoreCanNotOpen)
{
    // A sealed product makes the unreadable key store fatal, since a store with nothing sealed
    // would just get a new key and open.
    ProductLocalRecords(openService()).saveProduct(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p1"_s}}));
    closeService();
    m_keys->setReadFails(true);
    auto service = makeService();
    auto watch = service->watchBox(u"products"_s);
    // Connected before the event loop runs, so the end of the watch is not missed.
    QSignalSpy finished(watch.get(), &BoxWatch::finished);
    QSignalSpy changes(watch.get(), &BoxWatch::changed);
    EXPECT_TRUE(processEventsUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(LocalStoreOpeningTest, ChangeNoticesFollowTheFirstSegmentOfTheCollectionPath)
{
    LocalStorageService &service = openService();
    QSignalSpy products(&service, &LocalStorageService::productsChanged);
    QSignalSpy orders(&service, &LocalStorageService::purchaseOrdersChanged);
    QSignalSpy suppliers(&service, &LocalStorageService::suppliersChanged);

    // productsChanged is sent twice, for the plain path and for products/p1/variants. sales sets
    // off none of the three signals, and productsX shows that the whole segment has to match and
    // not just its beginning.
    service.notifyChange(u"products"_s, u"shop1"_s);
    service.notifyChange(u"products/p1/variants"_s, u"shop2"_s);
    service.notifyChange(u"purchase_orders/o1"_s, u"shop1"_s);
    service.notifyChange(u"suppliers"_s, u"shop1"_s);
    service.notifyChange(u"sales"_s, u"shop1"_s);
    service.notifyChange(u"productsX"_s, u"shop1"_s);

    ASSERT_EQ(products.count(), 2);
    EXPECT_EQ(products.at(1).at(0).toString(), u"shop2"_s);
    EXPECT_EQ(orders.count(), 1);
    EXPECT_EQ(suppliers.count(), 1);
}

} // namespace
} // namespace norvale::test
