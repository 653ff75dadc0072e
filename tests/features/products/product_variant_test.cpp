/*
 * Checks how a product variant passes between the cloud document, the local map and the object in
 * memory. variantDoc() wraps loose fields as a cloud document and storedVariant() gives a filled
 * sample; the tests convert one of them and compare the outcome. Local times are written as
 * wall-clock text without an offset, so a text gives back its instant when it is read in the zone
 * it was written in. The tests on local times therefore set the machine's zone with a ZoneGuard
 * before they convert anything.
 */
#include "features/products/domain/product_variant.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/document_snapshot.h"
#include "zone_guard.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The path is the same for each document built here. Its last segment, v1, is where a variant read
// from it gets its id.
DocumentSnapshot variantDoc(QVariantMap data)
{
    return DocumentSnapshot(CloudPath::parse(u"shops/s1/products/p1/variants/v1"), std::move(data));
}

// The figures agree with each other: the retail margin of 0.4 is (15000 - 9000) / 15000. The times
// hold whole microseconds, 123,456,000 and 654,321,000 nanoseconds, so six decimals in the local
// text lose nothing and a round trip can compare equal.
ProductVariant storedVariant()
{
    ProductVariant v;
    v.id = u"v1"_s;
    v.productId = u"p1"_s;
    v.shopId = u"s1"_s;
    v.sku = u"p1_XL"_s;
    // Stored maps keep their keys sorted, so a stored variant's attributes come back in key order.
    v.attributes = {{u"اللون"_s, u"أحمر"_s}, {u"المقاس"_s, u"XL"_s}};
    v.pricesIqd = {{u"retail"_s, 15000.0}, {u"cost"_s, 9000.0}};
    v.costPriceInPrimaryCurrency = 9000;
    v.profitMargins = QMap<QString, double>{{u"retail"_s, 0.4}};
    // 2025-03-01 14:05:09 UTC; the texts expected further down are this instant seen from
    // different zones. updatedAt lies one hour later.
    v.lastPurchaseDate = Timestamp(1'740'837'909, 123'456'000);
    v.lastPurchaseCurrency = u"USD"_s;
    v.lastUnitCostInPurchaseCurrency = 6.25;
    v.stock = 7;
    v.lowStockThreshold = 2;
    v.barcode = u"2391234567897"_s;
    v.imageUrls = {u"local://a.jpg"_s};
    v.createdAt = Timestamp(1'740'837'909, 123'456'000);
    v.updatedAt = Timestamp(1'740'841'509, 654'321'000);
    return v;
}

TEST(ProductVariantTest, CloudDocumentWithOnlyIdsReadsTheDefaults)
{
    // A clock set by hand makes the fallback exact: with no creation or update time in the
    // document, both take clock.now().
    FakeClock clock;
    clock.setNow(Timestamp(1'750'000'000, 5'000));
    const ProductVariant v = ProductVariant::fromFirestore(variantDoc({{u"productId"_s, u"p1"_s}}), clock);
    EXPECT_EQ(v.id, u"v1"_s);
    // The path names shop s1, yet the field stays empty: the shop is read from the document's
    // fields, not from its path as the id is.
    EXPECT_EQ(v.shopId, QString());
    EXPECT_EQ(v.stock, 0);
    EXPECT_TRUE(v.isActive);
    EXPECT_TRUE(v.attributes.isEmpty());
    EXPECT_TRUE(v.pricesIqd.isEmpty());
    EXPECT_TRUE(v.imageUrls.isEmpty());
    // Absent optional fields stay empty instead of turning into 0 or empty text, so an unknown
    // cost can be told from a cost of 0.
    EXPECT_FALSE(v.barcode);
    EXPECT_FALSE(v.costPriceInPrimaryCurrency);
    EXPECT_EQ(v.createdAt, clock.now());
    EXPECT_EQ(v.updatedAt, clock.now());
    EXPECT_EQ(v.price(), 0);
}

TEST(ProductVariantTest, NumbersReadAsTheirKindAndTextInANumberFails)
{
    // The last three members count when fails is false. A field the case does not mention is
    // expected at its default: 0 for stock and price, empty for cost.
    struct Case {
        const char *name;
        QVariantMap fields;
        bool fails;
        int stock;
        double retail;
        std::optional<double> cost;
    };
    const QList<Case> cases{
        {"stock 3.9 truncates", {{u"stock"_s, 3.9}}, false, 3, 0, std::nullopt},
        {"integer price reads as its value", {{u"pricesIqd"_s, QVariantMap{{u"retail"_s, 2000}}}}, false, 0, 2000, std::nullopt},
        {"integer cost reads as its value", {{u"costPriceInPrimaryCurrency"_s, 1500}}, false, 0, 0, 1500.0},
        {"text price fails", {{u"pricesIqd"_s, QVariantMap{{u"retail"_s, u"2000"_s}}}}, true, 0, 0, std::nullopt},
        {"text stock fails", {{u"stock"_s, u"4"_s}}, true, 0, 0, std::nullopt},
        {"number attribute fails", {{u"attributes"_s, QVariantMap{{u"المقاس"_s, 42}}}}, true, 0, 0, std::nullopt},
        {"text creation time fails", {{u"createdAt"_s, u"2025-03-01T14:05:09"_s}}, true, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A document that fails gives no variant to look at, so the loop moves on after the throw
        // is checked.
        if (c.fails) {
            EXPECT_THROW(ProductVariant::fromFirestore(variantDoc(c.fields)), FormatError);
            continue;
        }
        const ProductVariant v = ProductVariant::fromFirestore(variantDoc(c.fields));
        EXPECT_EQ(v.stock, c.stock);
        EXPECT_EQ(v.price(), c.retail);
        EXPECT_EQ(v.costPriceInPrimaryCurrency, c.cost);
    }
    // A whole margin arrives as an integer and must still land in the map of doubles, here 1 as
    // 1.0.
    const QVariantMap marginsAsIntegers{{u"profitMargins"_s, QVariantMap{{u"retail"_s, 1}}}};
    EXPECT_EQ(ProductVariant::fromFirestore(variantDoc(marginsAsIntegers)).profitMargins->value(u"retail"_s), 1.0);
}

TEST(ProductVariantTest, DisplayNameJoinsValuesInTheirOrder)
{
    struct Case {
        VariantAttributes attributes;
        QString name;
    };
    // The same two attributes appear in both orders, which shows that the order of insertion
    // decides the name and that the keys are not sorted. The values are joined with " - " and the
    // keys are left out.
    const QList<Case> cases{
        {{{u"المقاس"_s, u"XL"_s}, {u"اللون"_s, u"أحمر"_s}}, u"XL - أحمر"_s},
        {{{u"اللون"_s, u"أحمر"_s}, {u"المقاس"_s, u"XL"_s}}, u"أحمر - XL"_s},
        {{}, QString()},
    };
    for (const Case &c : cases) {
        ProductVariant v;
        v.attributes = c.attributes;
        EXPECT_EQ(v.displayName(), c.name);
        EXPECT_EQ(v.name(), c.name);
    }
}

TEST(ProductVariantTest, FormsWriteTheirKeySets)
{
    // With its optional fields unset, the cloud form leaves their keys out instead of writing
    // nulls.
    ProductVariant bare;
    bare.productId = u"p1"_s;
    bare.shopId = u"s1"_s;
    bare.sku = u"p1_M"_s;
    QStringList cloudKeys = bare.toFirestore().keys();
    QStringList expected{u"productId"_s, u"shopId"_s, u"sku"_s, u"attributes"_s, u"pricesIqd"_s, u"stock"_s,
                         u"imageUrls"_s, u"isActive"_s, u"createdAt"_s, u"updatedAt"_s};
    cloudKeys.sort();
    expected.sort();
    EXPECT_EQ(cloudKeys, expected);
    // The local form writes a key for unset fields too. Its 18 are the 10 keys above, the 7
    // optional fields and the id. The filled sample's cloud form has 17, the same set without the
    // id, which the document's path already carries.
    EXPECT_EQ(bare.toMap().size(), 18);
    EXPECT_EQ(storedVariant().toFirestore().size(), 17);
    EXPECT_FALSE(storedVariant().toFirestore().contains(u"id"_s));
}

TEST(ProductVariantTest, LocalFormKeepsTheMicrosecondInEveryZone)
{
    // Writing and reading share one guard per zone, since the text alone does not say which zone
    // it belongs to.
    for (const char *zone : test::kZones) {
        SCOPED_TRACE(zone);
        test::ZoneGuard guard(zone);
        const ProductVariant v = storedVariant();
        const QVariantMap map = v.toMap();
        const QString created = map.value(u"createdAt"_s).toString();
        EXPECT_FALSE(created.endsWith(u'Z')) << created.toStdString();
        EXPECT_TRUE(created.endsWith(u".123456"_s)) << created.toStdString();
        EXPECT_EQ(ProductVariant::fromMap(map), v);
    }
    {
        // Baghdad is three hours ahead of UTC, so 14:05:09 is written as 17:05:09. The block ends
        // this guard before the UTC one below is made.
        test::ZoneGuard guard("Asia/Baghdad");
        EXPECT_EQ(storedVariant().toMap().value(u"createdAt"_s).toString(), u"2025-03-01T17:05:09.123456"_s);
    }
    test::ZoneGuard guard("UTC");
    EXPECT_EQ(storedVariant().toMap().value(u"createdAt"_s).toString(), u"2025-03-01T14:05:09.123456"_s);
    QVariantMap zoned = storedVariant().toMap();
    // Text with an explicit Z is accepted as well, and the single decimal .5 is half a second,
    // 500,000,000 nanoseconds, not 5.
    zoned.insert(u"lastPurchaseDate"_s, u"2025-03-01T14:05:09.5Z"_s);
    EXPECT_EQ(ProductVariant::fromMap(zoned).lastPurchaseDate, Timestamp(1'740'837'909, 500'000'000));
    // The number is the right count of seconds, but the local form expects text, so it is refused
    // just as unreadable text is.
    zoned.insert(u"lastPurchaseDate"_s, 1740837909);
    EXPECT_THROW(ProductVariant::fromMap(zoned), FormatError);
    zoned.insert(u"lastPurchaseDate"_s, u"yesterday"_s);
    EXPECT_THROW(ProductVariant::fromMap(zoned), FormatError);
}

TEST(ProductVariantTest, LocalTimeTextReadsAsTheWallClockOfTheMachinesZone)
{
    struct Case {
        const char *zone;
        QString text;
        // Empty when the text must be refused.
        std::optional<Timestamp> instant;
    };
    // Nine decimals are the finest a Timestamp holds: .000000001 gives 1 nanosecond, while a tenth
    // digit is refused, not rounded. 30 February and a one-digit minute are refused too. 24:00:00
    // is midnight of the next day. In November, 00:59:59 and 02:00:00 lie 7201 seconds apart, not
    // 3601, because the hour between them passes twice.
    const QList<Case> cases{
        {"Asia/Baghdad", u"2025-03-01T17:05:09.5"_s, Timestamp(1'740'837'909, 500'000'000)},
        {"UTC", u"2025-03-01T14:05:09.000000001"_s, Timestamp(1'740'837'909, 1)},
        {"UTC", u"2025-03-01T14:05:09"_s, Timestamp(1'740'837'909, 0)},
        {"UTC", u"2025-03-01T14:05:09.1234567890"_s, std::nullopt},
        {"UTC", u"2025-02-30T14:05:09"_s, std::nullopt},
        {"UTC", u"2025-03-01T14:5:09"_s, std::nullopt},
        // Shapes this store does not write still read as ISO-8601 does.
        {"UTC", u"2025-03-01T14:05"_s, Timestamp(1'740'837'900, 0)},
        {"UTC", u"2025-03-01T24:00:00"_s, Timestamp(1'740'873'600, 0)},
        // The last second before New York moves its clocks on, the first after, and both sides
        // of the hour it moves them back.
        {"America/New_York", u"2025-03-09T01:59:59"_s, Timestamp(1'741'503'599, 0)},
        {"America/New_York", u"2025-03-09T03:00:00"_s, Timestamp(1'741'503'600, 0)},
        {"America/New_York", u"2025-11-02T00:59:59"_s, Timestamp(1'762'059'599, 0)},
        {"America/New_York", u"2025-11-02T02:00:00"_s, Timestamp(1'762'066'800, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + c.zone);
        test::ZoneGuard guard(c.zone);
        EXPECT_EQ(parseVariantLocalTime(c.text), c.instant);
    }
    // A time the clocks skip reads as ISO-8601 text placed in the zone reads.
    test::ZoneGuard guard("America/New_York");
    const QString skipped = u"2025-03-09T02:30:00"_s;
    // The expected value comes from Qt itself, so the test asks for agreement with QDateTime and
    // fixes no instant for 02:30, which New York's clocks do not show that day.
    QDateTime wall = QDateTime::fromString(skipped, Qt::ISODate);
    wall.setTimeZone(QTimeZone::systemTimeZone());
    const std::optional<Timestamp> expected =
        wall.isValid() ? std::optional(Timestamp(wall.toSecsSinceEpoch(), 0)) : std::nullopt;
    EXPECT_EQ(parseVariantLocalTime(skipped), expected);
}

// A caller that looks the machine's zone up once and hands it over writes and reads the same
// texts and instants as each time looking it up, on both sides of a change of the clocks; the zone
// handed over is the one used.
TEST(ProductVariantTest, AZoneHandedOverWritesAndReadsAsTheMachinesZoneDoes)
{
    const Timestamp instants[] = {
        Timestamp(1'740'837'909, 123'456'000),  // an ordinary afternoon
        Timestamp(1'741'503'599, 999'999'000),  // the last second before New York moves on
        Timestamp(1'741'503'600, 0),            // the first after
        Timestamp(1'762'059'599, 0),            // before the hour New York repeats
        Timestamp(1'762'063'200, 500'000),      // inside it, the second time round
        Timestamp(1'762'066'800, 0),            // after it
    };
    // Both readings get the same clock, so a fallback time could not make them differ.
    const FakeClock clock(Timestamp(1'765'000'000, 0));
    for (const char *zone : test::kZones) {
        test::ZoneGuard guard(zone);
        const QTimeZone machineZone = QTimeZone::systemTimeZone();
        for (const Timestamp &instant : instants) {
            SCOPED_TRACE(std::string(zone) + " at " + instant.toIso().toStdString());
            ProductVariant v = storedVariant();
            v.createdAt = instant;
            // Half an hour to either side puts one variant's times across a change of the clocks.
            // Around 1'762'063'200, for example, both neighbours read 01:30 in New York, though
            // they are an hour apart.
            v.updatedAt = Timestamp(instant.seconds() + 1800, instant.nanos());
            v.lastPurchaseDate = Timestamp(instant.seconds() - 1800, 0);
            const QVariantMap map = v.toMap();
            EXPECT_EQ(v.toMap(machineZone), map);
            EXPECT_EQ(variantLocalTimeText(instant, machineZone), variantLocalTimeText(instant));
            // The two readings are compared with each other and not with v: a text from the
            // repeated hour fits two instants, so it may not give back the one it was written
            // from.
            EXPECT_EQ(ProductVariant::fromMap(map, clock, machineZone), ProductVariant::fromMap(map, clock));
        }
    }
    // Written and read in New York while the machine runs in UTC.
    QVariantMap inNewYork;
    ProductVariant readInNewYork;
    {
        test::ZoneGuard guard("America/New_York");
        inNewYork = storedVariant().toMap();
        readInNewYork = ProductVariant::fromMap(inNewYork, clock);
    }
    test::ZoneGuard guard("UTC");
    // The machine runs in UTC from here, so matching the earlier results needs the zone passed in
    // to be used.
    const QTimeZone newYork("America/New_York");
    EXPECT_EQ(storedVariant().toMap(newYork), inNewYork);
    EXPECT_EQ(ProductVariant::fromMap(inNewYork, clock, newYork), readInNewYork);
    // Shows that the two zones give different texts, without which the equalities above would
    // prove nothing.
    EXPECT_NE(storedVariant().toMap(), inNewYork);
}

TEST(ProductVariantTest, CopyWithNeverClearsAField)
{
    const ProductVariant v = storedVariant();
    // An empty optional means "leave as it is", so copyWith cannot remove a barcode.
    EXPECT_EQ(v.copyWith({.barcode = std::nullopt}), v);
    // A stock of 0 is a value like another and replaces the 7; it is not taken for absent.
    const ProductVariant changed = v.copyWith({.barcode = u"2990000000003"_s, .stock = 0});
    EXPECT_EQ(changed.barcode, u"2990000000003"_s);
    EXPECT_EQ(changed.stock, 0);
    EXPECT_EQ(changed.sku, v.sku);
}

} // namespace
} // namespace norvale
