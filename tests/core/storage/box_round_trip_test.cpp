/*
 * Checks that what goes into a box comes out with the same value and type, from the live store and
 * from one opened later on the same directory. The usual shape is a write phase in an inner scope,
 * whose end closes the first store, followed by reads through a second one. Adapters belong to a
 * store instance, so each store has to register its own before it can read timestamps; two tests
 * leave that out on purpose to see the read fail and then recover. The larger tests cover
 * whole-box reads and values spanning many pages.
 */
#include "storage_test_support.h"

#include "core/base/timestamp.h"
#include "core/storage/timestamp_adapter.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using norvale::BoxOptions;
using norvale::BoxStore;
using norvale::BoxStoreError;
using norvale::Timestamp;
using norvale::TimestampAdapter;
using norvale::test::sameValue;

namespace {

// A sale-like record touching every kind of value a box keeps.
QVariantMap saleRecord()
{
    // 9007199254740993, the first positive integer a double can't hold: a detour through double
    // would return ...992 and fail the comparison.
    const qint64 beyondDoublePrecision = (qint64{1} << 53) + 1;
    // Several entries are near twins that a loose codec would merge: 1.0 beside 1, -0.0 beside
    // zero, and null beside an empty text. The byte array gives its length explicitly because its
    // first byte is NUL, where a length taken from the C string would be 0.
    return {
        {u"id"_s, u"بيع-٠٠١"_s},
        {u"note"_s, u"زبون دائم، دفع نقداً"_s},
        {u"total"_s, QVariant::fromValue<qint64>(250000)},
        {u"big"_s, QVariant::fromValue<qint64>(beyondDoublePrecision)},
        {u"max"_s, QVariant::fromValue(std::numeric_limits<qint64>::max())},
        {u"min"_s, QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {u"rate"_s, 1.0},
        {u"one"_s, 1},
        {u"fraction"_s, 0.1},
        {u"negativeZero"_s, -0.0},
        {u"huge"_s, 1e300},
        {u"paid"_s, true},
        {u"voided"_s, false},
        {u"client"_s, QVariant::fromValue(nullptr)},
        {u"photo"_s, QByteArray("\x00\x01\xff\xfe", 4)},
        {u"emptyText"_s, QString()},
        {u"createdAt"_s, QVariant::fromValue(Timestamp(1765791000, 123456000))},
        {u"items"_s,
         QVariantList{
             QVariantMap{{u"name"_s, u"سكر ١ كغم"_s}, {u"qty"_s, 2}, {u"price"_s, 1500.5},
                         {u"at"_s, QVariant::fromValue(Timestamp(0, 1000))}},
             QVariantMap{{u"name"_s, u"tea"_s}, {u"tags"_s, QVariantList{u"a"_s, 7, QVariant::fromValue(nullptr)}}},
             QVariantList{},
         }},
        {u"nested"_s, QVariantMap{{u"deeper"_s, QVariantMap{{u"deepest"_s, QVariantMap{}}}}}},
    };
}

} // namespace

TEST(BoxRoundTripTest, ValuesReadBackExactlyAfterReopeningTheStore)
{
    norvale::test::TempDir dir;
    // Values also sit directly under a key, not just inside a map, and the list keeps 1 and 1.0
    // side by side.
    const QMap<QString, QVariant> written{
        {u"sale-1"_s, saleRecord()},
        {u"text"_s, u"نص عربي فقط"_s},
        {u"int"_s, QVariant::fromValue<qint64>(-42)},
        {u"double"_s, 2.0},
        {u"null"_s, QVariant::fromValue(nullptr)},
        {u"list"_s, QVariantList{1, 1.0, u"x"_s}},
        {u"stamp"_s, QVariant::fromValue(Timestamp(-62135596800, 999999000))},
    };
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const QString name = encrypted ? u"sales"_s : u"drafts"_s;
        BoxOptions options;
        if (encrypted)
            options.cipherKey = norvale::test::fixedKey('k');
        {
            BoxStore store(dir.path());
            // Registered before the puts, since the sale record and the stamp both contain
            // timestamps.
            store.registerAdapter(std::make_shared<TimestampAdapter>());
            auto box = store.openBox(name, options);
            for (auto it = written.cbegin(); it != written.cend(); ++it)
                box->put(it.key(), it.value());
            // The mirror already answers with the values as the file will give them back.
            EXPECT_TRUE(sameValue(QVariant(written.value(u"sale-1"_s)), box->get(u"sale-1"_s)));
        }
        BoxStore reopened(dir.path());
        // A new store starts without the adapter, so it is registered again before the first read.
        reopened.registerAdapter(std::make_shared<TimestampAdapter>());
        auto box = reopened.openBox(name, options);
        // Checked first, so an extra or doubled entry is caught as well; the loop below looks up
        // expected keys and would miss one.
        ASSERT_EQ(box->size(), written.size());
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            EXPECT_TRUE(sameValue(it.value(), box->get(it.key()))) << "key " << it.key().toStdString();
        // An absent key gives an invalid QVariant, unlike the stored null above, which reads back
        // as a valid nullptr value.
        EXPECT_FALSE(box->get(u"absent"_s).isValid());
    }
}

TEST(BoxRoundTripTest, KeysComeBackInAscendingOrder)
{
    norvale::test::TempDir dir;
    // Chosen to separate code unit order from natural order. Sorted they run A, Z, a, p-02, p-1,
    // p-10, p-2 and then the Arabic key: capitals come before small letters, and p-10 before p-2.
    const QStringList unordered{u"p-10"_s, u"p-2"_s, u"منتج"_s, u"A"_s, u"p-1"_s, u"a"_s, u"Z"_s, u"p-02"_s};
    QStringList ascending = unordered;
    std::sort(ascending.begin(), ascending.end());
    {
        BoxStore store(dir.path());
        auto box = store.openBox(u"products"_s, {norvale::test::fixedKey('k'), {}});
        for (const QString &key : unordered)
            box->put(key, key);
        EXPECT_EQ(box->keys(), ascending);
    }
    BoxStore store(dir.path());
    auto box = store.openBox(u"PRODUCTS"_s, {norvale::test::fixedKey('k'), {}});  // names ignore case
    EXPECT_EQ(box->keys(), ascending);
    EXPECT_EQ(box->entries().firstKey(), u"A"_s);
}

TEST(BoxRoundTripTest, TimestampsWithoutTheirAdapterFailTheReadInsteadOfVanishing)
{
    norvale::test::TempDir dir;
    {
        BoxStore store(dir.path());
        store.registerAdapter(std::make_shared<TimestampAdapter>());
        EXPECT_TRUE(store.isAdapterRegistered(TimestampAdapter::kTypeId));
        auto sales = store.openBox(u"sales"_s);
        // One entry needs the adapter and the other doesn't, so the later checks can tell a
        // failing entry from a failing box.
        sales->put(u"s"_s, QVariantMap{{u"at"_s, QVariant::fromValue(Timestamp(10, 0))}});
        sales->put(u"t"_s, QVariantMap{{u"total"_s, 5}});
    }
    BoxStore store(dir.path());
    EXPECT_FALSE(store.isAdapterRegistered(TimestampAdapter::kTypeId));
    auto sales = store.openBox(u"sales"_s);
    // True just for a store error whose reason is CorruptValue. Another reason, or no error at
    // all, gives false, and a foreign exception escapes and fails the test by itself.
    const auto readFails = [](const auto &read) {
        try {
            read();
        } catch (const BoxStoreError &e) {
            return e.reason() == BoxStoreError::Reason::CorruptValue;
        }
        return false;
    };
    EXPECT_TRUE(readFails([&] { sales->get(u"s"_s); })) << "a value of an unknown type was accepted";
    // Reading everything fails as a whole because of s, even though t could be decoded; the box
    // doesn't hand out a partial map.
    EXPECT_TRUE(readFails([&] { sales->entries(); }));
    // The failed reads lost nothing: every entry is still there, once.
    EXPECT_EQ(sales->size(), 2);
    EXPECT_EQ(sales->keys(), (QStringList{u"s"_s, u"t"_s}));
    // Registering on the store while the box is open is enough: the same box object now decodes
    // the entry that failed before, without being reopened.
    store.registerAdapter(std::make_shared<TimestampAdapter>());
    EXPECT_TRUE(sameValue(QVariant::fromValue(Timestamp(10, 0)), sales->get(u"s"_s).toMap().value(u"at"_s)));
    EXPECT_EQ(sales->entries().size(), 2);
}

TEST(BoxRoundTripTest, AReopenedBoxAnswersTheSameWhetherItsEntriesAreReadYetOrNot)
{
    norvale::test::TempDir dir;
    {
        BoxStore store(dir.path());
        auto box = store.openBox(u"clients"_s, {norvale::test::fixedKey('k'), {}});
        for (const QString &key : {u"a"_s, u"c"_s, u"e"_s, u"g"_s, u"i"_s})
            box->put(key, QVariantMap{{u"name"_s, key}});
    }
    // A second store starts with nothing decoded, which lets the steps below mix entries already
    // read, newly written and not yet read.
    BoxStore store(dir.path());
    auto box = store.openBox(u"clients"_s, {norvale::test::fixedKey('k'), {}});
    QStringList removedEvents;
    QObject::connect(box.get(), &norvale::Box::changed, [&](const norvale::BoxEvent &event) {
        if (event.deleted)
            removedEvents.append(event.key);
    });

    EXPECT_EQ(box->get(u"c"_s).toMap().value(u"name"_s), u"c"_s);  // one read, the others not yet
    box->put(u"d"_s, QVariantMap{{u"name"_s, u"d"_s}});
    box->put(u"g"_s, QVariantMap{{u"name"_s, u"new g"_s}});  // replaces one never read
    box->remove(u"e"_s);                                     // removes one never read
    box->remove(u"zz"_s);                                    // absent: no event
    EXPECT_EQ(removedEvents, QStringList{u"e"_s});
    // Five seeds, plus d, minus e. Replacing g leaves the count alone, and removing zz had nothing
    // to take away.
    EXPECT_EQ(box->size(), 5);
    EXPECT_FALSE(box->containsKey(u"e"_s));
    EXPECT_TRUE(box->containsKey(u"i"_s));
    EXPECT_EQ(box->keys(), (QStringList{u"a"_s, u"c"_s, u"d"_s, u"g"_s, u"i"_s}));
    EXPECT_EQ(box->get(u"g"_s).toMap().value(u"name"_s), u"new g"_s);
    EXPECT_EQ(box->entries().keys(), box->keys());
    // Counts the removal of e; the overwrite of g and the removal of an absent key add nothing.
    EXPECT_EQ(box->deletedCount(), 1);

    // Leaves c, d, g and i, so clear() returns 4 and their events follow the two earlier removals
    // in key order.
    box->remove(u"a"_s);
    EXPECT_EQ(box->clear(), 4);
    EXPECT_EQ(removedEvents, (QStringList{u"e"_s, u"a"_s, u"c"_s, u"d"_s, u"g"_s, u"i"_s}));
    EXPECT_EQ(box->size(), 0);
}

// Reading a large box decodes its entries on several threads at once. A value that can't be
// decoded fails the read as it does in a small box, costs none of the others, and each value is
// decoded into the same thing a single read gives.
TEST(BoxRoundTripTest, ALargeBoxReadWholeGivesWhatSingleReadsGive)
{
    constexpr int kEntries = 4000;
    // Five digits keep text order equal to number order for all 4000 keys.
    auto keyOf = [](int i) -> QString { return u"k"_s + QString::number(i).rightJustified(5, u'0'); };
    auto valueOf = [](int i) {
        return QVariantMap{{u"n"_s, QVariant::fromValue<qint64>(i)}, {u"half"_s, i / 2.0},
                           {u"name"_s, QVariant(u"صنف "_s + QString::number(i))}, {u"tags"_s, QVariant(QVariantList{QVariant::fromValue<qint64>(i), QVariant(u"x"_s)})}};
    };
    constexpr int kTimed = 3001;
    norvale::test::TempDir dir;
    {
        BoxStore store(dir.path());
        store.registerAdapter(std::make_shared<TimestampAdapter>());
        QMap<QString, QVariant> entries;
        for (int i = 0; i < kEntries; ++i)
            entries.insert(keyOf(i), valueOf(i));
        // Replaces the ordinary value already inserted for 3001, so the total stays at 4000 and
        // exactly one entry needs the adapter.
        entries.insert(keyOf(kTimed), QVariantMap{{u"at"_s, QVariant::fromValue(Timestamp(10, 5))}});
        store.openBox(u"sales"_s, {norvale::test::fixedKey('k'), {}})->putAll(entries);
    }
    BoxStore store(dir.path());
    auto box = store.openBox(u"sales"_s, {norvale::test::fixedKey('k'), {}});
    // Leaves one entry decoded ahead of the rest, so the whole read must cope with a mix of both
    // states.
    EXPECT_TRUE(sameValue(valueOf(17), box->get(keyOf(17))));  // read once before the whole box
    // Stays false if entries() succeeds or throws with another reason, so either outcome fails the
    // expectation below.
    bool failed = false;
    try {
        box->entries();
    } catch (const BoxStoreError &e) {
        failed = e.reason() == BoxStoreError::Reason::CorruptValue;
    }
    EXPECT_TRUE(failed) << "a value of an unknown type was accepted";
    EXPECT_EQ(box->size(), kEntries);
    EXPECT_TRUE(box->containsKey(keyOf(kTimed)));

    // The retry runs on the same box after the failed whole read, showing that the failure left
    // the entries intact and readable.
    store.registerAdapter(std::make_shared<TimestampAdapter>());
    const QMap<QString, QVariant> &entries = box->entries();
    ASSERT_EQ(entries.size(), kEntries);
    EXPECT_EQ(entries.keys(), box->keys());
    for (int i = 0; i < kEntries; ++i) {
        const QVariant expected = i == kTimed ? QVariant(QVariantMap{{u"at"_s, QVariant::fromValue(Timestamp(10, 5))}}) : QVariant(valueOf(i));
        // Both paths are held to the same expected value, so a fault in one can't hide behind the
        // other. ASSERT stops at the first bad index instead of printing thousands of failures.
        ASSERT_TRUE(sameValue(expected, entries.value(keyOf(i)))) << i;
        ASSERT_TRUE(sameValue(expected, box->get(keyOf(i)))) << i;
    }
}

// Opening reads the box's file through a map for the one scan and through plain reads after it:
// values spanning several pages, some in the database file and some still in the write-ahead log,
// read back whole, and the writes after the scan land and read back after the store opens again.
TEST(BoxRoundTripTest, ValuesOfManyPagesReadBackWholeFromTheFileAndTheLogAndWritesAfterOpeningLast)
{
    auto keyOf = [](int i) -> QString { return u"k"_s + QString::number(i).rightJustified(4, u'0'); };
    // From a few bytes to several pages' worth, so some values lie in overflow pages.
    auto valueOf = [](int i) {
        // The length runs from 1 to at most 20000 letters and jumps between neighbours: entry 50
        // has 19851 letters and entry 51 has 248. The letter cycles through seven, so text taken
        // from a neighbouring value would usually show.
        return QVariantMap{{u"n"_s, QVariant::fromValue<qint64>(i)},
                           {u"text"_s, QString(1 + (i * 397) % 20000, QChar(u'ب' + i % 7))}};
    };
    constexpr int kEntries = 600;
    const QByteArray key = norvale::test::fixedKey('m');
    norvale::test::TempDir dir;
    {
        BoxStore store(dir.path());
        auto box = store.openBox(u"sales"_s, {key, {}});
        QMap<QString, QVariant> first;
        for (int i = 0; i < kEntries / 2; ++i)
            first.insert(keyOf(i), valueOf(i));
        box->putAll(first);
        store.checkpoint();  // these in the database file, the rest in the log
        // Single puts after the checkpoint, so the second half goes through separate writes while
        // the first half went in as one batch.
        for (int i = kEntries / 2; i < kEntries; ++i)
            box->put(keyOf(i), valueOf(i));

        // Closing and opening within the same store forces a fresh scan while the later writes can
        // still lie in the log; ending the store instead might fold them into the database file.
        store.closeBox(u"sales"_s);
        auto reopened = store.openBox(u"sales"_s, {key, {}});
        ASSERT_EQ(reopened->size(), kEntries);
        for (int i = 0; i < kEntries; ++i)
            ASSERT_TRUE(sameValue(valueOf(i), reopened->get(keyOf(i)))) << i;
        // One write and one removal after the scan: key 600 is added and key 0 dropped, so the
        // size stays 600.
        reopened->put(keyOf(kEntries), valueOf(kEntries));
        reopened->remove(keyOf(0));
    }
    BoxStore store(dir.path());
    auto box = store.openBox(u"sales"_s, {key, {}});
    EXPECT_EQ(box->size(), kEntries);
    EXPECT_FALSE(box->containsKey(keyOf(0)));
    // Runs from 1 to 600 inclusive to match: the removed key is skipped and the one added after
    // the scan is included.
    for (int i = 1; i <= kEntries; ++i)
        ASSERT_TRUE(sameValue(valueOf(i), box->get(keyOf(i)))) << i;
}
