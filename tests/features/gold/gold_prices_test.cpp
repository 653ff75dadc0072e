/*
 * Checks how gold boards and their history entries are read from maps and written back. Missing or
 * null values get defaults, a price of the wrong type throws, and a time that cannot be read falls
 * back to the given clock. Writing cuts times to whole microseconds, so a board survives the round
 * trip only to that precision.
 */
#include "features/gold/domain/gold_prices.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

class GoldPricesTest : public ::testing::Test {
protected:
    // A fixed clock makes the fallback exact: a time equal to kNow can be recognised as the
    // default, since no stored time in these tests has that value.
    GoldPricesTest() { clock.setNow(kNow); }

    static inline const Timestamp kNow{1'765'000'000, 250'000'000};
    FakeClock clock;
};

TEST_F(GoldPricesTest, PricesReadAsNumbersWithDefaultsForWhatIsMissing)
{
    // Floating-point, 64-bit and plain integer values are all accepted as prices, so the map may
    // come from sources that store numbers differently.
    const GoldPrices read = GoldPrices::fromMap(
        {{u"price24k"_s, 100000.5}, {u"price22k"_s, qint64{91667}}, {u"price21k"_s, 95000}, {u"price18k"_s, QVariant()}},
        clock);
    EXPECT_DOUBLE_EQ(read.price24k, 100000.5);
    EXPECT_DOUBLE_EQ(read.price22k, 91667.0);
    EXPECT_DOUBLE_EQ(read.price21k, 95000.0);
    EXPECT_DOUBLE_EQ(read.price18k, 0.0);  // null
    EXPECT_DOUBLE_EQ(read.price14k, 0.0);  // absent
    EXPECT_EQ(read.currency, u"IQD"_s);
    EXPECT_FALSE(read.source.has_value());
    EXPECT_EQ(read.updatedAt, kNow);

    const GoldPrices withCurrency =
        GoldPrices::fromMap({{u"currency"_s, u"USD"_s}, {u"source"_s, u"يدوي"_s}}, clock);
    EXPECT_EQ(withCurrency.currency, u"USD"_s);
    EXPECT_EQ(withCurrency.source, std::optional<QString>(u"يدوي"_s));
    // A null currency counts as missing and gives the default, just like an absent key.
    EXPECT_EQ(GoldPrices::fromMap({{u"currency"_s, QVariant()}}, clock).currency, u"IQD"_s);
}

TEST_F(GoldPricesTest, APriceThatIsNotANumberFailsTheRead)
{
    const QVariant notNumbers[] = {QVariant(u"95000"_s), QVariant(true), QVariant(QVariantMap{{u"v"_s, 1}})};
    for (const QVariant &value : notNumbers) {
        SCOPED_TRACE(value.typeName());
        EXPECT_THROW(GoldPrices::fromMap({{u"price21k"_s, value}}, clock), FormatError);
    }
}

TEST_F(GoldPricesTest, UpdatedAtReadsEveryFormItMayBeStoredIn)
{
    const Timestamp instant(1'760'000'000, 123'456'000);
    struct Row {
        const char *name;
        QVariant stored;
        Timestamp expected;
    };
    const Row rows[] = {
        {"a cloud timestamp", QVariant::fromValue(instant), instant},
        {"a date-time", QVariant(QDateTime::fromMSecsSinceEpoch(1'760'000'000'123, QTimeZone::utc())),
         Timestamp(1'760'000'000, 123'000'000)},
        {"ISO-8601 text with a zone", QVariant(u"2025-10-09T08:53:20.123456Z"_s), instant},
        // Text without a zone is a time of the shop's day, Iraq time, whatever the machine's zone.
        {"ISO-8601 text without a zone", QVariant(u"2025-10-09T11:53:20.123456"_s), instant},
        {"text that does not parse", QVariant(u"أمس"_s), kNow},
        {"a number", QVariant(qint64{1'760'000'000'000}), kNow},
        {"absent", QVariant(), kNow},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map{{u"price24k"_s, 1}};
        // An invalid variant stands for a missing key here, so updatedAt is left out of the map
        // altogether.
        if (row.stored.isValid())
            map.insert(u"updatedAt"_s, row.stored);
        EXPECT_EQ(GoldPrices::fromMap(map, clock).updatedAt, row.expected);
        // Set without that check, so the last row tests recordedAt as a key that is present but
        // holds no value.
        map.insert(u"recordedAt"_s, row.stored);
        EXPECT_EQ(GoldPriceHistory::fromMap(map, clock).recordedAt, row.expected);
    }
}

TEST_F(GoldPricesTest, TheMapFormKeepsTheBoardToTheMicrosecond)
{
    GoldPrices board;
    board.price24k = 100000;
    board.price22k = 91667;
    board.price21k = 87500;
    board.price18k = 75000;
    board.price14k = 58333;
    board.currency = u"IQD"_s;
    // The last three digits, 789 nanoseconds, are finer than the map form keeps.
    board.updatedAt = Timestamp(1'765'000'000, 123'456'789);

    const QVariantMap map = board.toMap();
    // QVariantMap sorts its keys, so this list is alphabetical and does not show the order in
    // which they were written.
    EXPECT_EQ(map.keys(), (QStringList{u"currency"_s, u"price14k"_s, u"price18k"_s, u"price21k"_s, u"price22k"_s,
                                       u"price24k"_s, u"source"_s, u"updatedAt"_s}));
    // The key is written even when the board has no source, with null as its value.
    EXPECT_TRUE(map.value(u"source"_s).isNull());
    EXPECT_EQ(map.value(u"updatedAt"_s).value<Timestamp>(), Timestamp(1'765'000'000, 123'456'000));

    GoldPrices expected = board;
    expected.updatedAt = Timestamp(1'765'000'000, 123'456'000);
    EXPECT_EQ(GoldPrices::fromMap(map, clock), expected);

    // Nines down to the nanosecond tell cutting from rounding: rounding to microseconds would
    // carry into the next second, while cutting gives 999'999'000.
    GoldPriceHistory entry{expected, Timestamp(1'765'000'100, 999'999'999)};
    const GoldPriceHistory back = GoldPriceHistory::fromMap(entry.toMap(), clock);
    EXPECT_EQ(back.prices, expected);
    EXPECT_EQ(back.recordedAt, Timestamp(1'765'000'100, 999'999'000));
}

} // namespace
} // namespace norvale
