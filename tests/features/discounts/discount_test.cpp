/*
 * Pins down the discount value type: its two factories, the displayed value, the validity check,
 * the JSON form, equality and the round trip through an embedded cloud. Most tests start from
 * fullDiscount(), which sets every field, and change the few that matter. A FakeClock stands in
 * where a result depends on the present, so expiry can be tested at exact instants. JSON reading
 * is strict about types but replaces an unreadable date with the current time, and a cloud read
 * takes its id from the document.
 */
#include "features/discounts/domain/discount.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/document_snapshot.h"
#include "core/cloud/embedded/embedded_cloud.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

const Timestamp kNow(1'765'000'000, 250'000'000);

// Sets each optional and picks values that differ from the defaults: the flags are the opposite of
// what an absent key reads as, and the product list is empty but present. Both timestamps stop at
// whole microseconds, the finest the JSON form keeps, or the round trip would not compare equal.
Discount fullDiscount()
{
    Discount d;
    d.id = u"d1"_s;
    d.label = u"خصم العيد"_s;
    d.type = DiscountType::percentage;
    d.value = 12.5;
    d.reason = u"عيد"_s;
    d.promoCode = u"EID25"_s;
    d.isCartLevel = true;
    d.minimumPurchase = 10000;
    d.maximumDiscountValue = 5000;
    d.createdAt = Timestamp(1'700'000'000, 123'456'000);
    d.expiresAt = Timestamp(1'800'000'000, 999'999'000);
    d.shopId = u"shop1"_s;
    d.applicableCategories = QStringList{u"مشروبات"_s, u"حلويات"_s};
    d.applicableProductIds = QStringList{};
    d.isActive = false;
    return d;
}

QSet<QString> keysOf(const QVariantMap &map)
{
    const QStringList keys = map.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

TEST(DiscountTest, TheFactoriesMakeAnActiveDiscountWithAFreshPrefixedId)
{
    FakeClock clock(kNow);
    const Discount first = Discount::percentage(false, u"سريع"_s, std::nullopt, u"shop1"_s, 10, clock);
    // Made at the same frozen instant as the first and with the same arguments, so the ids can
    // differ through their random part alone.
    const Discount second = Discount::percentage(false, u"سريع"_s, std::nullopt, u"shop1"_s, 10, clock);
    const Discount fixed = Discount::fixedAmount(true, u"ثابت"_s, u"زبون دائم"_s, u"shop1"_s, 2500, clock);

    EXPECT_EQ(first.type, DiscountType::percentage);
    EXPECT_EQ(fixed.type, DiscountType::fixedAmount);
    EXPECT_TRUE(first.isActive);
    EXPECT_TRUE(fixed.isCartLevel);
    EXPECT_EQ(fixed.reason, u"زبون دائم"_s);
    EXPECT_TRUE(first.id.startsWith(u"disc_"_s));
    // Five characters of prefix and 36 of a hyphenated UUID make 41, and mid(5) below cuts off the
    // prefix.
    EXPECT_EQ(first.id.size(), 41);
    const QUuid uuid = QUuid::fromString(first.id.mid(5));
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.createdAt, Timestamp(kNow.seconds(), 250'000'000));
    EXPECT_FALSE(first.promoCode || first.minimumPurchase || first.maximumDiscountValue || first.expiresAt
                 || first.applicableCategories || first.applicableProductIds);
}

TEST(DiscountTest, FormattedValueWritesTheShortestNumberTextWithAtLeastOneDecimal)
{
    struct Case {
        DiscountType type;
        double value;
        QString currency;
        QString expected;
    };
    // Whole numbers get a decimal, 2500 giving 2500.0, and others keep their shortest form, such
    // as 7.25. A percentage ignores the currency passed in: 10 with USD gives 10.0%.
    const Case cases[] = {
        {DiscountType::fixedAmount, 2500, u"IQD"_s, u"2500.0 IQD"_s},
        {DiscountType::fixedAmount, 5000, u"IQD"_s, u"5000.0 IQD"_s},
        {DiscountType::fixedAmount, 7.25, u"USD"_s, u"7.25 USD"_s},
        {DiscountType::percentage, 12.5, u"IQD"_s, u"12.5%"_s},
        {DiscountType::percentage, 10, u"USD"_s, u"10.0%"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        Discount d = fullDiscount();
        d.type = c.type;
        d.value = c.value;
        EXPECT_EQ(d.formattedValue(c.currency), c.expected);
    }
}

TEST(DiscountTest, ValidityChecksSwitchExpiryAndTheCartMinimumInThatOrder)
{
    FakeClock clock(kNow);
    struct Case {
        const char *name;
        bool isCartLevel;
        bool isActive;
        std::optional<Timestamp> expiresAt;
        double subtotal;
        bool valid;
    };
    // The base discount has a minimum of 10000, so 9999.99 fails and 10000 passes, while an
    // item-level one passes at 1. Expiry is inclusive too: a discount expiring at kNow is valid at
    // kNow, and one that expired a second earlier is not. The inactive and expired rows use 50000,
    // above the minimum, so the amount cannot be the cause of their failing.
    const Case cases[] = {
        {"cart level below the minimum", true, true, std::nullopt, 9999.99, false},
        {"cart level at the minimum", true, true, std::nullopt, 10000, true},
        {"item level ignores the minimum", false, true, std::nullopt, 1, true},
        {"inactive", false, false, std::nullopt, 50000, false},
        {"inactive cart level above the minimum", true, false, std::nullopt, 50000, false},
        {"expired one second ago", false, true, kNow.addSeconds(-1), 50000, false},
        {"expiring right now", false, true, kNow, 50000, true},
        {"expiring in a second", true, true, kNow.addSeconds(1), 10000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Discount d = fullDiscount();
        d.isCartLevel = c.isCartLevel;
        d.isActive = c.isActive;
        d.expiresAt = c.expiresAt;
        EXPECT_EQ(d.isValid(c.subtotal, clock), c.valid);
    }
}

TEST(DiscountTest, TheJsonFormRoundTripsEveryFieldWithEveryKeyWritten)
{
    const QSet<QString> allKeys{u"id"_s,        u"label"_s,          u"type"_s,
                                u"value"_s,     u"reason"_s,         u"promoCode"_s,
                                u"isCartLevel"_s, u"minimumPurchase"_s, u"maximumDiscountValue"_s,
                                u"createdAt"_s, u"expiresAt"_s,      u"shopId"_s,
                                u"applicableCategories"_s, u"applicableProductIds"_s, u"isActive"_s};
    const Discount full = fullDiscount();
    const QVariantMap json = full.toJson();
    EXPECT_EQ(keysOf(json), allKeys);
    EXPECT_EQ(json.value(u"type"_s), u"percentage"_s);
    EXPECT_EQ(json.value(u"createdAt"_s).value<Timestamp>(), Timestamp(1'700'000'000, 123'456'000));
    EXPECT_EQ(Discount::fromJson(json), full);

    // Without lists, code, minimum, cap or expiry: nulls are written and read back as absent,
    // not as empty lists or zeros.
    Discount bare = Discount::fixedAmount(false, u"ثابت"_s, std::nullopt, u"shop1"_s, 2500);
    const QVariantMap bareJson = bare.toJson();
    EXPECT_EQ(keysOf(bareJson), allKeys);
    for (const QString &key : {u"applicableCategories"_s, u"applicableProductIds"_s, u"expiresAt"_s, u"reason"_s})
        EXPECT_TRUE(bareJson.value(key).isNull()) << key.toStdString();
    EXPECT_EQ(bareJson.value(u"type"_s), u"fixedAmount"_s);
    const Discount read = Discount::fromJson(bareJson);
    // No clock was passed to the factory here, so this equality also needs its createdAt to hold
    // nothing finer than a microsecond; extra digits would be lost on the way through JSON.
    EXPECT_EQ(read, bare);
    EXPECT_FALSE(read.applicableCategories.has_value());

    // The same instants written as text with a zone by another client.
    QVariantMap asText = json;
    // 01:13:20 at +03:00 is 22:13:20 UTC on 14 November 2023, which is second 1'700'000'000, the
    // same instant as in fullDiscount().
    asText.insert(u"createdAt"_s, u"2023-11-15T01:13:20.123456+03:00"_s);
    asText.insert(u"expiresAt"_s, u"2027-01-15T08:00:00.999999Z"_s);
    EXPECT_EQ(Discount::fromJson(asText), full);

    // Nanoseconds beyond the microsecond are not kept.
    Discount fine = full;
    fine.createdAt = Timestamp(1'700'000'000, 123'456'789);
    // The rest is cut and not rounded: 123'456'789 becomes 123'456'000, where rounding would give
    // 123'457'000.
    EXPECT_EQ(Discount::fromJson(fine.toJson()).createdAt, Timestamp(1'700'000'000, 123'456'000));
}

TEST(DiscountTest, AbsentFlagsReadAsItemLevelAndActive)
{
    QVariantMap json = fullDiscount().toJson();
    json.remove(u"isCartLevel"_s);
    json.remove(u"isActive"_s);
    const Discount d = Discount::fromJson(json);
    // Both results are the opposite of what fullDiscount() holds, true and false, so they can come
    // from the defaults for missing keys alone.
    EXPECT_FALSE(d.isCartLevel);
    EXPECT_TRUE(d.isActive);
}

TEST(DiscountTest, FromJsonRefusesMissingAndMistypedFields)
{
    const QVariantMap base = fullDiscount().toJson();
    struct Case {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key removed
        QStringList messageHolds;
    };
    // Each row damages one key of a valid document. An empty value removes the key, whereas the
    // QVariant holding nullptr is valid and gets stored as a null, which reads as not provided.
    // Numbers and flags given as text are refused and not converted.
    const Case cases[] = {
        {"type percent", u"type"_s, u"percent"_s, {u"percent"_s, u"percentage"_s, u"fixedAmount"_s}},
        {"no type", u"type"_s, {}, {u"must be provided"_s, u"percentage"_s, u"fixedAmount"_s}},
        {"null type", u"type"_s, QVariant::fromValue(nullptr), {u"must be provided"_s}},
        {"numeric type", u"type"_s, 0, {u"percentage"_s, u"fixedAmount"_s}},
        {"no id", u"id"_s, {}, {u"id"_s}},
        {"numeric label", u"label"_s, 7, {u"label"_s}},
        {"no shopId", u"shopId"_s, {}, {u"shopId"_s}},
        {"no value", u"value"_s, {}, {u"value"_s}},
        {"text value", u"value"_s, u"10"_s, {u"value"_s}},
        {"no createdAt", u"createdAt"_s, {}, {u"createdAt"_s}},
        {"numeric reason", u"reason"_s, 3, {u"reason"_s}},
        {"text minimum", u"minimumPurchase"_s, u"10000"_s, {u"minimumPurchase"_s}},
        {"text flag", u"isCartLevel"_s, u"true"_s, {u"isCartLevel"_s}},
        {"number in a list", u"applicableProductIds"_s, QVariantList{u"p1"_s, 2}, {u"applicableProductIds"_s}},
        {"text for a list", u"applicableCategories"_s, u"drinks"_s, {u"applicableCategories"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap json = base;
        if (c.value.isValid())
            json.insert(c.key, c.value);
        else
            json.remove(c.key);
        // Reading without an exception is a failure by itself; FormatError is the one type caught,
        // so another exception would leave the loop and fail the test. The message is searched for
        // fragments, mostly the key name, so the wording around them may change.
        try {
            Discount::fromJson(json);
            ADD_FAILURE() << "read without error";
        } catch (const FormatError &e) {
            for (const QString &part : c.messageHolds)
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
    }
}

TEST(DiscountTest, AnUnreadableDateReadsAsNowSoAnUnreadableExpiryHasPassed)
{
    FakeClock clock(kNow);
    QVariantMap json = fullDiscount().toJson();
    json.insert(u"createdAt"_s, u"yesterday"_s);
    json.insert(u"expiresAt"_s, QVariantMap{{u"seconds"_s, u"many"_s}, {u"nanoseconds"_s, 0}});
    Discount d = Discount::fromJson(json, clock);
    EXPECT_EQ(d.createdAt, kNow);
    EXPECT_EQ(d.expiresAt, kNow);
    // fullDiscount() is inactive, so without this line the last check would pass for the wrong
    // reason. The clock then has to move on, because a discount is still valid at its exact
    // expiry, and 50000 stays above the minimum.
    d.isActive = true;
    clock.advance(1s);
    EXPECT_FALSE(d.isValid(50000, clock));
}

TEST(DiscountTest, EqualityHashAndTextCoverEveryField)
{
    const Discount a = fullDiscount();
    Discount b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    b.applicableProductIds.reset();  // absent is not the same as empty
    EXPECT_NE(a, b);
    b = a;
    b.applicableCategories = QStringList{u"حلويات"_s, u"مشروبات"_s};  // order counts
    EXPECT_NE(a, b);
    b = a;
    b.expiresAt = a.expiresAt->addMillis(1);
    EXPECT_NE(a, b);
    // Differing values may share a hash in general; with these fixed inputs the line shows that
    // expiresAt feeds it, since the rest of b equals a.
    EXPECT_NE(qHash(a), qHash(b));

    // Amounts appear with a decimal, times in UTC with six fractional digits, and the empty
    // product list as [].
    EXPECT_EQ(a.toString(),
              u"Discount(id: d1, label: خصم العيد, type: DiscountType.percentage, value: 12.5, reason: عيد, "
              "promoCode: EID25, isCartLevel: true, minimumPurchase: 10000.0, maximumDiscountValue: 5000.0, "
              "createdAt: 2023-11-14T22:13:20.123456Z, expiresAt: 2027-01-15T08:00:00.999999Z, shopId: shop1, "
              "applicableCategories: [مشروبات, حلويات], applicableProductIds: [], isActive: false)"_s);
    EXPECT_EQ(toString(DiscountType::fixedAmount), u"DiscountType.fixedAmount"_s);
}

TEST(DiscountTest, ADiscountStoredInTheCloudReadsBackEqualUnderItsDocumentId)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s)}};
    CloudDatabase &db = cloud.trustedDatabase();
    const CloudPath path = CloudPath::parse(u"shops/shop1/settings/promo-eid");

    Discount stored = fullDiscount();
    QVariantMap data = stored.toJson();
    data.insert(u"_entityType"_s, u"discount"_s);
    norvale::waitFor(db.set(path, data));
    const DocumentSnapshot document = norvale::waitFor(db.get(path));
    ASSERT_TRUE(document.exists());
    const Discount read = Discount::fromFirestore(document);
    stored.id = u"promo-eid"_s;  // the document id wins over the stored one
    EXPECT_EQ(read, stored);

    // Reading an absent path gives a snapshot and no error; the refusal comes from
    // fromFirestore(), which names the document id, gone.
    const DocumentSnapshot missing = norvale::waitFor(db.get(CloudPath::parse(u"shops/shop1/settings/gone")));
    try {
        Discount::fromFirestore(missing);
        ADD_FAILURE() << "a missing document was read";
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), u"Missing data for discount gone"_s);
    }
}

} // namespace
} // namespace norvale::test
