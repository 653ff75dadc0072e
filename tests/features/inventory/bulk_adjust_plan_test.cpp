// The rows of the bulk stock adjustment: which may go, what the preview counts, the batch they
// become, and what an outcome does to them.

#include "features/inventory/application/bulk_adjust_plan.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Checks the bulk adjustment's plan as plain data, with no database or widgets: rows go in, and
// refusals, previews, batches and verdicts come out. The builders stack, with product() feeding
// row(), and row() feeding purchase() and decrease(). batch() turns the rows that may go into
// stock adjustments plus one charge entry per supplier, while preview() counts the same rows
// without executing them. applyOutcome() then takes that batch together with its outcome and
// removes the rows that were done. Rates are dinars per dollar throughout.
Product product(const QString &id, int stock = 10, bool hasVariants = false, std::optional<double> cost = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = u"منتج "_s + id;
    p.stock = stock;
    p.hasVariants = hasVariants;
    p.costPriceInPrimaryCurrency = cost;
    return p;
}

// The stock is copied from the product as it is now, so a later change to the product does not
// reach the row. The adjustment type stays at its default, which the tests rely on being an
// increase.
BulkRowData row(const Product &p, int quantity, const QString &currency = u"IQD"_s)
{
    BulkRowData r;
    r.productId = p.id;
    r.productName = p.name;
    r.product = p;
    r.currentStock = p.stock;
    r.quantity = quantity;
    r.currency = currency;
    return r;
}

// The cost is per unit and the paid amount is for the whole row, both in the row's own currency:
// quantity 3 at 10 with 5 paid means a charge of 30 and a payment of 5.
BulkRowData purchase(const Product &p, int quantity, double cost, const QString &supplier,
                     const QString &currency = u"IQD"_s, std::optional<double> paid = std::nullopt)
{
    BulkRowData r = row(p, quantity, currency);
    r.costPrice = cost;
    r.supplierId = supplier;
    r.supplierName = u"مورد "_s + supplier;
    r.paidAmount = paid;
    return r;
}

struct ValidCase {
    const char *name;
    BulkRowData row;
    bool variantsEnabled;
    bool allowsNegative;
    bool valid;
};

class BulkAdjustPlanValidTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(BulkAdjustPlanValidTest, KeepsExactlyTheRowsThatMayGo)
{
    const ValidCase &c = GetParam();
    BulkAdjustPlan plan;
    plan.shop.variantsEnabled = c.variantsEnabled;
    plan.shop.allowsNegativeStock = c.allowsNegative;
    // A blank row stands in front, so a row that may go has to be reported as index 1. The answer
    // is therefore a position in plan.rows, not a position among the valid rows.
    plan.rows = {BulkRowData{}, c.row};
    EXPECT_EQ(plan.validRowIndices(), c.valid ? QList<int>{1} : QList<int>{}) << c.name;
    EXPECT_EQ(plan._getValidRows().size(), c.valid ? 1 : 0);
}

// Keeps the product id but drops the record itself, to show that an id alone is not enough for a
// row to go.
BulkRowData withoutProductRecord()
{
    BulkRowData r = row(product(u"p"_s), 2);
    r.product.reset();
    return r;
}

// The quantity stays positive and the type carries the direction. The batch later turns it into a
// negative delta.
BulkRowData decrease(int quantity, int stock)
{
    BulkRowData r = row(product(u"p"_s, stock), quantity);
    r.adjustmentType = BulkRowData::kDecrease;
    return r;
}

// The product and the row's copied stock both say 100, so only the variant's own stock can refuse
// the row: 3 against 2 must fail although 100 would cover it.
BulkRowData variantDecrease(int quantity, int variantStock)
{
    BulkRowData r = decrease(quantity, 100);
    r.product->hasVariants = true;
    ProductVariant v;
    v.id = u"v1"_s;
    v.stock = variantStock;
    r.variant = v;
    r.variantId = v.id;
    return r;
}

// Most cases come in pairs that differ in one thing. A decrease of 5 from 5 may go and 6 from 5
// may not, unless the shop allows negative stock. The same row without a variant is refused only
// where the shop has variants enabled.
INSTANTIATE_TEST_SUITE_P(
    Rows, BulkAdjustPlanValidTest,
    ::testing::Values(ValidCase{"quantity 2", row(product(u"p"_s), 2), false, false, true},
                      ValidCase{"quantity 0", row(product(u"p"_s), 0), false, false, false},
                      ValidCase{"negative quantity", row(product(u"p"_s), -3), false, false, false},
                      ValidCase{"no product", BulkRowData{}, false, false, false},
                      ValidCase{"id without record", withoutProductRecord(), false, false, false},
                      ValidCase{"clothing, variant missing", row(product(u"p"_s, 5, true), 2), true, false, false},
                      ValidCase{"grocery, variant missing", row(product(u"p"_s, 5, true), 2), false, false, true},
                      ValidCase{"decrease within stock", decrease(5, 5), false, false, true},
                      ValidCase{"decrease above stock", decrease(6, 5), false, false, false},
                      ValidCase{"decrease above stock, negative allowed", decrease(6, 5), false, true, true},
                      ValidCase{"decrease above the variant's stock", variantDecrease(3, 2), true, false, false},
                      ValidCase{"decrease within the variant's stock", variantDecrease(2, 2), true, false, true}));

TEST(BulkAdjustPlanTest, AMissingVariantAnswersBothButtons)
{
    BulkAdjustPlan plan;
    plan.shop.variantsEnabled = true;
    // With quantity 0 the row could not go anyway. The missing variant is still what gets named,
    // so it takes precedence over having nothing to preview or execute.
    plan.rows = {row(product(u"p"_s, 5, true), 0)};
    EXPECT_TRUE(plan._hasRowsMissingVariantSelection());
    EXPECT_EQ(plan.refusal(false), BulkAdjustPlan::kNeedsVariant);
    EXPECT_EQ(plan.refusal(true), BulkAdjustPlan::kNeedsVariant);
    plan.shop.variantsEnabled = false;
    // A blank row has no product, so no variant can be missing from it. The two buttons now give
    // different answers: refusal(false) speaks for the preview and refusal(true) for the
    // execution.
    plan.rows = {BulkRowData{}};
    EXPECT_FALSE(plan._hasRowsMissingVariantSelection());
    EXPECT_EQ(plan.refusal(false), BulkAdjustPlan::kNothingToPreview);
    EXPECT_EQ(plan.refusal(true), BulkAdjustPlan::kNothingToExecute);
}

TEST(BulkAdjustPlanTest, ADecreaseAboveTheStockIsNamed)
{
    BulkAdjustPlan plan;
    // Both quantities are above the stock of 4, so the message and the preview each count 2.
    plan.rows = {decrease(9, 4), decrease(7, 4)};
    EXPECT_EQ(plan.refusal(true), u"⚠️ 2 صف نقصان أكبر من المخزون"_s);
    EXPECT_EQ(plan.preview(1500).overStock, 2);
    // The stock as last delivered counts, not the copy taken when the row was filled.
    plan.products = {product(u"p"_s, 8)};
    // With a delivered stock of 8, the decrease of 9 is still too much but the 7 now fits, which
    // leaves index 1. Judged by the copied 4, neither row would go.
    EXPECT_EQ(plan.validRowIndices(), QList<int>{1});
}

TEST(BulkAdjustPlanTest, ADecreaseRowCarriesNoMoney)
{
    BulkAdjustPlan plan;
    BulkRowData r = purchase(product(u"p"_s, 50), 4, 12, u"s1"_s, u"USD"_s, 7);
    // The type is set on the field directly. setAdjustmentType() would empty the supplier and the
    // paid amount, and then the test could not show that batch() leaves them out by itself.
    r.adjustmentType = BulkRowData::kDecrease;
    r.expiryDate = Timestamp::fromMillis(1'800'000'000'000);
    plan.rows = {r};
    const BulkAdjustPlan::Batch b = plan.batch(1300);
    ASSERT_EQ(b.adjustments.size(), 1);
    const BulkInventoryAdjustment &a = b.adjustments[0];
    EXPECT_EQ(a.delta, -4);
    EXPECT_FALSE(a.unitCostInPrimaryCurrency);
    EXPECT_FALSE(a.supplierId);
    EXPECT_FALSE(a.paidAmount);
    EXPECT_FALSE(a.expiryDate);
    // The row's own cost and the rate still travel with the adjustment. What is dropped is
    // whatever would make it a purchase: the primary unit cost, supplier, payment and expiry.
    EXPECT_EQ(a.costInSecondaryCurrency, 12.0);
    EXPECT_EQ(a.exchangeRate, 1300.0);
    EXPECT_TRUE(b.entries.isEmpty());
}

TEST(BulkAdjustPlanTest, StockFoundIsNoPurchase)
{
    BulkAdjustPlan plan;
    BulkRowData r = purchase(product(u"p"_s), 3, 2000, u"s1"_s);
    // Found stock raises the count and keeps its unit cost of 2000, but nobody is charged for it,
    // even though the row names a supplier.
    r.reasonCode = BulkAdjustReasonCode::stockFound;
    plan.rows = {r};
    const BulkAdjustPlan::Batch b = plan.batch(1500);
    ASSERT_EQ(b.adjustments.size(), 1);
    EXPECT_EQ(b.adjustments[0].unitCostInPrimaryCurrency, 2000.0);
    EXPECT_FALSE(b.adjustments[0].supplierId);
    EXPECT_TRUE(b.entries.isEmpty());
    const BulkAdjustPlan::Preview p = plan.preview(1500);
    EXPECT_EQ(p.nonPurchaseRows, 1);
    EXPECT_EQ(p.purchaseRows, 0);
}

class BulkAdjustPlanRateTest : public ::testing::TestWithParam<double> {};

TEST_P(BulkAdjustPlanRateTest, ADollarPurchaseIsChargedInDinarsAndKeepsItsDollars)
{
    const double r = GetParam();
    BulkAdjustPlan plan;
    // Three units at $10 with $5 paid. At 1310 the supplier is charged 39,300 dinars and credited
    // 6,550; at 1500 it is 45,000 and 7,500.
    plan.rows = {purchase(product(u"p"_s), 3, 10, u"s1"_s, u"USD"_s, 5)};
    const BulkAdjustPlan::Batch b = plan.batch(r);
    ASSERT_EQ(b.adjustments.size(), 1);
    EXPECT_DOUBLE_EQ(*b.adjustments[0].unitCostInPrimaryCurrency, 10 * r);
    EXPECT_EQ(b.adjustments[0].purchaseCurrency, u"USD"_s);
    ASSERT_EQ(b.entries.size(), 1);
    const SupplierAdjustment &e = b.entries[0];
    EXPECT_EQ(e.supplierId, u"s1"_s);
    EXPECT_DOUBLE_EQ(e.charge, 30 * r);
    EXPECT_DOUBLE_EQ(e.paid, 5 * r);
    EXPECT_EQ(e.currency, u"USD"_s);
    // The dollar amounts are kept beside the converted ones, together with the rate used, so the
    // entry can be read in either currency.
    EXPECT_EQ(e.origCharge, 30.0);
    EXPECT_EQ(e.origPaid, 5.0);
    EXPECT_EQ(e.rate, r);
    const BulkAdjustPlan::Preview p = plan.preview(r);
    EXPECT_DOUBLE_EQ(p.chargeIqd, 30 * r);
    EXPECT_DOUBLE_EQ(p.chargeUsd, 30);
    EXPECT_DOUBLE_EQ(p.paidUsd, 5);
}

// 1500 is also the fallback rate, so a plan that ignored the rate it is given would still pass
// with it. 1310 rules that out.
INSTANTIATE_TEST_SUITE_P(Rates, BulkAdjustPlanRateTest, ::testing::Values(1310.0, 1500.0));

TEST(BulkAdjustPlanTest, NoRateGives1500)
{
    EXPECT_EQ(BulkAdjustPlan::rateOr(std::nullopt), 1500);
    // A rate of 0 counts as no rate. Used as it stands, it would make dinar charges zero and break
    // the division that turns dinars into dollars.
    EXPECT_EQ(BulkAdjustPlan::rateOr(0), 1500);
    EXPECT_EQ(BulkAdjustPlan::rateOr(1460), 1460);
}

TEST(BulkAdjustPlanTest, OneSupplierInTwoCurrenciesIsOneDollarEntry)
{
    BulkAdjustPlan plan;
    plan.rows = {purchase(product(u"a"_s), 2, 1000, u"s1"_s, u"IQD"_s, 500),
                 purchase(product(u"b"_s), 1, 4, u"s1"_s, u"USD"_s, 1)};
    const BulkAdjustPlan::Batch b = plan.batch(1500);
    ASSERT_EQ(b.entries.size(), 1);
    EXPECT_EQ(b.entries[0].currency, u"USD"_s);
    // The dinar row gives 2 × 1000 and the dollar row 1 × 4 × 1500, 8000 together. The payments
    // add up the same way, 500 + 1500.
    EXPECT_DOUBLE_EQ(b.entries[0].charge, 2000 + 6000);
    EXPECT_DOUBLE_EQ(b.entries[0].paid, 500 + 1500);
    // Only the dollar row counts towards the original charge. The 2000 dinars are not converted
    // into it.
    EXPECT_EQ(b.entries[0].origCharge, 4.0);
    const BulkAdjustPlan::Preview p = plan.preview(1500);
    EXPECT_TRUE(p.mixedCurrency);
    ASSERT_EQ(p.suppliers.size(), 1);
    EXPECT_EQ(p.suppliers[0].rows, 2);
    EXPECT_EQ(p.suppliers[0].name, u"مورد s1"_s);
}

TEST(BulkAdjustPlanTest, PreviewAndExecutionAgreeOnARowCostedZero)
{
    BulkAdjustPlan plan;
    // A cost of 0 falls back to the product's own cost, so the first row is charged 2 × 700 =
    // 1400. The second product has none, so the row is counted as without cost and its supplier
    // gets no entry.
    plan.rows = {purchase(product(u"a"_s, 10, false, 700), 2, 0, u"s1"_s),
                 purchase(product(u"b"_s), 2, 0, u"s2"_s)};
    const BulkAdjustPlan::Preview p = plan.preview(1500);
    const BulkAdjustPlan::Batch b = plan.batch(1500);
    EXPECT_EQ(p.withoutCost, 1);
    EXPECT_EQ(b.withoutCost, 1);
    ASSERT_EQ(b.entries.size(), 1);
    EXPECT_DOUBLE_EQ(b.entries[0].charge, 1400);
    EXPECT_DOUBLE_EQ(p.chargeIqd, 1400);
    // Both rows still move stock.
    EXPECT_EQ(b.adjustments.size(), 2);
}

TEST(BulkAdjustPlanTest, AProductCostIsTakenIntoTheRowsCurrency)
{
    BulkAdjustPlan plan;
    // The currency is set before the row is added, because a new row takes over the plan's
    // currency at that moment.
    plan.currency = u"USD"_s;
    plan._addEmptyRow();
    Product p = product(u"p"_s, 7, false, 15000);
    p.pricesIqd.insert(u"cost"_s, 15000);
    p.purchaseUnit = u"كرتونة"_s;
    p.unit = u"قطعة"_s;
    plan.pickProduct(0, p, 1500);
    // 15,000 dinars at 1500 become $10 in the row.
    EXPECT_EQ(plan.rows[0].costPrice, 10.0);
    EXPECT_EQ(plan.rows[0].currentStock, 7);
    // The purchase unit wins over the ordinary unit when the product has both.
    EXPECT_EQ(plan.rows[0].unit, u"كرتونة"_s);
    // The execution's fallback is converted the same way: $10 × 2 is 30,000 dinars, not 45 million.
    plan.rows[0].costPrice = 0;
    plan.rows[0].quantity = 2;
    plan.pickSupplier(0, u"s1"_s, u"مورد"_s);
    const BulkAdjustPlan::Batch b = plan.batch(1500);
    ASSERT_EQ(b.entries.size(), 1);
    EXPECT_DOUBLE_EQ(b.entries[0].charge, 30000);
    EXPECT_EQ(b.entries[0].origCharge, 20.0);
}

TEST(BulkAdjustPlanTest, AVariantCostFillsOnlyAnEmptyCost)
{
    BulkAdjustPlan plan;
    plan.rows = {row(product(u"p"_s, 3, true), 1), row(product(u"q"_s, 3, true), 1)};
    plan.rows[1].costPrice = 900;
    ProductVariant v;
    v.id = u"v"_s;
    v.stock = 4;
    v.costPriceInPrimaryCurrency = 2500;
    plan.pickVariant(0, v, 1500);
    plan.pickVariant(1, v, 1500);
    // Row 0 had no cost and takes the variant's 2500, and its stock becomes the variant's 4 in
    // place of the product's 3. Row 1 keeps the 900 already entered.
    EXPECT_EQ(plan.rows[0].costPrice, 2500.0);
    EXPECT_EQ(plan.rows[0].currentStock, 4);
    EXPECT_EQ(plan.rows[1].costPrice, 900.0);
}

TEST(BulkAdjustPlanTest, ACurrencySwitchKeepsEachRowsValue)
{
    BulkAdjustPlan plan;
    plan._addEmptyRow();
    plan.rows[0].costPrice = 15000;
    plan.rows[0].paidAmount = 3000;
    // Both amounts are converted, not just relabelled: 15,000 / 1500 = 10 and 3000 / 1500 = 2.
    plan.setCurrency(u"USD"_s, 1500);
    EXPECT_EQ(plan.rows[0].currency, u"USD"_s);
    EXPECT_EQ(plan.rows[0].costPrice, 10.0);
    EXPECT_EQ(plan.rows[0].paidAmount, 2.0);
    plan._addEmptyRow();
    EXPECT_EQ(plan.rows[1].currency, u"USD"_s);
    plan.rows[0].costPrice = 3.337;
    plan.setCurrency(u"IQD"_s, 1500);
    // 3.337 × 1500 is 5005.5, and dinars are kept whole, hence 5006. The paid amount comes back to
    // exactly 3000.
    EXPECT_EQ(plan.rows[0].costPrice, 5006.0);
    EXPECT_EQ(plan.rows[0].paidAmount, 3000.0);
}

TEST(BulkAdjustPlanTest, ADollarShopsDinarRowIsDividedByTheRate)
{
    BulkAdjustPlan plan;
    plan.shop.primaryCurrency = u"USD"_s;
    // The shop's primary currency is the dollar here, so the conversion runs the other way: 15,000
    // / 1500 = 10 per unit, 20 for two, and 3000 / 1500 = 2 paid.
    plan.rows = {purchase(product(u"p"_s), 2, 15000, u"s1"_s, u"IQD"_s, 3000)};
    const BulkAdjustPlan::Batch b = plan.batch(1500);
    EXPECT_DOUBLE_EQ(*b.adjustments[0].unitCostInPrimaryCurrency, 10);
    ASSERT_EQ(b.entries.size(), 1);
    EXPECT_DOUBLE_EQ(b.entries[0].charge, 20);
    EXPECT_DOUBLE_EQ(b.entries[0].paid, 2);
}

TEST(BulkAdjustPlanTest, ADecreaseEmptiesTheSupplierAndPaidAmount)
{
    BulkAdjustPlan plan;
    plan.rows = {purchase(product(u"p"_s), 2, 100, u"s1"_s, u"IQD"_s, 50)};
    plan.setAdjustmentType(0, BulkRowData::kDecrease);
    // Switching back restores nothing. The supplier and payment were emptied on the way to a
    // decrease, so the row still has quantity and cost but charges nobody.
    plan.setAdjustmentType(0, BulkRowData::kIncrease);
    EXPECT_FALSE(plan.rows[0].resolvedSupplierId());
    EXPECT_FALSE(plan.rows[0].paidAmount);
    EXPECT_TRUE(plan.batch(1500).entries.isEmpty());
}

// The flags follow the order of the batch's adjustments, not of the plan's rows. The counts are
// derived from them, so the two cannot disagree.
BulkAdjustBatchOutcome outcome(QList<bool> rows, int suppliersApplied = 0, int suppliersFailed = 0)
{
    BulkAdjustBatchOutcome o;
    o.batchId = u"0123456789abcdef"_s;
    BulkAdjustExecutionResult r;
    for (bool ok : rows) {
        // All results carry the same product id "p", which none of the fixture's rows has. Results
        // can therefore be matched to rows only by their position in the batch.
        r.rows.append(RowExecutionResult{u"p"_s, std::nullopt, ok});
        ok ? ++r.successCount : ++r.failureCount;
    }
    o.result = r;
    o.suppliersApplied = suppliersApplied;
    o.suppliersFailed = suppliersFailed;
    return o;
}

// Four rows, the second one blank, give a batch of three adjustments that stand for rows 0, 2 and
// 3. Batch positions and row positions differ on purpose, so a mix-up removes the wrong row.
class BulkAdjustPlanOutcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plan.rows = {purchase(product(u"a"_s), 1, 10, u"s1"_s), BulkRowData{}, purchase(product(u"b"_s), 2, 10, u"s1"_s),
                     purchase(product(u"c"_s), 3, 10, u"s1"_s)};
        batch = plan.batch(1500);
    }
    // Shows a row without a product as "-", so the blank row can be seen to survive.
    QList<QString> ids() const
    {
        QList<QString> out;
        for (const BulkRowData &r : plan.rows)
            out.append(r.productId.value_or(u"-"_s));
        return out;
    }
    BulkAdjustPlan plan;
    BulkAdjustPlan::Batch batch;
};

TEST_F(BulkAdjustPlanOutcomeTest, AllDoneCloses)
{
    const BulkAdjustPlan::Verdict v = plan.applyOutcome(batch, outcome({true, true, true}, 1));
    EXPECT_EQ(v.message, u"✅ اتنفّذت 3 عملية + 1 مورد"_s);
    EXPECT_TRUE(v.close);
}

TEST_F(BulkAdjustPlanOutcomeTest, AnErrorKeepsTheRows)
{
    BulkAdjustBatchOutcome o;
    o.error = u"الشبكة مقطوعة"_s;
    const BulkAdjustPlan::Verdict v = plan.applyOutcome(batch, o);
    EXPECT_EQ(v.message, u"⚠️ فشل تنفيذ الدفعة — الشبكة مقطوعة"_s);
    EXPECT_FALSE(v.close);
    // Nothing is known to have been recorded, so all four rows stay, the blank one included, ready
    // for another attempt.
    EXPECT_EQ(plan.rows.size(), 4);
}

TEST_F(BulkAdjustPlanOutcomeTest, AWholeFailureIsNoSuccess)
{
    BulkAdjustBatchOutcome o;
    // Neither an error nor any row result is set. That must still count as a failure, and only the
    // start of the message is checked because no error text was supplied.
    o.batchId = u"x"_s;
    const BulkAdjustPlan::Verdict v = plan.applyOutcome(batch, o);
    EXPECT_FALSE(v.success);
    EXPECT_FALSE(v.close);
    EXPECT_TRUE(v.message.startsWith(u"⚠️ فشل تنفيذ الدفعة — "_s));
    EXPECT_EQ(plan.rows.size(), 4);
}

TEST_F(BulkAdjustPlanOutcomeTest, APartialBatchLeavesOnlyTheFailedRows)
{
    // The false stands at batch position 1, which is row 2, product b. Products a and c are done
    // and leave the plan; the blank row was never in the batch and stays.
    const BulkAdjustPlan::Verdict v = plan.applyOutcome(batch, outcome({true, false, true}));
    EXPECT_EQ(v.message, u"⚠️ تم تسجيل المخزون (نجاح 2 / فشل 1)"_s);
    EXPECT_FALSE(v.close);
    EXPECT_EQ(ids(), (QList<QString>{u"-"_s, u"b"_s}));
    // A second execution records only the row left.
    const BulkAdjustPlan::Batch again = plan.batch(1500);
    // If the done rows had stayed, a second execution would move the stock of a and c twice.
    ASSERT_EQ(again.adjustments.size(), 1);
    EXPECT_EQ(again.adjustments[0].productId, u"b"_s);
}

TEST_F(BulkAdjustPlanOutcomeTest, FailedSuppliersNameTheBatch)
{
    // The stock went through and only the supplier charge failed. The three rows leave the plan,
    // so repeating cannot move stock again, but it stays open with the first eight characters of
    // the batch id in the message.
    const BulkAdjustPlan::Verdict v = plan.applyOutcome(batch, outcome({true, true, true}, 0, 1));
    EXPECT_EQ(v.message,
              u"⚠️ تم تسجيل المخزون (نجاح 3 / فشل 0) لكن فشل تحميل 1 مورد. batch=01234567 — تواصل مع الدعم"_s);
    EXPECT_FALSE(v.close);
    EXPECT_EQ(ids(), QList<QString>{u"-"_s});
}

} // namespace
} // namespace norvale::test
