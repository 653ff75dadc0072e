// The expense record: its stored maps, what the reader makes of older and damaged entries, and
// its dates, which must name the same Iraq day whatever zone the machine is set to.

#include "features/expenses/domain/expense_record.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// 2024-03-31 23:59:00.123456 in Iraq.
const Timestamp kDate = Timestamp::fromMicros(1'711'918'740'123'456);
// One minute after kDate's minute, which is 00:00 on 1 April in Iraq but still 21:00 on 31 March
// in UTC. The two instants thus fall on different Iraq days, and both carry microseconds that a
// millisecond round trip would lose.
const Timestamp kCreated = Timestamp::fromMicros(1'711'918'800'654'321);

// A full expense as the round-trip tests need it. The receipt, supplier, purchase order and
// metadata stay unset so that their nulls can be checked in the maps, and the description keeps
// its outer spaces to show that they are stored untouched.
ExpenseRecord recorded()
{
    ExpenseRecord r;
    r.id = u"مصروف-1"_s;
    r.amountIqd = 25000;
    r.amountInPrimaryCurrency = 25000;
    r.sessionId = u"جلسة-1"_s;
    r.description = u"  إيجار المحل  "_s;
    r.category = ExpenseCategory::rent;
    r.userId = u"u1"_s;
    r.shopId = u"shop1"_s;
    r.date = kDate;
    r.createdAt = kCreated;
    return r;
}

// The small map the reader tests start from: it reads without an error, and a test then changes or
// removes single keys. Its dates are text without a zone.
QVariantMap minimal()
{
    return {{u"amountIqd"_s, 500}, {u"userId"_s, u"u1"_s}, {u"shopId"_s, u"shop1"_s},
            {u"date"_s, u"2024-03-01T10:00:00.000"_s}, {u"createdAt"_s, u"2024-03-01T10:00:00.000"_s}};
}

TEST(ExpenseRecordTest, AsTheSystemRecordsItItReadsBackFieldForFieldWithNullsWritten)
{
    const ExpenseRecord r = recorded();
    const QVariantMap local = r.toMap();
    EXPECT_EQ(ExpenseRecord::fromMap(local, r.id), r) << "microseconds kept through the ISO text";
    // The local map has one key more than the cloud's: the id, which the cloud map leaves out. A
    // new field changes both counts.
    EXPECT_EQ(local.size(), 17);
    EXPECT_EQ(local.value(u"date"_s), u"2024-03-31T23:59:00.123456"_s) << "Iraq wall-clock time, no zone";
    EXPECT_EQ(local.value(u"category"_s), u"rent"_s);
    EXPECT_EQ(local.value(u"expenseType"_s), u"general"_s);

    const QVariantMap cloud = r.toFirestore();
    EXPECT_EQ(cloud.size(), 16);
    EXPECT_FALSE(cloud.contains(u"id"_s));
    // The cloud map holds dates as Timestamp values, where the local map holds ISO text.
    EXPECT_EQ(cloud.value(u"date"_s).value<Timestamp>(), kDate);
    EXPECT_EQ(cloud.value(u"createdAt"_s).value<Timestamp>(), kCreated);
    for (const QVariantMap &map : {local, cloud}) {
        for (const QString &key : {u"attachmentUrl"_s, u"supplierId"_s, u"purchaseOrderId"_s, u"metadata"_s}) {
            // The key has to be checked first, because QVariantMap::value gives an invalid variant
            // for a missing key and isNull is true for that as well.
            ASSERT_TRUE(map.contains(key)) << key.toStdString();
            EXPECT_TRUE(map.value(key).isNull()) << key.toStdString();
        }
    }
    ExpenseRecord withReceipt = r;
    withReceipt.attachmentUrl = u"https://files/receipt.jpg"_s;
    withReceipt.metadata = QVariantMap{{u"notes"_s, u"x"_s}};
    EXPECT_EQ(ExpenseRecord::fromMap(withReceipt.toMap(), r.id), withReceipt);
    // The id is passed beside the map because the cloud's copy does not contain it.
    EXPECT_EQ(ExpenseRecord::fromMap(withReceipt.toFirestore(), r.id), withReceipt) << "the cloud's copy reads too";
}

TEST(ExpenseRecordTest, TheReaderFallsBackWhereOlderEntriesLackAField)
{
    // The clock stands in June 2025, far from the March 2024 dates in the map, so a date wrongly
    // replaced by the current time would be noticed.
    FakeClock clock(Timestamp::fromMillis(1'750'000'000'000));
    const ExpenseRecord r = ExpenseRecord::fromMap(minimal(), u"e1"_s, clock);
    EXPECT_EQ(r.amountInPrimaryCurrency, 500) << "the dinar amount";
    EXPECT_EQ(r.amountUsd, 0);
    EXPECT_EQ(r.category, ExpenseCategory::other);
    EXPECT_EQ(r.expenseType, ExpenseType::general);
    EXPECT_EQ(r.description, u""_s);
    EXPECT_FALSE(r.isRecurring);
    EXPECT_FALSE(r.attachmentUrl);
    // The stored text says 10:00 without a zone. Read as Iraq time, three hours ahead of UTC, it
    // is 07:00 UTC.
    EXPECT_EQ(r.date, Timestamp::fromIso(u"2024-03-01T07:00:00Z"));

    struct Row {
        const char *name;
        QVariant category;
        QVariant type;
        ExpenseCategory expectedCategory;
        ExpenseType expectedType;
    };
    // Names match by exact spelling, so "Rent" is not rent and falls back to other. Unknown or
    // empty text is tolerated here, unlike a value of the wrong kind, which is rejected.
    const Row rows[] = {
        {"names as stored", u"salaries"_s, u"purchasePayment"_s, ExpenseCategory::salaries, ExpenseType::purchasePayment},
        {"letter case counts", u"Rent"_s, u"General"_s, ExpenseCategory::other, ExpenseType::general},
        {"empty text", u""_s, u""_s, ExpenseCategory::other, ExpenseType::general},
        {"unknown name", u"fuel"_s, u"refund"_s, ExpenseCategory::other, ExpenseType::general},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = minimal();
        map.insert(u"category"_s, row.category);
        map.insert(u"expenseType"_s, row.type);
        const ExpenseRecord read = ExpenseRecord::fromMap(map, u"e1"_s, clock);
        EXPECT_EQ(read.category, row.expectedCategory);
        EXPECT_EQ(read.expenseType, row.expectedType);
    }
}

TEST(ExpenseRecordTest, TheDateReaderTakesEveryStoredShapeAndReadsTheRestAsNow)
{
    const Timestamp now = Timestamp::fromMillis(1'750'000'000'000);
    FakeClock clock(now);
    // The half second shows whether a shape keeps its fraction, and it is a whole number of
    // milliseconds, so the millisecond rows can still match exactly.
    const Timestamp at = Timestamp(1'709'276'400, 500'000'000);  // 2024-03-01T07:00:00.5Z
    struct Row {
        const char *name;
        QVariant date;
        Timestamp expected;
    };
    // The first six rows are shapes the reader understands and must all give the same instant. The
    // others fall back to the clock without an error; seconds without nanoseconds are among them,
    // although they would name a usable moment.
    const Row rows[] = {
        {"timestamp", QVariant::fromValue(at), at},
        {"date-time", QDateTime::fromMSecsSinceEpoch(at.toMillis(), QTimeZone::utc()), at},
        {"milliseconds", QVariant::fromValue<qint64>(at.toMillis()), at},
        {"ISO text with a zone", u"2024-03-01T07:00:00.500Z"_s, at},
        {"ISO text without a zone is Iraq time", u"2024-03-01T10:00:00.500"_s, at},
        {"seconds and nanoseconds", QVariantMap{{u"_seconds"_s, 1'709'276'400}, {u"_nanoseconds"_s, 500'000'000}}, at},
        {"seconds alone", QVariantMap{{u"_seconds"_s, 1'709'276'400}}, now},
        {"a word", u"yesterday"_s, now},
        {"absent", QVariant(), now},
        {"a flag", true, now},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = minimal();
        // Replaces the date from minimal(). For the absent row the key stays in the map with an
        // invalid value.
        map.insert(u"date"_s, row.date);
        EXPECT_EQ(ExpenseRecord::fromMap(map, u"e1"_s, clock).date, row.expected);
    }
}

TEST(ExpenseRecordTest, MissingRequiredFieldsAndWrongKindsAreRejected)
{
    struct Row {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key is removed
    };
    // The first three rows have no value, so their key is removed. The others put a value of the
    // wrong kind under the key, and that is rejected even for fields that may be missing:
    // amountUsd reads as 0 when absent but throws as text.
    const Row rows[] = {
        {"no amount", u"amountIqd"_s, {}},
        {"no recorder", u"userId"_s, {}},
        {"no shop", u"shopId"_s, {}},
        {"amount as text", u"amountIqd"_s, u"500"_s},
        {"dollars as text", u"amountUsd"_s, u"5"_s},
        {"description as a number", u"description"_s, 5},
        {"category as a number", u"category"_s, 3},
        {"session as a number", u"sessionId"_s, 1},
        {"metadata as text", u"metadata"_s, u"notes"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from a fresh map for the row, so the exception can come only from the one key
        // changed here.
        QVariantMap map = minimal();
        if (row.value.isValid())
            map.insert(row.key, row.value);
        else
            map.remove(row.key);
        EXPECT_THROW(ExpenseRecord::fromMap(map, u"e1"_s), FormatError);
    }
}

TEST(ExpenseRecordTest, CategoriesCarryTheirStoredNamesAndArabicLabels)
{
    EXPECT_EQ(expenseCategoryLabel(ExpenseCategory::inventory), u"دفع للمورد"_s) << "a payment to a supplier";
    EXPECT_EQ(expenseCategoryLabel(ExpenseCategory::rent), u"إيجار"_s);
    EXPECT_EQ(expenseCategoryLabel(ExpenseCategory::other), u"أخرى"_s);
    // Walks the enumeration by number, which relies on its values running without gaps from 0 and
    // on other being the last one. A category added after other would not be visited.
    for (int i = 0; i <= static_cast<int>(ExpenseCategory::other); ++i) {
        const auto category = static_cast<ExpenseCategory>(i);
        EXPECT_EQ(expenseCategoryFromName(expenseCategoryName(category)), category);
    }
    EXPECT_EQ(expenseCategoryName(ExpenseCategory::transportation), u"transportation"_s);
}

} // namespace
} // namespace norvale::test
