// The one reader of the ledger's source documents, on the embedded backend: the period query finds
// what the platform would (timestamps only, both bounds, the limit) and the members read by rule.

#include "features/reports/data/ledger_source_reader.h"

#include "core/base/app_error.h"
#include "features/reports/ledger_test_cloud.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

constexpr std::int64_t kStart = 1'765'000'000'000;
constexpr std::int64_t kEnd = kStart + 86'400'000;

class LedgerSourceReaderTest : public ::testing::Test {
protected:
    // Sorted here because the period query sets no order of its own, so a comparison must not
    // depend on the order the documents come back in.
    QStringList idsIn(const SourceDocuments &found)
    {
        QStringList ids;
        for (const DocumentSnapshot &d : found.docs)
            ids.append(d.id());
        ids.sort();
        return ids;
    }
    // Runs a whole period read to its end, so a test gets the documents and not a task. Without
    // equalities, only the collection and the date range narrow the read.
    SourceDocuments period(const QString &collection, QList<QueryFilter> equalities = {})
    {
        return norvale::waitFor(reader.readPeriod(LedgerCloud::kShop, collection, u"createdAt"_s, Timestamp::fromMillis(kStart),
                                         Timestamp::fromMillis(kEnd), std::move(equalities)));
    }
    // A snapshot made in memory under the id D1, without touching the database. The tests of
    // reference and lineId expect that id in their results.
    static DocumentSnapshot doc(QVariantMap data) { return DocumentSnapshot(LedgerCloud::path(u"sales"_s, u"D1"_s), data); }

    // The order of these three matters: the cloud keeps a reference to the clock and the reader is
    // built on the cloud's database, so each must exist before the next and outlive it.
    FakeClock clock;
    LedgerCloud cloud{clock};
    LedgerSourceReader reader{cloud.db};
};

TEST_F(LedgerSourceReaderTest, APeriodFindsTimestampsWithinBothBoundsAndNothingElse)
{
    cloud.put(u"sales"_s, u"atStart"_s, {{u"createdAt"_s, at(kStart)}});
    cloud.put(u"sales"_s, u"atEnd"_s, {{u"createdAt"_s, at(kEnd)}});
    // The three documents around the bounds are one microsecond off, finer than the milliseconds
    // the period is given in. A comparison cut down to milliseconds would turn kEnd * 1000 + 1
    // into kEnd and let "after" in.
    cloud.put(u"sales"_s, u"inside"_s, {{u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(kStart * 1000 + 1))}});
    cloud.put(u"sales"_s, u"before"_s, {{u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(kStart * 1000 - 1))}});
    cloud.put(u"sales"_s, u"after"_s, {{u"createdAt"_s, QVariant::fromValue(Timestamp::fromMicros(kEnd * 1000 + 1))}});
    // The same instants in other types: a timestamp range never matches them.
    cloud.put(u"sales"_s, u"asMillis"_s, {{u"createdAt"_s, qint64(kStart + 5)}});
    cloud.put(u"sales"_s, u"asText"_s, {{u"createdAt"_s, Timestamp::fromMillis(kStart + 5).toIso()}});
    // A document without the member is left out of the range; it is not treated as dated zero or
    // now.
    cloud.put(u"sales"_s, u"undated"_s, {{u"total"_s, 5}});
    // Its date would match, so only the shop in its path keeps it out.
    cloud.put(u"sales"_s, u"otherShop"_s, {{u"createdAt"_s, at(kStart)}}, u"shop2"_s);

    const SourceDocuments found = period(u"sales"_s);
    EXPECT_EQ(idsIn(found), (QStringList{u"atEnd"_s, u"atStart"_s, u"inside"_s}));
    EXPECT_FALSE(found.limitReached);
}

TEST_F(LedgerSourceReaderTest, EqualitiesNarrowThePeriod)
{
    // Both orders lie exactly on the start bound, so the status alone decides between them.
    cloud.put(u"online_orders"_s, u"o1"_s, {{u"createdAt"_s, at(kStart)}, {u"status"_s, u"delivered"_s}});
    cloud.put(u"online_orders"_s, u"o2"_s, {{u"createdAt"_s, at(kStart)}, {u"status"_s, u"accepted"_s}});
    const QList<QueryFilter> delivered{QueryFilter{FieldPath::parse(u"status"), FilterOp::Equal, u"delivered"_s}};
    EXPECT_EQ(idsIn(period(u"online_orders"_s, delivered)), QStringList{u"o1"_s});
}

TEST_F(LedgerSourceReaderTest, TheLimitIsReachedAtExactlyTenThousandDocuments)
{
    QList<std::pair<QString, QVariantMap>> docs;
    // One document short of the limit. The last is dated kStart + 9998 ms, still well inside the
    // 86'400'000 ms of the period, so the date range drops none of them.
    for (int i = 0; i < 9999; ++i)
        docs.append({u"s"_s + QString::number(i), QVariantMap{{u"createdAt"_s, at(kStart + i)}}});
    cloud.putMany(u"sales"_s, docs);
    const SourceDocuments below = period(u"sales"_s);
    EXPECT_EQ(below.docs.size(), 9999);
    EXPECT_FALSE(below.limitReached);

    // These two bring the matching documents to 10001. The read gives back 10000 and raises
    // limitReached, which tells the caller that the period may hold more than it got.
    cloud.putMany(u"sales"_s, {{u"s9999"_s, {{u"createdAt"_s, at(kStart)}}}, {u"s10000"_s, {{u"createdAt"_s, at(kEnd)}}}});
    const SourceDocuments over = period(u"sales"_s);
    EXPECT_EQ(over.docs.size(), 10000);
    EXPECT_TRUE(over.limitReached);
    EXPECT_EQ(LedgerSourceReader::periodQuery(u"s"_s, u"sales"_s, u"createdAt"_s, {}, {}).limitCount(), 10000);
    EXPECT_TRUE(LedgerSourceReader::periodQuery(u"s"_s, u"sales"_s, u"createdAt"_s, {}, {}).orders().isEmpty());
}

TEST_F(LedgerSourceReaderTest, MembersAreReadByTheirRules)
{
    // One member for each case the rules tell apart: whole and fractional numbers, a stored null,
    // digits held as text, a timestamp, and a word with stray spaces and capitals.
    const DocumentSnapshot d = doc({{u"a"_s, qint64(1500)},
                                    {u"b"_s, 2.5},
                                    {u"nul"_s, QVariant::fromValue(nullptr)},
                                    {u"text"_s, u"12"_s},
                                    {u"number"_s, qint64(1042)},
                                    {u"fraction"_s, 1042.0},
                                    {u"when"_s, at(kStart)},
                                    {u"method"_s, u"  QR "_s}});
    // The first member with a value wins, in the order given: the absent one and the null one are
    // passed over, b gives 2.5 and a is not reached.
    EXPECT_EQ(LedgerSourceReader::amount(d, {u"missing", u"nul", u"b", u"a"}), 2.5);
    EXPECT_EQ(LedgerSourceReader::amount(d, {u"a"}), 1500);
    EXPECT_EQ(LedgerSourceReader::amount(d, {u"missing"}), 0);
    // Text in an earlier member is an error even though a later one holds a number. Falling
    // through to 1500 would hide a malformed document behind a plausible amount.
    EXPECT_THROW(LedgerSourceReader::amount(d, {u"text", u"a"}), FormatError);
    EXPECT_EQ(LedgerSourceReader::reference(d, u"number"), u"1042"_s);
    // A whole number stored as a double reads the same as an integer, without ".0", so both forms
    // give one reference.
    EXPECT_EQ(LedgerSourceReader::reference(d, u"fraction"), u"1042"_s);
    EXPECT_EQ(LedgerSourceReader::reference(d, u"text"), u"12"_s);
    // Without the member, the document's own id stands in, so a reference is not left blank.
    EXPECT_EQ(LedgerSourceReader::reference(d, u"missing"), u"D1"_s);
    EXPECT_EQ(LedgerSourceReader::date(d, u"when"), Timestamp::fromMillis(kStart));
    // An absent date is an empty result, while a value of another type throws: callers can tell an
    // undated document from a malformed one.
    EXPECT_FALSE(LedgerSourceReader::date(d, u"missing"));
    EXPECT_THROW(LedgerSourceReader::date(d, u"number"), FormatError);
    EXPECT_THROW(LedgerSourceReader::date(d, u"text"), FormatError);
    // Trimmed and put in lower case, so spellings such as "QR" and " qr" compare equal.
    EXPECT_EQ(LedgerSourceReader::text(d, u"method"), u"qr"_s);
    EXPECT_EQ(LedgerSourceReader::lineId(d, u"_cash"), u"D1_cash"_s);
}

} // namespace
} // namespace norvale::test
