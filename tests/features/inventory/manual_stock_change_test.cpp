// A stock change made by hand on the embedded backend: the cap read from the store at the moment
// of the change, the reason codes that leave the cost price alone, and the purchase from a supplier
// recorded as a one-row bulk purchase with its debt and drawer payment.

#include "features/inventory/bulk_till.h"

#include "features/inventory/application/manual_stock_change.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Runs ManualStockChange on a till whose own store answers its questions about stock and cash
// sessions, so a test changes the answers by changing the till. submit() drives one request to its
// end and returns the outcome.
class ManualStockChangeTest : public InventoryRepositoryTest {
protected:
    // The services hold the till by reference and the fixture by pointer, so the returned object
    // must not outlive either.
    ManualStockChange changeOn(BulkTill &till)
    {
        ManualStockChange::Services s;
        s.controller = &till.controller;
        // Reads the product afresh at each call. A missing product gives null, which stays
        // distinct from a stock of 0.
        s.currentStock = [&till](QString id) -> QCoro::Task<std::optional<int>> {
            const std::optional<Product> p = till.product(id);
            co_return p ? std::optional<int>(p->stock) : std::nullopt;
        };
        // Reads the flag when asked, so a test can flip it between two submissions.
        s.allowsNegativeStock = [this] { return negativeAllowed; };
        s.hasOpenSession = [&till]() -> QCoro::Task<bool> {
            const std::optional<CashDrawerSession> session = co_await till.cash->getCurrentOpenSession(kShop);
            co_return session.has_value();
        };
        return ManualStockChange(std::move(s));
    }
    // The request is for p1 and names no supplier or payment; tests that need those set them on
    // the result.
    static ManualStockChange::Request request(ManualStockDirection direction, int quantity, QString reason,
                                              std::optional<double> cost = std::nullopt)
    {
        ManualStockChange::Request r;
        r.direction = direction;
        r.productId = u"p1"_s;
        r.quantity = quantity;
        r.unitCost = cost;
        r.reason = std::move(reason);
        return r;
    }
    ManualStockChange::Outcome submit(BulkTill &till, ManualStockChange::Request r)
    {
        // The temporary from changeOn lives until the end of this statement, so it outlasts the
        // coroutine that run drives to completion.
        return till.run(changeOn(till).submit(std::move(r)));
    }
    QList<CostLayer> layers(BulkTill &till) { return InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop); }
    QList<InventoryMovement> movements(BulkTill &till)
    {
        return InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop);
    }
    void shop(BulkTill &till, int stock)
    {
        // Goes offline first, so the seeding and the changes that follow happen without a
        // connection.
        till.machine.setOnline(false);
        stockedProduct(till, u"p1"_s, stock, 500);
        till.saveSupplier(u"s1"_s, 0);
    }

    bool negativeAllowed = false;
};

// Taking 10 from 4 is refused with the stored 4 in the outcome and no movement written; once
// negative stock is allowed, the same request gives 4 - 10 = -6.
TEST_F(ManualStockChangeTest, ADecreaseAboveTheStoredStockIsRefusedUnlessTheShopAllowsNegativeStock)
{
    BulkTill till(cloud, kShop);
    shop(till, 4);
    const ManualStockChange::Outcome refused = submit(till, request(ManualStockDirection::decrease, 10, u"كسر"_s));
    EXPECT_EQ(refused.kind, ManualStockChange::Outcome::Kind::overStock);
    EXPECT_EQ(refused.stock, 4);
    EXPECT_EQ(ManualStockChange::overStockMessage(refused.stock), u"الكمية أكبر من المخزون المتاح (4)"_s);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 4);
    EXPECT_TRUE(movements(till).isEmpty());

    negativeAllowed = true;
    EXPECT_EQ(submit(till, request(ManualStockDirection::decrease, 10, u"كسر"_s)).kind,
              ManualStockChange::Outcome::Kind::recorded);
    EXPECT_EQ(till.product(u"p1"_s)->stock, -6);
}

TEST_F(ManualStockChangeTest, TheCapReadsTheStockAsStoredNowNotAsFirstRead)
{
    BulkTill till(cloud, kShop);
    shop(till, 5);
    // The screen opened on 5; a sale elsewhere took it to 3 meanwhile.
    Product lowered = *till.product(u"p1"_s);
    // Saved straight to the record, so this drop to 3 adds no movement and the count below sees
    // the accepted decrease alone.
    lowered.stock = 3;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, lowered);
    const ManualStockChange::Outcome five = submit(till, request(ManualStockDirection::decrease, 5, u"سرقة"_s));
    EXPECT_EQ(five.kind, ManualStockChange::Outcome::Kind::overStock);
    EXPECT_EQ(five.stock, 3);
    // A decrease equal to the stock passes: 5 out of 3 was refused, 3 out of 3 goes through and
    // leaves 0.
    EXPECT_EQ(submit(till, request(ManualStockDirection::decrease, 3, u"سرقة"_s)).kind,
              ManualStockChange::Outcome::Kind::recorded);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 0);
    ASSERT_EQ(movements(till).size(), 1);
    EXPECT_EQ(movements(till).first().reasonCode, u"damage"_s);
}

// The product costs 500. A return of 2 at 800 gets a layer at 800 and leaves the 500 in place; a
// purchase of 1 at 1200 then sets the cost price to 1200 outright, not to an average.
TEST_F(ManualStockChangeTest, ACustomerReturnMakesItsLayerAndLeavesTheCostPriceWhileAPurchaseRewritesIt)
{
    BulkTill till(cloud, kShop);
    shop(till, 2);
    ASSERT_EQ(submit(till, request(ManualStockDirection::increase, 2, u"إرجاع من الزبون"_s, 800)).kind,
              ManualStockChange::Outcome::Kind::recorded);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 4);
    EXPECT_EQ(till.product(u"p1"_s)->costPriceInPrimaryCurrency, 500);
    // The opening stock of 2 was saved without a layer, so the one found here is the return's.
    ASSERT_EQ(layers(till).size(), 1);
    EXPECT_EQ(layers(till).first().costInPrimaryCurrency, 800);
    EXPECT_EQ(movements(till).first().reasonCode, u"returnFromCustomer"_s);

    ASSERT_EQ(submit(till, request(ManualStockDirection::increase, 1, u"شراء جديد"_s, 1200)).kind,
              ManualStockChange::Outcome::Kind::recorded);
    EXPECT_EQ(till.product(u"p1"_s)->costPriceInPrimaryCurrency, 1200);
}

// Three units at 1000 cost 3000; with 2000 paid from the drawer, 1000 stays as the supplier's
// debt. The drawer is opened before the submission because a payment without a session is refused.
TEST_F(ManualStockChangeTest, APurchaseFromASupplierRecordsTheStockTheDebtAndOneDrawerPayment)
{
    BulkTill till(cloud, kShop);
    shop(till, 0);
    till.openDrawer();
    ManualStockChange::Request r = request(ManualStockDirection::increase, 3, u"تصحيح جرد"_s, 1000);
    r.supplierId = u"s1"_s;
    r.paidNow = 2000;
    const ManualStockChange::Outcome outcome = submit(till, r);
    ASSERT_EQ(outcome.kind, ManualStockChange::Outcome::Kind::recorded);
    EXPECT_EQ(outcome.paid, 2000);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 3);
    // A supplier named makes it a purchase whatever the text: the cost price follows.
    EXPECT_EQ(till.product(u"p1"_s)->costPriceInPrimaryCurrency, 1000);
    ASSERT_EQ(layers(till).size(), 1);
    EXPECT_EQ(layers(till).first().costInPrimaryCurrency, 1000);
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 1000);
    const QList<CashMovement> payments = till.purchasePayments();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_DOUBLE_EQ(payments.first().amountInPrimaryCurrency, 2000);
    EXPECT_EQ(payments.first().relatedDocumentId, u"s1"_s);
}

TEST_F(ManualStockChangeTest, APaidPurchaseWithNoOpenSessionRecordsNothing)
{
    BulkTill till(cloud, kShop);
    shop(till, 0);
    ManualStockChange::Request r = request(ManualStockDirection::increase, 3, u"شراء جديد"_s, 1000);
    r.supplierId = u"s1"_s;
    r.paidNow = 2000;
    EXPECT_EQ(submit(till, r).kind, ManualStockChange::Outcome::Kind::noSession);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 0);
    EXPECT_TRUE(movements(till).isEmpty());
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 0);
    EXPECT_TRUE(till.purchasePayments().isEmpty());

    // Unpaid, the purchase needs no drawer: only the debt grows.
    r.paidNow = 0;
    // submit takes a copy, so r can be sent again; the whole 3 x 1000 = 3000 now goes to the debt.
    EXPECT_EQ(submit(till, r).kind, ManualStockChange::Outcome::Kind::recorded);
    EXPECT_DOUBLE_EQ(till.supplier(u"s1"_s).debtInPrimaryCurrency, 3000);
}

// The stock goes in even though the supplier entry fails, so the outcome has to differ from plain
// success and from a refusal: entering the purchase again would add the 2 units twice.
TEST_F(ManualStockChangeTest, ASupplierEntryThatFailsIsReportedWithItsBatchNotAsSuccess)
{
    BulkTill till(cloud, kShop);
    shop(till, 0);
    ManualStockChange::Request r = request(ManualStockDirection::increase, 2, u"شراء جديد"_s, 1000);
    r.supplierId = u"unknown"_s;
    const ManualStockChange::Outcome outcome = submit(till, r);
    ASSERT_EQ(outcome.kind, ManualStockChange::Outcome::Kind::supplierFailed);
    EXPECT_EQ(outcome.suppliersFailed, 1);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 2);
    // The message counts rows and suppliers apart: one row succeeded, no row failed, one supplier
    // failed. Of the batch id, the test asks for just the first 8 characters.
    const QString text = ManualStockChange::supplierFailureMessage(outcome);
    EXPECT_TRUE(text.startsWith(u"⚠️ تم تسجيل المخزون (نجاح 1 / فشل 0) لكن فشل تحميل 1 مورد. batch="_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(outcome.batchId.left(8)));
}

TEST_F(ManualStockChangeTest, APaidAmountWithoutASupplierIsRefusedBeforeAnythingIsWritten)
{
    BulkTill till(cloud, kShop);
    shop(till, 0);
    ManualStockChange::Request r = request(ManualStockDirection::increase, 2, u"شراء جديد"_s, 1000);
    r.paidNow = 500;
    // No drawer is open here either, so this also shows that the missing supplier is reported
    // ahead of the missing session.
    EXPECT_EQ(submit(till, r).kind, ManualStockChange::Outcome::Kind::needsSupplier);
    EXPECT_TRUE(movements(till).isEmpty());
}

} // namespace
} // namespace norvale::test
