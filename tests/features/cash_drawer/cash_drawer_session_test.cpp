/*
 * Checks how a cash drawer session survives being stored as a map and read back. The tests start
 * from one of two helpers: a fully settled closed session, or the smallest map that can still be
 * read. They turn sessions into maps, alter single keys and read the result again. Reading does
 * more than copy: a closed session has its expected cash and differences worked out afresh from
 * its float, totals and counts, while an open one keeps the figures it was stored with. For that
 * reason the figures in the closed helper must agree with each other, or the round trip would not
 * give an equal session.
 */
#include "features/cash_drawer/domain/cash_drawer_session.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// About five days after kStart, so a start that fell back to the reading clock can't be mistaken
// for one that was really read.
const Timestamp kReadingTime = Timestamp::fromMillis(1'765'000'000'000);
// 2025-12-01T06:00:00.500Z
const Timestamp kStart = Timestamp::fromMillis(1'764'568'800'500);

// A closed session whose derived figures already match its float, totals and counts. Change one
// amount here and the expected cash and difference of that currency must change with it, since a
// read recomputes both for a closed session.
CashDrawerSession closedSession()
{
    CashDrawerSession s;
    s.id = u"جلسة-1"_s;
    s.shopId = u"shop1"_s;
    s.openedByUserId = u"u1"_s;
    s.closedByUserId = u"u2"_s;
    s.openedAt = kStart;
    s.endedAt = kStart.addSeconds(8 * 3600);
    s.openingBalanceIqd = 100000;
    s.closingCashIqd = 349000;
    s.closingCashUsd = 0;
    // What its float and totals give: 100000 + 250000 + 20000 + 50000 - 5000 - 15000 - 40000.
    s.expectedCashIqd = 360000;
    // No dollar float is set, so this is 10 of sales less 2 of refunds.
    s.expectedCashUsd = 8;
    // Counted less expected, so a shortage is negative: 349000 - 360000 = -11000, and in dollars 0
    // - 8 = -8.
    s.differenceIqd = -11000;
    s.differenceUsd = -8;
    s.status = CashDrawerStatus::closed;
    s.totalSalesCashIqd = 250000;
    s.totalSalesCashUsd = 10;
    s.totalRefundsUsd = 2;
    s.totalDepositsIqd = 20000;
    s.totalWithdrawalsIqd = 5000;
    s.totalExpensesIqd = 15000;
    s.totalPurchasePaymentsIqd = 40000;
    s.totalClientPaymentsIqd = 50000;
    return s;
}

// Holds just the keys a read insists on. Id, status and amounts are left out on purpose, so that
// tests can see the defaults or add a single key of their own.
QVariantMap minimalStored()
{
    return {{u"shopId"_s, u"shop1"_s}, {u"openedByUserId"_s, u"u1"_s}, {u"startedAt"_s, QVariant::fromValue(kStart)}};
}

// Several fields are stored under other names than their members have, so the keys are checked by
// name before the round trip. A round trip alone would also pass if both directions used the same
// wrong key.
TEST(CashDrawerSessionTest, TheJsonFormRoundTripsUnderTheRenamedKeys)
{
    const CashDrawerSession session = closedSession();
    const QVariantMap json = session.toJson();
    for (const char *key : {"startedAt", "openingCashIqd", "openingCashUsd", "totalManualCashInIqd",
                            "totalManualCashInUsd", "totalManualCashOutIqd", "totalManualCashOutUsd"})
        EXPECT_TRUE(json.contains(QString::fromLatin1(key))) << key;
    // The member names must be gone as well; writing both names would leave two copies of one
    // amount in the document.
    for (const char *field : {"openedAt", "openingBalanceIqd", "totalDepositsIqd", "totalWithdrawalsUsd"})
        EXPECT_FALSE(json.contains(QString::fromLatin1(field))) << field;
    // Catches a key that is added or lost without being named above: 16 running totals and 15
    // other fields.
    EXPECT_EQ(json.size(), 31);
    EXPECT_EQ(json.value(u"totalManualCashInIqd"_s).toDouble(), 20000.0);
    // The map carries the time as a Timestamp value, not as text or a number.
    EXPECT_EQ(json.value(u"startedAt"_s).value<Timestamp>(), kStart);
    EXPECT_EQ(json.value(u"status"_s), u"closed"_s);

    const CashDrawerSession read = CashDrawerSession::fromJson(json);
    // Equal although the read recomputes the closing figures, because the helper's figures already
    // agree with its totals.
    EXPECT_EQ(read, session);
    EXPECT_EQ(qHash(read), qHash(session));

    // The same session made open again. Its closing figures stay in place, and must come back as
    // they were, since an open session isn't settled on reading.
    CashDrawerSession open = session;
    open.endedAt = std::nullopt;
    open.status = CashDrawerStatus::open;
    const QVariantMap openJson = open.toJson();
    EXPECT_TRUE(openJson.value(u"endedAt"_s).isNull());
    EXPECT_EQ(CashDrawerSession::fromJson(openJson), open);
}

TEST(CashDrawerSessionTest, AClosedSessionExpectsWhatItsTotalsGiveWhateverFiguresItsCloseStored)
{
    // Closed on one till at 360,000 expected; another till's sale of 7,000 and expense of 2,000,
    // recorded offline into the same session, raised its totals after that.
    QVariantMap stored = closedSession().toJson();
    // Only the totals change; the map still holds 360000 and -11000 from the close. Reading gives
    // 360000 + 7000 - 2000 = 365000 expected, and 349000 - 365000 = -16000.
    stored.insert(u"totalSalesCashIqd"_s, 257000);
    stored.insert(u"totalExpensesIqd"_s, 17000);
    stored.insert(u"totalSalesCashUsd"_s, 12);
    const CashDrawerSession read = CashDrawerSession::fromJson(stored);
    EXPECT_EQ(read.expectedCashIqd, 365000.0);
    EXPECT_EQ(read.differenceIqd, -16000.0);
    // Dollar sales went from 10 to 12, less 2 of refunds; with 0 counted the whole 10 is short.
    EXPECT_EQ(read.expectedCashUsd, 10.0);
    EXPECT_EQ(read.differenceUsd, -10.0);

    // Cash nobody counted has no difference; an open session has no closing figures to settle.
    stored.insert(u"closingCashUsd"_s, QVariant::fromValue(nullptr));
    EXPECT_FALSE(CashDrawerSession::fromJson(stored).differenceUsd);
    stored.insert(u"status"_s, u"open"_s);
    // The totals in the map still add up to 365000, so getting 360000 shows that the stored figure
    // was taken and nothing was recomputed.
    EXPECT_EQ(CashDrawerSession::fromJson(stored).expectedCashIqd, 360000.0) << "as stored";
}

TEST(CashDrawerSessionTest, EqualityAndThePrintedFormCoverEveryField)
{
    const CashDrawerSession session = closedSession();
    CashDrawerSession other = session;
    // A total the helper leaves unset, so the two sessions differ in this one field alone.
    other.totalSalariesUsd = 1;
    EXPECT_NE(other, session);
    other = session;
    other.closedByUserId = std::nullopt;  // an explicit none clears the field
    EXPECT_NE(other, session);
    EXPECT_FALSE(other.closedByUserId.has_value());

    const QString printed = session.toString();
    // The expected prefix stops before the value of openedAt, so the test doesn't depend on how a
    // time is printed.
    EXPECT_TRUE(printed.startsWith(u"CashDrawerSession(id: جلسة-1, shopId: shop1, openedByUserId: u1, closedByUserId: u2, openedAt: "_s))
        << printed.toStdString();
    // Whole amounts are printed without a decimal part, though they are compared as doubles
    // elsewhere.
    EXPECT_TRUE(printed.contains(u"openingBalanceIqd: 100000, openingBalanceUsd: 0, closingCashIqd: 349000"_s));
    EXPECT_TRUE(printed.contains(u"differenceUsd: -8, status: CashDrawerStatus.closed, totalSalesCashIqd: 250000"_s));
    EXPECT_TRUE(printed.endsWith(u"totalClientPaymentsIqd: 50000, totalClientPaymentsUsd: 0)"_s));
}

// Absent and null both mean open, but a text that isn't exactly one of the known words fails the
// read instead of passing for open. The match is case-sensitive: OPEN is refused.
TEST(CashDrawerSessionTest, StatusReadsOpenWhenAbsentAndRefusesOtherTexts)
{
    const struct {
        const char *name;
        QVariant status;
        std::optional<CashDrawerStatus> expected;  // none: the read fails
    } rows[] = {
        {"missing", QVariant(), CashDrawerStatus::open},
        {"null", QVariant::fromValue(nullptr), CashDrawerStatus::open},
        {"open", u"open"_s, CashDrawerStatus::open},
        {"closed", u"closed"_s, CashDrawerStatus::closed},
        {"capitals", u"OPEN"_s, std::nullopt},
        {"another word", u"pending"_s, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = minimalStored();
        // An invalid QVariant stands for a missing key and is not inserted. The null row holds a
        // valid QVariant of type nullptr_t, so it does go in, and the two cases stay apart.
        if (row.status.isValid())
            map.insert(u"status"_s, row.status);
        if (row.expected)
            EXPECT_EQ(CashDrawerSession::fromJson(map).status, *row.expected);
        else
            EXPECT_THROW(CashDrawerSession::fromJson(map), FormatError);
    }
}

// What an unreadable number becomes depends on the field: the opening amounts fall back to 0,
// while a closing count becomes none, so that it is not taken for a drawer counted as empty.
TEST(CashDrawerSessionTest, NumberReadersTakeNumericTextAndDefaultByField)
{
    QVariantMap map = minimalStored();
    map.insert(u"openingCashIqd"_s, u"1500.5"_s);
    map.insert(u"openingCashUsd"_s, u"خمسة"_s);
    map.insert(u"closingCashIqd"_s, u"abc"_s);
    map.insert(u"expectedCashIqd"_s, u"2000"_s);
    // The map has no status and so reads as open; that is why this 7 and the expected 2000 come
    // back untouched although no count could be read.
    map.insert(u"differenceIqd"_s, 7);
    const CashDrawerSession read = CashDrawerSession::fromJson(map);
    EXPECT_EQ(read.openingBalanceIqd, 1500.5);
    EXPECT_EQ(read.openingBalanceUsd, 0.0);
    EXPECT_FALSE(read.closingCashIqd.has_value());
    EXPECT_EQ(read.expectedCashIqd, 2000.0);
    EXPECT_EQ(read.differenceIqd, 7.0);
    EXPECT_FALSE(read.closingCashUsd.has_value());

    // No total key at all: every total reads 0, as a session opened with none.
    CashDrawerSession zero;
    // Only the required fields are set. The comparison therefore also ties the default values of a
    // new session to the defaults used when a key is absent.
    zero.shopId = u"shop1"_s;
    zero.openedByUserId = u"u1"_s;
    zero.openedAt = kStart;
    EXPECT_EQ(CashDrawerSession::fromJson(minimalStored()), zero);
}

// The rows down to the one in another zone describe the same instant and must give the same
// Timestamp, half second included. The last two hold no readable instant, so the start takes the
// time of the clock passed in.
TEST(CashDrawerSessionTest, OneStartReadsTheSameInEveryStoredShape)
{
    FakeClock clock(kReadingTime);
    const struct {
        const char *name;
        QVariant startedAt;
        Timestamp expected;
    } rows[] = {
        {"milliseconds", QVariant::fromValue<qint64>(kStart.toMillis()), kStart},
        {"ISO text", u"2025-12-01T06:00:00.500Z"_s, kStart},
        {"_seconds and _nanoseconds", QVariantMap{{u"_seconds"_s, qint64(kStart.seconds())}, {u"_nanoseconds"_s, kStart.nanos()}}, kStart},
        {"seconds and nanos", QVariantMap{{u"seconds"_s, qint64(kStart.seconds())}, {u"nanos"_s, kStart.nanos()}}, kStart},
        {"queued timestamp marker",
         QVariantMap{{u"@type"_s, u"Timestamp"_s}, {u"value"_s, u"2025-12-01T06:00:00.500Z"_s}}, kStart},
        {"date-time in another zone", QDateTime::fromMSecsSinceEpoch(kStart.toMillis(), Qt::OffsetFromUTC, 10800), kStart},
        {"server-time marker", QVariantMap{{u"@type"_s, u"FieldValue.serverTimestamp"_s}}, kReadingTime},
        {"no date", u"soon"_s, kReadingTime},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = minimalStored();
        map.insert(u"startedAt"_s, row.startedAt);
        // The same value goes into both fields, so each row also shows how the end is read from
        // that shape.
        map.insert(u"endedAt"_s, row.startedAt);
        const CashDrawerSession read = CashDrawerSession::fromJson(map, clock);
        EXPECT_EQ(read.openedAt, row.expected);
        // The end has no "now": what can't be read stays absent.
        EXPECT_EQ(read.endedAt, row.expected == kReadingTime ? std::nullopt : std::optional(row.expected));
    }
}

// A missing start fails the read, unlike a start that is present but unreadable, which falls back
// to the clock.
TEST(CashDrawerSessionTest, TheOpenerTheShopAndTheStartAreRequired)
{
    for (const char *key : {"shopId", "openedByUserId", "startedAt"}) {
        SCOPED_TRACE(key);
        QVariantMap map = minimalStored();
        map.remove(QString::fromLatin1(key));
        EXPECT_THROW(CashDrawerSession::fromJson(map), FormatError);
    }
}

// The id comes from the last segment of the document's path, here s7, and wins over an id stored
// in the data.
TEST(CashDrawerSessionTest, CloudDocumentsGiveTheirIdAndNeedData)
{
    const CloudPath path = CloudPath::parse(u"shops/shop1/cashDrawerSessions/s7");
    QVariantMap data = closedSession().toJson();
    data.insert(u"id"_s, u"stale"_s);
    // A key the session has no field for; the read must not fail on it.
    data.insert(u"pendingUnique"_s, true);
    EXPECT_EQ(CashDrawerSession::fromFirestore(DocumentSnapshot(path, data)).id, u"s7"_s);
    // Caught by hand because the message is checked too: it names the session by the id from the
    // path.
    try {
        CashDrawerSession::fromFirestore(DocumentSnapshot(path, std::nullopt));
        FAIL() << "a document without data can't be read";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Missing data for session s7"_s);
    }
}

// Another till may have raised the totals in the cloud, and a whole write carrying this device's
// totals would put its older amounts over them.
TEST(CashDrawerSessionTest, AWholeSessionWriteCarriesNoRunningTotal)
{
    const QVariantMap json = closedSession().toJson();
    const QVariantMap whole = closedSession().toJsonWithoutRunningTotals();
    const QStringList &totals = CashDrawerSession::runningTotalKeys();
    // The set drops duplicates, so 16 means sixteen different keys, not just a list of that
    // length.
    EXPECT_EQ(QSet<QString>(totals.cbegin(), totals.cend()).size(), 16);
    for (const QString &key : totals) {
        EXPECT_TRUE(json.contains(key)) << key.toStdString();
        EXPECT_FALSE(whole.contains(key)) << key.toStdString();
    }
    // Everything else of the closing is there.
    for (auto it = json.cbegin(); it != json.cend(); ++it) {
        // Compares the values of the 15 remaining keys, so leaving out too much fails here just as
        // leaving out too little fails above.
        if (!totals.contains(it.key())) {
            EXPECT_EQ(whole.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
}

} // namespace
} // namespace norvale::test
