/*
 * Checks how a cash movement is built, written to a map and read back from local maps and cloud
 * documents. Most cases start from the complete map of storedMovement(), change a key or two and
 * read the result through CashMovement::fromMap. The reader takes a clock, fixed here at a time
 * that differs from the stored instant, so a result shows whether the stored date was used or the
 * fallback. Missing or null values mostly get defaults, while values of the wrong kind throw
 * FormatError.
 */
#include "features/cash_drawer/domain/cash_movement.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Must differ from kInstant, or a date that failed to read would look the same as one that was
// read.
const Timestamp kReadingTime = Timestamp::fromMillis(1'765'000'000'000);
// 2025-12-01T09:30:15.250Z
const Timestamp kInstant = Timestamp::fromMillis(1'764'581'415'250);

// The amounts are whole numbers on purpose, since the reader has to widen them to doubles. The
// primary amount, 150000, differs from both other amounts, so a mix-up between the three would
// show. There is no "id" key; tests that need one add it.
QVariantMap storedMovement()
{
    return {{u"shopId"_s, u"shop1"_s},
            {u"sessionId"_s, u"sess1"_s},
            {u"employeeId"_s, u"u1"_s},
            {u"type"_s, u"clientPayment"_s},
            {u"amountIqd"_s, 0},
            {u"amountUsd"_s, 100},
            {u"amountInPrimaryCurrency"_s, 150000},
            {u"reason"_s, u"دفعة دين العميل - علي"_s},
            {u"relatedDocumentId"_s, u"client1"_s},
            {u"createdAt"_s, QVariant::fromValue<qint64>(kInstant.toMillis())}};
}

TEST(CashMovementTest, EveryTypeNameReadsBackAndAnyOtherTextReadsOther)
{
    // The loop relies on the enumerators running from 0 without gaps and on "other" being the
    // last. A type added after it would not be tried here.
    for (int i = 0; i <= static_cast<int>(CashMovementType::other); ++i) {
        const auto type = static_cast<CashMovementType>(i);
        EXPECT_EQ(cashMovementTypeFromString(cashMovementTypeToString(type)), type) << i;
    }
    // The round trip above would pass with any set of distinct names, so two stored texts are
    // pinned literally. Changing them would make maps already written read as "other".
    EXPECT_EQ(cashMovementTypeToString(CashMovementType::salePayment), u"salePayment"_s);
    EXPECT_EQ(cashMovementTypeToString(CashMovementType::bankWithdrawal), u"bankWithdrawal"_s);

    FakeClock clock(kReadingTime);
    // An invalid QVariant marks the row whose key is removed. The null row is a valid QVariant
    // holding nullptr, so it is inserted and tests a key that is present without a value.
    const struct {
        const char *name;
        QVariant stored;
    } rows[] = {
        {"differs in letter case", u"SalePayment"_s},
        {"another text", u"cash_in"_s},
        {"empty text", QString()},
        {"null", QVariant::fromValue(nullptr)},
        {"missing", QVariant()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = storedMovement();
        if (row.stored.isValid())
            map.insert(u"type"_s, row.stored);
        else
            map.remove(u"type"_s);
        // Unknown text gives "other" instead of an error, so one odd type does not make the whole
        // movement unreadable.
        EXPECT_EQ(CashMovement::fromMap(map, std::nullopt, clock).type, CashMovementType::other);
    }
}

TEST(CashMovementTest, TheLocalMapReadsBackWithTheIdOnlyWhenGiven)
{
    FakeClock clock(kReadingTime);
    const CashMovement movement = CashMovement::fromMap(storedMovement(), u"نقدي-1"_s, clock);
    const QVariantMap map = movement.toMap();
    // The id was given to the reader, yet it stays out of the map; whoever stores the map keeps
    // the id beside it, as the box key for example.
    EXPECT_FALSE(map.contains(u"id"_s));
    EXPECT_EQ(map.value(u"createdAt"_s).metaType().id(), QMetaType::LongLong);

    const CashMovement bare = CashMovement::fromMap(map, std::nullopt, clock);
    EXPECT_FALSE(bare.id.has_value());
    const CashMovement named = CashMovement::fromMap(map, u"نقدي-1"_s, clock);
    EXPECT_EQ(named.id, u"نقدي-1"_s);
    // Writing again gives the same map, so repeated loading and saving does not alter a movement.
    EXPECT_EQ(named.toMap(), map);
    EXPECT_EQ(named.createdAt, kInstant);
    EXPECT_EQ(named.type, CashMovementType::clientPayment);
    EXPECT_EQ(named.amountUsd, 100.0);
    EXPECT_EQ(named.amountInPrimaryCurrency, 150000.0);
    EXPECT_EQ(named.relatedDocumentId, u"client1"_s);

    // The map's own "id" serves when the caller gives none; the caller's wins over it.
    QVariantMap withId = map;
    withId.insert(u"id"_s, u"m-map"_s);
    EXPECT_EQ(CashMovement::fromMap(withId, std::nullopt, clock).id, u"m-map"_s);
    EXPECT_EQ(CashMovement::fromMap(withId, u"m-arg"_s, clock).id, u"m-arg"_s);
}

TEST(CashMovementTest, OneInstantReadsTheSameInEveryStoredShapeAndUnreadableDatesGiveTheReadingTime)
{
    FakeClock clock(kReadingTime);
    // The first six rows are one instant in different shapes: 12:30:15.250 at +03:00 is
    // 09:30:15.250 in UTC. A seconds map counts only with both underscored keys; with one missing,
    // or with the other key names, the reading time is used.
    const struct {
        const char *name;
        QVariant createdAt;
        Timestamp expected;
    } rows[] = {
        {"milliseconds", QVariant::fromValue<qint64>(kInstant.toMillis()), kInstant},
        {"ISO text with Z", u"2025-12-01T09:30:15.250Z"_s, kInstant},
        {"ISO text with an offset", u"2025-12-01T12:30:15.250+03:00"_s, kInstant},
        {"cloud timestamp", QVariant::fromValue(kInstant), kInstant},
        {"date-time", QDateTime::fromMSecsSinceEpoch(kInstant.toMillis(), Qt::UTC), kInstant},
        {"seconds and nanoseconds",
         QVariantMap{{u"_seconds"_s, qint64(kInstant.seconds())}, {u"_nanoseconds"_s, kInstant.nanos()}}, kInstant},
        {"seconds alone", QVariantMap{{u"_seconds"_s, qint64(kInstant.seconds())}}, kReadingTime},
        {"the other seconds keys", QVariantMap{{u"seconds"_s, qint64(kInstant.seconds())}, {u"nanos"_s, 0}}, kReadingTime},
        {"text that is no date", u"yesterday"_s, kReadingTime},
        {"null", QVariant::fromValue(nullptr), kReadingTime},
        {"missing", QVariant(), kReadingTime},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = storedMovement();
        if (row.createdAt.isValid())
            map.insert(u"createdAt"_s, row.createdAt);
        else
            map.remove(u"createdAt"_s);
        // An unreadable date is replaced by the clock's time and does not throw, unlike an amount
        // of the wrong kind.
        EXPECT_EQ(CashMovement::fromMap(map, std::nullopt, clock).createdAt, row.expected);
    }
}

TEST(CashMovementTest, AmountsWidenFallBackAndRefuseText)
{
    FakeClock clock(kReadingTime);
    QVariantMap map = storedMovement();
    map.insert(u"amountIqd"_s, 750);
    // With the primary amount absent, 750 dinars give a primary amount of 750. The absent dollars
    // read as 0.
    map.remove(u"amountInPrimaryCurrency"_s);
    map.remove(u"amountUsd"_s);
    const CashMovement read = CashMovement::fromMap(map, std::nullopt, clock);
    EXPECT_EQ(read.amountIqd, 750.0);
    EXPECT_EQ(read.amountInPrimaryCurrency, 750.0) << "the primary amount falls back to the dinars";
    EXPECT_EQ(read.amountUsd, 0.0);

    map = storedMovement();
    // A missing required text reads as an empty string, while a null optional one stays without a
    // value.
    map.remove(u"shopId"_s);
    map.insert(u"reason"_s, QVariant::fromValue(nullptr));
    const CashMovement sparse = CashMovement::fromMap(map, std::nullopt, clock);
    EXPECT_EQ(sparse.shopId, QString());
    EXPECT_FALSE(sparse.reason.has_value());

    // Values are not converted between text and numbers: "750" is no amount and 12 is no session
    // id. The type 3 is refused too, not taken as an enumerator's position, although unknown text
    // would give "other".
    const struct {
        const char *key;
        QVariant value;
    } wrongKinds[] = {
        {"amountIqd", u"750"_s},
        {"amountUsd", u"5"_s},
        {"amountInPrimaryCurrency", u"750"_s},
        {"sessionId", 12},
        {"type", 3},
    };
    for (const auto &row : wrongKinds) {
        SCOPED_TRACE(row.key);
        QVariantMap bad = storedMovement();
        bad.insert(QString::fromLatin1(row.key), row.value);
        EXPECT_THROW(CashMovement::fromMap(bad, std::nullopt, clock), FormatError);
    }
}

TEST(CashMovementTest, TheNamedConstructorFillsTheOptionalFields)
{
    FakeClock clock(kReadingTime);
    // The id, the primary amount, the creation time and the related document are left out. The
    // clock argument supplies the creation time, and the dinar amount becomes the primary amount.
    const CashMovement movement = CashMovement::create({.shopId = u"shop1"_s,
                                                        .sessionId = u"sess1"_s,
                                                        .employeeId = u"u1"_s,
                                                        .type = CashMovementType::salePayment,
                                                        .amountIqd = 25000,
                                                        .amountUsd = 0,
                                                        .reason = u"Sale payment"_s},
                                                       clock);
    EXPECT_FALSE(movement.id.has_value());
    EXPECT_EQ(movement.amountInPrimaryCurrency, 25000.0);
    EXPECT_EQ(movement.createdAt, kReadingTime);
    EXPECT_FALSE(movement.relatedDocumentId.has_value());

    const CashMovement renamed = movement.copyWith(u"نقدي-2"_s);
    EXPECT_EQ(renamed.id, u"نقدي-2"_s);
    // Since toMap() leaves the id out, equal maps show that copyWith changed nothing else that is
    // stored.
    EXPECT_EQ(renamed.toMap(), movement.toMap());
}

TEST(CashMovementTest, CloudDocumentsCarryTheirIdAndNeedData)
{
    FakeClock clock(kReadingTime);
    // The data has no id of its own, so m9 can only come from the last segment of this path.
    const CloudPath path = CloudPath::parse(u"shops/shop1/cashDrawerSessions/sess1/cashMovements/m9");
    QVariantMap data = storedMovement();
    data.insert(u"createdAt"_s, QVariant::fromValue(kInstant));
    const CashMovement read = CashMovement::fromFirestore(DocumentSnapshot(path, data), clock);
    EXPECT_EQ(read.id, u"m9"_s);
    EXPECT_EQ(read.createdAt, kInstant);
    // A snapshot without data stands for a document that does not exist. It throws and does not
    // yield a movement full of defaults.
    EXPECT_THROW(CashMovement::fromFirestore(DocumentSnapshot(path, std::nullopt), clock), FormatError);
}

} // namespace
} // namespace norvale::test
