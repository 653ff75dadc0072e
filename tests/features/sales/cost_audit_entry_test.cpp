/*
 * Turns each of the three kinds of cost audit into a map, checks its exact key set, and reads the
 * map back to the same entry. The entry is a variant, so costAuditMap writes whichever kind it
 * holds, and readCostAudit picks the kind again from marker keys in the map. A second test feeds
 * maps with odd values to the reader, which must still give the cost instead of failing.
 */
#include "features/sales/domain/cost_audit_entry.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QSet<QString> keysOf(const QVariantMap &map)
{
    const QStringList keys = map.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// The nanoseconds are a whole number of microseconds, 123456. The stored text has six decimals, so
// the time survives the round trip unchanged.
const Timestamp kAt(1'765'432'100, 123'456'000);

TEST(CostAuditEntryTest, EachShapeHoldsExactlyItsKeysAndReadsBackAsItself)
{
    LayerCostAudit layer{u"p1"_s, u"تيشيرت (أحمر)"_s, 2.5, 17500, 2, false, true, 0.5,
                         {u"نقص في المخزون"_s}, 15000, kAt, u"v1"_s, u"أحمر"_s, 2};
    // The empty values at the end are absent optionals, and their keys must be left out of the
    // map, not written as null.
    LayerCostAudit plain{u"p2"_s, u"شاي"_s, 1, 1000, 1, true, false, 0, {}, 1000, kAt, {}, {}, {}};
    LayerCostAudit unnamedVariant = plain;
    unnamedVariant.variantId = u"v2"_s;
    // Component totals follow from two bundles: 3 × 2 = 6 and 1 × 2 = 2. Their costs, 6000 and 0,
    // add up to the bundle's 6000.
    CompositeCostAudit bundle{u"box"_s, u"باقة"_s, 2, 6000, {{u"a"_s, u"أ"_s, 3, 6, 6000}, {u"b"_s, u"ب"_s, 1, 2, 0}}, kAt};
    FallbackCostAudit fallback{u"p3"_s, u"زيت"_s, 3, 4500, u"no layers"_s, kAt};

    const QSet<QString> layerKeys{u"productId"_s, u"productName"_s, u"quantityConsumed"_s, u"totalCost"_s,
                                  u"layersConsumed"_s, u"fullyConsumed"_s, u"hasValidationErrors"_s,
                                  u"shortfall"_s, u"validationMessages"_s, u"fifoRawCost"_s,
                                  u"validationTimestamp"_s};
    struct Case {
        const char *name;
        CostAuditEntry entry;
        QSet<QString> keys;
    };
    const Case cases[] = {
        {"layers, variant and modifiers", layer,
         layerKeys + QSet{u"variantId"_s, u"variantDisplayName"_s, u"hasModifiers"_s, u"modifierCount"_s}},
        {"layers alone", plain, layerKeys},
        {"a variant without a name", unnamedVariant, layerKeys + QSet{u"variantId"_s}},
        {"bundle", bundle,
         {u"productId"_s, u"productName"_s, u"quantityConsumed"_s, u"totalCost"_s, u"isComposite"_s,
          u"componentCosts"_s, u"validationTimestamp"_s}},
        {"fall-back", fallback,
         {u"productId"_s, u"productName"_s, u"quantityConsumed"_s, u"totalCost"_s, u"fallbackUsed"_s, u"error"_s,
          u"validationTimestamp"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap map = costAuditMap(c.entry);
        EXPECT_EQ(keysOf(map), c.keys);
        EXPECT_EQ(map.value(u"validationTimestamp"_s), u"2025-12-11T05:48:20.123456Z"_s);
        EXPECT_EQ(readCostAudit(map), c.entry);
    }
    EXPECT_EQ(keysOf(costAuditMap(bundle).value(u"componentCosts"_s).toList().at(0).toMap()),
              (QSet<QString>{u"componentProductId"_s, u"componentName"_s, u"quantityPerComposite"_s,
                             u"totalQuantity"_s, u"cost"_s}));
    EXPECT_EQ(auditedCost(bundle), 6000);
    EXPECT_EQ(auditedCost(fallback), 4500);
}

TEST(CostAuditEntryTest, AnAuditWrittenElsewhereStillTellsItsCost)
{
    // Without a marker key the map reads as a layer audit. The quantity given as text becomes 0
    // and the numeric timestamp does not throw, while the integer cost is still read.
    const CostAuditEntry read = readCostAudit({{u"productId"_s, u"p1"_s}, {u"totalCost"_s, qint64{2500}},
                                               {u"quantityConsumed"_s, u"2"_s}, {u"validationTimestamp"_s, 7}});
    ASSERT_TRUE(std::holds_alternative<LayerCostAudit>(read));
    EXPECT_EQ(auditedCost(read), 2500);
    EXPECT_EQ(std::get<LayerCostAudit>(read).quantityConsumed, 0);
    EXPECT_TRUE(std::holds_alternative<FallbackCostAudit>(readCostAudit({{u"fallbackUsed"_s, true}})));
    // The marker must be a real boolean; the text "true" does not make a bundle.
    EXPECT_TRUE(std::holds_alternative<LayerCostAudit>(readCostAudit({{u"isComposite"_s, u"true"_s}})));
}

} // namespace
} // namespace norvale::test
