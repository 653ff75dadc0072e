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
    layer.createdAt = Timestamp(1'700'000'000, 123'456'000);
    layer.expiryDate = Timestamp(1'800'000'000, 999'999'000);
    layer.batchNumber = u"B1"_s;
    layer.variantId = u"v1"_s;
    return layer;
}

TEST(CostLayerRecordTest, TheMapAndCloudFormsRoundTripToTheMicrosecondInEveryZone)
{
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        ZoneGuard guard(zone);
        const CostLayer layer = dollarLayer();
        EXPECT_EQ(CostLayer::fromMap(layer.toMap()), layer);
        EXPECT_EQ(CostLayer::fromJson(layer.toMap()), layer);
        const DocumentSnapshot doc(CloudPath::parse(u"shops/s1/products/p1/cost_layers/طبقة-1"), layer.toFirestore());
        EXPECT_EQ(CostLayer::fromFirestore(doc), layer);
        // The same instants written as text by another client.
        QVariantMap asText = layer.toFirestore();
        asText.insert(u"createdAt"_s, u"2023-11-14T22:13:20.123456Z"_s);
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
        QVariantMap map = base;
        if (c.value.isValid())
            map.insert(c.key, c.value);
        else
            map.remove(c.key);
        EXPECT_THROW(CostLayer::fromJson(map), FormatError) << c.name;
    }

    QVariantMap lenient = base;
    lenient.insert(u"initialQuantity"_s, 5.9);
    lenient.insert(u"remainingQuantity"_s, -2.7);
    lenient.insert(u"costInPrimaryCurrency"_s, 1500);  // an integer becomes a double
    lenient.insert(u"createdAt"_s, QVariantList{1, 2});
    lenient.insert(u"expiryDate"_s, u"not a date"_s);
    FakeClock clock(Timestamp(1'765'000'000, 0));
    const CostLayer read = CostLayer::fromJson(lenient, clock);
    EXPECT_EQ(read.initialQuantity, 5);
    EXPECT_EQ(read.remainingQuantity, -2);
    EXPECT_EQ(read.costInPrimaryCurrency, 1500.0);
    EXPECT_EQ(read.createdAt, clock.now());
    EXPECT_FALSE(read.expiryDate.has_value());
    EXPECT_FALSE(read.id.has_value());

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
    EXPECT_NE(qHash(a), qHash(b));
    CostLayer c = a;
    c.expiryDate.reset();
    EXPECT_NE(qHash(a), qHash(c));
    EXPECT_EQ((QSet<CostLayer>{a, a, b}).size(), 2);

    EXPECT_TRUE(a.isPurchasedInUsd());
    c.purchaseCurrency = u"usd"_s;
    EXPECT_FALSE(c.isPurchasedInUsd());
    c.purchaseCurrency.reset();
    EXPECT_FALSE(c.isPurchasedInUsd());

    EXPECT_EQ(a.toString(),
              u"CostLayer(id: طبقة-1, productId: p1, shopId: s1, purchaseOrderId: po1, costInPrimaryCurrency: 150000, "
              "costInSecondaryCurrency: 100, exchangeRate: 1500, purchaseCurrency: USD, initialQuantity: 5, "
              "remainingQuantity: 3, createdAt: 2023-11-14T22:13:20.123456Z, expiryDate: 2027-01-15T08:00:00.999999Z, "
              "batchNumber: B1, variantId: v1)"_s);
    CostLayer bare;
    EXPECT_TRUE(bare.toString().startsWith(u"CostLayer(id: null, productId: , "_s));
    EXPECT_TRUE(bare.toString().endsWith(u"batchNumber: null, variantId: null)"_s));
}

} // namespace
} // namespace norvale::test
