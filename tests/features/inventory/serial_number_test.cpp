/*
 * Checks the record of a single serial-tracked unit as a plain value, without a database, queue or
 * network. Records are converted to the cloud map or the local map and read back, and whole
 * records are compared so that a lost field shows. Selling a unit returns a new record whose dates
 * and warranty end derive from the clock passed in, so a fake clock makes them exact. The warranty
 * queries then measure that end against the same kind of clock.
 */
#include "features/inventory/domain/serial_number.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The quarter second makes a reader or a sale that drops fractions fail the equality checks.
const Timestamp kNow(1'765'000'000, 250'000'000);

TEST(SerialNumberTest, TheCloudFormHoldsEveryKeyWithoutTheIdAndReadsBackEqual)
{
    SerialNumber s;
    s.id = u"sn1"_s;
    s.shopId = u"shop1"_s;
    s.productId = u"phone"_s;
    s.serialNumber = u"356938035643809"_s;
    s.status = SerialStatus::sold;
    s.saleId = u"sale-1"_s;
    s.salePrice = 450000;
    s.warrantyMonths = 12;
    // The fractions are whole microseconds, down to a single one in createdAt, and must survive
    // the round trip through the cloud map.
    s.saleDate = Timestamp(1'765'432'100, 123'456'000);
    s.warrantyEndDate = Timestamp(1'796'968'100, 123'456'000);
    s.createdAt = Timestamp(1'700'000'000, 1'000);
    s.updatedAt = Timestamp(1'765'432'100, 123'456'000);
    const QVariantMap cloud = s.toFirestore();
    // Unset fields are still written, as nulls. The count proves this, because value() on the next
    // lines would return a null variant for an absent key as well.
    EXPECT_EQ(cloud.size(), 23);
    EXPECT_FALSE(cloud.contains(u"id"_s));
    EXPECT_TRUE(cloud.value(u"purchaseCost"_s).isNull());
    EXPECT_EQ(cloud.value(u"status"_s), u"sold"_s);
    // The map has no id, so the record read back has none unless the caller supplies it as the
    // second argument.
    SerialNumber expected = s;
    expected.id.reset();
    EXPECT_EQ(SerialNumber::fromMap(cloud), expected);
    EXPECT_EQ(SerialNumber::fromMap(cloud, u"given"_s).id, u"given"_s);
}

TEST(SerialNumberTest, TheReaderFillsDefaultsAndRefusesValuesOfTheWrongKind)
{
    FakeClock clock(kNow);
    // Absent text fields read as empty and an absent status as in stock. Fractional months are
    // cut, 6.9 to 6, an unreadable date becomes no date, and absent creation and update times come
    // from the clock.
    const SerialNumber bare = SerialNumber::fromMap({{u"id"_s, u"sn2"_s}, {u"warrantyMonths"_s, 6.9},
                                                     {u"saleDate"_s, u"not a date"_s}},
                                                    std::nullopt, clock);
    EXPECT_EQ(bare.id, u"sn2"_s);
    EXPECT_TRUE(bare.shopId.isEmpty() && bare.productId.isEmpty() && bare.serialNumber.isEmpty());
    EXPECT_EQ(bare.status, SerialStatus::inStock);
    EXPECT_EQ(bare.warrantyMonths, 6);
    EXPECT_FALSE(bare.saleDate.has_value());
    EXPECT_EQ(bare.createdAt, kNow);
    EXPECT_EQ(bare.updatedAt, kNow);

    // Letter case is ignored, and text that names no status falls back to in stock instead of
    // failing.
    const std::pair<QString, SerialStatus> statuses[] = {
        {u"inRepair"_s, SerialStatus::inRepair}, {u"defective"_s, SerialStatus::defective},
        {u"Sold"_s, SerialStatus::sold},         {u"SOLD"_s, SerialStatus::sold},
        {u"INREPAIR"_s, SerialStatus::inRepair}, {u"unknown"_s, SerialStatus::inStock},
        {u""_s, SerialStatus::inStock},
    };
    for (const auto &[text, status] : statuses)
        EXPECT_EQ(serialStatusFromString(text), status) << text.toStdString();

    // A value of the wrong type is refused, unlike the missing or unreadable ones above: a number
    // is not turned into text, nor text into a number. Each pair is read alone, so a failure
    // points to its own key.
    const std::pair<QString, QVariant> wrong[] = {
        {u"serialNumber"_s, 356938035643809LL}, {u"salePrice"_s, u"450000"_s},
        {u"warrantyMonths"_s, u"12"_s},         {u"notes"_s, 5},
    };
    for (const auto &[key, value] : wrong)
        EXPECT_THROW(SerialNumber::fromMap({{key, value}}), FormatError) << key.toStdString();
}

TEST(SerialNumberTest, AStoredStatusInAnyLetterCaseReadsAsItsStatus)
{
    EXPECT_EQ(SerialNumber::fromMap({{u"status"_s, u"Sold"_s}}).status, SerialStatus::sold);
    EXPECT_EQ(SerialNumber::fromMap({}).status, SerialStatus::inStock);
    // This text carries the enum's name as a prefix, unlike the bare form stored in the maps, so
    // the two are not interchangeable.
    EXPECT_EQ(serialStatusText(SerialStatus::inRepair), u"SerialStatus.inRepair"_s);
    EXPECT_EQ(serialStatusLabel(SerialStatus::sold), u"مباع"_s);
}

// The Iraq midnight that begins the given Iraq calendar day.
Timestamp iraqMidnight(int y, int m, int d)
{
    // Iraq is at UTC+3 all year, so 2 March 2024 begins at 21:00 UTC on 1 March.
    return Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(QDate(y, m, d)));
}

struct WarrantyCase {
    QDateTime soldAt;  // UTC
    int months;
    Timestamp expectedEnd;
};

// The suite runs under several machine zones: every end must be the same Iraq midnight.
TEST(SerialNumberTest, TheWarrantyEndsAtTheIraqMidnightOfItsEndDayWithTheDayOverflowingShortMonths)
{
    // Months are added to the Iraq calendar day, and days beyond the end of the month run into the
    // next one. 31 January plus one month is 31 February: with 29 days in 2024 that is 2 March,
    // with 28 in 2025 it is 3 March. The last case counts from 1 February and gives 1 March, where
    // the UTC day would give 3 March.
    const WarrantyCase cases[] = {
        // 31 January, 10:00 Iraq time
        {QDateTime(QDate(2024, 1, 31), QTime(7, 0), Qt::UTC), 1, iraqMidnight(2024, 3, 2)},
        {QDateTime(QDate(2025, 1, 31), QTime(7, 0), Qt::UTC), 1, iraqMidnight(2025, 3, 3)},
        {QDateTime(QDate(2025, 11, 30), QTime(9, 0), Qt::UTC), 3, iraqMidnight(2026, 3, 2)},
        {QDateTime(QDate(2023, 11, 30), QTime(9, 0), Qt::UTC), 3, iraqMidnight(2024, 3, 1)},
        {QDateTime(QDate(2025, 5, 15), QTime(12, 0), Qt::UTC), 12, iraqMidnight(2026, 5, 15)},
        // 22:30 UTC on 31 January is already 1 February in Iraq
        {QDateTime(QDate(2025, 1, 31), QTime(22, 30), Qt::UTC), 1, iraqMidnight(2025, 3, 1)},
    };
    for (const WarrantyCase &c : cases) {
        // The sale takes its moment from the clock, so each case sets the clock to its own sale
        // time.
        FakeClock clock(Timestamp::fromDateTime(c.soldAt));
        SerialNumber unit;
        unit.id = u"sn"_s;
        const SerialNumber sold = unit.markAsSold(u"client1"_s, u"sale1"_s, c.months, 650000, clock);
        const std::string label = c.soldAt.toString(Qt::ISODate).toStdString() + " + " + std::to_string(c.months);
        EXPECT_EQ(sold.warrantyEndDate, c.expectedEnd) << label;
        // The sale date and warranty start keep the exact moment of sale; only the end is moved to
        // a midnight.
        EXPECT_EQ(sold.saleDate, clock.now()) << label;
        EXPECT_EQ(sold.warrantyStartDate, clock.now()) << label;
        EXPECT_EQ(sold.warrantyMonths, c.months) << label;
        EXPECT_EQ(sold.status, SerialStatus::sold) << label;
        EXPECT_EQ(sold.saleId, u"sale1"_s) << label;
        EXPECT_EQ(sold.clientId, u"client1"_s) << label;
        EXPECT_EQ(sold.salePrice, 650000) << label;
        EXPECT_EQ(sold.id, u"sn"_s) << label;
    }
}

TEST(SerialNumberTest, NoMonthsGiveNoEndAndTheLastHoursOfAWarrantyAreValidWithNoWholeDayLeft)
{
    FakeClock clock(kNow);
    SerialNumber unit;
    // Zero months is recorded as 0 but gives no end date, while std::nullopt leaves the months
    // unset too.
    const SerialNumber none = unit.markAsSold(std::nullopt, u"s"_s, 0, 1000, clock);
    EXPECT_FALSE(none.warrantyEndDate.has_value());
    EXPECT_EQ(none.warrantyMonths, 0);
    EXPECT_FALSE(none.isWarrantyValid(clock));
    EXPECT_EQ(none.warrantyDaysRemaining(clock), 0);
    EXPECT_FALSE(unit.markAsSold(std::nullopt, u"s"_s, std::nullopt, 1000, clock).warrantyMonths.has_value());

    SerialNumber ending = unit;
    // Only whole days are counted: ten hours left is 0 days though still valid, and one second
    // short of three days is 2.
    ending.warrantyEndDate = kNow.addSeconds(10 * 3600);
    EXPECT_TRUE(ending.isWarrantyValid(clock));
    EXPECT_EQ(ending.warrantyDaysRemaining(clock), 0);
    ending.warrantyEndDate = kNow.addSeconds(3 * 86400 - 1);
    EXPECT_EQ(ending.warrantyDaysRemaining(clock), 2);
    // The end is exclusive: at that very instant the warranty is already over. Five days past it
    // the remaining days are 0, not -5.
    ending.warrantyEndDate = kNow;
    EXPECT_FALSE(ending.isWarrantyValid(clock));
    ending.warrantyEndDate = kNow.addSeconds(-86400 * 5);
    EXPECT_EQ(ending.warrantyDaysRemaining(clock), 0);
}

TEST(SerialNumberTest, ASaleAfterAReturnCarriesOnlyItsOwnBuyerAndWarranty)
{
    FakeClock clock(kNow);
    SerialNumber returned;
    returned.clientId = u"first buyer"_s;
    returned.warrantyMonths = 12;
    returned.warrantyEndDate = kNow.addSeconds(86400 * 300);
    returned.returnId = u"ret1"_s;
    // The empty client and months overwrite what the first buyer left behind, including an end
    // date still 300 days away. The return id stays, as the record of the earlier return.
    const SerialNumber sold = returned.markAsSold(std::nullopt, u"sale2"_s, std::nullopt, 500, clock);
    EXPECT_FALSE(sold.clientId.has_value());
    EXPECT_FALSE(sold.warrantyMonths.has_value());
    EXPECT_FALSE(sold.warrantyEndDate.has_value());
    EXPECT_EQ(sold.returnId, u"ret1"_s);
}

TEST(SerialNumberTest, CopyWithReplacesOnlyWhatIsGiven)
{
    SerialNumber s;
    s.id = u"a"_s;
    s.serialNumber = u"IMEI1"_s;
    s.saleId = u"sale1"_s;
    s.notes = u"kept"_s;
    // A field left unset here means keep the old value, whereas std::nullopt passed to markAsSold
    // clears it.
    SerialNumber::Changes c;
    c.status = SerialStatus::sold;
    c.salePrice = 99;
    const SerialNumber copy = s.copyWith(c);
    SerialNumber expected = s;
    expected.status = SerialStatus::sold;
    expected.salePrice = 99;
    EXPECT_EQ(copy, expected);
}

TEST(SerialNumberTest, TheLocalFormPutsTheIdFirstAndDatesAsUtcTextAndReadsBackEqual)
{
    FakeClock clock(kNow);
    SerialNumber s;
    s.id = u"sn9"_s;
    s.shopId = u"shop1"_s;
    s.productId = u"phone"_s;
    s.serialNumber = u"IMEI-9"_s;
    s.purchaseDate = Timestamp(1'765'432'100, 0);
    s.saleDate = Timestamp(1'765'432'100, 123'456'000);
    s.createdAt = Timestamp(1'700'000'000, 5'000'000);
    s.updatedAt = Timestamp(1'700'000'000, 0);
    const QVariantMap local = s.toMap();
    // The 23 cloud keys plus the id, which the local form carries inside the map.
    EXPECT_EQ(local.size(), 24);
    EXPECT_EQ(local.value(u"id"_s), u"sn9"_s);
    // The fraction takes six digits when there are microseconds to keep and three otherwise, as in
    // .000Z and .005Z below.
    EXPECT_EQ(local.value(u"saleDate"_s), u"2025-12-11T05:48:20.123456Z"_s);
    EXPECT_EQ(local.value(u"purchaseDate"_s), u"2025-12-11T05:48:20.000Z"_s);
    EXPECT_EQ(local.value(u"createdAt"_s), u"2023-11-14T22:13:20.005Z"_s);
    EXPECT_TRUE(local.value(u"warrantyEndDate"_s).isNull());
    EXPECT_EQ(SerialNumber::fromMap(local, std::nullopt, clock), s);

    SerialNumber noId = s;
    noId.id.reset();
    // Without an id the key is left out altogether, not written as null like an unset date.
    EXPECT_FALSE(noId.toMap().contains(u"id"_s));
}

TEST(SerialNumberTest, AStoredTwelvePointNineMonthsReadsTwelveAndAMissingCreationReadsAsNow)
{
    FakeClock clock(kNow);
    const SerialNumber s = SerialNumber::fromMap(
        {{u"warrantyMonths"_s, 12.9}, {u"updatedAt"_s, u"2025-01-01T00:00:00.000Z"_s}}, u"x"_s, clock);
    EXPECT_EQ(s.warrantyMonths, 12);
    // The missing creation time is taken from the clock even though an update time is present, so
    // it can be later than updatedAt.
    EXPECT_EQ(s.createdAt, kNow);
    EXPECT_EQ(s.updatedAt, *Timestamp::fromIso(u"2025-01-01T00:00:00.000Z"));
    EXPECT_EQ(s.id, u"x"_s);
}

TEST(SerialNumberTest, ACloudDocumentReadsWithItsIdAndOneWithoutDataIsRefused)
{
    SerialNumber s;
    s.shopId = u"shop1"_s;
    s.serialNumber = u"IMEI-3"_s;
    s.status = SerialStatus::sold;
    s.createdAt = Timestamp(1'700'000'000, 0);
    s.updatedAt = s.createdAt;
    // The id comes from the last segment of the document path, here doc7, since the cloud map
    // doesn't hold it.
    const DocumentSnapshot doc(CloudPath::parse(u"shops/shop1/serial_numbers/doc7"), s.toFirestore());
    SerialNumber expected = s;
    expected.id = u"doc7"_s;
    EXPECT_EQ(SerialNumber::fromFirestore(doc), expected);
    // A snapshot without data is an error, while an empty map passed to fromMap reads as a record
    // of defaults. A missing document therefore can't pass for a blank unit in stock.
    EXPECT_THROW(SerialNumber::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/shop1/serial_numbers/none"),
                                                              std::nullopt)),
                 FormatError);
}

} // namespace
} // namespace norvale::test
