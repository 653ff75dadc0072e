/*
 * Checks how a cost layer is turned into its stored, cloud and text forms and read back, and how
 * it compares, hashes and prints. One fully filled layer is the base of most cases: it goes out
 * through toMap or toFirestore, comes back through fromMap, fromJson or fromFirestore, and must
 * equal the original. The refusal tables alter a single key of a good map, so a failure points at
 * that key. The last test sets the in-place patch of a stored map against a full read.
 */
#include "features/inventory/domain/cost_layer.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/document_snapshot.h"
#include "features/products/zone_guard.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Fills the optional fields too, so a field lost on the way out or back shows up as an inequality.
CostLayer dollarLayer()
{
    CostLayer layer;
    layer.id = u"طبقة-1"_s;
    layer.productId = u"p1"_s;
    layer.shopId = u"s1"_s;
    layer.purchaseOrderId = u"po1"_s;
    layer.costInPrimaryCurrency = 150000;
    layer.costInSecondaryCurrency = 100;
    layer.exchangeRate = 1500;
    layer.purchaseCurrency = u"USD"_s;
    layer.initialQuantity = 5;
    layer.remainingQuantity = 3;
    // The second argument is in nanoseconds: 123'456'000 is .123456 s. A form that kept only
    // milliseconds would return .123 and fail the comparison.
    layer.createdAt = Timestamp(1'700'000'000, 123'456'000);
    layer.expiryDate = Timestamp(1'800'000'000, 999'999'000);
    layer.batchNumber = u"B1"_s;
    layer.variantId = u"v1"_s;
    return layer;
}

// Only what fromMap requires; every optional field absent.
CostLayer layerWithoutOptionals()
{
    CostLayer layer;
    layer.id = u"L2"_s;
    layer.productId = u"p1"_s;
    layer.shopId = u"s1"_s;
    layer.purchaseOrderId = u"manual_adjustment"_s;
    layer.costInPrimaryCurrency = 900;
    layer.initialQuantity = 4;
    layer.remainingQuantity = 4;
    layer.createdAt = Timestamp(1'700'000'100, 0);
    return layer;
}

TEST(CostLayerRecordTest, TheMapAndCloudFormsRoundTripToTheMicrosecondInEveryZone)
{
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        // Built anew for each zone, so a time written as local and read as UTC would differ in
        // some pass.
        ZoneGuard guard(zone);
        const CostLayer layer = dollarLayer();
        EXPECT_EQ(CostLayer::fromMap(layer.toMap()), layer);
        EXPECT_EQ(CostLayer::fromJson(layer.toMap()), layer);
        const DocumentSnapshot doc(CloudPath::parse(u"shops/s1/products/p1/cost_layers/طبقة-1"), layer.toFirestore());
        // toFirestore leaves the id out, so the id compared here has to come from the last part of
        // the document path.
        EXPECT_EQ(CostLayer::fromFirestore(doc), layer);
        // The same instants written as text by another client.
        QVariantMap asText = layer.toFirestore();
        asText.insert(u"createdAt"_s, u"2023-11-14T22:13:20.123456Z"_s);
        // 11:00 at +03:00 is 08:00 UTC, the instant 1'800'000'000; the offset must be applied, not
        // dropped.
        asText.insert(u"expiryDate"_s, u"2027-01-15T11:00:00.999999+03:00"_s);
        const CostLayer read = CostLayer::fromJson(asText);
        EXPECT_EQ(read.createdAt, layer.createdAt);
        EXPECT_EQ(read.expiryDate, layer.expiryDate);
        EXPECT_EQ(read.expiryDate->toIso(), u"2027-01-15T08:00:00.999999Z"_s);
    }
}

TEST(CostLayerRecordTest, FromJsonRequiresItsKeysAndReadsTheRestLeniently)
{
    const QVariantMap base = dollarLayer().toFirestore();
    struct Case {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key removed
    };
    // A required key is refused when it is missing, null or of another type; the text "1000" is
    // not converted to a cost.
    const Case refused[] = {
        {"no productId", u"productId"_s, {}},
        {"numeric shopId", u"shopId"_s, 7},
        {"no purchaseOrderId", u"purchaseOrderId"_s, {}},
        {"text cost", u"costInPrimaryCurrency"_s, u"1000"_s},
        {"no initialQuantity", u"initialQuantity"_s, {}},
        {"null remainingQuantity", u"remainingQuantity"_s, QVariant::fromValue(nullptr)},
        {"no createdAt", u"createdAt"_s, {}},
    };
    for (const Case &c : refused) {
        // A fresh copy each time keeps one case's damage out of the next.
        QVariantMap map = base;
        if (c.value.isValid())
            map.insert(c.key, c.value);
        else
            map.remove(c.key);
        EXPECT_THROW(CostLayer::fromJson(map), FormatError) << c.name;
    }

    QVariantMap lenient = base;
    // Fractions are cut toward zero: 5.9 gives 5, and -2.7 gives -2 where rounding down would give
    // -3.
    lenient.insert(u"initialQuantity"_s, 5.9);
    lenient.insert(u"remainingQuantity"_s, -2.7);
    lenient.insert(u"costInPrimaryCurrency"_s, 1500);  // an integer becomes a double
    // A creation time that is present but unreadable falls back to the clock passed in, whereas a
    // missing one is refused above.
    lenient.insert(u"createdAt"_s, QVariantList{1, 2});
    // Unreadable text in the optional expiry leaves it absent and does not fall back to the clock.
    lenient.insert(u"expiryDate"_s, u"not a date"_s);
    FakeClock clock(Timestamp(1'765'000'000, 0));
    const CostLayer read = CostLayer::fromJson(lenient, clock);
    EXPECT_EQ(read.initialQuantity, 5);
    EXPECT_EQ(read.remainingQuantity, -2);
    EXPECT_EQ(read.costInPrimaryCurrency, 1500.0);
    EXPECT_EQ(read.createdAt, clock.now());
    EXPECT_FALSE(read.expiryDate.has_value());
    EXPECT_FALSE(read.id.has_value());

    // A snapshot without data has nothing to read, so it is refused and does not become an empty
    // layer.
    EXPECT_THROW(CostLayer::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/s1/products/p1/cost_layers/x"), std::nullopt)),
                 FormatError);
}

TEST(CostLayerRecordTest, EqualityHashTextAndCurrency)
{
    const CostLayer a = dollarLayer();
    CostLayer b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.remainingQuantity = 2;
    EXPECT_NE(a, b);
    // Unequal objects may share a hash in general; here the check is that the remaining quantity
    // takes part in it.
    EXPECT_NE(qHash(a), qHash(b));
    CostLayer c = a;
    c.expiryDate.reset();
    EXPECT_NE(qHash(a), qHash(c));
    // The second a is dropped as a duplicate, while b stays because its quantity is 2 and not 3.
    EXPECT_EQ((QSet<CostLayer>{a, a, b}).size(), 2);

    EXPECT_TRUE(a.isPurchasedInUsd());
    // The currency match is case-sensitive, and an absent currency does not count as dollars.
    c.purchaseCurrency = u"usd"_s;
    EXPECT_FALSE(c.isPurchasedInUsd());
    c.purchaseCurrency.reset();
    EXPECT_FALSE(c.isPurchasedInUsd());

    EXPECT_EQ(a.toString(),
              u"CostLayer(id: طبقة-1, productId: p1, shopId: s1, purchaseOrderId: po1, costInPrimaryCurrency: 150000, "
              "costInSecondaryCurrency: 100, exchangeRate: 1500, purchaseCurrency: USD, initialQuantity: 5, "
              "remainingQuantity: 3, createdAt: 2023-11-14T22:13:20.123456Z, expiryDate: 2027-01-15T08:00:00.999999Z, "
              "batchNumber: B1, variantId: v1)"_s);
    // In a default layer the absent optional id prints as null, while the required productId
    // prints as empty text.
    CostLayer bare;
    EXPECT_TRUE(bare.toString().startsWith(u"CostLayer(id: null, productId: , "_s));
    EXPECT_TRUE(bare.toString().endsWith(u"batchNumber: null, variantId: null)"_s));
}


// The stored form of a layer with its quantity set in place is what reading the layer, setting
// the quantity and writing it again gives; any other form is left to that longer way.
TEST(CostLayerRecordTest, StoredWithRemainingSetsOnlyTheQuantityOfTheStoredForm)
{
    const CostLayer full = dollarLayer();
    CostLayer bare = layerWithoutOptionals();
    // As the box gives a map back after reading it from disk: its integers as 64-bit ones.
    QVariantMap readBack = full.toMap();
    readBack.insert(u"initialQuantity"_s, QVariant::fromValue<qint64>(5));
    readBack.insert(u"remainingQuantity"_s, QVariant::fromValue<qint64>(3));
    struct Accepted {
        const char *name;
        QVariantMap stored;
        QString id;
    };
    const Accepted accepted[] = {
        {"every field set", full.toMap(), *full.id},
        {"the optional fields null", bare.toMap(), *bare.id},
        {"integers read back from the store", readBack, *full.id},
    };
    for (const Accepted &c : accepted) {
        SCOPED_TRACE(c.name);
        // The new quantity is negative on purpose: the patch has to carry -4 through without
        // clamping it to zero.
        const std::optional<QVariantMap> patched = CostLayer::storedWithRemaining(c.stored, c.id, -4);
        ASSERT_TRUE(patched.has_value());
        CostLayer expected = CostLayer::fromMap(c.stored, c.id);
        expected.remainingQuantity = -4;
        // The same keys as toMap writes, so a patched map can itself be patched later.
        EXPECT_EQ(patched->keys(), expected.toMap().keys());
        EXPECT_EQ(CostLayer::fromMap(*patched, c.id), expected);
        // The quantity is written as an int even where the stored map held a 64-bit one.
        EXPECT_EQ(patched->value(u"remainingQuantity"_s).typeId(), QMetaType::Int);
        for (auto it = patched->cbegin(); it != patched->cend(); ++it) {
            if (it.key() != u"remainingQuantity"_s) {
                EXPECT_EQ(it.value(), c.stored.value(it.key())) << it.key().toStdString();
            }
        }
    }

    struct Refused {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key removed
    };
    // Each entry is a form that toMap would not have produced for this id. The big quantity is 2
    // to the power 40, far above the int limit of 2'147'483'647. Patching such a map would keep a
    // value that a full read and write would change or reject.
    const Refused refused[] = {
        {"a key toMap does not write", u"note"_s, u"x"_s},
        {"a key missing", u"batchNumber"_s, {}},
        {"an id other than its key's", u"id"_s, u"other"_s},
        {"a null id", u"id"_s, QVariant::fromValue(nullptr)},
        {"a numeric productId", u"productId"_s, 7},
        {"a null shopId", u"shopId"_s, QVariant::fromValue(nullptr)},
        {"an integer cost, which reading makes a double", u"costInPrimaryCurrency"_s, 1500},
        {"an integer rate", u"exchangeRate"_s, 1500},
        {"a numeric currency", u"purchaseCurrency"_s, 1},
        {"a fractional quantity, which reading truncates", u"initialQuantity"_s, 5.5},
        {"a quantity beyond an int", u"initialQuantity"_s, QVariant::fromValue<qint64>(1LL << 40)},
        {"a text creation time", u"createdAt"_s, u"2023-11-14T22:13:20Z"_s},
        {"a null creation time, which reading makes the epoch", u"createdAt"_s, QVariant::fromValue(nullptr)},
        {"a text expiry", u"expiryDate"_s, u"2027-01-15"_s},
    };
    for (const Refused &c : refused) {
        QVariantMap map = full.toMap();
        if (c.value.isValid())
            map.insert(c.key, c.value);
        else
            map.remove(c.key);
        // Refusal is an empty result and not an exception, so the caller can go on to the full
        // read.
        EXPECT_FALSE(CostLayer::storedWithRemaining(map, *full.id, 1).has_value()) << c.name;
    }
    // An invalid variant and a plain text hold no map at all and are refused in the same way.
    EXPECT_FALSE(CostLayer::storedWithRemaining(QVariant(), *full.id, 1).has_value());
    EXPECT_FALSE(CostLayer::storedWithRemaining(QVariant(u"text"_s), *full.id, 1).has_value());
}

} // namespace
} // namespace norvale::test
