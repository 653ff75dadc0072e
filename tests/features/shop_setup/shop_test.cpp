/*
 * Pins down how a Shop is rebuilt from stored maps and written back to them. The reading tests
 * feed Shop::fromMap a QVariantMap and compare fields, covering defaults, wrong kinds and dates.
 * The writing tests start from a Shop, pass it through toMap or toJson and read the result again.
 * The last test does the same from a cloud document, where the id comes from the path. The tests
 * share one fixed clock and keep no other state, so they can run in any order.
 */
#include "features/shop_setup/domain/business_type.h"
#include "features/shop_setup/domain/shop.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Holds a real nullptr, so its type is QMetaType::Nullptr. A default-constructed QVariant has no
// type at all and would not stand for a stored null.
QVariant null()
{
    return QVariant::fromValue(nullptr);
}

// Later than the 1'700'000'000'123 used in the date test, so a date that fell back to the clock
// can't be mistaken for one that was read.
const FakeClock kClock{Timestamp::fromMillis(1'765'000'000'000)};

} // namespace

TEST(ShopTest, AnEmptyMapReadsAsTheDefaults)
{
    const Shop s = Shop::fromMap({}, u"s1"_s, kClock);
    EXPECT_EQ(s.id, u"s1"_s);
    EXPECT_EQ(s.name, QString());
    EXPECT_EQ(s.ownerId, QString());
    EXPECT_EQ(s.primaryCurrency, u"IQD"_s);
    EXPECT_EQ(s.businessType, BusinessType::retail);
    // A missing creation date becomes the moment of reading, while a missing update date further
    // down stays empty.
    EXPECT_EQ(s.createdAt, kClock.now());
    EXPECT_TRUE(s.enableMultiCurrency);
    EXPECT_FALSE(s.allowNegativeStock);
    EXPECT_TRUE(s.enableReceiptPrinting);
    EXPECT_EQ(s.taxRate, 0.0);
    EXPECT_TRUE(s.shopFeatures.isEmpty());
    EXPECT_EQ(s.openingHour, 8);
    EXPECT_EQ(s.closingHour, 22);
    EXPECT_FALSE(s.is24Hours);
    EXPECT_EQ(s.paymentMethods, QStringList{u"نقد"_s});
    EXPECT_TRUE(s.closedPeriods.isEmpty());
    EXPECT_FALSE(s.exchangeRate.has_value());
    EXPECT_FALSE(s.updatedAt.has_value());
    EXPECT_FALSE(s.loyaltyFeatureEnabled());
    EXPECT_FALSE(s.installmentsFeatureEnabled());
    // With no shopFeatures stored, barcode printing counts as on while loyalty and installments
    // count as off, so an absent flag has no single meaning.
    EXPECT_TRUE(s.barcodePrintingFeatureEnabled());
}

TEST(ShopTest, KeysReadByTheirRules)
{
    // One map mixes several rules: numbers stored as integers must widen to double, a null list
    // must act like a missing one, and an "id" inside the data must lose to the id passed in.
    const Shop s = Shop::fromMap({{u"businessType"_s, u"AutoSpare"_s},
                                  {u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, null()}, {u"gold"_s, true}}},
                                  {u"exchangeRate"_s, 1500},
                                  {u"taxRate"_s, qint64{5}},
                                  {u"featuresConfig"_s, QVariantMap{{u"x"_s, 1}}},
                                  {u"paymentMethods"_s, null()},
                                  {u"closedPeriods"_s, QVariantList{u"2026-01-01"_s}},
                                  {u"id"_s, u"ignored"_s}},
                                 u"s2"_s, kClock);
    EXPECT_EQ(s.id, u"s2"_s);
    EXPECT_EQ(s.businessType, BusinessType::other);  // the match is case-sensitive
    // A null flag reads as false and keeps its key, and a name such as "gold" passes through
    // without being checked against a list.
    EXPECT_EQ(s.shopFeatures, (QMap<QString, bool>{{u"loyalty"_s, false}, {u"gold"_s, true}}));
    ASSERT_TRUE(s.exchangeRate);
    EXPECT_EQ(*s.exchangeRate, 1500.0);
    EXPECT_EQ(s.taxRate, 5.0);
    EXPECT_EQ(s.featuresConfig.value(u"x"_s).toInt(), 1);
    EXPECT_EQ(s.paymentMethods, QStringList{u"نقد"_s});
    EXPECT_EQ(s.closedPeriods, QStringList{u"2026-01-01"_s});

    // Text in place of the whole feature map gives an empty map, but a text value inside that map
    // throws, as the next test shows.
    EXPECT_TRUE(Shop::fromMap({{u"shopFeatures"_s, u"loyalty"_s}}, u"s"_s, kClock).shopFeatures.isEmpty());
    EXPECT_EQ(Shop::fromMap({{u"businessType"_s, u"clothing"_s}}, u"s"_s, kClock).businessType, BusinessType::clothing);
}

TEST(ShopTest, AValueOfTheWrongKindFailsTheRead)
{
    // Nothing is converted silently: 1 is no bool, "8" is no hour, and one number among the
    // payment methods fails the whole read. 8.5 fails because it is not whole, whereas 9.0 is
    // accepted below.
    const QList<QVariantMap> bad{
        {{u"name"_s, 12}},
        {{u"openingHour"_s, u"8"_s}},
        {{u"openingHour"_s, 8.5}},
        {{u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, u"true"_s}}}},
        {{u"paymentMethods"_s, QVariantList{u"نقد"_s, 3}}},
        {{u"closedPeriods"_s, u"x"_s}},
        {{u"enableMultiCurrency"_s, 1}},
        {{u"exchangeRate"_s, u"1500"_s}},
    };
    // Every map here has a single entry, so its first key names the failing case.
    for (const QVariantMap &map : bad)
        EXPECT_THROW(Shop::fromMap(map, u"s"_s, kClock), FormatError) << map.firstKey().toStdString();
}

TEST(ShopTest, AWholeHourThatCameBackAsAFloatStillReads)
{
    const Shop s = Shop::fromMap({{u"openingHour"_s, 9.0}, {u"closingHour"_s, 21.0}}, u"s"_s, kClock);
    EXPECT_EQ(s.openingHour, 9);
    EXPECT_EQ(s.closingHour, 21);
}

TEST(ShopTest, DatesReadByTheLenientRule)
{
    const Timestamp moment = Timestamp::fromMillis(1'700'000'000'123);
    struct Case {
        QVariant stored;
        std::optional<Timestamp> expected;  // nullopt: the moment of reading
    };
    // The first five rows are the same instant as a timestamp, integer milliseconds, digits in
    // text, ISO 8601 text and a QDateTime. The 123 ms at the end shows that no form loses the
    // fraction.
    const QList<Case> cases{
        {QVariant::fromValue(moment), moment},
        {qint64{1'700'000'000'123}, moment},
        {u"1700000000123"_s, moment},
        {u"2023-11-14T22:13:20.123Z"_s, moment},
        {QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC), moment},
        {u"not a date"_s, std::nullopt},
        {QVariantList{}, std::nullopt},
        {null(), std::nullopt},
    };
    for (const Case &c : cases) {
        // The same value goes into both fields because their fallbacks differ: "not a date" gives
        // createdAt the clock's 1'765'000'000'000 and leaves updatedAt empty.
        const Shop s = Shop::fromMap({{u"createdAt"_s, c.stored}, {u"updatedAt"_s, c.stored}}, u"s"_s, kClock);
        EXPECT_EQ(s.createdAt, c.expected.value_or(kClock.now())) << c.stored.toString().toStdString();
        EXPECT_EQ(s.updatedAt, c.expected) << c.stored.toString().toStdString();
    }
}

TEST(ShopTest, TheMapFormHasItsThirtyKeysAndReadsBack)
{
    Shop s;
    s.id = u"s1"_s;
    s.name = u"متجر الورد"_s;
    s.ownerId = u"u1"_s;
    s.businessType = BusinessType::autoSpare;
    s.createdAt = Timestamp::fromMicros(1'700'000'000'123'456);
    s.logoUrl = u"local://s1/logo/a.jpg"_s;
    s.exchangeRate = 1480.5;
    s.shopFeatures = {{u"loyalty"_s, true}};
    s.featuresConfig = {{u"kept"_s, true}};
    s.updatedAt = Timestamp::fromMillis(1'700'000'100'000);

    const QVariantMap map = s.toMap();
    EXPECT_EQ(map.size(), 30);
    EXPECT_FALSE(map.contains(u"id"_s));
    EXPECT_FALSE(map.contains(u"featuresConfig"_s));
    // An unset address is written as an explicit null instead of being left out, so the number of
    // keys does not depend on which fields are filled.
    EXPECT_EQ(map.value(u"address"_s).metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(map.value(u"businessType"_s).toString(), u"autoSpare"_s);

    const Shop back = Shop::fromMap(map, u"s1"_s, kClock);
    // featuresConfig is not in the map, so the copy can't get {kept: true} from it, yet the two
    // shops still compare equal.
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.createdAt, s.createdAt);  // microseconds kept
    // Equality skips the business type and the feature flags, so a loss there would go unnoticed
    // without these separate checks.
    EXPECT_EQ(back.businessType, BusinessType::autoSpare);
    EXPECT_EQ(back.exchangeRate, s.exchangeRate);
    EXPECT_EQ(back.shopFeatures, s.shopFeatures);
    EXPECT_EQ(back.updatedAt, s.updatedAt);
    EXPECT_TRUE(back.loyaltyFeatureEnabled());
}

TEST(ShopTest, TheJsonFormWritesMillisecondsRoundedDown)
{
    Shop s;
    s.createdAt = Timestamp::fromMicros(1'700'000'000'123'999);
    EXPECT_EQ(s.toJson().value(u"createdAt"_s).toLongLong(), 1'700'000'000'123);
    // Negative times tell rounding down from cutting off: -1'500 µs is -1.5 ms, which gives -2
    // here, where plain integer division would give -1.
    s.createdAt = Timestamp::fromMicros(-1'500);  // 1.5 ms before 1970
    EXPECT_EQ(s.toJson().value(u"createdAt"_s).toLongLong(), -2);
    EXPECT_EQ(Shop::fromMap(s.toJson(), u"s"_s, kClock).createdAt, Timestamp::fromMillis(-2));
}

TEST(ShopTest, EqualityIgnoresTypeFeaturesAndSwitches)
{
    Shop a;
    a.id = u"s"_s;
    a.name = u"n"_s;
    Shop b = a;
    b.shopFeatures = {{u"gold"_s, true}};
    b.allowNegativeStock = true;
    b.businessType = BusinessType::pharmacy;
    EXPECT_EQ(a, b);
    // Equal shops must hash alike, or a lookup in a QSet or QHash could miss one.
    EXPECT_EQ(qHash(a), qHash(b));
    b.phone1 = u"0770"_s;
    EXPECT_NE(a, b);
}

TEST(ShopTest, ADocumentWithoutDataFailsAndACrossReferenceReadsUnderItsShopId)
{
    const DocumentSnapshot missing(CloudPath::parse(u"shops/s9"_s), std::nullopt);
    try {
        Shop::fromFirestore(missing, kClock);
        // FAIL() returns from the test by default, so the catch below only sees what fromFirestore
        // throws.
        FAIL() << "no failure";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Missing data for ShopId: s9"_s);
    }
    const DocumentSnapshot doc(CloudPath::parse(u"shops/s9"_s), QVariantMap{{u"name"_s, u"x"_s}});
    EXPECT_EQ(Shop::fromFirestore(doc, kClock).id, u"s9"_s);

    // A "_shopId" in the data wins over the key the entry is stored under. Without one the key
    // itself is the shop id, and ownerId plays no part.
    EXPECT_EQ(Shop::storedEntryId(u"u1"_s, {{u"_shopId"_s, u"s9"_s}}), u"s9"_s);
    EXPECT_EQ(Shop::storedEntryId(u"s9"_s, {{u"ownerId"_s, u"u1"_s}}), u"s9"_s);
}
