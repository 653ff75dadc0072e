/*
 * Opens a copy of a store file kept with the tests and compares its contents with values built
 * here by hand. An encrypted box and a plain one are read, by key and as a whole, and a wrong key
 * must be refused. If a change to the storage format breaks this test, existing files no longer
 * read the same, so the expected values must not be adjusted to fit.
 */
#include "storage_test_support.h"

#include "core/base/timestamp.h"
#include "core/storage/timestamp_adapter.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using norvale::BoxOptions;
using norvale::BoxStore;
using norvale::Timestamp;
using norvale::TimestampAdapter;
using norvale::test::fixedKey;
using norvale::test::sameValue;

namespace {

// What the checked-in store under fixtures/box_store_before holds, written once by an earlier
// build of the store: a stored file outlives the code that wrote it, so these bytes must keep
// opening to exactly these values.
QMap<QString, QVariant> encryptedEntries()
{
    QMap<QString, QVariant> entries;
    entries.insert(u"shop1_p1"_s, QVariantMap{
                                      {u"name"_s, u"سكر أبيض ١ كغم"_s},
                                      {u"barcode"_s, u"2000000000017"_s},
                                      {u"stock"_s, QVariant::fromValue<qint64>(12)},
                                      {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.5}}},
                                      {u"imageUrls"_s, QVariantList{u"local://shop1/products/p1/0.jpg"_s}},
                                      {u"isDeleted"_s, false},
                                      {u"notes"_s, QVariant::fromValue(nullptr)},
                                  });
    // The milliseconds split into 1765791000 seconds and 123000000 nanoseconds, so the fraction
    // has to survive storage too.
    entries.insert(u"shop1_p2"_s, QVariantMap{{u"createdAt"_s, QVariant::fromValue(Timestamp::fromMillis(1765791000123))},
                                              {u"nested"_s, QVariantList{QVariantList{1, 2.5}, QVariantMap{{u"a"_s, true}}}}});
    for (int i = 0; i < 40; ++i)
        entries.insert(u"shop2_m"_s + QString::number(i).rightJustified(3, u'0'),
                       QVariantMap{{u"quantity"_s, QVariant::fromValue<qint64>(i)}, {u"unitPrice"_s, 1000.0 + i}});
    return entries;
}

QMap<QString, QVariant> plainEntries()
{
    return {{u"cart1"_s, QVariantMap{{u"items"_s, QVariantList{u"p1"_s, u"p2"_s}}, {u"total"_s, 5000.0}}}};
}

BoxOptions withKey()
{
    // The callback answers true from 51 deleted entries on. The stored box counts 1, so it gives
    // false for that count.
    return BoxOptions{fixedKey('f'), [](int, int deleted) { return deleted > 50; }};
}

QString fixtureDir()
{
    return QStringLiteral(NORVALE_STORAGE_FIXTURES) + u"/box_store_before"_s;
}

TEST(BoxStoreStoredFileTest, AStoreWrittenBeforeOpensWithEveryValue)
{
    norvale::test::TempDir dir;
    ASSERT_TRUE(QFile::copy(fixtureDir() + u"/boxes.sqlite"_s, dir.path() + u"/boxes.sqlite"_s));
    // QFile::copy carries the permissions over, and the fixture may be read-only in a checkout.
    // The store gets a copy it can write to, and the fixture itself stays unchanged.
    QFile::setPermissions(dir.path() + u"/boxes.sqlite"_s, QFile::ReadOwner | QFile::WriteOwner);
    BoxStore store(dir.path());
    store.registerAdapter(std::make_shared<TimestampAdapter>());

    auto products = store.openBox(u"products"_s, withKey());
    const QMap<QString, QVariant> expected = encryptedEntries();
    ASSERT_EQ(products->keys(), expected.keys());
    // The count of deleted entries is read from the file, as nothing has been deleted since it was
    // opened.
    EXPECT_EQ(products->deletedCount(), 1);
    // Read once by key and once whole: both ways must give the stored values.
    EXPECT_TRUE(sameValue(expected.value(u"shop1_p2"_s), products->get(u"shop1_p2"_s)));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(sameValue(it.value(), products->entries().value(it.key())));
    }
    auto carts = store.openBox(u"saved_carts"_s);
    EXPECT_TRUE(sameValue(plainEntries().value(u"cart1"_s), carts->get(u"cart1"_s)));

    // Another key still opens nothing.
    store.closeAll();
    // With the boxes closed first, this call has to open the box anew with the wrong key instead
    // of meeting one already open under the right key.
    EXPECT_THROW(store.openBox(u"products"_s, BoxOptions{fixedKey('x'), {}}), norvale::BoxStoreError);
}

} // namespace
