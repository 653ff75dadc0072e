/*
 * Pins down how a queued write is stored and read back, how the queue replaces, finds and lists
 * such writes, and how they move to the dead letters and return. The first tests work on a
 * SyncTransaction alone and compare its map, JSON text and bytes with what QJsonDocument and
 * BoxValueCodec produce. The later ones go through SyncFixture: records enter a real box, mostly
 * through the engine, and the test asks the queue or the dead letters what they hold. Where a
 * listing is built on a second thread, its source is taken and its result adopted on the test's
 * own thread.
 */
#include "sync_test_fixture.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/storage/box_value_codec.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace norvale;
using norvale::test::SyncFixture;

// The round trip is not symmetric: a Timestamp goes in as a typed value and comes back as a marker
// map, so the test compares field by field instead of comparing whole transactions.
TEST(SyncTransactionTest, StoredFormRoundTripsAndKeepsTimestampsAsMarkers)
{
    SyncTransaction t;
    t.id = u"q1"_s;
    t.operation = SyncOperation::update;
    t.operationName = u"update"_s;
    t.collection = u"products/p1/variants"_s;
    t.shopId = u"s1"_s;
    const Timestamp when(1'765'791'000, 123'456'000);
    // The big value is 2^53 + 1, the first whole number a double cannot hold. If the JSON text
    // were read through doubles it would come back as 9'007'199'254'740'992.
    t.data = {{u"soldAt"_s, QVariant::fromValue(when)},
              {u"stock"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -2}}},
              {u"big"_s, QVariant::fromValue<qint64>(9'007'199'254'740'993LL)}};
    t.timestamp = 1'765'791'000'123;

    const QVariantMap stored = t.toMap();
    // The two absent optionals are stored differently: an unset documentId leaves no key at all,
    // while an unset batchId leaves a key holding null. value() alone could not tell the two
    // apart, hence the contains() checks.
    EXPECT_FALSE(stored.contains(u"documentId"_s));
    ASSERT_TRUE(stored.contains(u"batchId"_s));
    EXPECT_TRUE(stored.value(u"batchId"_s).isNull());
    // The data is stored as one JSON string inside the outer map, not as a nested map.
    EXPECT_EQ(stored.value(u"data"_s).metaType().id(), QMetaType::QString);

    const SyncTransaction back = SyncTransaction::fromMap(stored);
    EXPECT_EQ(back.operation, SyncOperation::update);
    // No documentId was set, so the target document falls back to the record's own id.
    EXPECT_EQ(back.targetDocumentId(), u"q1"_s);
    // The 123'456'000 nanoseconds appear as six decimals, .123456, so microseconds survive the
    // trip through text.
    EXPECT_EQ(back.data.value(u"soldAt"_s).toMap(),
              (QVariantMap{{u"@type"_s, u"Timestamp"_s}, {u"value"_s, u"2025-12-15T09:30:00.123456Z"_s}}));
    EXPECT_EQ(back.data.value(u"stock"_s).toMap().value(u"value"_s).toInt(), -2);
    EXPECT_EQ(back.data.value(u"big"_s).toLongLong(), 9'007'199'254'740'993LL);
    EXPECT_EQ(back.timestamp, t.timestamp);
    EXPECT_FALSE(back.batchId.has_value());
}

// Fields fall into two groups here: retryCount and syncId may be missing and are filled in, with 0
// and a non-empty id, while a record without one of the five keys looped over below is refused
// with FormatError.
TEST(SyncTransactionTest, ReadingToleratesOldRecordsAndRefusesBrokenOnes)
{
    const QVariantMap base{{u"id"_s, u"q1"_s}, {u"operation"_s, u"add"_s}, {u"collection"_s, u"clients"_s},
                           {u"shopId"_s, u"s1"_s}, {u"data"_s, u"{}"_s}, {u"timestamp"_s, 5}};
    const SyncTransaction old = SyncTransaction::fromMap(base);
    EXPECT_EQ(old.retryCount, 0);
    EXPECT_FALSE(old.syncId.isEmpty());

    // An unknown operation does not fail the read. The enum stays empty, but the name is kept and
    // written back unchanged, so rewriting the record does not lose what it asked for.
    QVariantMap unknown = base;
    unknown.insert(u"operation"_s, u"purge"_s);
    const SyncTransaction u = SyncTransaction::fromMap(unknown);
    EXPECT_FALSE(u.operation.has_value());  // never guessed into an add
    EXPECT_EQ(u.toMap().value(u"operation"_s).toString(), u"purge"_s);

    // Each round starts from a fresh copy of the good record, so exactly one key is missing at a
    // time and a failure names it.
    for (const QString &key : {u"id"_s, u"collection"_s, u"shopId"_s, u"data"_s, u"timestamp"_s}) {
        QVariantMap broken = base;
        broken.remove(key);
        EXPECT_THROW(SyncTransaction::fromMap(broken), FormatError) << key.toStdString();
    }
    QVariantMap notJson = base;
    notJson.insert(u"data"_s, u"[1,2"_s);
    EXPECT_THROW(SyncTransaction::fromMap(notJson), FormatError);

    // Raw bytes have no JSON form, so the refusal comes when the record is written, as an
    // exception from toMap, and not when the value is put into the data.
    SyncTransaction bytes = old;
    bytes.data.insert(u"blob"_s, QByteArray("\x01\x02"));
    EXPECT_THROW(bytes.toMap(), FormatError);
}

// A stored record without a sequence orders by its time; a time no queue ever wrote (a damaged
// record, or one written by hand) is refused as unreadable before any arithmetic is done with it.
TEST(SyncTransactionTest, AStoredTimeOutOfRangeIsRefusedAsUnreadable)
{
    // Neither a timestamp nor a sequence is in the base: each case supplies the first, and the
    // lack of the second makes fromMap derive the sequence from the time.
    const QVariantMap base{{u"id"_s, u"q1"_s}, {u"operation"_s, u"add"_s}, {u"collection"_s, u"clients"_s},
                           {u"shopId"_s, u"s1"_s}, {u"data"_s, u"{}"_s}};
    struct Case {
        const char *name;
        QVariant timestamp;
        bool readable;
    };
    // The accepted range runs from 0 to 253'402'300'799'999, both included. The value 9.3e15 fits
    // a qint64 itself, but times 1000 it is 9.3e18, past the qint64 limit of about 9.22e18, so the
    // range check has to come before the multiplication.
    const std::vector<Case> cases{
        {"largest qint64", QVariant::fromValue(std::numeric_limits<qint64>::max()), false},
        {"smallest qint64", QVariant::fromValue(std::numeric_limits<qint64>::min()), false},
        {"past 2^63 as a double", QVariant(1e19), false},
        {"whole double out of the calendar", QVariant(9.3e15), false},
        {"before 1970", QVariant::fromValue<qint64>(-1), false},
        {"one past the year 9999", QVariant::fromValue<qint64>(253'402'300'800'000), false},
        {"unsigned past qint64", QVariant::fromValue(std::numeric_limits<quint64>::max()), false},
        {"last millisecond of 9999", QVariant::fromValue<qint64>(253'402'300'799'999), true},
        {"a usual time", QVariant::fromValue<qint64>(1'765'791'000'123), true},
        {"the epoch", QVariant::fromValue<qint64>(0), true},
    };
    for (const Case &c : cases) {
        QVariantMap stored = base;
        stored.insert(u"timestamp"_s, c.timestamp);
        if (!c.readable) {
            EXPECT_THROW(SyncTransaction::fromMap(stored), FormatError) << c.name;
            continue;
        }
        const SyncTransaction t = SyncTransaction::fromMap(stored);
        EXPECT_EQ(t.timestamp, c.timestamp.toLongLong()) << c.name;
        // The derived sequence is the time in milliseconds times 1000: 1'765'791'000'123 gives
        // 1'765'791'000'123'000. Even the last accepted time gives about 2.5e17, far from
        // overflow.
        EXPECT_EQ(t.sequence, c.timestamp.toLongLong() * 1000) << c.name;
    }
}

// The queued data's text is written without a JSON tree; it must stay the text QJsonDocument
// writes for the same data, or records queued before and after would read differently.
TEST(SyncTransactionTest, TheBytesLaidOutBesideTheStoredFormAreTheBoxCodecsOwn)
{
    // Sets the same syncId, timestamp and sequence each time, so the cases differ only in what
    // they mean to vary. The optional fields are left unset for a case to fill in.
    const auto make = [](const QString &id, const QString &shop, const QVariantMap &data) {
        SyncTransaction t;
        t.id = id;
        t.operation = SyncOperation::add;
        t.operationName = u"add"_s;
        t.collection = u"sales"_s;
        t.shopId = shop;
        t.data = data;
        t.timestamp = 1'765'791'000'123;
        t.syncId = u"0b7f3c2e-51a4-4c1d-9e0a-6f1b2c3d4e5f"_s;
        t.sequence = 1'765'791'000'123'456;
        return t;
    };
    struct Case {
        const char *name;
        SyncTransaction t;
    };
    std::vector<Case> cases;
    cases.push_back({"the fewest fields", make(u"q1"_s, u"s1"_s, {})});
    {
        // Mixes Arabic text, escaped quotes, a newline, a high surrogate with no partner and a
        // 300-character run, so a length counted in characters where bytes are needed, or the
        // reverse, would show up in the encoded result.
        SyncTransaction t = make(u"بيع-٢٠٢٦١٢١٤-٠٠١-abc123"_s, u"متجر"_s,
                                 {{u"name"_s, u"شاي \"أخضر\"\n"_s},
                                  {u"odd"_s, QString(u"a"_s + QChar(0xD83D) + u"b"_s)},
                                  {u"long"_s, QString(300, u'x')},
                                  {u"at"_s, QVariant::fromValue(Timestamp(1'765'791'000, 5))},
                                  {u"n"_s, -7},
                                  {u"price"_s, 0.1}});
        t.documentId = u"doc/with/slashes"_s;
        t.batchId = u"sale-1"_s;
        t.batchToken = u"token-1"_s;
        t.batchCommitted = true;
        t.commitSequence = 1'765'791'000'200'000;
        t.unansweredCount = 3;
        t.retryCount = 300;
        t.requeuedAt = 1'765'791'100'000;
        cases.push_back({"every field, text that is not ASCII", t});
    }
    {
        // An operation name the build does not know stays as it was stored; numbers at the edges
        // of each head length.
        SyncTransaction t = make(u"q2"_s, u"s1"_s, {{u"v"_s, 23}, {u"w"_s, 24}, {u"x"_s, 65536}});
        // This is the state fromMap leaves for a name it does not know: an empty enum beside the
        // stored name. Writing must therefore take the name from operationName.
        t.operation.reset();
        t.operationName = u"fromTheFuture"_s;
        t.retryCount = -25;
        t.unansweredCount = 255;
        // fromMap would refuse this time as out of range. It can be used here because the record
        // is only written and then decoded as a plain map, never read back into a transaction.
        t.timestamp = std::numeric_limits<qint64>::max();
        t.sequence = 0xffffffffLL;
        t.syncId = QString(23, u's');
        cases.push_back({"an unknown operation", t});
    }
    const BoxValueCodec codec;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray encoded;
        // toStored returns the map and fills the byte array in the same call. The three checks tie
        // them together: the map is what toMap gives, the bytes are what the codec makes of that
        // map, and decoding the bytes gives the map again. A field added to one path and not to
        // the other fails here.
        const QVariantMap stored = c.t.toStored(encoded);
        EXPECT_EQ(stored, c.t.toMap());
        EXPECT_EQ(encoded.toHex().toStdString(), codec.encode(stored).toHex().toStdString());
        EXPECT_EQ(codec.decode(encoded).toMap(), stored);
    }
}

// Each case states its data twice, as variants for encodeData and as a hand-built JSON tree for
// QJsonDocument. A new kind of value needs both sides, and the tree must hold the converted form,
// such as a marker object for a time.
TEST(SyncTransactionTest, QueuedDataIsTheTextQJsonDocumentWritesForTheSameData)
{
    const Timestamp when(1'765'791'000, 123'456'000);
    // A QDateTime must end up as the same kind of marker as a Timestamp, so its expected text is
    // made by way of Timestamp::fromDateTime.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1'765'791'000'250, Qt::UTC);
    const QJsonObject whenJson{{u"@type"_s, u"Timestamp"_s}, {u"value"_s, when.toIso()}};
    const QJsonObject momentJson{{u"@type"_s, u"Timestamp"_s},
                                 {u"value"_s, Timestamp::fromDateTime(moment).toIso()}};
    // U+0800 is the first character that takes three bytes in UTF-8, U+FFFF is the last, and
    // U+1F600 takes a surrogate pair in UTF-16 and four bytes in UTF-8.
    const QString wide = QString(QChar(0x0800)) + QChar(0xFFFF) + QString::fromUcs4(U"\U0001F600");
    // A surrogate without its partner has no valid UTF-8 form. What encodeData writes for it is
    // defined here as whatever QJsonDocument writes, in the middle of a text and as the whole of
    // one.
    const QString loneHigh = u"a"_s + QChar(0xD83D) + u"b"_s;
    const QString loneLow(QChar(0xDE00));
    // The runs of plain characters lie at 63, 64 and 65 and well beyond, broken by a quote, a
    // newline or Arabic text, so an error at the start or end of a long run changes the result.
    const QString longRun(64, u'a');
    const QString longRuns = QString(63, u'b') + u'"' + QString(65, u'c') + u"\n"_s + QString(200, u'd');
    const QString longMixed = QString(70, u'e') + u"سكر"_s + QString(64, u'f');
    struct Case {
        const char *name;
        QVariantMap data;
        QJsonObject tree;
    };
    // Some rows guard a particular rule. The doubles include both sides of 2^53 and a negative
    // zero, where the choice between whole-number and decimal notation matters. A QVariantHash has
    // no order of its own, yet its keys must come out sorted as in a QJsonObject, so "a" is
    // written before "b". An invalid QVariant and a nullptr both become null.
    const Case cases[] = {
        {"empty", {}, {}},
        {"integers",
         {{u"zero"_s, 0}, {u"neg"_s, -7}, {u"big"_s, QVariant::fromValue<qint64>(9'007'199'254'740'993LL)},
          {u"min"_s, QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min())},
          {u"uint"_s, QVariant::fromValue<uint>(4'000'000'000U)}, {u"short"_s, QVariant::fromValue<short>(-3)}},
         {{u"zero"_s, 0}, {u"neg"_s, -7}, {u"big"_s, qint64(9'007'199'254'740'993LL)},
          {u"min"_s, std::numeric_limits<qint64>::min()}, {u"uint"_s, qint64(4'000'000'000LL)}, {u"short"_s, -3}}},
        {"doubles",
         {{u"tenth"_s, 0.1}, {u"half"_s, 1.5}, {u"whole"_s, 2.0}, {u"negZero"_s, -0.0}, {u"huge"_s, 1e21},
          {u"millis"_s, 1.7e12}, {u"tiny"_s, 5e-324}, {u"float"_s, QVariant::fromValue(0.25f)},
          {u"exact"_s, 9007199254740992.0}, {u"beyond"_s, 9007199254740994.0}, {u"exactNeg"_s, -9007199254740992.0},
          {u"halfOver"_s, 1e15 + 0.5}, {u"floatWhole"_s, QVariant::fromValue(3.0f)}},
         {{u"tenth"_s, 0.1}, {u"half"_s, 1.5}, {u"whole"_s, 2.0}, {u"negZero"_s, -0.0}, {u"huge"_s, 1e21},
          {u"millis"_s, 1.7e12}, {u"tiny"_s, 5e-324}, {u"float"_s, 0.25},
          {u"exact"_s, 9007199254740992.0}, {u"beyond"_s, 9007199254740994.0}, {u"exactNeg"_s, -9007199254740992.0},
          {u"halfOver"_s, 1e15 + 0.5}, {u"floatWhole"_s, 3.0}}},
        {"texts",
         {{u"empty"_s, QString()}, {u"plain"_s, u"a/b\x7f"_s}, {u"quotes"_s, u"say \"hi\" \\ back"_s},
          {u"controls"_s, u"\b\f\n\r\t\x01\x1f"_s}, {u"arabic"_s, u"سكر أبيض ١ كغم"_s},
          {u"wide"_s, wide}, {u"loneHigh"_s, loneHigh}, {u"loneLow"_s, loneLow}},
         {{u"empty"_s, QString()}, {u"plain"_s, u"a/b\x7f"_s}, {u"quotes"_s, u"say \"hi\" \\ back"_s},
          {u"controls"_s, u"\b\f\n\r\t\x01\x1f"_s}, {u"arabic"_s, u"سكر أبيض ١ كغم"_s},
          {u"wide"_s, wide}, {u"loneHigh"_s, loneHigh}, {u"loneLow"_s, loneLow}}},
        {"long texts",
         {{u"run"_s, longRun}, {u"runs"_s, longRuns}, {u"mixed"_s, longMixed}},
         {{u"run"_s, longRun}, {u"runs"_s, longRuns}, {u"mixed"_s, longMixed}}},
        {"keys", {{u"اسم \"x\"\n"_s, true}, {u"@type"_s, false}, {u"Zeta"_s, QVariant()}, {u"alpha"_s, QVariant::fromValue(nullptr)}},
         {{u"اسم \"x\"\n"_s, true}, {u"@type"_s, false}, {u"Zeta"_s, QJsonValue::Null}, {u"alpha"_s, QJsonValue::Null}}},
        {"nesting",
         {{u"soldAt"_s, QVariant::fromValue(when)},
          {u"at"_s, moment},
          {u"stock"_s, QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -2}}},
          {u"list"_s, QVariantList{1, u"x"_s, QVariantMap{{u"k"_s, 2.5}}, QVariantList{}, QVariant()}},
          {u"names"_s, QStringList{u"a"_s, u"ب"_s}},
          {u"hash"_s, QVariantHash{{u"b"_s, 1}, {u"a"_s, QVariantList{QVariant::fromValue(when)}}}}},
         {{u"soldAt"_s, whenJson},
          {u"at"_s, momentJson},
          {u"stock"_s, QJsonObject{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, -2}}},
          {u"list"_s, QJsonArray{1, u"x"_s, QJsonObject{{u"k"_s, 2.5}}, QJsonArray{}, QJsonValue::Null}},
          {u"names"_s, QJsonArray{u"a"_s, u"ب"_s}},
          {u"hash"_s, QJsonObject{{u"b"_s, 1}, {u"a"_s, QJsonArray{whenJson}}}}}},
    };
    for (const Case &c : cases) {
        // The compact form has no spaces or line breaks, so the comparison is of the exact text,
        // key order included.
        const QString expected = QString::fromUtf8(QJsonDocument(c.tree).toJson(QJsonDocument::Compact));
        EXPECT_EQ(SyncTransaction::encodeData(c.data).toStdString(), expected.toStdString()) << c.name;
    }
}

TEST(SyncTransactionTest, QueuedDataThatJsonCannotKeepIsRefused)
{
    // Wraps the number 1 in 70 lists, one inside the other, which is deeper than encodeData
    // accepts.
    QVariant deep = 1;
    for (int i = 0; i < 70; ++i)
        deep = QVariantList{deep};
    // The quint64 holds just 1, which would fit easily: it is refused for its type, not its size,
    // whereas a uint is accepted in the test above. The NaN sits inside a list to show that nested
    // values are checked as well.
    const QList<std::pair<const char *, QVariantMap>> refused{
        {"infinity", {{u"x"_s, std::numeric_limits<double>::infinity()}}},
        {"nan in a list", {{u"x"_s, QVariantList{1, std::numeric_limits<double>::quiet_NaN()}}}},
        {"bytes", {{u"x"_s, QByteArray("raw")}}},
        {"unsigned 64 bits", {{u"x"_s, QVariant::fromValue<quint64>(1)}}},
        {"too deep", {{u"x"_s, deep}}},
    };
    for (const auto &[name, data] : refused)
        EXPECT_THROW(SyncTransaction::encodeData(data), FormatError) << name;
}

// An add or delete is keyed by its document, so a later one takes the place of the earlier. An
// update gets a fresh key each time, unless queueIdOverride names one, in which case the later
// update replaces the earlier under that name.
TEST(SyncQueueTest, AddsAndDeletesReplaceWhileUpdatesAccumulate)
{
    SyncFixture f(false);
    f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    f.engine->queueTransaction(SyncOperation::delete_, u"s1"_s, u"products"_s, u"p1"_s, {{u"id"_s, u"p1"_s}});
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s, u"p2"_s, {{u"stock"_s, 2}});
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s, u"p2"_s, {{u"stock"_s, 3}});
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s, u"p3"_s, {{u"stock"_s, 4}},
                               {.queueIdOverride = u"fixed"_s});
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s, u"p3"_s, {{u"stock"_s, 5}},
                               {.queueIdOverride = u"fixed"_s});

    // Six calls leave four records: one for p1, where the delete replaced the add, two for p2 with
    // stock 2 and 3, and one for p3 under "fixed", holding the later stock of 5.
    const auto listing = f.queue.list();
    ASSERT_EQ(listing.records.size(), 4);
    EXPECT_EQ(listing.records[0].operation, SyncOperation::delete_);
    EXPECT_EQ(listing.records[1].data.value(u"stock"_s).toInt(), 2);
    EXPECT_EQ(listing.records[2].data.value(u"stock"_s).toInt(), 3);
    EXPECT_EQ(f.queue.find(u"fixed"_s)->data.value(u"stock"_s).toInt(), 5);
    EXPECT_NE(listing.records[1].id, listing.records[2].id);
}

// The collection path is matched whole: asking for "products" does not bring in a delete under
// "products/p1/variants". The add of p2 is in the same collection but is no delete, so it is not
// reported either.
TEST(SyncQueueTest, PendingDeletesAreScopedToTheirExactCollection)
{
    SyncFixture f(false);
    f.engine->queueTransaction(SyncOperation::delete_, u"s1"_s, u"products"_s, u"p1"_s, {});
    f.engine->queueTransaction(SyncOperation::delete_, u"s1"_s, u"products/p1/variants"_s, u"v1"_s, {});
    f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"products"_s, u"p2"_s, {});
    EXPECT_EQ(f.queue.pendingDeleteIds(u"products"_s), QSet<QString>{u"p1"_s});
    EXPECT_EQ(f.queue.pendingDeleteIds(u"products/p1/variants"_s), QSet<QString>{u"v1"_s});
    EXPECT_TRUE(f.queue.pendingDeleteIds(u"sales"_s).isEmpty());
}

TEST(SyncQueueTest, PendingWritesAreFoundByDocumentAndFollowEveryChangeOfTheQueue)
{
    SyncFixture f(false);
    // Asks through the engine with the shop fixed to s1. The question for s2 is therefore written
    // out in full below.
    auto pending = [&f](const QString &collection, const QString &doc) {
        return f.engine->hasPendingWrites(u"s1"_s, collection, doc);
    };
    // Queued before the first question: the index is made from what the box holds.
    const auto pay = f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"clients"_s, u"c1"_s, {{u"v"_s, 1}},
                                                {.firestoreDocumentId = u"c1"_s, .queueIdOverride = u"pay1_debt_pay"_s});
    // This payment has no document id or queue id of its own in the options, so it is found under
    // the id passed to the call, in the nested collection path.
    f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"clients/c1/payments"_s, u"pay1"_s, {{u"v"_s, 1}});
    EXPECT_TRUE(pending(u"clients"_s, u"c1"_s));
    EXPECT_TRUE(pending(u"clients/c1/payments"_s, u"pay1"_s));
    EXPECT_FALSE(pending(u"clients"_s, u"c2"_s));
    EXPECT_FALSE(pending(u"clients"_s, u"pay1_debt_pay"_s));  // the queue id is not the document
    EXPECT_FALSE(f.engine->hasPendingWrites(u"s2"_s, u"clients"_s, u"c1"_s));

    // A second record of the same document: the document stays pending until both are gone.
    const auto edit = f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"clients"_s, u"c1"_s, {{u"v"_s, 2}});
    // Both updates target c1 but have separate keys. An index that kept a mere yes or no per
    // document would already answer no after this first removal.
    ASSERT_TRUE(f.queue.removeIfUnchanged(pay));
    EXPECT_TRUE(pending(u"clients"_s, u"c1"_s));
    f.queue.remove(edit.id);
    EXPECT_FALSE(pending(u"clients"_s, u"c1"_s));

    // A record replaced under its key by one of another document moves with it.
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"clients"_s, u"c1"_s, {{u"v"_s, 3}},
                               {.queueIdOverride = u"sale1_debt_add"_s});
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"clients"_s, u"c2"_s, {{u"v"_s, 3}},
                               {.queueIdOverride = u"sale1_debt_add"_s});
    EXPECT_FALSE(pending(u"clients"_s, u"c1"_s));
    EXPECT_TRUE(pending(u"clients"_s, u"c2"_s));

    // Writes of another view of the same box count too, as does a discarded batch's removal.
    SyncQueue other([&f] { return f.queueBox; }, f.clock);
    // This record goes into the shared box through a second SyncQueue, so f.queue sees no call of
    // its own and its index must still pick up the change.
    SyncTransaction foreign;
    foreign.id = u"x1"_s;
    foreign.operation = SyncOperation::add;
    foreign.operationName = u"add"_s;
    foreign.collection = u"clients"_s;
    foreign.shopId = u"s1"_s;
    other.add(foreign);
    EXPECT_TRUE(pending(u"clients"_s, u"x1"_s));
    // The record counts as pending while its batch is still open. Discarding the batch takes the
    // record out of the queue, and the index must drop it too.
    const SyncBatch batch = f.engine->beginBatch(u"sale_2"_s);
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"clients"_s, u"c3"_s, {{u"v"_s, 4}}, {.batch = batch});
    EXPECT_TRUE(pending(u"clients"_s, u"c3"_s));
    f.engine->discardBatch(batch);
    EXPECT_FALSE(pending(u"clients"_s, u"c3"_s));

    // A record moved to the dead letters leaves the queue's index and is found there instead.
    const auto dead = *f.queue.find(u"sale1_debt_add"_s);
    // The record is copied out first, because moveToDeadLetters takes it out of the queue. The
    // check before the move shows that a queued record does not count as a dead letter.
    EXPECT_FALSE(f.engine->hasDeadLetter(u"s1"_s, u"clients"_s, u"c2"_s));
    f.deadLetters.moveToDeadLetters(dead, DeadLetterStore::kRetriesExhausted);
    EXPECT_FALSE(pending(u"clients"_s, u"c2"_s));
    EXPECT_TRUE(f.engine->hasDeadLetter(u"s1"_s, u"clients"_s, u"c2"_s));
    EXPECT_FALSE(f.engine->hasDeadLetter(u"s1"_s, u"clients"_s, u"c1"_s));
}

// The next retry time and the failure reason are kept as entries of the data map, beside the
// document's own fields such as name, while the count is a field of the record. Code that handles
// a record's data must expect these extra keys.
TEST(SyncQueueTest, RetryBookkeepingLivesInsideTheData)
{
    SyncFixture f(false);
    const auto t = f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"clients"_s, u"c1"_s, {{u"name"_s, u"علي"_s}});
    // The update rewrites the stored record under its key and returns true only if the key exists
    // and still holds the write with the same syncId. The two refused calls below break one
    // condition each.
    EXPECT_TRUE(f.queue.updateRetryState(t, {.retryCount = 3, .nextRetryAt = 12345, .lastFailureReason = u"Sync failed"_s}));
    SyncTransaction absent = t;
    absent.id = u"absent"_s;
    EXPECT_FALSE(f.queue.updateRetryState(absent, {.retryCount = 1, .nextRetryAt = 1, .lastFailureReason = u"x"_s}));
    // Another queued write under the same key keeps its own state.
    SyncTransaction other = t;
    other.syncId = u"another-write"_s;
    EXPECT_FALSE(f.queue.updateRetryState(other, {.retryCount = 7}));
    const auto back = f.queue.find(t.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->retryCount, 3);
    EXPECT_EQ(back->nextRetryAt(), 12345);
    EXPECT_EQ(back->data.value(u"lastFailureReason"_s).toString(), u"Sync failed"_s);
    EXPECT_EQ(back->data.value(u"name"_s).toString(), u"علي"_s);
    EXPECT_EQ(back->syncId, t.syncId);
    // The record was rewritten in place, and the refused update for "absent" did not create one.
    EXPECT_EQ(f.queue.size(), 1);
}

// Both adds share one key, so the second replaces the first but gets a new syncId. Removal
// compares that id: if the first write is confirmed after the second was queued, the newer change
// must stay in the queue to be sent.
TEST(SyncQueueTest, RemovalTakesOnlyTheRecordThatWasSent)
{
    SyncFixture f(false);
    const auto first = f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"products"_s, u"p1"_s, {{u"v"_s, 1}});
    const auto second = f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"products"_s, u"p1"_s, {{u"v"_s, 2}});
    EXPECT_NE(first.syncId, second.syncId);
    EXPECT_FALSE(f.queue.removeIfUnchanged(first));
    EXPECT_EQ(f.queue.size(), 1);
    EXPECT_TRUE(f.queue.removeIfUnchanged(second));
    EXPECT_EQ(f.queue.size(), 0);
}

TEST(DeadLetterStoreTest, RequeueAndSagaKeys)
{
    SyncFixture f(false);
    auto t = f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"products"_s, u"p1"_s, {{u"v"_s, 1}});
    // The retry is set 100 seconds ahead, so a requeue that kept this time would hold the record
    // back. The record is then read again, because t still has the state from before the update.
    f.queue.updateRetryState(t, {.retryCount = 9, .nextRetryAt = f.clock.now().toMillis() + 100000, .lastFailureReason = u"x"_s});
    t = *f.queue.find(t.id);
    f.deadLetters.moveToDeadLetters(t, DeadLetterStore::kRetriesExhausted);
    EXPECT_EQ(f.queue.size(), 0);
    f.deadLetters.requeueFromDeadLetter(t.id);
    const auto back = f.queue.find(t.id);
    ASSERT_TRUE(back);
    // Requeuing gives the record a fresh start: the count and the retry time are back to 0 and the
    // dead letter is gone. The requeuedAt mark is looked up in the raw box value, which shows it
    // was really stored.
    EXPECT_EQ(back->retryCount, 0);
    EXPECT_EQ(back->nextRetryAt(), 0);
    EXPECT_TRUE(f.deadLetters.deadLetters().isEmpty());
    EXPECT_TRUE(f.queueBox->get(t.id).toMap().contains(u"requeuedAt"_s));

    // An empty saga has no id to build a key from, so the key is "unknown_saga_" and the clock's
    // milliseconds. The fake clock does not move between the two calls, so the second key must be
    // made different or it would overwrite the first.
    const QString k1 = f.deadLetters.saveSagaDeadLetter({});
    const QString k2 = f.deadLetters.saveSagaDeadLetter({});
    EXPECT_EQ(k1, u"unknown_saga_"_s + QString::number(f.clock.now().toMillis()));
    EXPECT_NE(k1, k2);  // same millisecond, both kept
    // Unlike a dead letter of the queue, a requeued saga stays in its store: there are still two
    // afterwards, and this one has its retryCount raised from nothing to 1 and is marked as not
    // resolved.
    f.deadLetters.requeueSagaDeadLetter(k1);
    const auto sagas = f.deadLetters.sagaDeadLetters();
    ASSERT_EQ(sagas.size(), 2);
    for (const auto &s : sagas) {
        if (s.value(u"id"_s) == k1) {
            EXPECT_EQ(s.value(u"retryCount"_s).toInt(), 1);
            EXPECT_FALSE(s.value(u"resolved"_s).toBool());
        }
    }
}

namespace {
// What a listing says of each record, in its order.
QStringList describe(const SyncQueue::Listing &listing)
{
    // Reduces each record to its id, syncId, retry count and data text, so whole listings compare
    // as string lists. Batch fields, timestamp and sequence are left out: listings that differ
    // only there would look equal.
    QStringList lines;
    for (const SyncTransaction &t : listing.records)
        lines.append(t.id + u' ' + t.syncId + u' ' + QString::number(t.retryCount) + u' '
                     + SyncTransaction::encodeData(t.data));
    return lines;
}
} // namespace

TEST(SyncQueueTest, AListingBuiltOnAnotherThreadIsTheQueueWhenItsSourceWasTakenAndLaterListingsSeeWhatChangedMeanwhile)
{
    // From the mirror as records were queued, and from a box just opened, whose records are still
    // stored bytes that the other thread decodes.
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "a box just opened" : "records queued in this run");
        SyncFixture f(false);
        constexpr int kRecords = 2500;
        QList<SyncTransaction> queued;
        {
            // Gathers the 2500 writes into one group, which is committed before the batch is.
            WriteGroup group(f.store);
            auto batch = f.engine->beginBatch(u"sale-1"_s);
            for (int i = 0; i < kRecords; ++i) {
                SyncService::QueueOptions options;
                // Puts records 7, 507, 1007, 1507 and 2007 into the batch, so the listing mixes
                // batched records with plain ones.
                if (i % 500 == 7)
                    options.batch = batch;
                queued.append(f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s,
                                                         u"p"_s + QString::number(i), {{u"stock"_s, i}}, options));
            }
            group.commit();
            f.engine->commitBatch(batch);
        }
        f.settle();
        if (reopened) {
            // The fixture's queue fetches its box through a lambda that returns queueBox, so
            // assigning the reopened box here is enough for the queue to use it.
            f.store.closeBox(u"sync_queue"_s);
            f.queueBox = f.store.openBox(u"sync_queue"_s);
        }
        // The source is taken on this thread, before anything changes. The worker gets this and
        // nothing else of the queue, which is why the queue may be changed while the worker
        // builds.
        const SyncQueue::ListingSource source = f.queue.listingSource();
        if (reopened) {
            ASSERT_EQ(source.stored.undecoded.size(), kRecords);
        }
        // Read through the box itself, which decodes its mirror: the source keeps what it took.
        const QStringList before = describe(SyncQueue([&f] { return f.queueBox; }, f.clock).list());
        ASSERT_EQ(before.size(), kRecords);
        // Both source and built are captured by reference, so they must outlive the thread, and
        // built must not be read before the join.
        SyncQueue::BuiltListing built;
        std::thread worker([&source, &built] { built = SyncQueue::buildListing(source); });
        // Changes while the other thread builds: one record rewritten, one gone, one new.
        ASSERT_TRUE(f.queue.updateRetryState(queued[3], {.retryCount = 4}));
        ASSERT_TRUE(f.queue.removeIfUnchanged(queued[10]));
        f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"clients"_s, u"c1"_s, {{u"name"_s, u"علي"_s}});
        worker.join();

        EXPECT_EQ(built.revision, source.revision);
        EXPECT_NE(built.revision, f.queue.revision()) << "the queue's revision tells the listing is old";
        EXPECT_TRUE(built.listing.undecodable.isEmpty());
        // Adopting returns the listing as it stood when the source was taken, without the three
        // changes. The queue must not forget those changes while adopting, which the fresh list()
        // below checks against a new SyncQueue over the same box.
        EXPECT_EQ(describe(f.queue.adoptListing(std::move(built))), before);

        const SyncQueue::Listing after = f.queue.list();
        EXPECT_EQ(describe(after), describe(SyncQueue([&f] { return f.queueBox; }, f.clock).list()));
        // One record was removed and one added, so the count is 2500 again. The count alone proves
        // little, hence the separate checks for the rewritten, the new and the removed record.
        ASSERT_EQ(after.records.size(), kRecords);
        const auto rewritten = std::find_if(after.records.cbegin(), after.records.cend(),
                                            [&](const SyncTransaction &t) { return t.id == queued[3].id; });
        ASSERT_NE(rewritten, after.records.cend());
        EXPECT_EQ(rewritten->retryCount, 4);
        EXPECT_EQ(after.records.last().id, u"c1"_s);
        EXPECT_FALSE(f.queue.find(queued[10].id).has_value());
    }
}

TEST(SyncQueueTest, ARecordThatCannotBeReadIsListedAsUndecodableByAListingBuiltElsewhere)
{
    SyncFixture f(false);
    f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"clients"_s, u"c1"_s, {{u"name"_s, u"علي"_s}});
    // Written straight into the box, past the queue, since the queue's own calls would not produce
    // data that is not JSON.
    f.queueBox->put(u"broken"_s, QVariantMap{{u"id"_s, u"broken"_s}, {u"data"_s, u"{not json"_s}});
    f.engine->queueTransaction(SyncOperation::add, u"s1"_s, u"clients"_s, u"c2"_s, {{u"name"_s, u"زينب"_s}});
    SyncQueue::BuiltListing built;
    // The source is made while the lambda is being built, on this thread, and moves into the
    // worker by value. Only the building itself runs on the other thread.
    std::thread worker([source = f.queue.listingSource(), &built] { built = SyncQueue::buildListing(source); });
    worker.join();
    const SyncQueue::Listing listing = f.queue.adoptListing(std::move(built));
    // A broken record does not fail the listing. It is reported with its key and its raw stored
    // value, and the good records on either side of it keep their order.
    ASSERT_EQ(listing.undecodable.size(), 1);
    EXPECT_EQ(listing.undecodable.first().first, u"broken"_s);
    EXPECT_EQ(listing.undecodable.first().second.toMap().value(u"data"_s).toString(), u"{not json"_s);
    ASSERT_EQ(listing.records.size(), 2);
    EXPECT_EQ(listing.records[0].id, u"c1"_s);
    EXPECT_EQ(listing.records[1].id, u"c2"_s);
}

// Taking a listing hands it over to the caller, so the queue has to be able to produce an equal
// one afterwards, including changes made since.
TEST(SyncQueueTest, ATakenListingIsTheListingAndTheQueueListsItAgainWithLaterChanges)
{
    SyncFixture f(false);
    QList<SyncTransaction> queued;
    for (int i = 0; i < 5; ++i)
        queued.append(f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s,
                                                 u"p"_s + QString::number(i), {{u"stock"_s, i}}));
    const QStringList expected = describe(f.queue.list());
    SyncQueue::Listing taken = f.queue.takeListing();
    EXPECT_EQ(describe(taken), expected);
    // The taken listing is its holder's alone: changing it changes nothing the queue answers.
    taken.records.removeFirst();
    EXPECT_EQ(describe(f.queue.list()), expected);

    // One removal and one rewrite follow the take. The result is compared with a new SyncQueue
    // that reads the same box and shares no earlier listing, and 5 records less 1 leaves 4.
    ASSERT_TRUE(f.queue.removeIfUnchanged(queued[1]));
    ASSERT_TRUE(f.queue.updateRetryState(queued[3], {.retryCount = 2}));
    EXPECT_EQ(describe(f.queue.takeListing()), describe(SyncQueue([&f] { return f.queueBox; }, f.clock).list()));
    EXPECT_EQ(f.queue.list().records.size(), 4);
}

// Of the four records queued below, d1 is left out because its batch is committed and p1 because
// it has no batch. That leaves a1 and a2, in the order they were queued even though they lie in
// different collections.
TEST(SyncQueueTest, UncommittedBatchRecordsAreTheOpenBatchesMembersInQueueOrder)
{
    SyncFixture f(false);
    auto open = f.engine->beginBatch(u"sale-open"_s);
    auto done = f.engine->beginBatch(u"sale-done"_s);
    f.engine->queueTransaction(SyncOperation::addSale, u"s1"_s, u"sales"_s, u"a1"_s, {}, {.batch = open});
    f.engine->queueTransaction(SyncOperation::addSale, u"s1"_s, u"sales"_s, u"d1"_s, {}, {.batch = done});
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s, u"p1"_s, {{u"stock"_s, 1}});
    f.engine->queueTransaction(SyncOperation::update, u"s1"_s, u"products"_s, u"a2"_s, {}, {.batch = open});
    f.engine->commitBatch(done);

    QStringList documents;
    for (const SyncTransaction &t : f.queue.uncommittedBatchRecords())
        documents.append(t.targetDocumentId());
    EXPECT_EQ(documents, (QStringList{u"a1"_s, u"a2"_s}));
}
