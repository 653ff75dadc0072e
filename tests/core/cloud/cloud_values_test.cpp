/*
 * Checks the cloud data model below any network: how paths and field paths are parsed and ordered,
 * which values a write accepts, how values compare, how the embedded backend encodes them, and how
 * documents and commits are measured against limits. Most tests run a table of inputs through one
 * function and compare the result, with codeOf() turning a thrown AppError into a string that can
 * be compared. Only the commit limit test needs a live server, which it builds over a temporary
 * directory.
 */
#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/document_size.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/embedded/embedded_value_codec.h"
#include "core/cloud/field_path.h"
#include "core/cloud/field_value.h"

#include "core/base/clock.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Gives the code of the AppError that f throws, or an empty string when f returns normally. Other
// exception types are not caught here, so they surface as a test failure instead of passing for a
// refusal.
QString codeOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AppError &e) {
        return e.code();
    }
    return {};
}

} // namespace

TEST(CloudPathTest, AcceptsOnlyPathsThePlatformAccepts)
{
    struct Case {
        QString path;
        bool valid;
        bool document;
    };
    // A valid path names a document when its segment count is even and a collection when it is
    // odd: shops/s1 has two, cost_layers below p1 is the fifth. A segment with two underscores at
    // both ends is refused, even with nothing between them, while __x and _id_ pass. The last rows
    // sit on either side of the length limit, 1500 characters accepted and 1501 refused.
    const Case cases[] = {
        {u"shops"_s, true, false},
        {u"shops/s1"_s, true, true},
        {u"shops/s1/products/p1/cost_layers"_s, true, false},
        {u"shops/متجر ١/sales/x"_s, true, true},
        {u""_s, false, false},
        {u"shops//s1"_s, false, false},
        {u"/shops/s1"_s, false, false},
        {u"shops/s1/"_s, false, false},
        {u"shops/./x"_s, false, false},
        {u"shops/../x"_s, false, false},
        {u"shops/__id__"_s, false, false},
        {u"shops/____"_s, false, false},
        {u"shops/_id_"_s, true, true},
        {u"shops/__x"_s, true, true},
        {u"shops/"_s + QString(1501, u'a'), false, false},
        {u"shops/"_s + QString(1500, u'a'), true, true},
    };
    for (const Case &c : cases) {
        const auto parsed = CloudPath::tryParse(c.path);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.path.left(40).toStdString();
        if (parsed) {
            EXPECT_EQ(parsed->isDocument(), c.document) << c.path.left(40).toStdString();
            EXPECT_EQ(parsed->toString(), c.path);
        } else {
            // The two entry points must agree: where tryParse() gives an empty optional, parse()
            // throws with a code.
            EXPECT_EQ(codeOf([&] { CloudPath::parse(c.path); }), u"invalid-argument"_s);
        }
    }
    const CloudPath layer = CloudPath::parse(u"shops/s1/products/p1/cost_layers/l1");
    EXPECT_EQ(layer.id(), u"l1"_s);
    EXPECT_EQ(layer.parent().toString(), u"shops/s1/products/p1/cost_layers"_s);
    EXPECT_EQ(layer.parent().parent().toString(), u"shops/s1/products/p1"_s);
    // child() takes a single segment, so a slash inside its argument must not add levels or climb
    // out of the collection.
    EXPECT_EQ(codeOf([&] { layer.parent().child(u"a/../b"); }), u"invalid-argument"_s);
}

TEST(CloudPathTest, OrdersSegmentBySegmentByCodePoint)
{
    // "a-b" sorts after "a" though '-' is below '/': paths compare per segment.
    EXPECT_LT(CloudPath::parse(u"shops/a/sales/x"), CloudPath::parse(u"shops/a-b/sales/x"));
    // U+1F600 (a surrogate pair in UTF-16) sorts after U+FFFD, as in UTF-8.
    EXPECT_LT(compareCodePoints(u"\uFFFD", u"\U0001F600"), 0);
    // The emoji starts with the surrogate 0xD83D, which is less than 0xFFFD, so comparing 16-bit
    // units puts it first.
    EXPECT_GT(u"\uFFFD"_s, u"\U0001F600"_s);  // UTF-16 order disagrees, which is why
}

TEST(FieldPathTest, ParsesDottedAndQuotedSegments)
{
    EXPECT_EQ(FieldPath::parse(u"settings.currency").segments(), (QStringList{u"settings"_s, u"currency"_s}));
    // Backquotes make the dot part of the name; unquoted, 1.5kg would split into two segments.
    EXPECT_EQ(FieldPath::parse(u"prices.`1.5kg`").segments(), (QStringList{u"prices"_s, u"1.5kg"_s}));
    // The C++ literal holds one backslash, so the parser sees an escaped backquote inside the
    // quotes and keeps it as a character of the name.
    EXPECT_EQ(FieldPath::parse(u"a.`b\\`c`").segments(), (QStringList{u"a"_s, u"b`c"_s}));
    EXPECT_EQ(FieldPath::fromSegments({u"prices"_s, u"1.5kg"_s}).toString(), u"prices.`1.5kg`"_s);
    // In turn: no segment at all, an empty segment in the middle, at the front and at the end, a
    // quote left open, and text following a closed quote.
    for (const QString &bad : {u""_s, u"a..b"_s, u".a"_s, u"a."_s, u"`a"_s, u"`a`b"_s})
        EXPECT_EQ(codeOf([&] { FieldPath::parse(bad); }), u"invalid-argument"_s) << bad.toStdString();
}

TEST(CloudValueTest, NormalisesToTheStoredTypesAndRefusesTheRest)
{
    // Integers of either signedness become 64-bit signed, float widens to double, and an invalid
    // QVariant becomes an explicit null.
    EXPECT_EQ(cloud_value::normalize(QVariant(7)).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(cloud_value::normalize(QVariant(7u)).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(cloud_value::normalize(QVariant(1.5f)).metaType().id(), QMetaType::Double);
    EXPECT_EQ(cloud_value::normalize(QVariant()).metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(cloud_value::normalize(QStringList{u"a"_s}).metaType().id(), QMetaType::QVariantList);

    // A QDateTime is not taken in place of a Timestamp, the largest unsigned value does not fit a
    // signed 64-bit integer, and a list directly inside a list, an empty field name and a sentinel
    // inside a list are refused too.
    const QVariant refused[] = {
        QVariant(QDateTime::currentDateTimeUtc()),
        QVariant::fromValue(std::numeric_limits<qulonglong>::max()),
        QVariant(QVariantList{QVariantList{1}}),
        QVariant(QVariantMap{{u""_s, 1}}),
        QVariant(QVariantList{FieldValue::serverTimestamp()}),
    };
    for (const QVariant &v : refused)
        EXPECT_EQ(codeOf([&] { cloud_value::normalize(v, cloud_value::SentinelUse::Set); }), u"invalid-argument"_s)
            << v.typeName();
    // Sentinels only where the write allows them.
    EXPECT_EQ(codeOf([] { cloud_value::normalize(FieldValue::increment(1)); }), u"invalid-argument"_s);
    // Deleting a field means something only when the other fields stay, so the same map is refused
    // for a plain set and accepted for a merge.
    EXPECT_EQ(codeOf([] { cloud_value::normalizeMap({{u"a"_s, FieldValue::deleteField()}}, cloud_value::SentinelUse::Set); }),
              u"invalid-argument"_s);
    EXPECT_TRUE(codeOf([] { cloud_value::normalizeMap({{u"a"_s, FieldValue::deleteField()}}, cloud_value::SentinelUse::Merge); }).isEmpty());
}

TEST(CloudValueTest, FollowsThePlatformsCrossTypeOrder)
{
    // No two entries may compare equal, because the loop below expects equality only on the
    // diagonal. The types rank as null, booleans, numbers, timestamps, strings, bytes, lists,
    // maps, with integers and doubles mixed by value and NaN below negative infinity. Lists go
    // element by element, so {1, 2} is below {2} despite being longer.
    const Timestamp t(1'765'000'000, 5);
    // Each value is below the next.
    const QVariant ascending[] = {
        cloud_value::null(),
        false,
        true,
        std::nan(""),
        -HUGE_VAL,
        QVariant::fromValue(std::numeric_limits<qint64>::min()),
        -1.5,
        QVariant::fromValue(qint64(1)),
        1.5,
        QVariant::fromValue(qint64(9007199254740993)),  // 2^53 + 1: above the double 2^53
        HUGE_VAL,
        QVariant::fromValue(t),
        QVariant::fromValue(Timestamp(1'765'000'000, 6)),
        u""_s,
        u"B"_s,
        u"a"_s,
        u"\U0001F600"_s,
        QByteArray("\x00", 1),
        QByteArray("\xff"),
        QVariantList{},
        QVariantList{1, 2},
        QVariantList{2},
        QVariantMap{},
        QVariantMap{{u"a"_s, 1}},
    };
    const int n = int(std::size(ascending));
    // Each pair is compared in both directions, which catches an order that is not antisymmetric,
    // and NaN must equal itself.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int c = cloud_value::compare(ascending[i], ascending[j]);
            EXPECT_EQ(c < 0, i < j) << i << " vs " << j;
            EXPECT_EQ(c == 0, i == j) << i << " vs " << j;
        }
    }
    // equals() looks at the numeric value, identical() at the type as well.
    EXPECT_TRUE(cloud_value::equals(QVariant::fromValue(qint64(3)), 3.0));
    EXPECT_FALSE(cloud_value::identical(QVariant::fromValue(qint64(3)), 3.0));
    // Converting the integer to double would round it to 2^53 and report a false match, so the
    // comparison has to be exact.
    EXPECT_FALSE(cloud_value::equals(QVariant::fromValue(qint64(9007199254740993)), 9007199254740992.0));
}

TEST(EmbeddedCodecTest, StoredJsonKeepsEveryTypeExactly)
{
    // These are values plain JSON numbers and strings would lose or blur: an integer a double
    // can't hold, 2.0 against 2, NaN and infinity, bytes with a leading zero. The byte array is
    // given its length because the literal contains a NUL.
    const QVariantMap doc{
        {u"big"_s, QVariant::fromValue(qint64(9007199254740993))},
        {u"min"_s, QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {u"two"_s, 2.0},
        {u"nan"_s, std::nan("")},
        {u"inf"_s, -HUGE_VAL},
        {u"at"_s, QVariant::fromValue(Timestamp(-62135596800, 999'999'999))},
        {u"bytes"_s, QByteArray("\x00\x01\xfe", 3)},
        {u"none"_s, cloud_value::null()},
        {u"text"_s, u"نص"_s},
        {u"nested"_s, QVariantMap{{u"i"_s, QVariantMap{}}, {u"list"_s, QVariantList{1, u"x"_s, QVariantMap{{u"m"_s, true}}}}}},
    };
    const QVariantMap back = embedded_codec::decodeDocument(embedded_codec::encodeDocument(doc));
    EXPECT_TRUE(cloud_value::identical(back, doc));
    EXPECT_EQ(back.value(u"big"_s).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back.value(u"two"_s).metaType().id(), QMetaType::Double);
    EXPECT_EQ(back.value(u"at"_s).value<Timestamp>().nanos(), 999'999'999);
    // A stored value in a form the codec doesn't know is an error, not a map with a field q.
    EXPECT_EQ(codeOf([] { embedded_codec::decodeDocument("{\"x\":{\"q\":1}}"); }), u"internal"_s);
}

TEST(CloudDatabaseIdTest, NewIdsAreTwentyLettersOrDigitsAndDistinct)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9]{20}$"_s);
    // A repeated id collapses in the set, so the final size shows whether all 1000 differ.
    QSet<QString> ids;
    for (int i = 0; i < 1000; ++i) {
        const QString id = CloudDatabase::newDocumentId();
        EXPECT_TRUE(pattern.match(id).hasMatch()) << id.toStdString();
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000);
}

TEST(DocumentSizeTest, MeasuresAsThePlatformPublishesIt)
{
    // shops/s1/products/p1: 6 + 3 + 9 + 3 bytes of segments, 16 for the name, 32 for the document.
    const CloudPath path = CloudPath::parse(u"shops/s1/products/p1");
    // Each segment costs its UTF-8 bytes plus one, and the sum here is 69. Field names cost the
    // same way: stock is 5 + 1, its number 8, on is 2 + 1, its boolean 1, giving 69 + 18 = 87. The
    // three Arabic letters take two bytes each, plus one, hence 7. Lists and maps add nothing
    // beyond their contents.
    const qint64 empty = 6 + 3 + 9 + 3 + 16 + 32;
    const struct {
        const char *name;
        QVariantMap data;
        qint64 size;
    } cases[] = {
        {"no fields", {}, empty},
        {"a number and a boolean", {{u"stock"_s, 5}, {u"on"_s, true}}, empty + 6 + 8 + 3 + 1},
        {"Arabic text counts its UTF-8 bytes", {{u"n"_s, u"شاي"_s}}, empty + 2 + 7},
        {"null and a timestamp", {{u"a"_s, cloud_value::null()}, {u"t"_s, QVariant::fromValue(Timestamp(1, 0))}}, empty + 2 + 1 + 2 + 8},
        {"a list of maps", {{u"l"_s, QVariantList{QVariantMap{{u"x"_s, 1.5}}, u"ab"_s}}}, empty + 2 + (2 + 8) + 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentSize::of(path, c.data), c.size) << c.name;
}

TEST(EmbeddedDatabaseServerTest, TheWriteLimitIsOffUntilSetAndThenRefusesALargerCommitWhole)
{
    test::TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server(dir.path(), clock);
    // Builds n sets on distinct documents d0 to d(n-1). Each commit below uses its own collection,
    // so a later read can only find what that commit wrote.
    const auto writes = [](int n, const QString &collection) {
        QList<CloudWrite> out;
        for (int i = 0; i < n; ++i)
            out.append(WriteBatch::makeSet(CloudPath::parse(QString(u"shops/s1/"_s + collection + u"/d"_s + QString::number(i))),
                                           {{u"i"_s, i}}, {}));
        return out;
    };
    EXPECT_FALSE(server.maxWritesPerCommit().has_value());
    server.commit(writes(501, u"free"_s));
    EXPECT_TRUE(server.read(CloudPath::parse(u"shops/s1/free/d500")).has_value());

    server.setMaxWritesPerCommit(EmbeddedDatabaseServer::kPlatformWritesPerCommit);
    server.commit(writes(500, u"at_limit"_s));
    EXPECT_TRUE(server.read(CloudPath::parse(u"shops/s1/at_limit/d499")).has_value());
    // One write too many must refuse the whole commit, so even its first document, d0, has to be
    // absent.
    EXPECT_EQ(codeOf([&] { server.commit(writes(501, u"over"_s)); }), u"invalid-argument"_s);
    EXPECT_FALSE(server.read(CloudPath::parse(u"shops/s1/over/d0")).has_value());

    // What a transaction read is checked, not written: it does not count.
    QList<CloudWrite> withReads = writes(500, u"read_too"_s);
    // With this entry the list holds 501 items, of which 500 write, so the commit still has to
    // pass.
    CloudWrite verify;
    verify.kind = CloudWrite::Kind::Verify;
    verify.path = CloudPath::parse(u"shops/s1/free/d0");
    withReads.append(verify);
    server.commit(withReads);
    EXPECT_TRUE(server.read(CloudPath::parse(u"shops/s1/read_too/d0")).has_value());
}
