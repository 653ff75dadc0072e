#include "core/data/decoded_box_index.h"

#include "core/base/app_error.h"
#include "core/storage/stored_map_fields.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// A small record: a name and the time it was made, stored as {"name", "atMs"}.
struct Note {
    QString name;
    Timestamp at;
};

const Timestamp kT0 = Timestamp::fromMillis(1'765'000'000'000LL);

// Made `offsetMs` after kT0.
QVariantMap stored(const QString &name, qint64 offsetMs)
{
    return {{u"name"_s, name}, {u"atMs"_s, QVariant::fromValue<qint64>(kT0.toMillis() + offsetMs)}};
}

Timestamp at(qint64 offsetMs)
{
    return kT0.addMillis(offsetMs);
}

// How the index finds an entry's order.
enum class OrderSource {
    record,        // from the record, read at once
    storedValue,   // from the stored value, decoded
    storedFields,  // from the stored field "atMs" alone, read from the entry's bytes
};

const char *nameOf(OrderSource source)
{
    switch (source) {
    case OrderSource::record:
        return "order read from the record";
    case OrderSource::storedValue:
        return "order read from the stored value";
    case OrderSource::storedFields:
        return "order read from the stored field alone";
    }
    return "";
}

// One store, one box and an index over it that tallies the entries it read into records.
struct Fixture {
    explicit Fixture(OrderSource source) : Fixture(source != OrderSource::record, source == OrderSource::storedFields) {}

    explicit Fixture(bool orderFromStored = true, bool fieldsOnly = false)
    {
        box = store.openBox(u"notes"_s);
        DecodedBoxIndex<Note>::OrderOfStored quick;
        if (orderFromStored) {
            quick = [](const QVariant &value) -> std::optional<Timestamp> {
                const QVariant atMs = value.toMap().value(u"atMs"_s);
                if (atMs.typeId() != QMetaType::LongLong)
                    return std::nullopt;
                return Timestamp::fromMillis(atMs.toLongLong());
            };
        }
        index = std::make_unique<DecodedBoxIndex<Note>>(
            [this] { return box; },
            [this](const QString &key, const QVariant &value) -> std::optional<Note> {
                read.append(key);
                if (value.typeId() != QMetaType::QVariantMap)
                    return std::nullopt;
                const QVariantMap map = value.toMap();
                if (map.value(u"name"_s).typeId() != QMetaType::QString)
                    throw FormatError(u"name is not text"_s);
                return Note{map.value(u"name"_s).toString(), Timestamp::fromMillis(map.value(u"atMs"_s).toLongLong())};
            },
            [](const Note &note) { return note.at; }, quick, fieldsOnly ? QStringList{u"atMs"_s} : QStringList{});
    }

    // As after a start: the box opened again, none of its entries decoded.
    void reopen()
    {
        box.reset();
        store.closeBox(u"notes"_s);
        box = store.openBox(u"notes"_s);
    }

    // The keys of the entries the box itself has not decoded.
    QStringList undecodedInBox() const
    {
        QStringList keys;
        box->forEachStored([&keys](const QString &key, const QVariant &value, const QByteArray &) {
            if (!value.isValid())
                keys.append(key);
        });
        return keys;
    }

    QStringList namesInWindow(qint64 fromMs, qint64 untilMs) const
    {
        QStringList names;
        for (const QString &key : index->keysInWindow(at(fromMs), at(untilMs))) {
            if (const Note *note = index->find(key))
                names.append(note->name);
        }
        return names;
    }

    QStringList namesWithPrefix(const QString &prefix) const
    {
        QStringList names;
        index->forEachWithPrefix(prefix, [&](const QString &, const Note &note) { names.append(note.name); });
        return names;
    }

    test::TempDir dir;
    BoxStore store{dir.path()};
    std::shared_ptr<Box> box;
    QStringList read;
    std::unique_ptr<DecodedBoxIndex<Note>> index;
};

} // namespace

TEST(DecodedBoxIndexTest, FollowsEveryWriteGroupCommitAndDeletionOfTheBox)
{
    Fixture f;
    f.box->putAll({{u"s1_a"_s, stored(u"a"_s, 0)}, {u"s1_b"_s, stored(u"b"_s, 1000)}});
    ASSERT_EQ(f.namesWithPrefix(u"s1_"_s), (QStringList{u"a"_s, u"b"_s}));

    f.box->put(u"s1_c"_s, stored(u"c"_s, 500));
    f.box->put(u"s1_a"_s, stored(u"a2"_s, 2000));  // renamed and moved to the end of the order
    f.box->remove(u"s1_b"_s);
    {
        // A group that rolls back changes nothing the copy shows.
        WriteGroup group(f.store);
        f.box->put(u"s1_d"_s, stored(u"d"_s, 100));
    }
    EXPECT_EQ(f.namesWithPrefix(u"s1_"_s), (QStringList{u"a2"_s, u"c"_s}));
    EXPECT_EQ(f.namesInWindow(0, 10'000), (QStringList{u"c"_s, u"a2"_s}));
    EXPECT_EQ(f.index->find(u"s1_b"_s), nullptr);
    EXPECT_EQ(f.index->find(u"s1_d"_s), nullptr);

    WriteGroup group(f.store);
    f.box->put(u"s1_d"_s, stored(u"d"_s, 100));
    group.commit();
    EXPECT_EQ(f.namesInWindow(0, 10'000), (QStringList{u"d"_s, u"c"_s, u"a2"_s}));
}

TEST(DecodedBoxIndexTest, AWindowReadsOnlyItsOwnEntriesFromStartUpToItsEnd)
{
    for (const OrderSource source : {OrderSource::storedValue, OrderSource::record, OrderSource::storedFields}) {
        SCOPED_TRACE(nameOf(source));
        Fixture f(source);
        const bool orderFromStored = source != OrderSource::record;
        QMap<QString, QVariant> entries;
        for (int i = 0; i < 10; ++i)
            entries.insert(u"s1_n%1"_s.arg(i), stored(u"n%1"_s.arg(i), i * 1000));
        // Two entries at one instant come in key order.
        entries.insert(u"s1_m"_s, stored(u"m"_s, 3000));
        f.box->putAll(entries);
        if (source == OrderSource::storedFields)
            f.reopen();

        // From 3 s inclusive up to 6 s exclusive.
        EXPECT_EQ(f.namesInWindow(3000, 6000), (QStringList{u"m"_s, u"n3"_s, u"n4"_s, u"n5"_s}));
        if (orderFromStored) {
            // Only the window's entries were read into records.
            QStringList read = f.read;
            read.sort();
            EXPECT_EQ(read, (QStringList{u"s1_m"_s, u"s1_n3"_s, u"s1_n4"_s, u"s1_n5"_s}));
        } else {
            EXPECT_EQ(f.read.size(), 11);
        }
        // A record already read is not read again.
        const qsizetype before = f.read.size();
        EXPECT_EQ(f.namesInWindow(5000, 5001), (QStringList{u"n5"_s}));
        EXPECT_EQ(f.read.size(), before);
        EXPECT_TRUE(f.namesInWindow(10'000, 20'000).isEmpty());
        EXPECT_TRUE(f.namesInWindow(-5000, 0).isEmpty());
    }
}

TEST(DecodedBoxIndexTest, LeavesOutWhatItCantReadAndWhatIsNotItsRecord)
{
    for (const OrderSource source : {OrderSource::storedValue, OrderSource::record, OrderSource::storedFields}) {
        SCOPED_TRACE(nameOf(source));
        Fixture f(source);
        f.box->putAll({{u"s1_a"_s, stored(u"a"_s, 0)},
                       {u"s1_bad"_s, QVariantMap{{u"name"_s, 7}, {u"atMs"_s, QVariant::fromValue<qint64>(kT0.toMillis() + 10)}}},
                       {u"s1_list"_s, QVariantList{1, 2}},
                       {u"s1_z"_s, stored(u"z"_s, 20)},
                       {u"s2_other"_s, stored(u"o"_s, 5)}});
        if (source == OrderSource::storedFields)
            f.reopen();
        EXPECT_EQ(f.namesWithPrefix(u"s1_"_s), (QStringList{u"a"_s, u"z"_s}));
        EXPECT_EQ(f.namesInWindow(0, 100), (QStringList{u"a"_s, u"o"_s, u"z"_s}));
        EXPECT_EQ(f.index->find(u"s1_bad"_s), nullptr);
        // The damaged entry mended is read again.
        f.box->put(u"s1_bad"_s, stored(u"mended"_s, 10));
        EXPECT_EQ(f.namesInWindow(0, 100), (QStringList{u"a"_s, u"o"_s, u"mended"_s, u"z"_s}));
    }
}

TEST(DecodedBoxIndexTest, ABoxOpenedAgainIsReadAnewWithWhatChangedWhileItWasClosed)
{
    Fixture f;
    f.box->put(u"s1_a"_s, stored(u"a"_s, 0));
    ASSERT_EQ(f.namesWithPrefix(QString()), (QStringList{u"a"_s}));

    f.store.closeBox(u"notes"_s);
    f.box.reset();
    {
        // Another writer of the same store while this copy's box is gone.
        const std::shared_ptr<Box> other = f.store.openBox(u"notes"_s);
        other->put(u"s1_b"_s, stored(u"b"_s, 50));
        other->remove(u"s1_a"_s);
    }
    f.store.closeBox(u"notes"_s);
    f.box = f.store.openBox(u"notes"_s);
    EXPECT_EQ(f.namesInWindow(0, 100), (QStringList{u"b"_s}));
    EXPECT_EQ(f.index->size(), 1);
    EXPECT_EQ(f.index->stored(u"s1_b"_s).toMap().value(u"name"_s).toString(), u"b"_s);
}

TEST(DecodedBoxIndexTest, AfterAStartAWindowSelectsByTheStoredFieldsAndDecodesOnlyWhatItTakes)
{
    Fixture f(OrderSource::storedFields);
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 40; ++i)
        entries.insert(u"s1_n%1"_s.arg(i, 2, 10, QChar(u'0')), stored(u"n%1"_s.arg(i), i * 1000));
    f.box->putAll(entries);
    f.reopen();

    // The selection sees an entry not read yet as its stored field alone, and takes every other one.
    QStringList names;
    QSet<QString> seenFields;
    f.index->forEachInWindow(
        at(10'000), at(30'000),
        [&](const QString &, const QVariant &value, const Note *note) {
            if (note)
                return true;
            for (const QString &field : value.toMap().keys())
                seenFields.insert(field);
            return value.toMap().value(u"atMs"_s).toLongLong() % 2000 == 0;
        },
        [&](const QString &, const Note &note) { names.append(note.name); });
    EXPECT_EQ(seenFields, QSet<QString>{u"atMs"_s});
    QStringList expected;
    for (int i = 10; i < 30; i += 2)
        expected.append(u"n%1"_s.arg(i));
    EXPECT_EQ(names, expected);
    // Only what the window took was decoded, and the box's own copy stayed undecoded.
    EXPECT_EQ(f.read.size(), expected.size());
    EXPECT_EQ(f.undecodedInBox().size(), 40);
    // The whole box read later reads every entry once.
    EXPECT_EQ(f.namesWithPrefix(u"s1_"_s).size(), 40);
    EXPECT_EQ(f.read.size(), 40);
}

TEST(DecodedBoxIndexTest, ASelectionOnThreadsTakesWhatTheSameSelectionTakesOnOneThreadInOrder)
{
    // Several slices' worth, a few already read into records and a few unreadable, after a start.
    Fixture f(OrderSource::storedFields);
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 5000; ++i) {
        QVariantMap value = stored(u"n%1"_s.arg(i), (i * 7919) % 5000 * 1000);
        if (i % 997 == 0)
            value.insert(u"name"_s, 42);
        entries.insert(u"k%1"_s.arg(i, 4, 10, QChar(u'0')), value);
    }
    f.box->putAll(entries);
    f.reopen();
    for (int i = 0; i < 5000; i += 250)
        f.index->find(u"k%1"_s.arg(i, 4, 10, QChar(u'0')));
    const qsizetype readBefore = f.read.size();

    const auto select = [](const QString &, const QVariant &value, const Note *note) {
        if (note)
            return note->at.toMillis() % 3000 == 0;
        return value.toMap().value(u"atMs"_s).toLongLong() % 3000 == 0;
    };
    QStringList onThreads;
    f.index->forEachInWindowSelectedOnThreads(at(200'000), at(4'800'000), select,
                                              [&](const QString &key, const Note &) { onThreads.append(key); });
    const qsizetype readByThreads = f.read.size() - readBefore;
    QStringList onOne;
    f.index->forEachInWindow(at(200'000), at(4'800'000), select,
                             [&](const QString &key, const Note &) { onOne.append(key); });

    EXPECT_GT(onThreads.size(), 1000);
    EXPECT_EQ(onThreads, onOne);
    // Only what was taken was read into records (the six unreadable ones tried, and left out).
    EXPECT_LE(readByThreads, onThreads.size() + 6);
}

// A selection by key alone gives what the same selection through the stored fields gives, in the
// same order, whatever each entry's state: undecoded after a start, read into a record already,
// unreadable, or changed since.
TEST(DecodedBoxIndexTest, ASelectionByKeyTakesWhatTheSameSelectionThroughTheFieldsTakesInOrder)
{
    for (const OrderSource source : {OrderSource::record, OrderSource::storedValue, OrderSource::storedFields}) {
        SCOPED_TRACE(nameOf(source));
        Fixture f(source);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < 3000; ++i) {
            // Many entries share a time, so the order within one comes from the keys.
            QVariantMap value = stored(u"n%1"_s.arg(i), (i * 7919) % 300 * 1000);
            if (i % 499 == 0)
                value.insert(u"name"_s, 42);
            entries.insert((i % 3 ? u"s1_"_s : u"s2_"_s) + QString::number(i), value);
        }
        f.box->putAll(entries);
        f.reopen();
        for (int i = 0; i < 3000; i += 170)
            f.index->find((i % 3 ? u"s1_"_s : u"s2_"_s) + QString::number(i));
        f.box->put(u"s1_1"_s, stored(u"changed"_s, 5000));
        f.box->remove(u"s1_2"_s);

        const auto inShop = [](const QString &key) { return key.startsWith(u"s1_"_s); };
        for (const auto &[fromMs, untilMs] : QList<std::pair<qint64, qint64>>{{20'000, 250'000}, {0, 400'000}}) {
            QStringList byKey;
            f.index->forEachInWindowByKey(at(fromMs), at(untilMs), inShop,
                                          [&](const QString &key, const Note &note) { byKey.append(key + u'=' + note.name); });
            QStringList throughFields;
            f.index->forEachInWindow(
                at(fromMs), at(untilMs), [&](const QString &key, const QVariant &, const Note *) { return inShop(key); },
                [&](const QString &key, const Note &note) { throughFields.append(key + u'=' + note.name); });
            // The plain walk: the shop's readable entries of the window, by time, then by key.
            QList<std::pair<std::pair<qint64, QString>, QString>> plain;
            const QMap<QString, QVariant> &all = f.box->entries();
            for (auto it = all.cbegin(); it != all.cend(); ++it) {
                const QVariantMap map = it.value().toMap();
                const qint64 offset = map.value(u"atMs"_s).toLongLong() - kT0.toMillis();
                if (inShop(it.key()) && map.value(u"name"_s).typeId() == QMetaType::QString && offset >= fromMs
                    && offset < untilMs)
                    plain.append({{offset, it.key()}, it.key() + u'=' + map.value(u"name"_s).toString()});
            }
            std::sort(plain.begin(), plain.end());
            QStringList expected;
            for (const auto &entry : plain)
                expected.append(entry.second);
            EXPECT_GT(byKey.size(), 500) << fromMs;
            EXPECT_EQ(byKey, expected) << fromMs;
            EXPECT_EQ(throughFields, expected) << fromMs;
        }
    }
}

TEST(DecodedBoxIndexTest, AStoredReaderReadsTheEntriesNotDecodedYetFromTheirBytesAndLeavesOutWhatItCantRead)
{
    Fixture f(OrderSource::storedFields);
    std::atomic<int> fromBytes{0};
    f.index->setStoredReader([&fromBytes](const Box &box, const QString &, const QByteArray &encoded) -> std::optional<Note> {
        ++fromBytes;
        const QVariant value = box.decodeStored(encoded);
        if (value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = value.toMap();
        if (map.value(u"name"_s).typeId() != QMetaType::QString)
            throw FormatError(u"name is not text"_s);
        return Note{u"bytes:"_s + map.value(u"name"_s).toString(), Timestamp::fromMillis(map.value(u"atMs"_s).toLongLong())};
    });
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 30; ++i)
        entries.insert(u"s1_n%1"_s.arg(i, 2, 10, QChar(u'0')), stored(u"n%1"_s.arg(i), i * 1000));
    entries.insert(u"s1_bad"_s, QVariantMap{{u"name"_s, 7}, {u"atMs"_s, QVariant::fromValue<qint64>(kT0.toMillis() + 500)}});
    entries.insert(u"s1_list"_s, QVariantList{1, 2});
    f.box->putAll(entries);
    f.reopen();
    // Decoded by the box before the index reads it: the decoder reads that one.
    f.box->put(u"s1_late"_s, stored(u"late"_s, 40'000));

    // In key order: the late entry first, then the others, read on several threads.
    QStringList expected{u"late"_s};
    for (int i = 0; i < 30; ++i)
        expected.append(u"bytes:n%1"_s.arg(i));
    EXPECT_EQ(f.namesWithPrefix(u"s1_"_s), expected);
    // Each undecoded entry went through the reader once (the list has no order and was read whole
    // when the index was built); the decoder read only the late entry.
    EXPECT_EQ(fromBytes.load(), 31);
    EXPECT_EQ(f.read, QStringList{u"s1_list"_s} + QStringList{u"s1_late"_s});
    EXPECT_EQ(f.index->find(u"s1_bad"_s), nullptr);
    EXPECT_EQ(f.index->find(u"s1_list"_s), nullptr);
    // A single entry read alone goes through the reader too, and a mended entry is read again.
    f.reopen();
    fromBytes = 0;
    ASSERT_NE(f.index->find(u"s1_n05"_s), nullptr);
    EXPECT_EQ(f.index->find(u"s1_n05"_s)->name, u"bytes:n5"_s);
    EXPECT_EQ(fromBytes.load(), 1);
    f.box->put(u"s1_bad"_s, stored(u"mended"_s, 500));
    ASSERT_NE(f.index->find(u"s1_bad"_s), nullptr);
    EXPECT_EQ(f.index->find(u"s1_bad"_s)->name, u"mended"_s);
}

TEST(DecodedBoxIndexTest, AStoredOrderKeepsTheEntriesUndecodedUntilAReadTakesThemAndSelectsThemByKey)
{
    Fixture f(OrderSource::storedValue);
    std::atomic<int> ordered{0};
    f.index->setStoredOrder([&ordered](const Box &box, const QByteArray &encoded) -> std::optional<Timestamp> {
        ++ordered;
        std::optional<Timestamp> order;
        const bool plain = forEachStoredMapItem(encoded, [&](QByteArrayView name, const QByteArray &item) {
            if (name != QByteArrayView("atMs"))
                return;
            const QVariant atMs = box.decodeStored(item);
            order = atMs.typeId() == QMetaType::LongLong ? std::optional(Timestamp::fromMillis(atMs.toLongLong()))
                                                         : std::nullopt;
        });
        return plain ? order : std::nullopt;
    });
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 20; ++i)
        entries.insert(u"s1_n%1"_s.arg(i, 2, 10, QChar(u'0')), stored(u"n%1"_s.arg(i), (20 - i) * 1000));
    // Bytes that tell no order: decoded whole, ordered from the value, else read at once.
    entries.insert(u"s1_plain"_s, QVariantMap{{u"name"_s, u"plain"_s}, {u"atMs"_s, u"soon"_s}});
    entries.insert(u"s1_list"_s, QVariantList{1, 2});
    f.box->putAll(entries);
    f.reopen();

    QStringList selectedBy;
    QStringList names;
    f.index->forEachInWindow(
        at(5000), at(10'001),
        [&](const QString &key, const QVariant &stored, const Note *note) {
            // Neither a value nor a record was made for the window to choose from.
            if (!stored.isValid() && !note)
                selectedBy.append(key);
            return key != u"s1_n12"_s;
        },
        [&](const QString &, const Note &note) { names.append(note.name); });
    EXPECT_EQ(names, (QStringList{u"n15"_s, u"n14"_s, u"n13"_s, u"n11"_s, u"n10"_s}));
    EXPECT_EQ(selectedBy.size(), 6);
    EXPECT_EQ(ordered.load(), 22);
    // Only the entries without an order were read before the window, and only what it took after.
    EXPECT_EQ(f.read.mid(0, 2), (QStringList{u"s1_list"_s, u"s1_plain"_s}));
    EXPECT_EQ(f.read.size(), 2 + 5);
    EXPECT_EQ(f.undecodedInBox().size(), 22);
    EXPECT_EQ(f.namesWithPrefix(u"s1_"_s).size(), 21);
}

// With both a stored order and stored fields, the fields of an entry ordered by its bytes are read
// when a window first selects from it: each window still sees the entries it did not take before by
// those fields alone, and reading them leaves the box undecoded.
TEST(DecodedBoxIndexTest, AStoredOrderWithStoredFieldsShowsEachWindowItsEntriesByTheirFields)
{
    Fixture f(OrderSource::storedFields);
    std::atomic<int> ordered{0};
    f.index->setStoredOrder([&ordered](const Box &box, const QByteArray &encoded) -> std::optional<Timestamp> {
        ++ordered;
        std::optional<Timestamp> order;
        const bool plain = forEachStoredMapItem(encoded, [&](QByteArrayView name, const QByteArray &item) {
            if (name == QByteArrayView("atMs"))
                order = Timestamp::fromMillis(box.decodeStored(item).toLongLong());
        });
        return plain ? order : std::nullopt;
    });
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 30; ++i)
        entries.insert(u"s1_n%1"_s.arg(i, 2, 10, QChar(u'0')), stored(u"n%1"_s.arg(i), i * 1000));
    f.box->putAll(entries);
    f.reopen();

    struct Window {
        qint64 fromMs, untilMs;
        QStringList taken;
    };
    // Odd seconds by the stored field; a window asked again sees what it took as records.
    const QList<Window> windows{{10'000, 15'000, {u"n11"_s, u"n13"_s}},
                                {20'000, 24'000, {u"n21"_s, u"n23"_s}},
                                {10'000, 15'000, {u"n11"_s, u"n13"_s}}};
    for (const Window &w : windows) {
        QStringList names;
        QSet<QString> seenFields;
        f.index->forEachInWindow(
            at(w.fromMs), at(w.untilMs),
            [&](const QString &, const QVariant &value, const Note *note) {
                if (note)
                    return !value.isValid() && (note->name.endsWith(u'1') || note->name.endsWith(u'3'));
                for (const QString &field : value.toMap().keys())
                    seenFields.insert(field);
                return (value.toMap().value(u"atMs"_s).toLongLong() - kT0.toMillis()) % 2000 == 1000;
            },
            [&](const QString &, const Note &note) { names.append(note.name); });
        EXPECT_EQ(names, w.taken) << w.fromMs;
        EXPECT_EQ(seenFields, QSet<QString>{u"atMs"_s}) << w.fromMs;
    }
    EXPECT_EQ(ordered.load(), 30);
    EXPECT_EQ(f.read.size(), 4) << "only what the windows took was read into records";
    EXPECT_EQ(f.undecodedInBox().size(), 30);
    EXPECT_EQ(f.namesWithPrefix(u"s1_"_s).size(), 30);
}

TEST(DecodedBoxIndexTest, ASharedRecordStaysAsItWasWhenItsEntryChanges)
{
    for (const OrderSource source : {OrderSource::storedValue, OrderSource::record, OrderSource::storedFields}) {
        SCOPED_TRACE(nameOf(source));
        Fixture f(source);
        f.box->putAll({{u"s1_a"_s, stored(u"a"_s, 0)}, {u"s1_b"_s, stored(u"b"_s, 10)}});
        f.reopen();
        const std::shared_ptr<const Note> before = f.index->shared(u"s1_a"_s);
        ASSERT_TRUE(before);
        std::vector<std::shared_ptr<const Note>> listed;
        f.index->forEachSharedWithPrefix(u"s1_"_s, [&](const QString &, const std::shared_ptr<const Note> &note) {
            listed.push_back(note);
        });
        ASSERT_EQ(listed.size(), 2u);
        // The listing hands out the index's own records, not copies.
        EXPECT_EQ(listed.front().get(), before.get());

        f.box->put(u"s1_a"_s, stored(u"a2"_s, 5));
        f.box->remove(u"s1_b"_s);
        EXPECT_EQ(before->name, u"a"_s);
        EXPECT_EQ(listed.back()->name, u"b"_s);
        EXPECT_EQ(f.index->shared(u"s1_a"_s)->name, u"a2"_s);
        EXPECT_EQ(f.index->shared(u"s1_b"_s), nullptr);
        std::vector<QString> inWindow;
        f.index->forEachSharedInWindow(at(0), at(100), [](const QString &, const QVariant &, const Note *) { return true; },
                                       [&](const QString &, const std::shared_ptr<const Note> &note) {
                                           inWindow.push_back(note->name);
                                       });
        EXPECT_EQ(inWindow, std::vector<QString>{u"a2"_s});
    }
}
