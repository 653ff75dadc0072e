/*
 * Checks how cost layers and inventory movements are written to maps and how a layer is read back.
 * Each type has a local form, which can carry the id, and a cloud form, which leaves it out, so a
 * cloud reader needs the id from elsewhere. The layer tests compare whole objects after a round
 * trip, and the movement test looks at the type and time in both forms.
 */
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/domain/inventory_movement.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A layer without id or variant. Its costs agree with its rate: 100 in the secondary currency x
// 1500 = 150000 in the primary one.
CostLayer openingLayer()
{
    CostLayer layer;
    layer.productId = u"p1"_s;
    layer.shopId = u"s1"_s;
    layer.purchaseOrderId = u"initial_stock_entry"_s;
    layer.costInPrimaryCurrency = 150000;
    layer.costInSecondaryCurrency = 100;
    layer.exchangeRate = 1500;
    layer.purchaseCurrency = u"USD"_s;
    layer.initialQuantity = 5;
    layer.remainingQuantity = 5;
    layer.createdAt = Timestamp(1'700'000'000, 5000);
    layer.expiryDate = Timestamp(1'800'000'000, 0);
    layer.batchNumber = u"B1"_s;
    return layer;
}

TEST(CostLayerTest, TheMapFormCarriesTheIdOnlyWhenSetAndRoundTrips)
{
    CostLayer layer = openingLayer();
    EXPECT_FALSE(layer.toMap().contains(u"id"_s));
    // The 13 entries include variantId, which is unset here and still written as null. Setting the
    // id adds a further entry.
    EXPECT_EQ(layer.toMap().size(), 13);
    EXPECT_EQ(layer.toMap().value(u"variantId"_s).typeId(), QMetaType::Nullptr);
    layer.id = u"l1"_s;
    EXPECT_EQ(layer.toMap().value(u"id"_s), u"l1"_s);
    EXPECT_FALSE(layer.toFirestore().contains(u"id"_s));
    EXPECT_EQ(CostLayer::fromMap(layer.toMap()), layer);
    // The cloud map has no id, so it is handed in separately; without it the layers would not
    // compare equal.
    EXPECT_EQ(CostLayer::fromMap(layer.toFirestore(), u"l1"_s), layer);

    QVariantMap damaged = layer.toMap();
    // Digits given as text are not converted, and a missing product id gets no default: both make
    // the read fail.
    damaged.insert(u"costInPrimaryCurrency"_s, u"150000"_s);
    EXPECT_THROW(CostLayer::fromMap(damaged), FormatError);
    damaged = layer.toMap();
    damaged.remove(u"productId"_s);
    EXPECT_THROW(CostLayer::fromMap(damaged), FormatError);
}

TEST(CostLayerTest, AMovementIsQueuedWithItsTypeInFullAndItsTimeAsText)
{
    InventoryMovement movement;
    movement.id = u"m1"_s;
    movement.productId = u"p1"_s;
    movement.shopId = u"s1"_s;
    movement.type = InventoryMovementType::initialStock;
    movement.quantityChange = 5;
    movement.stockAfter = 5;
    movement.timestamp = Timestamp::fromMillis(1'700'000'000'000);

    const QVariantMap cloud = movement.toFirestore();
    EXPECT_FALSE(cloud.contains(u"id"_s));
    EXPECT_EQ(cloud.value(u"type"_s), u"InventoryMovementType.initialStock"_s);
    // The cloud map holds the time as a Timestamp value, while the queued map holds text that
    // parses back to the same instant.
    EXPECT_EQ(cloud.value(u"timestamp"_s).value<Timestamp>(), movement.timestamp);

    const QVariantMap queued = movement.toMap();
    EXPECT_EQ(queued.value(u"id"_s), u"m1"_s);
    EXPECT_EQ(queued.value(u"type"_s), u"InventoryMovementType.initialStock"_s);
    EXPECT_EQ(queued.value(u"timestamp"_s).typeId(), QMetaType::QString);
    EXPECT_EQ(Timestamp::fromIso(queued.value(u"timestamp"_s).toString()), movement.timestamp);
}

} // namespace
} // namespace norvale::test
