/*
 * Checks that a map written field by field through the writer gives the same bytes as the codec's
 * encoding of the equivalent QVariantMap, and that a box accepts those bytes beside the map. One
 * helper builds both forms from a single field list, so they can't drift apart. The first test
 * compares bytes and decodes them again; the second puts map and bytes into a plain and an
 * encrypted box, then reads them back from a reopened store.
 */
#include "storage_test_support.h"

#include "core/storage/box_value_codec.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;
using norvale::BoxMapWriter;
using norvale::BoxOptions;
using norvale::BoxStore;
using norvale::BoxValueCodec;
using norvale::test::sameValue;

namespace {

// Gives null an alternative of its own in the variant, so it can't be confused with an empty text,
// zero or false.
struct Null {};
using Field = std::variant<QString, qint64, bool, Null>;

// The map a list of fields stands for, and its bytes as the writer lays them out.
std::pair<QVariantMap, QByteArray> written(const std::vector<std::pair<QString, Field>> &fields)
{
    // The map sorts its keys while the writer receives them in list order, so callers must list
    // fields in ascending key order for the two encodings to match.
    QVariantMap map;
    BoxMapWriter writer;
    for (const auto &[key, field] : fields) {
        writer.key(key);
        if (const auto *text = std::get_if<QString>(&field)) {
            map.insert(key, *text);
            writer.text(*text);
        } else if (const auto *n = std::get_if<qint64>(&field)) {
            map.insert(key, QVariant::fromValue<qint64>(*n));
            writer.integer(*n);
        } else if (const auto *b = std::get_if<bool>(&field)) {
            map.insert(key, *b);
            writer.boolean(*b);
        } else {
            // Null is stored as a real nullptr value under its key, so the field still counts in
            // the map just as it does for the writer.
            map.insert(key, QVariant::fromValue(nullptr));
            writer.null();
        }
    }
    return {map, writer.take()};
}

// Keys in ascending order, as a map holds them.
std::vector<std::pair<QString, Field>> numbered(const std::vector<Field> &values)
{
    std::vector<std::pair<QString, Field>> fields;
    // Padding keeps text order equal to list order: index 2 becomes k002 and 10 becomes k010,
    // whereas plain k10 would sort before k2. Three digits hold this up to 1000 fields.
    for (std::size_t i = 0; i < values.size(); ++i)
        fields.emplace_back(u"k"_s + QString::number(i).rightJustified(3, u'0'), values[i]);
    return fields;
}

} // namespace

TEST(BoxMapWriterTest, LaysOutTheBytesTheCodecWritesForTheSameMap)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Case {
        const char *name;
        std::vector<std::pair<QString, Field>> fields;
        // Cleared for input that changes during encoding; the bytes are still compared, but the
        // decoded map can't equal the original.
        bool readsBackAsWritten = true;
    };
    std::vector<Field> manyFields;
    for (int i = 0; i < 30; ++i)
        manyFields.emplace_back(qint64{i});
    // Lengths and numbers sit on both sides of each boundary: 23 and 24, 255 and 256, 65535 and
    // 65536. Negative ones lie one further from zero, as -24 and -25 do.
    const std::vector<Case> cases = {
        {"no field", {}},
        {"integers at every head length",
         numbered({qint64{0}, qint64{23}, qint64{24}, qint64{255}, qint64{256}, qint64{65535}, qint64{65536},
                   qint64{0xffffffffLL}, qint64{0x100000000LL}, kMax, qint64{-1}, qint64{-24}, qint64{-25},
                   qint64{-256}, qint64{-257}, kMin})},
        {"texts at every head length",
         numbered({QString(), QString(23, u'a'), QString(24, u'b'), QString(255, u'c'), QString(256, u'd'),
                   QString(70000, u'e')})},
        {"texts that are not ASCII", numbered({u"بيع-٠٠١"_s, u"x"_s + QString::fromUcs4(U"\U0001F600"), QString(100, u'ش')})},
        // UTF-8 can't carry it: both write the replacement character.
        {"a lone surrogate", numbered({QString(u"a"_s + QChar(0xD83D) + u"b"_s)}), false},
        {"bools and null", numbered({true, false, Null{}})},
        {"more fields than a one-byte head holds", numbered(manyFields)},
        {"keys that are not ASCII", {{u"id"_s, u"q1"_s}, {u"ملاحظة"_s, u"نص"_s}}},
    };
    const BoxValueCodec codec;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [map, bytes] = written(c.fields);
        // Hex text makes a mismatch readable in the failure output.
        EXPECT_EQ(bytes.toHex().toStdString(), codec.encode(map).toHex().toStdString());
        if (c.readsBackAsWritten) {
            EXPECT_TRUE(sameValue(QVariant(map), codec.decode(bytes)));
        }
    }
}

TEST(BoxMapWriterTest, ABoxPutWithItsBytesReadsBackAfterReopeningAndTellsItsListeners)
{
    norvale::test::TempDir dir;
    const auto [map, bytes] = written({{u"count"_s, qint64{-3}}, {u"id"_s, u"بيع-٠٠١"_s}, {u"open"_s, true}});
    // Both rounds share a directory but use different box names, so the plain and encrypted files
    // don't collide.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const QString name = encrypted ? u"sealed"_s : u"plain"_s;
        BoxOptions options;
        if (encrypted)
            options.cipherKey = norvale::test::fixedKey('w');
        {
            BoxStore store(dir.path());
            auto box = store.openBox(name, options);
            QList<norvale::BoxEvent> events;
            QObject::connect(box.get(), &norvale::Box::changed, [&events](const norvale::BoxEvent &e) { events.append(e); });
            box->putEncoded(u"r1"_s, map, bytes);
            // Stops the test here on a wrong count, because the next lines index the first event.
            ASSERT_EQ(events.size(), 1);
            EXPECT_EQ(events[0].key, u"r1"_s);
            EXPECT_TRUE(sameValue(QVariant(map), events[0].value));
            EXPECT_TRUE(sameValue(QVariant(map), box->get(u"r1"_s)));
        }
        // The first store is gone, so this read depends on what reached the disk, where the
        // earlier get() could be answered from memory.
        BoxStore reopened(dir.path());
        auto box = reopened.openBox(name, options);
        EXPECT_TRUE(sameValue(QVariant(map), box->get(u"r1"_s)));
    }
}
