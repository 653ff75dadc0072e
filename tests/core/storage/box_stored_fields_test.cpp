/*
 * Pins down the bytes of stored values and the ways to read them back. Values are encoded by
 * BoxValueCodec or written by hand as CBOR, then read whole, by chosen fields, or field by field,
 * and the partial readers are held to what the whole decode gives. Other tests compare the
 * encoder's output with Qt's own CBOR writers and feed in cut or malformed bytes, which must throw
 * BoxStoreError. One test goes through a real store, where an entry stays as bytes until it is
 * read by key.
 */
#include "storage_test_support.h"

#include "core/base/timestamp.h"
#include "core/storage/box_value_codec.h"
#include "core/storage/stored_map_fields.h"
#include "core/storage/timestamp_adapter.h"
#include "support/test_support.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using norvale::BoxStore;
using norvale::BoxStoreError;
using norvale::BoxValueCodec;
using norvale::forEachStoredField;
using norvale::Timestamp;
using norvale::TimestampAdapter;
using norvale::test::sameValue;

namespace {

// The adapter must be registered before any Timestamp is read: bytes tagged for an adapter the
// codec does not know are refused, as the noAdapter case further down shows.
BoxValueCodec codecWithTimestamps()
{
    BoxValueCodec codec;
    codec.registerAdapter(std::make_shared<TimestampAdapter>());
    return codec;
}

// A record with a field of every kind, nested ones before and after the fields asked for.
QVariantMap record()
{
    // A QVariantMap sorts by key, so the names fix the stored order: aLines comes first and
    // zNested last. Both hold nested maps, and the createdAt inside zNested would be picked up by
    // a reader that matched names at any depth.
    return {
        {u"aLines"_s, QVariantList{QVariantMap{{u"name"_s, u"سكر"_s}, {u"qty"_s, 2}, {u"at"_s, QVariant::fromValue(Timestamp(5, 6))}},
                                   QVariantList{1.5, QVariant::fromValue(nullptr)}}},
        {u"createdAt"_s, QVariant::fromValue(Timestamp(1765791000, 123456000))},
        {u"employeeId"_s, u"seller-3"_s},
        {u"max"_s, QVariant::fromValue(std::numeric_limits<qint64>::max())},
        {u"min"_s, QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {u"note"_s, QString(300, u'ن')},
        {u"paid"_s, true},
        {u"photo"_s, QByteArray(70'000, '\x07')},
        {u"rate"_s, 1500.25},
        {u"voidedBy"_s, QVariant::fromValue(nullptr)},
        {u"zNested"_s, QVariantMap{{u"deeper"_s, QVariantMap{{u"createdAt"_s, u"not the top one"_s}}}}},
    };
}

QVariantMap picked(const QVariantMap &map, const QStringList &names)
{
    // Names the map lacks are left out rather than added with an invalid value, which is also what
    // decodeFields must do: asking for absent and employeeId gives a map of one entry.
    QVariantMap out;
    for (const QString &name : names) {
        if (map.contains(name))
            out.insert(name, map.value(name));
    }
    return out;
}

} // namespace

TEST(BoxValueCodecTest, DecodesTheNamedFieldsOfAStoredMapAsTheWholeDecodeGivesThem)
{
    const BoxValueCodec codec = codecWithTimestamps();
    const QByteArray bytes = codec.encode(record());
    const QVariantMap whole = codec.decode(bytes).toMap();
    // The third list asks for names in another order than they are stored in. The last one asks
    // for nothing and must still give an empty map, since no result at all is kept for values that
    // are not maps.
    const QList<QStringList> cases{
        {u"createdAt"_s, u"employeeId"_s},
        {u"aLines"_s},
        {u"zNested"_s, u"photo"_s, u"note"_s},
        {u"min"_s, u"max"_s, u"rate"_s, u"paid"_s, u"voidedBy"_s},
        {u"absent"_s, u"employeeId"_s},
        {u"absent"_s},
        {},
    };
    for (const QStringList &names : cases) {
        SCOPED_TRACE(names.join(u',').toStdString());
        const std::optional<QVariantMap> fields = codec.decodeFields(bytes, names);
        ASSERT_TRUE(fields.has_value());
        EXPECT_TRUE(sameValue(picked(whole, names), *fields));
    }
}

TEST(BoxValueCodecTest, AValueThatIsNoMapHasNoFields)
{
    const BoxValueCodec codec = codecWithTimestamps();
    // The list holds a map with a createdAt field and the text is that very name, yet neither has
    // fields of its own. The timestamp is stored as a tagged list, so it counts as no map either.
    const QList<QVariant> values{QVariantList{QVariantMap{{u"createdAt"_s, 1}}}, u"createdAt"_s, 7,
                                 QVariant::fromValue(Timestamp(1, 2)), QVariant::fromValue(nullptr)};
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.typeName());
        EXPECT_FALSE(codec.decodeFields(codec.encode(value), {u"createdAt"_s}).has_value());
    }
}

TEST(BoxValueCodecTest, DamagedBytesFailAsTheWholeDecodeFails)
{
    const BoxValueCodec codec = codecWithTimestamps();
    // These are 25 bytes, and the field a ends after the first 7: one for the map's head, two for
    // the key and four for the list. Cuts of 7 to 24 bytes therefore hold all that is asked for
    // and must still throw, so decodeFields may not stop reading once it has its names.
    const QByteArray bytes = codec.encode(QVariantMap{{u"a"_s, QVariantList{1, u"x"_s}}, {u"b"_s, u"text"_s}, {u"c"_s, 2.5}});
    // Every cut of the value, also one that still holds the field asked for whole.
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(codec.decodeFields(bytes.left(size), {u"a"_s}), BoxStoreError);
    }
    // A head that announces more entries than there are bytes.
    QByteArray huge = bytes;
    huge[0] = static_cast<char>(0xbb);  // a map whose count takes the next 8 bytes
    // Seven bytes are enough, because the eighth byte of the count is the 0x61 that began the
    // first key. The count becomes 0x7f7f7f7f7f7f7f61, which is still positive as a signed 64-bit
    // number, so a test for negative sizes would not catch it, and memory must not be reserved on
    // its word.
    huge.insert(1, QByteArray(7, '\x7f'));
    EXPECT_THROW(codec.decodeFields(huge, {u"a"_s}), BoxStoreError);
}

TEST(BoxValueCodecTest, ReadsStreamedMapsAndKeysOfOtherKindsLikeTheWholeDecode)
{
    const BoxValueCodec codec = codecWithTimestamps();
    QByteArray streamed;
    {
        QCborStreamWriter writer(&streamed);
        writer.startMap();  // no count: ends with a break
        writer.append(u"skipped"_s);
        // The list to be skipped has no count either, so its own break comes before the map's. A
        // reader that took the first break for the end of the map would never reach the field
        // wanted.
        writer.startArray();
        writer.append(1);
        writer.endArray();
        writer.appendTextString("wanted", 6);
        writer.append(u"yes"_s);
        writer.endMap();
    }
    EXPECT_TRUE(sameValue(QVariantMap{{u"wanted"_s, u"yes"_s}}, *codec.decodeFields(streamed, {u"wanted"_s})));

    QByteArray numbered;
    {
        QCborStreamWriter writer(&numbered);
        writer.startMap(2);
        writer.append(5);
        writer.append(u"five"_s);
        writer.append(u"b"_s);
        writer.append(2);
        writer.endMap();
    }
    // The expected fields come from the whole decode, so this checks only that both readers agree.
    // That a key 5 becomes the text "5" is fixed by the integer key case further down.
    const QVariantMap whole = codec.decode(numbered).toMap();
    EXPECT_TRUE(sameValue(picked(whole, {u"5"_s, u"b"_s}), *codec.decodeFields(numbered, {u"5"_s, u"b"_s})));
}

TEST(BoxValueCodecTest, HandsOutEachFieldOfAStoredMapAsTheWholeDecodeGivesIt)
{
    const BoxValueCodec codec = codecWithTimestamps();
    // More distinct names than a thread keeps the text of: names met once it keeps no more still
    // read as they were written.
    QVariantMap manyNames;
    for (int i = 0; i < 5000; ++i)
        manyNames.insert(u"field-"_s + QString::number(i), i);
    // Each of these letters takes two bytes in UTF-8, so the name is 160 bytes long. It sorts
    // after the field names and is therefore met last, when the many others have already been
    // seen.
    manyNames.insert(QString(80, u'م'), u"a long name"_s);
    // The empty map must be reported as read, with no field handed out: a false result is for what
    // is no plain map, not for a map without entries.
    const QList<QVariantMap> maps{record(), {}, manyNames, QVariantMap{{u"only"_s, QVariant::fromValue(Timestamp(7, 8))}}};
    for (const QVariantMap &map : maps) {
        SCOPED_TRACE(map.size());
        const QByteArray bytes = codec.encode(map);
        QVariantMap fields;
        // The names are also kept in a list because the map sorts what is inserted and would hide
        // fields handed out in the wrong order.
        QStringList order;
        const bool read = forEachStoredField(codec, bytes, [&](QByteArrayView name, const QVariant &value) {
            const QString text = QString::fromUtf8(name);
            order.append(text);
            fields.insert(text, value);
        });
        ASSERT_TRUE(read);
        EXPECT_TRUE(sameValue(codec.decode(bytes), fields));
        EXPECT_EQ(order, map.keys());  // as stored
    }
    // Decoding the many names twice gives the same map again, whatever the names kept meanwhile.
    const QByteArray bytes = codec.encode(manyNames);
    EXPECT_TRUE(sameValue(manyNames, codec.decode(bytes)));
    EXPECT_TRUE(sameValue(manyNames, codec.decode(bytes)));
}

// decodeFields reads maps without a count and maps with number keys, but forEachStoredField turns
// both down. Its callers must check the result and have another way to read such a value.
TEST(BoxValueCodecTest, HandsOutNoFieldsOfWhatIsNoPlainMap)
{
    const BoxValueCodec codec = codecWithTimestamps();
    QByteArray streamed;
    {
        QCborStreamWriter writer(&streamed);
        writer.startMap();
        writer.append(u"a"_s);
        writer.append(1);
        writer.endMap();
    }
    QByteArray numbered;
    {
        QCborStreamWriter writer(&numbered);
        writer.startMap(1);
        writer.append(5);
        writer.append(u"five"_s);
        writer.endMap();
    }
    const QList<std::pair<const char *, QByteArray>> cases{
        {"a list", codec.encode(QVariantList{1, 2})},
        {"a text", codec.encode(u"createdAt"_s)},
        {"a timestamp", codec.encode(QVariant::fromValue(Timestamp(1, 2)))},
        {"a map without a count", streamed},
        {"a map with a number for a name", numbered},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        int visited = 0;
        EXPECT_FALSE(forEachStoredField(codec, bytes, [&visited](QByteArrayView, const QVariant &) { ++visited; }));
        // The refusal has to come before the first callback, so that a caller can turn to another
        // reader without having handled some of the fields already.
        EXPECT_EQ(visited, 0);
    }
    const QByteArray damaged = codec.encode(QVariantMap{{u"a"_s, QVariantList{1, u"x"_s}}, {u"b"_s, u"text"_s}});
    // Broken bytes throw here instead of returning false, which keeps damage apart from a value
    // that merely has another shape. A callback may have run before the throw: a cut of 7 bytes
    // already holds the field a whole.
    for (qsizetype size = 1; size < damaged.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(forEachStoredField(codec, damaged.left(size), [](QByteArrayView, const QVariant &) {}), BoxStoreError);
    }
}

// An open box holds each entry either decoded or as its stored bytes. This test follows entries
// between the two forms: get() turns bytes into a kept value, while forEachStored and the
// decodeStored calls leave the entry as it was.
TEST(BoxTest, ListsItsStoredEntriesWithoutDecodingThem)
{
    norvale::test::TempDir dir;
    const QMap<QString, QVariant> written{{u"s1_a"_s, record()},
                                          {u"s1_b"_s, QVariantMap{{u"employeeId"_s, u"e2"_s}}},
                                          {u"s1_c"_s, u"plain text"_s}};
    {
        // The scope matters twice: the folder can't be opened again while this store lives, and
        // only a new store has entries that were not decoded yet. The second store needs the same
        // key and adapter to read them.
        BoxStore store(dir.path());
        store.registerAdapter(std::make_shared<TimestampAdapter>());
        store.openBox(u"sales"_s, {norvale::test::fixedKey('k'), {}, false})->putAll(written);
    }
    BoxStore store(dir.path());
    store.registerAdapter(std::make_shared<TimestampAdapter>());
    const auto box = store.openBox(u"sales"_s, {norvale::test::fixedKey('k'), {}, false});
    // One entry read before: it comes decoded, the others as their bytes.
    ASSERT_TRUE(sameValue(written.value(u"s1_b"_s), box->get(u"s1_b"_s)));

    const auto listing = [&box] {
        QStringList keys;
        QMap<QString, QByteArray> encoded;
        QMap<QString, QVariant> decoded;
        box->forEachStored([&](const QString &key, const QVariant &value, const QByteArray &bytes) {
            keys.append(key);
            // Each visit carries exactly one of the two, a valid value or bytes that are not
            // empty. A visitor tells by isValid() which one it got.
            EXPECT_NE(value.isValid(), !bytes.isEmpty()) << key.toStdString();
            if (value.isValid())
                decoded.insert(key, value);
            else
                encoded.insert(key, bytes);
        });
        return std::make_tuple(keys, encoded, decoded);
    };
    const auto [keys, encoded, decoded] = listing();
    EXPECT_EQ(keys, (QStringList{u"s1_a"_s, u"s1_b"_s, u"s1_c"_s}));
    EXPECT_EQ(decoded.keys(), QStringList{u"s1_b"_s});
    // Stops the test on a mismatch, because the lines below look these keys up and would otherwise
    // decode an empty array.
    ASSERT_EQ(encoded.keys(), (QStringList{u"s1_a"_s, u"s1_c"_s}));
    EXPECT_TRUE(sameValue(written.value(u"s1_a"_s), box->decodeStored(encoded.value(u"s1_a"_s))));
    EXPECT_TRUE(sameValue(written.value(u"s1_c"_s), box->decodeStored(encoded.value(u"s1_c"_s))));
    EXPECT_TRUE(sameValue(QVariantMap{{u"employeeId"_s, u"seller-3"_s}},
                          *box->decodeStoredFields(encoded.value(u"s1_a"_s), {u"employeeId"_s})));
    // The entry s1_c is a text and not a map, so asking for a field gives no result instead of an
    // empty map.
    EXPECT_FALSE(box->decodeStoredFields(encoded.value(u"s1_c"_s), {u"employeeId"_s}).has_value());

    // Reading the bytes left the mirror as it was.
    EXPECT_EQ(std::get<1>(listing()).keys(), (QStringList{u"s1_a"_s, u"s1_c"_s}));
    // This get() keeps what it decoded. The next listing hands out s1_a as a value, which leaves
    // s1_c as the only entry still in bytes.
    EXPECT_TRUE(sameValue(written.value(u"s1_a"_s), box->get(u"s1_a"_s)));
    EXPECT_EQ(std::get<1>(listing()).keys(), QStringList{u"s1_c"_s});
}

TEST(BoxValueCodecTest, DecodesTheFormsOtherWritersUseAndRefusesDamage)
{
    const BoxValueCodec codec = codecWithTimestamps();
    // Writes CBOR by hand, for forms that codec.encode() does not produce, such as short floats,
    // lists without a count and broken timestamps.
    const auto written = [](const std::function<void(QCborStreamWriter &)> &write) {
        QByteArray bytes;
        QCborStreamWriter writer(&bytes);
        write(writer);
        return bytes;
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        QVariant expected;
    };
    // Numbers come back in two types whatever their stored width: integers as qint64 and floats as
    // double. 1.5 and 0.25 are exact in binary, so widening them changes nothing and they can be
    // compared directly. Undefined reads as null.
    const Case cases[] = {
        {"a half float", written([](QCborStreamWriter &w) { w.append(qfloat16(1.5f)); }), 1.5},
        {"a single float", written([](QCborStreamWriter &w) { w.append(0.25f); }), 0.25},
        {"a negative integer", written([](QCborStreamWriter &w) { w.append(qint64(-70'000)); }), QVariant::fromValue<qint64>(-70'000)},
        {"undefined", written([](QCborStreamWriter &w) { w.append(QCborSimpleType::Undefined); }), QVariant::fromValue(nullptr)},
        {"a streamed list", written([](QCborStreamWriter &w) {
             w.startArray();
             w.append(1);
             w.append(u"x"_s);
             w.endArray();
         }),
         QVariantList{QVariant::fromValue<qint64>(1), u"x"_s}},
        {"an integer key", written([](QCborStreamWriter &w) {
             w.startMap(1);
             w.append(5);
             w.append(true);
             w.endMap();
         }),
         QVariantMap{{u"5"_s, true}}},
        {"a timestamp inside a list", written([](QCborStreamWriter &w) {
             w.startArray(2);
             // The tag is the base plus the adapter's type id, and the list of two after it holds
             // the seconds and the nanoseconds.
             w.append(QCborTag(BoxValueCodec::kAdapterTagBase + TimestampAdapter().typeId()));
             w.startArray(2);
             w.append(10);
             w.append(20);
             w.endArray();
             // The text after the timestamp shows that the reader used up exactly the tagged list.
             // One element too many or too few would shift what follows.
             w.append(u"after"_s);
             w.endArray();
         }),
         QVariantList{QVariant::fromValue(Timestamp(10, 20)), u"after"_s}},
        {"timestamps at the ends of their range, as fields of a map", written([](QCborStreamWriter &w) {
             const auto stamp = [&w](qint64 seconds, qint64 nanos) {
                 w.append(QCborTag(BoxValueCodec::kAdapterTagBase + TimestampAdapter().typeId()));
                 w.startArray(2);
                 w.append(seconds);
                 w.append(nanos);
                 w.endArray();
             };
             w.startMap(2);
             w.append(u"first"_s);
             stamp(-62135596800, 0);
             w.append(u"last"_s);
             // The last second that is accepted. One more, 253402300800, is among the refused
             // values below.
             stamp(253402300799, 999999999);
             w.endMap();
         }),
         QVariantMap{{u"first"_s, QVariant::fromValue(Timestamp(-62135596800, 0))},
                     {u"last"_s, QVariant::fromValue(Timestamp(253402300799, 999999999))}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameValue(c.expected, codec.decode(c.bytes)));
    }

    // The bytes are complete and well formed, 80 list heads around the integer 1, so only the
    // depth can be the reason to refuse them. Without a limit, nesting in the data would decide
    // how deep the decoder goes.
    QByteArray deep;
    for (int i = 0; i < 80; ++i)
        deep.append(static_cast<char>(0x81));  // a list of one element, 80 deep
    deep.append(static_cast<char>(0x01));
    // 0x62 announces a text of two bytes. 0xc3 opens a two-byte character, but 0x28 can't continue
    // it.
    const QByteArray badText("\x62\xc3\x28", 3);  // two bytes that are no UTF-8
    // A map of one entry whose key is the single byte 0xff, which never occurs in UTF-8. Names are
    // checked like texts, even though the value 1 after it is fine.
    const QByteArray badKey("\xa1\x61\xff\x01", 4);
    // The first 40 bytes end inside the first field, aLines, far from the end the map's head
    // promises.
    const QByteArray cut = codec.encode(record()).left(40);
    // Adapted values that are not what their adapter wrote.
    const auto tagged = [&written](quint64 tag, const std::function<void(QCborStreamWriter &)> &fields) {
        return written([&](QCborStreamWriter &w) {
            w.append(QCborTag(tag));
            fields(w);
        });
    };
    const quint64 timestampTag = BoxValueCodec::kAdapterTagBase + TimestampAdapter().typeId();
    const QByteArray pastTheRange = tagged(timestampTag, [](QCborStreamWriter &w) {
        w.startArray(2);
        w.append(qint64(253402300800));
        w.append(0);
        w.endArray();
    });
    const QByteArray textField = tagged(timestampTag, [](QCborStreamWriter &w) {
        w.startArray(2);
        w.append(10);
        // The list has the right length, but its second element is a text. "20" is not converted
        // to a number.
        w.append(u"20"_s);
        w.endArray();
    });
    const QByteArray oneField = tagged(timestampTag, [](QCborStreamWriter &w) {
        w.startArray(1);
        w.append(10);
        w.endArray();
    });
    // Well formed, but no adapter is registered under this id. The value is refused rather than
    // passed on as a plain list, which would lose its type unnoticed.
    const QByteArray noAdapter = tagged(BoxValueCodec::kAdapterTagBase + 999, [](QCborStreamWriter &w) {
        w.startArray(2);
        w.append(10);
        w.append(20);
        w.endArray();
    });
    const QByteArray cutTimestamp = tagged(timestampTag, [](QCborStreamWriter &w) {
        w.startArray(2);
        w.append(10);
        w.append(20);
        // Dropping one byte removes the whole second number, since 20 fits in a single byte. The
        // list still announces two elements.
        w.endArray();
    }).chopped(1);
    // The empty array is among these: no bytes at all are damage and not a null value.
    for (const QByteArray &damaged :
         {deep, badText, badKey, cut, QByteArray(), pastTheRange, textField, oneField, noAdapter, cutTimestamp})
        EXPECT_THROW(codec.decode(damaged), BoxStoreError) << damaged.toHex().left(40).toStdString();
}

// A value is written without building its CBOR tree; the bytes must stay the tree's, or a value
// written now would differ from one written before under the same content.
TEST(BoxValueCodecTest, EncodesEveryValueAsItsCborTreeWrites)
{
    const BoxValueCodec codec = codecWithTimestamps();
    const auto timestampTag = static_cast<QCborTag>(BoxValueCodec::kAdapterTagBase + TimestampAdapter::kTypeId);
    // The tree form of a Timestamp, to be compared with what the adapter makes the codec write.
    const QCborValue when(timestampTag, QCborArray{1765791000, 123456000});
    QVariantMap wide;
    QCborMap wideTree;
    // A count up to 23 fits in the map's first byte, and 24 is the first to need another. A
    // QCborMap keeps the order of insertion while a QVariantMap sorts, so the numbers are padded:
    // without the zero, k10 would sort before k2 and the bytes would differ.
    for (int i = 0; i < 24; ++i) {
        const QString key = u"k"_s + QString::number(i).rightJustified(2, u'0');
        wide.insert(key, i);
        wideTree.insert(key, i);
    }
    // Five UTF-16 units but seven UTF-8 bytes: three letters and four bytes for the character
    // stored as a surrogate pair. The head must give the byte length, so a writer can't trust the
    // first letters to tell that a text is ASCII.
    const QString asciiThenWide = u"abc"_s + QString::fromUcs4(U"\U0001F600");
    const QString loneSurrogate = u"a"_s + QChar(0xD83D);
    struct Case {
        const char *name;
        QVariant value;
        QCborValue tree;
    };
    // Most numbers sit on either side of a change in head size: 23 and 24, 255 and 256, 65535 and
    // 65536, 32 and 33 bits. A negative n is stored as -1 - n, so -24 becomes 23 and fits in one
    // byte, while -25 becomes 24 and needs two. 2.0 stays a double, and the nested tree lists its
    // keys in sorted order because the QVariantMap is written that way.
    const Case cases[] = {
        {"null", QVariant(), QCborValue(nullptr)},
        {"nullptr", QVariant::fromValue(nullptr), QCborValue(nullptr)},
        {"true", true, QCborValue(true)},
        {"false", false, QCborValue(false)},
        {"int", 23, QCborValue(23)},
        {"one-byte head", QVariant::fromValue<qint64>(24), QCborValue(24)},
        {"255", QVariant::fromValue<qint64>(255), QCborValue(255)},
        {"256", QVariant::fromValue<qint64>(256), QCborValue(256)},
        {"65535", QVariant::fromValue<qint64>(65535), QCborValue(65535)},
        {"65536", QVariant::fromValue<qint64>(65536), QCborValue(65536)},
        {"32 bits", QVariant::fromValue<qint64>(0xffffffffLL), QCborValue(qint64(0xffffffffLL))},
        {"33 bits", QVariant::fromValue<qint64>(0x100000000LL), QCborValue(qint64(0x100000000LL))},
        {"max", QVariant::fromValue(std::numeric_limits<qint64>::max()), QCborValue(std::numeric_limits<qint64>::max())},
        {"-1", -1, QCborValue(-1)},
        {"-24", -24, QCborValue(-24)},
        {"-25", -25, QCborValue(-25)},
        {"-257", QVariant::fromValue<qint64>(-257), QCborValue(-257)},
        {"-70000", QVariant::fromValue<qint64>(-70'000), QCborValue(-70'000)},
        {"min", QVariant::fromValue(std::numeric_limits<qint64>::min()), QCborValue(std::numeric_limits<qint64>::min())},
        {"whole double", 2.0, QCborValue(2.0)},
        {"double", 1500.25, QCborValue(1500.25)},
        {"negative zero", -0.0, QCborValue(-0.0)},
        {"empty text", QString(), QCborValue(QString())},
        {"ascii text of 23", QString(23, u'a'), QCborValue(QString(23, u'a'))},
        {"ascii text of 24", QString(24, u'a'), QCborValue(QString(24, u'a'))},
        {"ascii text of 256", QString(256, u'z'), QCborValue(QString(256, u'z'))},
        {"arabic text", u"سكر أبيض ١ كغم"_s, QCborValue(u"سكر أبيض ١ كغم"_s)},
        {"long arabic text", QString(300, u'ن'), QCborValue(QString(300, u'ن'))},
        {"ascii then wide", asciiThenWide, QCborValue(asciiThenWide)},
        {"lone surrogate", loneSurrogate, QCborValue(loneSurrogate)},
        {"map of 24", wide, wideTree},
        {"nested", QVariantMap{{u"aLines"_s, QVariantList{QVariantMap{{u"qty"_s, 2}}, QVariantList{1.5, QVariant()}}},
                               {u"createdAt"_s, QVariant::fromValue(Timestamp(1765791000, 123456000))},
                               {u"photo"_s, QByteArray(300, '\x07')},
                               {u"names"_s, QStringList{u"a"_s, u"ب"_s}},
                               {u"اسم"_s, u"x"_s}},
         QCborMap{{u"aLines"_s, QCborArray{QCborMap{{u"qty"_s, 2}}, QCborArray{1.5, nullptr}}},
                  {u"createdAt"_s, when},
                  {u"names"_s, QCborArray{u"a"_s, u"ب"_s}},
                  {u"photo"_s, QByteArray(300, '\x07')},
                  {u"اسم"_s, u"x"_s}}},
        {"empty list", QVariantList{}, QCborArray{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = codec.encode(c.value);
        EXPECT_EQ(bytes.toHex().toStdString(), c.tree.toCbor().toHex().toStdString());
    }

    // The depth is limited on writing as well, so a value nested this far fails when it is encoded
    // and not later when it is read.
    QVariant deep = 1;
    for (int i = 0; i < 70; ++i)
        deep = QVariantList{deep};
    EXPECT_THROW(codec.encode(QVariantMap{{u"x"_s, deep}}), BoxStoreError);
}

// Short texts are written a unit at a time and long ones through Qt's conversions: on both sides
// of that length a text's bytes are those the stream writer gives, and it reads back as it was.
TEST(BoxValueCodecTest, WritesTextsOfEveryLengthAsTheStreamWriterDoes)
{
    const BoxValueCodec codec;
    const QString arabic = u"سكر أبيض ١ كغم"_s;
    QList<QString> texts{QString(), u"a"_s, QString(QChar(0xD83D)), arabic};
    // Lengths count UTF-16 units, not bytes. At 64, the text ending in an Arabic letter has 63
    // ASCII letters and comes to 65 bytes, so the switch to wider characters falls on the very
    // last unit. The last text adds quotes, braces and 0x7f, the highest code that still takes one
    // byte.
    for (const qsizetype length : {63, 64, 65, 300, 5000}) {
        const QString ascii = QString(length, u'x');
        texts << ascii << ascii.left(length - 1) + u'م' << arabic.repeated(length / arabic.size() + 1).left(length)
              << u"{\"data\":"_s + ascii + u"}\x7f"_s;
    }
    for (const QString &text : texts) {
        SCOPED_TRACE(text.size());
        QByteArray streamed;
        {
            QCborStreamWriter writer(&streamed);
            writer.append(text);
        }
        EXPECT_EQ(codec.encode(text).toHex(), streamed.toHex());
        // A lone surrogate has no UTF-8 form, so it can't come back as it was; for that text only
        // the bytes are compared.
        if (!text.contains(QChar(0xD83D))) {
            EXPECT_EQ(codec.decode(codec.encode(text)).toString(), text);
        }
    }
}
