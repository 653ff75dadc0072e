// Returns booked end to end on the embedded backend: each way a refund is settled, offline and
// then synced, whole units given back, faults at every step, and returns made on another machine.

#include "features/returns/return_fixture.h"

#include "core/cloud/cloud_path.h"
#include "features/clients/data/client_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST_F(ReturnControllerTest, ACashSaleIsPaidBackFromTheOpenSessionOfflineAndOnline)
{
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        // Each pass has its own cloud and till, so the stock, session and returns of the offline
        // pass can't leak into the online one.
        SharedCloud own{clock};
        norvale::waitFor(own.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        ReturnTill till(own, kShop);
        till.machine.setOnline(false);
        product(till, u"P"_s, 10);
        const QString session = openSession(till);
        mirror(till, own);
        const Sale sale = sellAndOpen(till, request({line(u"P"_s, 4)}, 10000, 10000, {payment(u"cash"_s, 10000)}));
        // The sale itself is made offline and synced here in both passes. What differs is the
        // connection while the return is booked, set two lines further down.
        till.machine.setOnline(true);
        ASSERT_TRUE(till.synced());
        till.machine.setOnline(online);
        // One of four units sold for 10000, so the refund is 10000 / 4 = 2500.
        till.returnController->updateReturnQuantity(sale.items[0], 1);
        EXPECT_DOUBLE_EQ(till.returnController->state().totalRefundAmount, 2500);

        ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
        EXPECT_TRUE(till.returnController->state().isSuccess);
        const QList<CashMovement> refunds = refundsOf(till);
        ASSERT_EQ(refunds.size(), 1);
        EXPECT_DOUBLE_EQ(refunds[0].amountIqd, 2500);
        EXPECT_DOUBLE_EQ(refunds[0].amountInPrimaryCurrency, 2500);
        EXPECT_EQ(refunds[0].reason, u"Return for sale #"_s + sale.id->toUpper());
        EXPECT_EQ(refunds[0].sessionId, session);
        EXPECT_DOUBLE_EQ(CashDrawerLocalRecords(*till.machine.local).getCashDrawerSession(kShop, session)->totalRefundsIqd,
                         2500);
        // Ten in stock, four sold, one given back: 10 - 4 + 1 = 7, and the two counts have to
        // agree on it.
        EXPECT_EQ(stockOf(till, u"P"_s), 7);
        EXPECT_EQ(remaining(till, u"P"_s), 7);
        const ReturnTransaction stored = storedReturns(till).value(0);
        EXPECT_EQ(stored.refundSettlement, u"cash"_s);
        EXPECT_EQ(stored.refundInCashInPrimaryCurrency, 2500);
        EXPECT_EQ(stored.refundToDebtInPrimaryCurrency, 0);
        EXPECT_EQ(stored.cashDrawerSessionId, session);
        // One unit's cost of 1000 comes back with it, so the cost left on the sale is that of
        // three units, 3000, while its refunded amount rises to 2500.
        EXPECT_DOUBLE_EQ(*stored.refundedCogsInPrimaryCurrency, 1000);
        EXPECT_EQ(till.sessionRefreshes, 1);
        const Sale after = storedSale(till, *sale.id);
        EXPECT_TRUE(after.hasReturns);
        EXPECT_DOUBLE_EQ(after.refundedInPrimaryCurrency, 2500);
        EXPECT_DOUBLE_EQ(after.costInPrimaryCurrency, 3000);

        // In the offline pass the return first reaches the cloud here. From this line on both
        // passes must show the same cloud state: the sale's refund and cost, the product's stock
        // and the return itself.
        till.machine.setOnline(true);
        ASSERT_TRUE(till.synced());
        const QVariantMap cloudSale = *norvale::waitFor(own.trusted().get(shopPath({u"sales"_s, *sale.id}))).data();
        EXPECT_TRUE(cloudSale.value(u"returnIds"_s).toList().contains(*stored.id));
        EXPECT_DOUBLE_EQ(cloudSale.value(u"refundedInPrimaryCurrency"_s).toDouble(), 2500);
        EXPECT_DOUBLE_EQ(cloudSale.value(u"costInPrimaryCurrency"_s).toDouble(), 3000);
        const QVariantMap cloudProduct = *norvale::waitFor(own.trusted().get(shopPath({u"products"_s, u"P"_s}))).data();
        EXPECT_EQ(cloudProduct.value(u"stock"_s).toInt(), 7);
        const DocumentSnapshot cloudReturn = norvale::waitFor(own.trusted().get(shopPath({u"returns"_s, *stored.id})));
        ASSERT_TRUE(cloudReturn.exists());
        EXPECT_EQ(cloudReturn.data()->value(u"status"_s), u"completed"_s);
        EXPECT_EQ(ReturnTransaction::fromFirestore(cloudReturn).refundInCashInPrimaryCurrency, 2500);
    }
}

// The debt goes down by what the sale still owes, at most what the client owes here; the rest
// comes out of the drawer.
struct DebtCase {
    const char *name;
    QList<double> returned;       // quantities of the 10 x 1000 line, one return each
    std::optional<double> debtAfterSale;  // the client's debt set after the sale (a payment elsewhere)
    // This list and the next run parallel to returned. The two parts add up to that return's
    // refund: the second return of "3000 then 7000" has 3000 against the debt and 4000 in cash,
    // 7000 together.
    QList<double> debtParts;
    QList<double> cashParts;
    double debtAtEnd;
};

TEST_F(ReturnControllerTest, ARefundGoesAgainstWhatTheSaleStillOwesAndTheRestInCash)
{
    const DebtCase cases[] = {
        {"returned whole", {10}, std::nullopt, {6000}, {4000}, 0},
        {"3000 then 7000", {3, 7}, std::nullopt, {3000, 3000}, {0, 4000}, 0},
        {"the client owes less than the sale", {10}, 2000, {2000}, {8000}, 0},
    };
    for (const DebtCase &c : cases) {
        SCOPED_TRACE(c.name);
        SharedCloud own{clock};
        norvale::waitFor(own.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        ReturnTill till(own, kShop);
        till.machine.setOnline(false);
        priced(till, u"P"_s, 1000);
        client(till, u"C"_s);
        openSession(till);
        mirror(till, own);
        // Of 10000 the client pays 4000 and owes 6000. Returned whole, 6000 goes against the debt
        // and 4000 is paid in cash. Returned as 3 and 7, the first takes 3000 off the debt, and
        // the second takes the last 3000 and pays 4000.
        const Sale sale = sellAndOpen(
            till, request({line(u"P"_s, 10, 1000)}, 10000, 4000, {payment(u"cash"_s, 4000)}, u"C"_s));
        EXPECT_DOUBLE_EQ(debtOf(till, u"C"_s), 6000);
        // Lowers the client's debt to 2000 while the sale still owes 6000. The smaller figure
        // limits the debt part, so the refund of 10000 splits into 2000 and 8000 in cash.
        if (c.debtAfterSale) {
            Client changed = *ClientLocalRecords(*till.machine.local).getClient(kShop, u"C"_s);
            changed.debtInPrimaryCurrency = *c.debtAfterSale;
            ClientLocalRecords(*till.machine.local).saveClient(kShop, changed);
        }
        for (qsizetype i = 0; i < c.returned.size(); ++i) {
            // The sale is read again before every return, since the one before changed its
            // refunded amount. With the old copy the second return would count 6000 as still owed
            // instead of 3000.
            till.returnController->setOriginalSale(storedSale(till, *sale.id));
            till.returnController->updateReturnQuantity(sale.items[0], c.returned[i]);
            ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
            const ReturnTransaction r = storedReturns(till).last();
            EXPECT_EQ(r.refundToDebtInPrimaryCurrency, c.debtParts[i]);
            EXPECT_EQ(r.refundInCashInPrimaryCurrency, c.cashParts[i]);
            // A return with a debt part is marked "debt" even when the cash part is larger, as
            // with 2000 against 8000.
            EXPECT_EQ(r.refundSettlement, c.debtParts[i] > 0 ? u"debt"_s : u"cash"_s);
        }
        EXPECT_NEAR(debtOf(till, u"C"_s), c.debtAtEnd, 0.001);
        double cash = 0;
        for (const CashMovement &m : refundsOf(till))
            cash += m.amountInPrimaryCurrency;
        double expectedCash = 0;
        for (double part : c.cashParts)
            expectedCash += part;
        EXPECT_DOUBLE_EQ(cash, expectedCash);
        // Whether in one return or two, the ten units come back in every case, so the stock ends
        // where it stood before the sale.
        EXPECT_EQ(stockOf(till, u"P"_s), 20);
        till.machine.setOnline(true);
        ASSERT_TRUE(till.synced());
        const DocumentSnapshot cloudClient = norvale::waitFor(own.trusted().get(shopPath({u"clients"_s, u"C"_s})));
        // The case with a changed debt is left out, because that figure was set by hand in the
        // local records and not by a booked payment.
        if (!c.debtAfterSale) {
            EXPECT_NEAR(cloudClient.data()->value(u"debtInPrimaryCurrency"_s).toDouble(), 0, 0.001)
                << "the cloud's debt never goes below what the device holds";
        }
    }
}

TEST_F(ReturnControllerTest, ARefundWhollyAgainstTheDebtNeedsNoSession)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"P"_s, 10);
    client(till, u"C"_s);
    mirror(till);
    // Nothing is paid, so the client owes the full 10000, and no session is opened in this test.
    // Returning one unit takes 10000 / 4 = 2500 off the debt and leaves 7500, with no cash
    // movement and no session id on the return.
    const Sale sale = sellAndOpen(till, request({line(u"P"_s, 4)}, 10000, 0, {}, u"C"_s));
    settle(till);
    till.returnController->updateReturnQuantity(sale.items[0], 1);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    EXPECT_DOUBLE_EQ(debtOf(till, u"C"_s), 7500);
    EXPECT_TRUE(refundsOf(till).isEmpty());
    const ReturnTransaction r = storedReturns(till).value(0);
    EXPECT_EQ(r.refundSettlement, u"debt"_s);
    EXPECT_FALSE(r.cashDrawerSessionId);
    expectBooked(till, sale, 2500);
}

TEST_F(ReturnControllerTest, CashWithoutASessionIsRefusedWithTheSessionPromptsErrorAndNothingWritten)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"P"_s, 10);
    const Sale sale = sellAndOpen(till, request({line(u"P"_s, 4)}, 10000, 10000, {payment(u"cash"_s, 10000)}));
    till.returnController->updateReturnQuantity(sale.items[0], 2);
    // A text of what the till has stored, taken before the attempt. Finding the same text
    // afterwards shows that the refusal wrote nothing.
    const QString before = everything(till);
    EXPECT_FALSE(till.process());
    const ReturnState &state = till.returnController->state();
    ASSERT_TRUE(state.error);
    EXPECT_TRUE(state.error->contains(u"جلسة درج"_s)) << state.error->toStdString();
    // The chosen line survives the refusal and loading has ended, so the user can confirm again
    // without picking the items anew.
    EXPECT_EQ(state.itemsToReturn.size(), 1);
    EXPECT_FALSE(state.isLoading);
    EXPECT_EQ(everything(till), before);

    // The prompt opens a session and the same confirmation goes through once.
    openSession(till);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    EXPECT_EQ(storedReturns(till).size(), 1);
    // The refused attempt left no trace in the stock: 10 - 4 + 2 = 8.
    EXPECT_EQ(stockOf(till, u"P"_s), 8);
}

TEST_F(ReturnControllerTest, TheTypedAmountIsWhatIsStoredAndSettled)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"P"_s, 10);
    openSession(till);
    // Four units at 2500 make 10000, and ten percent off leaves the 9000 that is paid.
    CartItem discounted = line(u"P"_s, 4);
    discounted.appliedDiscount = Discount{};
    discounted.appliedDiscount->type = DiscountType::percentage;
    discounted.appliedDiscount->value = 10;
    mirror(till);
    const Sale sale = sellAndOpen(till, request({discounted}, 9000, 9000, {payment(u"cash"_s, 9000)}));
    settle(till);
    till.returnController->updateReturnQuantity(sale.items[0], 2);
    // Two of four units are worth half of the discounted 9000, so 4500 and not the undiscounted
    // 5000.
    EXPECT_DOUBLE_EQ(till.returnController->state().totalRefundAmount, 4500);
    till.returnController->setManualRefundAmount(3000);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    const ReturnTransaction r = storedReturns(till).value(0);
    // The typed 3000 replaces the computed 4500 in the stored return as well as in the cash
    // movement. The sale is in the primary currency, so the original amount is the same number.
    EXPECT_DOUBLE_EQ(r.refundAmountInPrimaryCurrency, 3000);
    EXPECT_DOUBLE_EQ(r.originalRefundAmount, 3000);
    ASSERT_EQ(refundsOf(till).size(), 1);
    EXPECT_DOUBLE_EQ(refundsOf(till)[0].amountInPrimaryCurrency, 3000);
    expectBooked(till, sale, 3000);
}

TEST_F(ReturnControllerTest, ADollarSaleIsReturnedInDinarsAndPaidBackInDollars)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    // Set before the sale, because the sale is made at this rate: 10 dollars x 1450 = 14500
    // dinars.
    till.rate = 1450;
    product(till, u"P"_s, 10);
    const QString session = openSession(till);
    CartItem dollars = line(u"P"_s, 1);
    dollars.pricesUsd = {{u"retail"_s, 10}};
    dollars.selectedCurrency = u"USD"_s;
    Sale sale = *till.complete(request({dollars}, 14500, 14500, {payment(u"cash"_s, 14500)}));
    sale = storedSale(till, *sale.id);
    // The stored sale is marked as a dollar transaction and saved again before the controller gets
    // it; this is what makes the refund leave the drawer in dollars.
    sale.transactionCurrency = u"USD"_s;
    SaleLocalRecords(*till.machine.local).saveSale(kShop, sale);
    mirror(till);
    settle(till);
    // At the new rate ten dollars would come to 16000, so the 14500 expected below shows which
    // rate was used.
    till.rate = 1600;  // the shop's rate now: the sale's own stands
    till.returnController->setOriginalSale(sale);
    till.returnController->updateReturnQuantity(sale.items[0], 1);
    EXPECT_DOUBLE_EQ(till.returnController->state().totalRefundAmount, 14500);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    const ReturnTransaction r = storedReturns(till).value(0);
    EXPECT_DOUBLE_EQ(r.refundAmountInPrimaryCurrency, 14500);
    EXPECT_DOUBLE_EQ(r.originalRefundAmount, 10);
    EXPECT_EQ(r.transactionCurrencyOfRefund, u"USD"_s);
    const QList<CashMovement> refunds = refundsOf(till);
    ASSERT_EQ(refunds.size(), 1);
    // The drawer pays out dollars alone: no dinars, 10 dollars, and 14500 as the same amount in
    // the primary currency.
    EXPECT_DOUBLE_EQ(refunds[0].amountIqd, 0);
    EXPECT_DOUBLE_EQ(refunds[0].amountUsd, 10);
    EXPECT_DOUBLE_EQ(refunds[0].amountInPrimaryCurrency, 14500);
    EXPECT_DOUBLE_EQ(CashDrawerLocalRecords(*till.machine.local).getCashDrawerSession(kShop, session)->totalRefundsUsd, 10);
    expectBooked(till, sale, 14500);
}

// ---- whole units ----

struct UnitsCase {
    const char *name;
    QList<double> returns;
    QList<int> given;  // stock given back by each return
};

TEST_F(ReturnControllerTest, StockGoesBackInWholeUnitsAndTheReturnsOfALineAddUpToWhatTheSaleTook)
{
    // The sale of 2.5 takes three whole units. The figures follow the rounded running total: after
    // 0.5 it is 1, after 2.5 it is 3, so the second return gives 2. After 0.4 it is still 0, so
    // the 2.1 that follows gives all 3.
    const UnitsCase cases[] = {
        {"2.5 of 2.5", {2.5}, {3}},
        {"0.5 then 2", {0.5, 2}, {1, 2}},
        {"0.4 then 2.1", {0.4, 2.1}, {0, 3}},
    };
    for (const UnitsCase &c : cases) {
        SCOPED_TRACE(c.name);
        SharedCloud own{clock};
        ReturnTill till(own, kShop);
        till.machine.setOnline(false);
        product(till, u"P"_s, 10);
        openSession(till);
        const Sale sale = sellAndOpen(till, request({line(u"P"_s, 2.5)}, 6250, 6250, {payment(u"cash"_s, 6250)}));
        ASSERT_EQ(stockOf(till, u"P"_s), 7);
        int stock = 7;
        for (qsizetype i = 0; i < c.returns.size(); ++i) {
            // Takes the sale as the previous return left it, so the second return of a line is
            // booked on top of the first.
            till.returnController->setOriginalSale(storedSale(till, *sale.id));
            till.returnController->updateReturnQuantity(sale.items[0], c.returns[i]);
            ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
            stock += c.given[i];
            EXPECT_EQ(stockOf(till, u"P"_s), stock);
            EXPECT_EQ(remaining(till, u"P"_s), stock);
            // Money follows the exact quantity and not the rounded stock: returning 0.4 refunds
            // 0.4 x 2500 = 1000 although no unit goes back.
            EXPECT_NEAR(storedReturns(till).last().refundAmountInPrimaryCurrency, c.returns[i] * 2500, 0.001)
                << "the line is refunded whatever stock it gives back";
        }
        EXPECT_EQ(stock, 10);
    }
}

TEST_F(ReturnControllerTest, ACartonGivesBackItsPiecesAndABundleItsComponents)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"K"_s, 30);
    Product carton = *ProductLocalRecords(*till.machine.local).getProduct(kShop, u"K"_s);
    carton.hasUnitConversion = true;
    // With twelve pieces to a carton, selling one takes the stock from 30 to 18, and the return
    // has to add the twelve again.
    carton.conversionFactor = 12;
    carton.saleUnit = u"قطعة"_s;
    carton.purchaseUnit = u"كرتون"_s;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, carton);
    product(till, u"A"_s, 10);
    product(till, u"B"_s, 10);
    // The bundle itself has no stock of its own; what moves is the stock of its components A and
    // B.
    product(till, u"BUNDLE"_s, 0, std::nullopt);
    openSession(till);
    CartItem cartonLine = line(u"K"_s, 1, 24000);
    // The line is in the purchase unit, so its quantity of 1 stands for twelve pieces.
    cartonLine.unit = u"كرتون"_s;
    // Two bundles of one A and three B take 2 and 6 pieces, which leaves A at 8 and B at 4 until
    // the return brings both back to 10.
    const CartItem bundle = bundleLine(u"BUNDLE"_s, 2, {{u"A"_s, 1}, {u"B"_s, 3}});
    const Sale sale = sellAndOpen(till, request({cartonLine, bundle}, 42000, 42000, {payment(u"cash"_s, 42000)}));
    ASSERT_EQ(stockOf(till, u"K"_s), 18);
    ASSERT_EQ(stockOf(till, u"A"_s), 8);
    ASSERT_EQ(stockOf(till, u"B"_s), 4);
    till.returnController->updateReturnQuantity(sale.items[0], 1);
    till.returnController->updateReturnQuantity(sale.items[1], 2);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    EXPECT_EQ(stockOf(till, u"K"_s), 30);
    EXPECT_EQ(stockOf(till, u"A"_s), 10);
    EXPECT_EQ(stockOf(till, u"B"_s), 10);
    EXPECT_EQ(remaining(till, u"A"_s), 10);
    EXPECT_EQ(remaining(till, u"B"_s), 10);
}

TEST_F(ReturnControllerTest, TwoVariantsOfOneProductAreReturnedEachToItsOwnStock)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    productWithVariants(till, u"S"_s, {5, 5});
    openSession(till);
    // Two lines of the same product that differ in their variant, so a return matched by product
    // id alone could land on the wrong one.
    CartItem red = variantLine(u"S"_s, u"v0"_s, 2);
    CartItem blue = variantLine(u"S"_s, u"v1"_s, 1);
    blue.variantDisplayName = u"أزرق"_s;
    const Sale sale = sellAndOpen(till, request({red, blue}, 15000, 15000, {payment(u"cash"_s, 15000)}));
    till.returnController->updateReturnQuantity(sale.items[1], 1);
    ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
    // Red stays at 5 - 2 = 3, as none of it is returned; blue goes from 5 to 4 with the sale and
    // back to 5.
    EXPECT_EQ(variantStockOf(till, u"S"_s, u"v0"_s), 3);
    EXPECT_EQ(variantStockOf(till, u"S"_s, u"v1"_s), 5);
    const QMap<QString, double> back = till.returns->localReturnedQuantities(kShop, *sale.id);
    // The key has to tell the variants apart. If both lines shared one, the blue return would also
    // use up what is left of the red line.
    EXPECT_EQ(back.value(ReturnTransaction::lineKey(sale.items[1])), 1);
    EXPECT_FALSE(back.contains(ReturnTransaction::lineKey(sale.items[0])));

    // The blue line has nothing left: a second return of it is refused before anything is written.
    till.returnController->setOriginalSale(storedSale(till, *sale.id));
    till.returnController->updateReturnQuantity(sale.items[1], 1);
    const QString before = everything(till);
    EXPECT_FALSE(till.process());
    // The message begins with the constant and may go on with details, so the start is compared
    // and not the whole text.
    EXPECT_TRUE(till.returnController->state().error->startsWith(ReturnController::kAboveRemaining));
    EXPECT_EQ(everything(till), before);
}

// ---- one commit ----

TEST_F(ReturnControllerTest, AFailureAtAnyStepLeavesNothingAndTheSameConfirmationThenStoresOneReturn)
{
    // Names the return reports through the returnStep hook as it runs. The numbered ones appear
    // twice because two products come back.
    const QStringList steps{u"layers 0"_s, u"layers 1"_s, u"record"_s, u"movement 0"_s, u"movement 1"_s,
                            u"sale update"_s, u"debt payment"_s, u"refund movement"_s, u"commit"_s};
    for (const QString &failing : steps) {
        SCOPED_TRACE(failing.toStdString());
        SharedCloud own{clock};
        ReturnTill till(own, kShop);
        till.machine.setOnline(false);
        product(till, u"P"_s, 10);
        product(till, u"Q"_s, 10);
        client(till, u"C"_s);
        openSession(till);
        // Four units at 2500 make 10000, with 8000 paid and 2000 owed. Returned whole, the refund
        // needs both the debt payment and the cash movement, so one sale reaches every step in the
        // list.
        const Sale sale = sellAndOpen(till, request({line(u"P"_s, 2), line(u"Q"_s, 2)}, 10000, 8000,
                                                    {payment(u"cash"_s, 8000)}, u"C"_s));
        till.returnController->updateReturnQuantity(sale.items[0], 2);
        till.returnController->updateReturnQuantity(sale.items[1], 2);
        const QString before = everything(till);
        QStringList seen;
        // The hook is called at each step and throws at the chosen one, so the failure strikes
        // after the earlier steps have done their work and that work has to be undone.
        till.returnStep = [&](const QString &step, SagaScope &) {
            seen.append(step);
            if (step == failing)
                throw AppError(u"تعطّل مقصود"_s);
        };
        EXPECT_FALSE(till.process());
        // Shows that the return got as far as the chosen step and was not refused earlier for some
        // other reason.
        EXPECT_TRUE(seen.contains(failing)) << seen.join(u", "_s).toStdString();
        EXPECT_EQ(till.returnController->state().error, u"تعطّل مقصود"_s);
        EXPECT_EQ(till.returnController->state().itemsToReturn.size(), 2);
        // Even a failure at the commit, with all the other steps done, has to leave the stored
        // state as it was.
        EXPECT_EQ(everything(till), before);

        till.returnStep = {};
        // Nothing is chosen again: the items kept from the failed attempt are enough. A single
        // return and a single cash movement then show that the first attempt added none.
        ASSERT_TRUE(till.process()) << till.returnController->state().error.value_or(QString()).toStdString();
        EXPECT_EQ(storedReturns(till).size(), 1);
        EXPECT_EQ(stockOf(till, u"P"_s), 10);
        // The sale's open 2000 is cleared by the debt part of the refund; the other 8000 is the
        // one cash movement.
        EXPECT_DOUBLE_EQ(debtOf(till, u"C"_s), 0);
        EXPECT_EQ(refundsOf(till).size(), 1);
    }
}

TEST_F(ReturnControllerTest, ASecondConfirmationWhileTheFirstRunsStoresNothing)
{
    ReturnTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"P"_s, 10);
    openSession(till);
    const Sale sale = sellAndOpen(till, request({line(u"P"_s, 4)}, 10000, 10000, {payment(u"cash"_s, 10000)}));
    till.returnController->updateReturnQuantity(sale.items[0], 1);
    // The second press lands while the first waits for the stock lock another writer holds.
    KeyedLock::Guard held = till.run(till.layers->locks().acquire(stockLockKey(kShop, u"P"_s)));
    // A QCoro task starts running when it is called, so the first confirmation is already under
    // way here although nobody waits for it yet.
    QCoro::Task<bool> first = till.returnController->processReturn();
    drainEvents();
    EXPECT_TRUE(till.returnController->state().isLoading);
    // The first confirmation is still loading, so this one returns false at once. It must not wait
    // for the lock, which is released only on the next line.
    EXPECT_FALSE(till.run(till.returnController->processReturn()));
    // Has to come before the wait for the first confirmation, which could not finish while the
    // lock is held.
    held.release();
    EXPECT_TRUE(till.run(std::move(first)));
    EXPECT_EQ(storedReturns(till).size(), 1);
    EXPECT_EQ(refundsOf(till).size(), 1);
}

// ---- two machines ----

TEST_F(ReturnControllerTest, AReturnMadeOnAnotherMachineCountsOnlineAndBlocksOffline)
{
    ReturnTill a(cloud, kShop);
    a.machine.setOnline(false);
    product(a, u"P"_s, 10);
    openSession(a);
    mirror(a);
    const Sale sale = sellAndOpen(a, request({line(u"P"_s, 3)}, 7500, 7500, {payment(u"cash"_s, 7500)}));
    settle(a);
    // Two of three units at 2500 are returned on A, a refund of 5000, which leaves one unit for
    // the other machines.
    a.returnController->updateReturnQuantity(sale.items[0], 2);
    ASSERT_TRUE(a.process()) << a.returnController->state().error.value_or(QString()).toStdString();
    settle(a);

    ReturnTill b(cloud, kShop);
    b.machine.setOnline(true);
    // B holds the sale as the cloud holds it now, refund included, and none of A's returns.
    const Sale atB = Sale::fromFirestore(norvale::waitFor(cloud.trusted().get(shopPath({u"sales"_s, *sale.id}))));
    SaleLocalRecords(*b.machine.local).saveSale(kShop, atB);
    // The other machines can tell from this 5000 on the sale that something was returned, even
    // without the returns themselves.
    ASSERT_NEAR(atB.refundedInPrimaryCurrency, 5000, 0.001);
    // Online, B learns of A's two returned units although it stores no return of its own.
    const QMap<QString, double> seen = b.run(b.returns->getReturnedQuantitiesForSale(kShop, *sale.id));
    EXPECT_EQ(seen.value(ReturnTransaction::lineKey(sale.items[0])), 2) << "one left to return";

    // C is offline and has the same sale, with 5000 refunded, but no return that explains it. It
    // can't tell which units are left, so it has to refuse.
    ReturnTill c(cloud, kShop);
    c.machine.setOnline(false);
    SaleLocalRecords(*c.machine.local).saveSale(kShop, atB);
    product(c, u"P"_s, 10);
    // Stock and a session are in place, so neither of them can be the reason for the refusal
    // below.
    openSession(c);
    c.returnController->setOriginalSale(atB);
    c.returnController->updateReturnQuantity(atB.items[0], 1);
    const QString before = everything(c);
    EXPECT_FALSE(c.process());
    EXPECT_EQ(c.returnController->state().error, ReturnController::kReturnsElsewhere);
    EXPECT_EQ(everything(c), before);
}

TEST_F(ReturnControllerTest, OfflineWithTheSalesCostRowsOnAnotherMachineTheReturnIsRefused)
{
    ReturnTill a(cloud, kShop);
    a.machine.setOnline(false);
    product(a, u"P"_s, 10);
    openSession(a);
    mirror(a);
    const Sale sale = sellAndOpen(a, request({line(u"P"_s, 3)}, 7500, 7500, {payment(u"cash"_s, 7500)}));
    settle(a);

    ReturnTill b(cloud, kShop);
    b.machine.setOnline(false);
    // B gets the sale but not the cost rows that A stored when it sold. The sale has no refund
    // yet, so the refusal can't come from returns made elsewhere.
    SaleLocalRecords(*b.machine.local).saveSale(kShop, sale);
    product(b, u"P"_s, 10);
    openSession(b);
    b.returnController->setOriginalSale(sale);
    // One of three units is well within what is left, and the session is open, so the missing cost
    // rows are what stops the return.
    b.returnController->updateReturnQuantity(sale.items[0], 1);
    const QString before = everything(b);
    EXPECT_FALSE(b.process());
    EXPECT_EQ(b.returnController->state().error, ReturnRepository::kCostRowsNotHere);
    // The refusal has to come before the first write, so B's stock, session and sale stay exactly
    // as they were.
    EXPECT_EQ(everything(b), before);
}

} // namespace
} // namespace norvale::test
