// Bulk rows through the movement repository: each row's product read before its quantity is
// converted, the row's cost turned into a cost per internal unit, decreases without a cost.

#include "features/inventory/inventory_till.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kPiece = u"قطعة"_s;
const QString kCarton = u"كرتون"_s;

// Helpers for rows whose product is bought in one unit and counted in another. The two lookups
// read the till's local records, so they work offline.
class InventoryRepositoryBulkTest : public InventoryRepositoryTest {
protected:
    // A product sold by the piece and bought by the carton of 24.
    static Product cartonProduct(const QString &id)
    {
        Product p = sellable(u"منتج "_s + id, 0);
        p.id = id;
        // Differs from every cost the cases expect, so a product cost that was never updated fails
        // the check.
        p.costPriceInPrimaryCurrency = 700;
        p.unit = kPiece;
        p.saleUnit = kPiece;
        p.purchaseUnit = kCarton;
        p.hasUnitConversion = true;
        p.conversionFactor = 24;
        return p;
    }
    // Builds a row without a cost or a reason; tests add what they need. A positive delta is an
    // increase, a negative one a decrease, both in the row's own unit.
    static BulkInventoryAdjustment row(const QString &productId, int delta, std::optional<QString> unit = std::nullopt)
    {
        BulkInventoryAdjustment r;
        r.productId = productId;
        r.delta = delta;
        r.unit = std::move(unit);
        r.relatedBulkAdjustmentId = u"batch1"_s;
        return r;
    }
    static std::optional<CostLayer> onlyLayerOf(InventoryTill &till, const QString &productId)
    {
        std::optional<CostLayer> found;
        for (const CostLayer &l : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop)) {
            if (l.productId != productId)
                continue;
            // A second layer fails the test without stopping it, and the later one is returned.
            // Nothing found gives nullopt, which callers check or dereference.
            EXPECT_FALSE(found.has_value()) << "more than one layer of " << productId.toStdString();
            found = l;
        }
        return found;
    }
    // Several movements are not reported here: the last one read wins, so use it only where the
    // product has a single movement.
    static std::optional<InventoryMovement> onlyMovementOf(InventoryTill &till, const QString &productId)
    {
        std::optional<InventoryMovement> found;
        for (const InventoryMovement &m : InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop)) {
            if (m.productId == productId)
                found = m;
        }
        return found;
    }
};

// A row gives its cost either in dinars or in a second currency. The cost going in is per entered
// unit, while the expected quantity and costs are per piece.
struct CostCase {
    const char *label;
    std::optional<QString> unit;
    int delta;
    std::optional<double> iqdCost;
    std::optional<QString> currency;
    std::optional<double> usdCost;
    int expectedQuantity;
    double expectedLayerCost;  // dinars per piece
    std::optional<double> expectedLayerUsd;
};

TEST_F(InventoryRepositoryBulkTest, ARowsQuantityAndCostArePerInternalUnitWhateverUnitTheRowWasEnteredIn)
{
    // Two cartons of 24 are 48 pieces, and 24,000 / 24 = 1,000 dinars a piece. For the dollar row,
    // 24 USD × 1,500 = 36,000 dinars a carton, so 1,500 dinars and 1 USD a piece. A missing or
    // unknown unit leaves both quantity and cost as entered.
    const CostCase cases[] = {
        {"2 cartons at 24,000 a carton", kCarton, 2, 24000, std::nullopt, std::nullopt, 48, 1000, std::nullopt},
        {"5 pieces at 1,000 a piece", kPiece, 5, 1000, std::nullopt, std::nullopt, 5, 1000, std::nullopt},
        {"3 without a unit", std::nullopt, 3, 900, std::nullopt, std::nullopt, 3, 900, std::nullopt},
        {"1 carton at 24 USD", kCarton, 1, std::nullopt, u"USD"_s, 24.0, 24, 1500, 1.0},
        {"an unknown unit stays unconverted", u"علبة"_s, 4, 800, std::nullopt, std::nullopt, 4, 800, std::nullopt},
    };
    int n = 0;
    for (const CostCase &c : cases) {
        // Each case gets its own till and product id, so stock and layers of one case can't leak
        // into the next.
        InventoryTill till(cloud, kShop);
        till.machine.setOnline(false);
        const QString id = u"p"_s + QString::number(n++);
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, cartonProduct(id));
        BulkInventoryAdjustment r = row(id, c.delta, c.unit);
        r.unitCostInPrimaryCurrency = c.iqdCost;
        r.purchaseCurrency = c.currency;
        r.costInSecondaryCurrency = c.usdCost;
        // Only a row in a foreign currency needs a rate; dinar rows are left without one.
        if (c.currency)
            r.exchangeRate = 1500;
        const BulkAdjustExecutionResult result = till.run(till.inventory.recordBulkMovements({r}, kShop));
        // Stops the test here, since the lookups below have nothing to find after a failed row.
        ASSERT_EQ(result.successCount, 1) << c.label;

        const std::optional<InventoryMovement> m = onlyMovementOf(till, id);
        ASSERT_TRUE(m) << c.label;
        EXPECT_EQ(m->quantityChange, c.expectedQuantity) << c.label;
        EXPECT_EQ(m->type, InventoryMovementType::adjustmentIn) << c.label;
        // The row names no reason, so this checks the default one.
        EXPECT_EQ(m->reasonCode, u"purchase"_s) << c.label;
        const std::optional<CostLayer> layer = onlyLayerOf(till, id);
        ASSERT_TRUE(layer) << c.label;
        EXPECT_EQ(layer->initialQuantity, c.expectedQuantity) << c.label;
        EXPECT_DOUBLE_EQ(layer->costInPrimaryCurrency, c.expectedLayerCost) << c.label;
        // Compares optionals: a dinar row must have no dollar cost at all, not a cost of zero.
        EXPECT_EQ(layer->costInSecondaryCurrency, c.expectedLayerUsd) << c.label;
        const Product after = *till.product(id);
        EXPECT_EQ(after.stock, c.expectedQuantity) << c.label;
        // A purchase row sets the product's cost, per piece.
        EXPECT_DOUBLE_EQ(after.costPriceInPrimaryCurrency.value_or(-1), c.expectedLayerCost) << c.label;
    }
}

TEST_F(InventoryRepositoryBulkTest, AProductMissingHereButInTheCloudIsReadFirstSoItsCartonsAreConverted)
{
    InventoryTill till(cloud, kShop);
    QVariantMap fields = cartonProduct(u"remote"_s).toFirestore();
    // The document's path already names the product, so the id has to come from there when it is
    // read.
    fields.remove(u"id"_s);
    seedProduct(u"remote"_s, fields);
    // If the product were already here, the test would pass without the cloud being read.
    ASSERT_FALSE(till.product(u"remote"_s));
    BulkInventoryAdjustment r = row(u"remote"_s, 2, kCarton);
    r.unitCostInPrimaryCurrency = 24000;
    const BulkAdjustExecutionResult result = till.run(till.inventory.recordBulkMovements({r}, kShop));
    EXPECT_EQ(result.successCount, 1);
    // Without the product's factor the row would be taken as 2 pieces at 24,000 each; with it, 48
    // pieces at 1,000.
    EXPECT_EQ(onlyMovementOf(till, u"remote"_s)->quantityChange, 48);
    EXPECT_DOUBLE_EQ(onlyLayerOf(till, u"remote"_s)->costInPrimaryCurrency, 1000);
    EXPECT_EQ(till.product(u"remote"_s)->stock, 48);
}

TEST_F(InventoryRepositoryBulkTest, ADecreaseDropsItsCostAndTakesFromTheLayers)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    // Stored with no stock, then given a layer of 10 with a known id, so the remaining quantity
    // can be checked by name. The stock is set to 10 afterwards so that product and layer agree.
    stockedProduct(till, u"p1"_s, 0, 1000);
    InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 10, 1000, 1'700'000'000, u"L1"_s));
    Product p = *till.product(u"p1"_s);
    p.stock = 10;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);

    BulkInventoryAdjustment r = row(u"p1"_s, -3);
    // A cost on a decrease has to be ignored: it must appear neither in the movement nor as the
    // product's cost, which stays at 1,000.
    r.unitCostInPrimaryCurrency = 5000;
    r.reasonCode = BulkAdjustReasonCode::damage;
    const BulkAdjustExecutionResult result = till.run(till.inventory.recordBulkMovements({r}, kShop));
    EXPECT_EQ(result.successCount, 1);
    const InventoryMovement m = *onlyMovementOf(till, u"p1"_s);
    EXPECT_EQ(m.type, InventoryMovementType::adjustmentOut);
    EXPECT_EQ(m.quantityChange, -3);
    EXPECT_FALSE(m.unitCostInPrimaryCurrency.has_value());
    EXPECT_EQ(m.reasonCode, u"damage"_s);
    // 10 - 3 = 7 left in the layer.
    EXPECT_EQ(remainingOf(till, u"L1"_s), 7);
    EXPECT_DOUBLE_EQ(till.product(u"p1"_s)->costPriceInPrimaryCurrency.value_or(-1), 1000);
}

TEST_F(InventoryRepositoryBulkTest, ZeroAndFailingRowsCountAsFailuresAndTheOtherRowsStillRun)
{
    InventoryTill till(cloud, kShop);
    // Offline, so the product "nowhere" can't be fetched and its row has to fail.
    till.machine.setOnline(false);
    stockedProduct(till, u"p1"_s, 10);
    BulkInventoryAdjustment noted = row(u"p1"_s, 5);
    noted.notes = u"فاتورة 12"_s;
    noted.extraNote = u"ناقص كرتون"_s;
    // One batch with a good row, a zero row, an unknown product and another good row. The failures
    // sit in the middle to show that they don't end the batch.
    const BulkAdjustExecutionResult result = till.run(till.inventory.recordBulkMovements(
        {noted, row(u"p1"_s, 0), row(u"nowhere"_s, 4), row(u"p1"_s, -2)}, kShop));
    EXPECT_EQ(result.successCount, 2);
    EXPECT_EQ(result.failureCount, 2);
    QList<bool> successes;
    for (const RowExecutionResult &r : result.rows)
        successes.append(r.success);
    // Results come in the order of the rows given, failures included, so a caller can match them
    // by index.
    EXPECT_EQ(successes, (QList<bool>{true, false, false, true}));
    EXPECT_EQ(result.rows[2].productId, u"nowhere"_s);
    // 10 + 5 - 2 = 13; the failed rows change nothing.
    EXPECT_EQ(till.product(u"p1"_s)->stock, 13);
    const QList<InventoryMovement> movements = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop);
    // Only the rows that succeeded leave a movement behind.
    ASSERT_EQ(movements.size(), 2);
    QStringList notes;
    // The row's notes and its extra note end up as one text with a dash between them; a movement
    // without notes is listed as "-".
    for (const InventoryMovement &m : movements)
        notes.append(m.notes.value_or(u"-"_s));
    EXPECT_TRUE(notes.contains(u"فاتورة 12 — ناقص كرتون"_s)) << notes.join(u'|').toStdString();
}

} // namespace
} // namespace norvale::test
