// Sale completion on the embedded backend: the refusals, the completion cases, one commit for the
// whole sale with fault injection at every step, a double press, and two tills selling one product.

#include "features/sales/sale_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_query.h"
#include "core/data/saga_scope.h"
#include "core/sync/cloud_sync_writer.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/inventory/data/stock_lock.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "support/forwarding_database.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Drives whole sale completions through a till built by the fixture and checks what each one
// leaves behind: the local records, the queued cloud writes, the cart and the controller's state.
// A typical test goes offline, seeds products, clients and a drawer session, then completes a
// request and looks the queue entries up by ids derived from the sale id. Refused or failed sales
// are judged by a footprint of the till taken before and after, which has to be equal. Seeding
// must come before that footprint, or the seeds themselves would show up as a difference. The
// overlap tests hold a product's stock lock by hand, so that two completions are in flight
// together.
class SalesControllerTest : public SaleFixture {
protected:
    // Matches on the related document, which for a sale's own payments is the sale id. A payment
    // on an old debt is booked against the client's id, so this helper does not return it.
    static QList<CashMovement> movementsOfSale(SaleTill &till, const QString &saleId)
    {
        QList<CashMovement> out;
        for (const CashMovement &m : CashDrawerLocalRecords(*till.machine.local).getAllCashMovements(kShop)) {
            if (m.relatedDocumentId == saleId)
                out.append(m);
        }
        return out;
    }
    // Any state other than an error gives an empty string, so comparing the result with a message
    // also fails when the controller never reached its error state.
    static QString errorOf(const SalesState &state)
    {
        const auto *error = std::get_if<SalesError>(&state);
        return error ? error->message : QString();
    }
};

TEST_F(SalesControllerTest, ErrorsAreEqualByTheirTextAndOtherStatesByTheirKind)
{
    // The two sales differ in their id, yet their success states must compare equal: the sale
    // inside a success takes no part in the comparison, while the text inside an error does.
    Sale one;
    one.id = u"a"_s;
    Sale other;
    other.id = u"b"_s;
    EXPECT_EQ(SalesState(SalesSuccess{one}), SalesState(SalesSuccess{other}));
    EXPECT_EQ(SalesState(SalesError{u"x"_s}), SalesState(SalesError{u"x"_s}));
    EXPECT_NE(SalesState(SalesError{u"x"_s}), SalesState(SalesError{u"y"_s}));
    EXPECT_NE(SalesState(SalesInitial{}), SalesState(SalesLoading{}));
    EXPECT_NE(SalesState(SalesLoading{}), SalesState(SalesSuccess{one}));
}

// ---- refusals ----

TEST_F(SalesControllerTest, EachRefusalCarriesItsMessageAndWritesNothing)
{
    // One refusal: how the till is changed first, what is in the cart, and the exact text
    // expected. An arrange given as {} is an empty std::function, and calling it would throw, so
    // the loop tests it first.
    struct Case {
        const char *name;
        std::function<void(SaleTill &)> arrange;
        QList<CartItem> items;
        QString message;
    };
    // Both stock cases come to the same numbers against a stock of 6, so they share this text: 4 +
    // 3 = 7 over two lines, and 2 + 5 × 1 = 7 for a line plus five bundles holding one tea each.
    const QString stockMessage =
        u"لا يمكن البيع: الكمية المطلوبة من \"منتج tea\" (7) أكبر من المخزون المتاح (6). فعّل \"السماح بالبيع بالسالب\" من الإعدادات إذا كنت تريد ذلك."_s;
    // Same product id in another currency. The currency must not split the count, or 4 and 3 would
    // each fit in 6 and the sale would pass.
    CartItem dollarTea = line(u"tea"_s, 3);
    dollarTea.selectedCurrency = u"USD"_s;
    dollarTea.pricesUsd = {{u"retail"_s, 2}};
    const QList<Case> cases{
        {"no shop", [](SaleTill &t) { t.shopLoaded = false; }, {line(u"tea"_s, 1)}, u"تفاصيل المتجر غير متاحة حالياً."_s},
        {"signed out", [](SaleTill &t) { t.machine.auth.signOutNow(); }, {line(u"tea"_s, 1)}, u"المستخدم غير مصرح له."_s},
        {"empty cart", {}, {}, u"لا يمكن إتمام البيع مع سلة فارغة."_s},
        // Two lines of one product (dinars and dollars) count against one stock.
        {"two lines above the stock", {}, {line(u"tea"_s, 4), dollarTea}, stockMessage},
        {"a bundle component above the stock", {}, {line(u"tea"_s, 2), bundleLine(u"kit"_s, 5, {{u"tea"_s, 1}})},
         stockMessage},
        {"no cost basis", [](SaleTill &t) { product(t, u"free"_s, 5, std::nullopt); }, {line(u"free"_s, 1)},
         u"لا يمكن إتمام البيع: المنتج \"منتج free\" بدون سعر تكلفة. حدّث سعر الشراء من شاشة المنتج أولاً."_s},
        {"variants sold without one",
         [](SaleTill &t) {
             // The cart line for this product carries a variant id of a single space, so a blank
             // id has to count as no choice at all.
             productWithVariants(t, u"shirt"_s, {3});
             sellByVariant(t, true);
         },
         {variantLine(u"shirt"_s, u" "_s, 1)}, u"لا يمكن إتمام البيع بدون اختيار المقاس/اللون (Variant) للمنتج: قميص"_s},
        {"a line of 0.4", {}, {line(u"tea"_s, 1), line(u"tea"_s, 0.4)},
         u"لا يمكن البيع: كمية \"منتج tea\" (0.4) أقل من وحدة واحدة، والمخزون يُحسب بالوحدات الكاملة."_s},
    };
    // Each case gets its own till, so stock, session or sign-out changes from one refusal can't
    // reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 6);
        openSession(till);
        if (c.arrange)
            c.arrange(till);
        // Taken after arrange, because some cases add products of their own; those belong to the
        // baseline and not to what the refused sale wrote.
        const QString before = footprint(till);
        try {
            till.complete(request(c.items, 5000, 5000, {payment(u"cash"_s, 5000)}));
            // Reached only when the completion returned instead of throwing.
            ADD_FAILURE() << "completed";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The same text has to reach both readers: the caller through the exception and the screen
        // through the controller's state.
        EXPECT_EQ(errorOf(till.controller->state()), c.message);
        EXPECT_EQ(footprint(till), before);
    }
}

TEST_F(SalesControllerTest, LinesAboveTheStockPassWhenTheShopSellsBelowZero)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 3);
    // Set on the shop's record and not on the product. It is the one thing that lets this cart
    // through, since its lines ask for 4 of a stock of 3.
    till.shopRecord.allowNegativeStock = true;
    // Each line of 2 would fit the stock of 3 alone; only their sum does not. The total is 2 ×
    // 2500 + 2 × 3000 = 11000, and the stock ends at 3 - 4 = -1.
    const std::optional<Sale> sale = till.complete(request({line(u"tea"_s, 2), line(u"tea"_s, 2, 3000)}, 11000, 11000));
    ASSERT_TRUE(sale);
    EXPECT_EQ(stockOf(till, u"tea"_s), -1);
    EXPECT_TRUE(std::holds_alternative<SalesSuccess>(till.controller->state()));
}

TEST_F(SalesControllerTest, ASaleIsReadBackByIdOnlyWhileTheShopIsLoaded)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 3);
    const std::optional<Sale> sale = till.complete(request({line(u"tea"_s, 1)}, 2500, 2500));
    ASSERT_TRUE(sale && sale->id);
    // Read through the controller, not the local records, because the check on the loaded shop is
    // made there.
    const std::optional<Sale> read = drive(till.controller->getSaleById(*sale->id), clock);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, sale->id);
    EXPECT_EQ(read->totalInPrimaryCurrency, sale->totalInPrimaryCurrency);
    // The sale is still stored; only the shop is taken away. The read must then answer empty,
    // without throwing.
    till.shopLoaded = false;
    EXPECT_FALSE(drive(till.controller->getSaleById(*sale->id), clock));
}

// ---- completion cases ----

TEST_F(SalesControllerTest, PaymentsSessionRateAndDebtFollowTheCheckout)
{
    // One checkout and its expected traces. The payments and the paid amount are given separately,
    // because the cash handed over can exceed what counts towards the sale.
    struct Case {
        const char *name;
        QList<QVariantMap> payments;
        double total, paid;
        bool openDrawer;
        bool withRate;
        bool withClient;
        // Written in the order of the enum's values, then by amount, since the loop sorts what it
        // finds that way before comparing.
        QList<std::pair<CashMovementType, double>> movements;  // of the sale, in the drawer
        // Not the same as an open drawer: a sale on credit alone leaves the open session off the
        // sale.
        bool sessionOnSale;
        // With a client on the sale this is 1000 plus the unpaid part: for 10000 with 4000 paid,
        // 1000 + 6000 = 7000. Without a client it stays 1000.
        double debtAfter;  // the local client's, from 1000
    };
    // The zero amounts mark the edges. Cash of 0 still books a movement of 0, while card of 0
    // books none but still ties the sale to the session. A down payment joins the cash in a single
    // movement, 3000 + 2000 = 5000.
    const QList<Case> cases{
        {"overpaid: no debt", {payment(u"cash"_s, 12000)}, 10000, 10000, true, true, true,
         {{CashMovementType::salePayment, 12000}}, true, 1000},
        {"part paid: the rest is debt", {payment(u"cash"_s, 4000)}, 10000, 4000, true, true, true,
         {{CashMovementType::salePayment, 4000}}, true, 7000},
        {"a down payment is cash", {payment(u"cash"_s, 3000), payment(u"installment"_s, 2000)}, 10000, 5000, true, true,
         true, {{CashMovementType::salePayment, 5000}}, true, 6000},
        {"card 0 and credit", {payment(u"card"_s, 0), payment(u"credit"_s, 7000)}, 7000, 0, true, true, true, {}, true,
         8000},
        {"credit alone: no drawer", {payment(u"credit"_s, 7000)}, 7000, 0, true, true, true, {}, false, 8000},
        {"cash of 0 is still booked", {payment(u"cash"_s, 0)}, 7000, 0, true, true, true,
         {{CashMovementType::salePayment, 0}}, true, 8000},
        {"cash and card", {payment(u"cash"_s, 5000), payment(u"card"_s, 3000)}, 8000, 8000, true, false, false,
         {{CashMovementType::salePayment, 5000}, {CashMovementType::cardSalePayment, 3000}}, true, 1000},
        {"no open drawer", {payment(u"cash"_s, 5000)}, 5000, 5000, false, true, false, {}, false, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 20);
        client(till, u"c1"_s, 1000);
        // Stays empty when the case opens no drawer, so the expected session on the sale is empty
        // as well.
        std::optional<QString> session;
        if (c.openDrawer)
            session = openSession(till);
        // Without a rate the sale must still complete, storing no rate at all instead of a zero or
        // a default.
        if (!c.withRate)
            till.rate = std::nullopt;
        // The cart is the same in every case, two teas, while the total and paid amounts vary: the
        // sale's due follows the amounts in the request and is not worked out again from the
        // lines.
        const std::optional<Sale> sale = till.complete(
            request({line(u"tea"_s, 2)}, c.total, c.paid, c.payments, c.withClient ? std::optional(u"c1"_s) : std::nullopt));
        ASSERT_TRUE(sale && sale->id);
        const Sale stored = *SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id);
        // In the overpaid case the request already says 10000 paid, so nothing is due although the
        // drawer took 12000.
        EXPECT_EQ(stored.dueInPrimaryCurrency, std::max(c.total - c.paid, 0.0));
        EXPECT_EQ(stored.cashDrawerSessionId, c.sessionOnSale ? session : std::nullopt);
        QList<std::pair<CashMovementType, double>> movements;
        for (const CashMovement &m : movementsOfSale(till, *sale->id)) {
            movements.append({m.type, m.amountIqd});
            EXPECT_EQ(m.sessionId, session.value_or(QString()));
            EXPECT_EQ(m.reason, m.type == CashMovementType::salePayment ? u"Sale payment"_s : u"Card sale payment"_s);
        }
        // The order in which the movements are stored is not part of what is checked, only which
        // ones exist.
        std::sort(movements.begin(), movements.end());
        EXPECT_EQ(movements, c.movements);
        EXPECT_EQ(ClientLocalRecords(*till.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, c.debtAfter);
        // The debt increase is queued under the sale id plus a suffix. It must be absent when
        // nothing was added to the debt, which here means a final debt still at the starting 1000.
        const std::optional<SyncTransaction> debt = till.machine.queue->find(*sale->id + u"_debt_add"_s);
        EXPECT_EQ(debt.has_value(), c.debtAfter != 1000);
        if (c.withRate) {
            // An absent rate falls back to an empty map, which reads as 0 and fails the
            // comparison, where dereferencing an empty optional would be undefined behaviour.
            EXPECT_EQ(stored.exchangeRateUsed.value_or(QVariantMap()).value(u"usdToIqdRate"_s).toDouble(), 1500);
        } else {
            EXPECT_FALSE(stored.exchangeRateUsed);
        }
        // No discount in the cart: neither amount is recorded, nor sent.
        EXPECT_FALSE(sale->cartLevelDiscountInPrimaryCurrency);
        EXPECT_FALSE(sale->itemLevelDiscountInPrimaryCurrency);
        // The queued data is checked as well as the returned sale: an absent discount has to be
        // left out of the document, not sent as a null or a zero.
        const QVariantMap sent = till.machine.queue->find(*sale->id).value().data;
        EXPECT_FALSE(sent.contains(u"cartLevelDiscountInPrimaryCurrency"_s));
        EXPECT_FALSE(sent.contains(u"itemLevelDiscountInPrimaryCurrency"_s));
    }
}

TEST_F(SalesControllerTest, AClientMissingHereGetsTheCloudIncrementAloneUnderTheSaleQueueId)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 5);
    // The client id belongs to nobody on this machine. The sale still goes through, with 6000 -
    // 1000 = 5000 left as debt.
    const std::optional<Sale> sale =
        till.complete(request({line(u"tea"_s, 1)}, 6000, 1000, {payment(u"credit"_s, 5000)}, u"elsewhere"_s));
    ASSERT_TRUE(sale);
    const std::optional<SyncTransaction> debt = till.machine.queue->find(*sale->id + u"_debt_add"_s);
    ASSERT_TRUE(debt);
    // The queue id comes from the sale, but the entry is aimed at the client's document.
    EXPECT_EQ(debt->documentId, u"elsewhere"_s);
    // The old balance isn't known on this machine, so the entry can only carry the change of 5000
    // and not a new balance.
    EXPECT_EQ(debt->data, ClientRepository::debtChange(5000));
    EXPECT_TRUE(debt->batchCommitted);
    // No local client may be made up from the sale, since it would hold a debt of 5000 and nothing
    // of what was owed before.
    EXPECT_FALSE(ClientLocalRecords(*till.machine.local).getClient(kShop, u"elsewhere"_s));
}

// ---- a payment on the client's old debt ----

TEST_F(SalesControllerTest, AnOldDebtPaymentLandsInTheSaleCommitWithItsDrawerMovement)
{
    // The payments cover the sale alone; the amount for the old debt travels separately, with a
    // flag saying whether it goes into the drawer.
    struct Case {
        const char *name;
        QList<QVariantMap> payments;
        SaleDebtPayment debtPayment;
        QList<std::pair<CashMovementType, double>> drawer;  // every movement of the session
        double debtAfter;                                   // from 2000
    };
    // In the first case the customer hands over 7000: 5000 for the sale and 2000 for the debt,
    // booked as two movements. The card case lowers the debt by 2000 as well, but adds no client
    // payment to the drawer.
    const QList<Case> cases{
        {"cash 7000 for 5000", {payment(u"cash"_s, 5000)}, {2000, true},
         {{CashMovementType::salePayment, 5000}, {CashMovementType::clientPayment, 2000}}, 0},
        {"part of the debt", {payment(u"cash"_s, 5000)}, {1200, true},
         {{CashMovementType::salePayment, 5000}, {CashMovementType::clientPayment, 1200}}, 800},
        {"card: no cash of the debt", {payment(u"card"_s, 5000)}, {2000, false},
         {{CashMovementType::cardSalePayment, 5000}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 5);
        client(till, u"c1"_s, 2000);
        const QString session = openSession(till);
        // The seeds queue writes of their own. Their ids are remembered so that the batch check
        // below looks only at what the sale added.
        QSet<QString> queuedBefore;
        for (const SyncTransaction &t : till.queued())
            queuedBefore.insert(t.id);
        SaleCompletionRequest r = request({line(u"tea"_s, 2)}, 5000, 5000, c.payments, u"c1"_s);
        r.debtPayment = c.debtPayment;
        const std::optional<Sale> sale = till.complete(r);
        ASSERT_TRUE(sale && sale->id);

        const Sale stored = *SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id);
        // The old-debt money must not be folded into the sale's own paid amount: the sale stays at
        // 5000 paid and 0 due whatever was paid on the debt.
        EXPECT_EQ(stored.paidInPrimaryCurrency, 5000);
        EXPECT_EQ(stored.dueInPrimaryCurrency, 0);
        // The sale keeps what it took on the old debt, on this machine and in the cloud's copy.
        EXPECT_EQ(stored.oldDebtPaidInPrimaryCurrency, c.debtPayment.amount);
        EXPECT_EQ(sale->oldDebtPaidInPrimaryCurrency, c.debtPayment.amount);
        // The sale's document is queued under the bare sale id, and the entries that go with it
        // add a suffix to that id.
        const std::optional<SyncTransaction> saleDoc = till.machine.queue->find(*sale->id);
        ASSERT_TRUE(saleDoc);
        EXPECT_EQ(saleDoc->data.value(u"oldDebtPaidInPrimaryCurrency"_s).toDouble(), c.debtPayment.amount);
        EXPECT_EQ(ClientLocalRecords(*till.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, c.debtAfter);
        QList<std::pair<CashMovementType, double>> drawer;
        // Goes through all the shop's movements instead of movementsOfSale, because the debt
        // payment is related to the client and would be left out there.
        for (const CashMovement &m : CashDrawerLocalRecords(*till.machine.local).getAllCashMovements(kShop)) {
            EXPECT_EQ(m.sessionId, session);
            // The movement of type initial is not one of the sale's, so it is left out of the
            // comparison.
            if (m.type == CashMovementType::initial)
                continue;
            drawer.append({m.type, m.amountIqd});
            if (m.type == CashMovementType::clientPayment) {
                EXPECT_EQ(m.relatedDocumentId, u"c1"_s);
                // The reason is the only link from this movement back to the sale, as its related
                // document is the client. The sale id appears there in upper case.
                EXPECT_EQ(m.reason, SalesController::kDebtPaymentNotesPrefix + sale->id->toUpper());
            }
        }
        std::sort(drawer.begin(), drawer.end());
        EXPECT_EQ(drawer, c.drawer);

        // The payment's document names the sale, the cloud's debt falls by the payment, and all of
        // it is in the sale's one committed batch.
        std::optional<SyncTransaction> paymentDoc;
        std::optional<SyncTransaction> debtDrop;
        QSet<QString> batches;
        for (const SyncTransaction &t : till.queued()) {
            if (queuedBefore.contains(t.id))
                continue;
            EXPECT_TRUE(t.batchCommitted) << t.id.toStdString();
            // An entry without a batch key is counted under "none", so a single one beside the
            // sale's keyed entries raises the count to 2 and fails the check below.
            batches.insert(t.batchKey().value_or(u"none"_s));
            // The payment record lives in a collection below the client's document, while the
            // entry ending in _debt_pay lowers the balance.
            if (t.collection == u"clients/c1/payments"_s)
                paymentDoc = t;
            if (t.id.endsWith(u"_debt_pay"_s))
                debtDrop = t;
        }
        EXPECT_EQ(batches.size(), 1);
        ASSERT_TRUE(paymentDoc);
        EXPECT_EQ(paymentDoc->data.value(u"amountInPrimaryCurrency"_s).toDouble(), c.debtPayment.amount);
        EXPECT_EQ(paymentDoc->data.value(u"notes"_s).toString(),
                  SalesController::kDebtPaymentNotesPrefix + sale->id->toUpper());
        ASSERT_TRUE(debtDrop);
        // The sign is negative because it uses the same change as a debt increase: paying 2000 is
        // a change of -2000.
        EXPECT_EQ(debtDrop->data, ClientRepository::debtChange(-c.debtPayment.amount));
        // The sale itself was paid in full, so no increase may be queued beside the decrease.
        EXPECT_FALSE(till.machine.queue->find(*sale->id + u"_debt_add"_s));
    }
}

TEST_F(SalesControllerTest, AnOldDebtPaymentWithTheSaleRemainderEndsAtOldDebtLessPaymentPlusRemainder)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 5);
    client(till, u"c1"_s, 2000);
    openSession(till);
    // The sale leaves 5000 - 4000 = 1000 unpaid, while the same checkout clears the whole old debt
    // of 2000. Both changes touch one client's balance within one commit.
    SaleCompletionRequest r = request({line(u"tea"_s, 2)}, 5000, 4000, {payment(u"cash"_s, 4000)}, u"c1"_s);
    r.debtPayment = SaleDebtPayment{2000, true};
    const std::optional<Sale> sale = till.complete(r);
    ASSERT_TRUE(sale && sale->id);
    // Neither change may overwrite the other: losing the payment would give 3000, and losing the
    // remainder would give 0.
    EXPECT_EQ(ClientLocalRecords(*till.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 2000 - 2000 + 1000);
    // The increase is queued as the plain remainder of 1000 and not as the net of both changes, so
    // the payment needs its own entry.
    EXPECT_EQ(till.machine.queue->find(*sale->id + u"_debt_add"_s).value().data, ClientRepository::debtChange(1000));
}

TEST_F(SalesControllerTest, AnOldDebtPaymentTheClientCantMakeIsRefusedBeforeAnythingIsWritten)
{
    // The expected message shows which check refuses the payment, so the cases also fix the order
    // of the checks where an amount would fail more than one.
    struct Case {
        const char *name;
        std::optional<QString> clientId;
        double amount;
        bool intoDrawer;
        bool openDrawer;
        QString message;
    };
    // Every ordered comparison with NaN is false, so neither "zero or less" nor "above the debt"
    // would catch it; it needs a check of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity is also above the debt, yet it must be refused as invalid, so the validity check
    // has to come before the comparison with the balance.
    const double inf = std::numeric_limits<double>::infinity();
    // 2001 against a debt of 2000 is the first whole amount over the limit. An empty client id is
    // treated like none, and a client unknown here is refused because there is no local debt to
    // measure the payment against.
    const QList<Case> cases{
        {"no client", std::nullopt, 2000, true, true, SalesController::kDebtPaymentNeedsClient},
        {"an empty client id", u""_s, 2000, true, true, SalesController::kDebtPaymentNeedsClient},
        {"zero", u"c1"_s, 0, true, true, SalesController::kDebtPaymentInvalid},
        {"negative", u"c1"_s, -500, false, true, SalesController::kDebtPaymentInvalid},
        {"not a number", u"c1"_s, nan, true, true, SalesController::kDebtPaymentInvalid},
        {"infinite", u"c1"_s, inf, true, true, SalesController::kDebtPaymentInvalid},
        {"above the debt", u"c1"_s, 2001, true, true, u"مبلغ دفعة الدين السابق (2001) أكبر من دين العميل (2000)."_s},
        {"a client not held here", u"elsewhere"_s, 500, true, true, SalesController::kDebtPaymentClientUnknown},
        // The road asks for a session before; without one, the whole sale fails and waits for it.
        {"cash and no open session", u"c1"_s, 2000, true, false, ClientRepository::kNoOpenSession},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 5);
        client(till, u"c1"_s, 2000);
        if (c.openDrawer)
            openSession(till);
        // The sale itself is payable in each case, 5000 in cash for 5000, so the refusal comes
        // from the debt payment alone.
        SaleCompletionRequest r = request({line(u"tea"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}, c.clientId);
        r.debtPayment = SaleDebtPayment{c.amount, c.intoDrawer};
        // Covers the seeded client and any session just opened, so an equal footprint afterwards
        // means that the debt and the drawer were not touched either.
        const QString before = footprint(till);
        try {
            till.complete(r);
            ADD_FAILURE() << "completed";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(errorOf(till.controller->state()), c.message);
        EXPECT_EQ(footprint(till), before);
        EXPECT_TRUE(SaleLocalRecords(*till.machine.local).getAllSales(kShop).isEmpty());
    }
}

TEST_F(SalesControllerTest, ANoLayerLineIsCostedAtItsOwnCostAndEveryLineLeavesItsAuditShape)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 5, 1000);
    // No layer is made for bread, so its cost can only come from the cart line.
    product(till, u"bread"_s, 5, std::nullopt);
    product(till, u"cup"_s, 10, 700);
    productWithVariants(till, u"shirt"_s, {4});
    // Four lines, one for each way of costing: a plain layer, the line's own cost of 1500, a
    // chosen variant, and a bundle costed through its component.
    const std::optional<Sale> sale = till.complete(request(
        {line(u"tea"_s, 2), line(u"bread"_s, 2, 2500, 1500), variantLine(u"shirt"_s, u"v0"_s, 1),
         bundleLine(u"kit"_s, 2, {{u"cup"_s, 3}})},
        30000, 30000));
    ASSERT_TRUE(sale);
    const Sale stored = *SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id);
    // One audit entry for each cart line, in cart order, including the line that had no layer. The
    // assert also guards the indexed reads below.
    ASSERT_EQ(stored.consumedCostLayers.size(), 4);
    const QVariantMap bread = stored.consumedCostLayers[1];
    // 2 × 1500 = 3000 from the line's own cost, while the raw layer cost stays 0 because no layer
    // gave any units.
    EXPECT_EQ(bread.value(u"totalCost"_s).toDouble(), 3000);
    EXPECT_EQ(bread.value(u"fifoRawCost"_s).toDouble(), 0);
    EXPECT_EQ(stored.consumedCostLayers[0].value(u"totalCost"_s).toDouble(), 2000);
    EXPECT_EQ(stored.consumedCostLayers[2].value(u"variantId"_s), u"v0"_s);
    const QVariantMap kit = stored.consumedCostLayers[3];
    EXPECT_EQ(kit.value(u"isComposite"_s), true);
    // Two kits with three cups each take 6 cups at 700, which is 4200. The bundle is audited as
    // one entry, not once for each component.
    EXPECT_EQ(kit.value(u"totalCost"_s).toDouble(), 4200);
    EXPECT_EQ(stored.costInPrimaryCurrency, 2000 + 3000 + 800 + 4200);
}

// ---- one commit ----

TEST_F(SalesControllerTest, AFailureAtAnyStepLeavesNothingAndTheCartAsItWas)
{
    // The names that the completion hands to beforeStep. A fault with one of these names throws
    // just before that step, with the work of the earlier steps already staged.
    const QStringList steps{u"stock"_s,        u"cost"_s, u"record"_s, u"serials"_s, u"cash"_s,
                            u"debt payment"_s, u"debt"_s, u"plan"_s,   u"loyalty"_s, u"commit"_s};
    // Besides the injected throws: real failures of the serial mark and of the commit's own write.
    QStringList faults = steps;
    // These match no step name, so the first branch of the hook never fires for them; each is set
    // up on its own below.
    faults << u"serial already sold"_s << u"commit write fails"_s << u"component variant missing"_s;
    for (const QString &fault : faults) {
        SCOPED_TRACE(fault.toStdString());
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 10);
        product(till, u"cup"_s, 10);
        product(till, u"phone"_s, 1);
        productWithVariants(till, u"shirt"_s, {3});
        client(till, u"c1"_s, 3000);
        openSession(till);
        // The stored units are kept because they carry the ids that the cart line and the sold
        // mark need.
        const QList<SerialNumber> units = till.run(till.serials->addSerialNumbersBatch(
            {[] {
                SerialNumber s;
                s.productId = u"phone"_s;
                s.shopId = kShop;
                s.serialNumber = u"IMEI-1"_s;
                return s;
            }()},
            kShop));
        CartItem phone = line(u"phone"_s, 1, 9000);
        phone.serialNumbers = units;
        // The second component is a product with variants. It has only v0, so asking for v9 makes
        // the bundle impossible to take from stock.
        CartItem kit = bundleLine(u"kit"_s, 1, {{u"cup"_s, 2}, {u"shirt"_s, 1}});
        (*kit.compositeComponents)[1].variantId =
            fault == u"component variant missing"_s ? std::optional(u"v9"_s) : std::optional(u"v0"_s);
        // The unit is sold to an earlier sale after it was read, so the cart line still holds the
        // copy from before. The completion has to notice this when it marks the unit, not trust
        // the cart.
        if (fault == u"serial already sold"_s)
            till.run(till.serials->markAsSold(std::nullopt, u"earlier"_s, *units[0].id, kShop, std::nullopt, 1));
        // The request uses every feature at once so that each named step has work to do: a serial
        // number, a bundle, a part payment, instalments, a redemption and an old-debt payment.
        SaleCompletionRequest r = request({line(u"tea"_s, 2), phone, kit}, 30000, 10000, {payment(u"cash"_s, 10000)}, u"c1"_s);
        r.installmentTerms = InstallmentSaleTerms{u"c1"_s, u"زبون"_s, {}, {}, 30000, 10000, 4, 1, {u"هاتف"_s}, {}};
        // Held for c1, the buyer. Any other client would be refused for that reason, and the
        // injected fault would never be reached.
        r.loyaltyRedemption = LoyaltyRedemption{u"acc1"_s, u"c1"_s, 10, 500};
        r.debtPayment = SaleDebtPayment{3000, true};
        // Captures by reference, which is fine because the hook is used only within this turn of
        // the loop, where the fault is still alive.
        till.beforeStep = [&](const QString &step, SagaScope &saga) {
            if (step == fault)
                throw AppError(u"injected at "_s + step);
            // Stages one more write whose local part throws, so the failure comes from inside the
            // commit, after all the real steps have been staged.
            if (step == u"commit"_s && fault == u"commit write fails"_s)
                saga.write(SyncOperation::update, kShop, u"x"_s, u"y"_s, {}, [] { throw AppError(u"disk full"_s); });
        };
        // The request's items are built by hand and don't come from this cart. It is filled only
        // so that a failed sale can be seen to leave it alone.
        till.cart->addProduct(*ProductLocalRecords(*till.machine.local).getProduct(kShop, u"tea"_s), u"IQD"_s, u"retail"_s);
        const CartState cartBefore = till.cart->state();
        const QString before = footprint(till);
        EXPECT_THROW(till.complete(r), AppError);
        EXPECT_TRUE(std::holds_alternative<SalesError>(till.controller->state()));
        EXPECT_EQ(footprint(till), before);
        EXPECT_EQ(till.cart->state().items.size(), cartBefore.items.size());
        // A lock left behind by a failed sale would keep the next sale of the same product
        // waiting.
        EXPECT_FALSE(till.layers->locks().isLocked(stockLockKey(kShop, u"tea"_s)));
    }
}

TEST_F(SalesControllerTest, AFailureAfterTheCommitStillAnswersTheSaleAsRecorded)
{
    // What runs after the commit: a listener of the success state, a listener of the emptied cart.
    for (const char *failing : {"state", "cart"}) {
        SCOPED_TRACE(failing);
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 10);
        // The cart needs something in it, so that emptying it after the commit is a real change
        // for its listener to hear.
        till.cart->addProduct(*ProductLocalRecords(*till.machine.local).getProduct(kShop, u"tea"_s), u"IQD"_s, u"retail"_s);
        QObject listener;
        if (QByteArray(failing) == "state") {
            // The state also changes on the way to success, so the listener throws only once the
            // state is a success; throwing earlier would make this an ordinary failed sale.
            QObject::connect(till.controller.get(), &SalesController::stateChanged, &listener, [&] {
                if (std::holds_alternative<SalesSuccess>(till.controller->state()))
                    throw AppError(u"a listener of the state failed"_s);
            });
        } else {
            // Connected after the cart was filled, and throws only on an empty cart, which is the
            // state the completion leaves once the sale is recorded.
            QObject::connect(till.cart.get(), &CartNotifier::stateChanged, &listener, [&] {
                if (till.cart->state().items.isEmpty())
                    throw AppError(u"a listener of the cart failed"_s);
            });
        }
        std::optional<Sale> sale;
        // An exception here would tell the cashier that the sale failed although it is stored, and
        // a second press would then sell the goods twice.
        EXPECT_NO_THROW(sale = till.complete(request({line(u"tea"_s, 1)}, 2500, 2500)));
        ASSERT_TRUE(sale && sale->id) << "a committed sale is answered as recorded";
        EXPECT_TRUE(std::holds_alternative<SalesSuccess>(till.controller->state()));
        // The flag must fall even when a listener throws, or later presses would be answered with
        // nothing.
        EXPECT_FALSE(till.controller->isCompleting());
        EXPECT_EQ(SaleLocalRecords(*till.machine.local).getAllSales(kShop).size(), 1);
        EXPECT_EQ(stockOf(till, u"tea"_s), 9);
    }
}

TEST_F(SalesControllerTest, HeldPointsAreSpentOnlyOnTheSaleOfTheClientTheyWereHeldFor)
{
    // Two buyers who are not the holder: another known client, and no client at all.
    for (const std::optional<QString> &buyer : {std::optional<QString>(u"c2"_s), std::optional<QString>()}) {
        SCOPED_TRACE(buyer.value_or(u"no client"_s).toStdString());
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 5);
        client(till, u"c1"_s, 0);
        // The second client exists on this machine, so the refusal is not about an unknown buyer.
        client(till, u"c2"_s, 0);
        SaleCompletionRequest r = request({line(u"tea"_s, 1)}, 2000, 2000, {payment(u"cash"_s, 2000)}, buyer);
        // 10 points of client c1 are held for 500 off: 2500 for the tea less 500 gives the 2000
        // being charged.
        r.loyaltyRedemption = LoyaltyRedemption{u"acc1"_s, u"c1"_s, 10, 500};
        const QString before = footprint(till);
        EXPECT_THROW(till.complete(r), AppError);
        EXPECT_EQ(errorOf(till.controller->state()), SalesController::kRedemptionFailed);
        EXPECT_EQ(footprint(till), before);
    }
}

TEST_F(SalesControllerTest, AClientsFirstSaleUnderAnActiveProgrammeEnrolsHimInTheSalesCommit)
{
    // Starts online, unlike most tests here, because the programme and the account lookup need the
    // cloud before the sale.
    SaleTill till(cloud, kShop);
    product(till, u"tea"_s, 10);
    // The product is synced already, so the sale's stock change has a cloud record to land on.
    norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, u"tea"_s}),
                                         ProductLocalRecords(*till.machine.local).getProduct(kShop, u"tea"_s)->toFirestore()));
    client(till, u"c1"_s, 0);
    norvale::waitFor(cloud.trusted().set(shopPath({u"settings"_s, u"loyalty_program"_s}),
                                         {{u"shopId"_s, kShop}, {u"isActive"_s, true}, {u"pointsPerDinar"_s, 1.0}}));
    // The checkout loads the programme and looks the client up while online: he has no account.
    till.run(till.loyalty->loadProgram(kShop));
    ASSERT_TRUE(till.loyalty->state().program && till.loyalty->state().program->isActive);
    // The lookup has to find nothing, as that is what makes this sale the one that creates the
    // account.
    EXPECT_FALSE(till.run(till.loyalty->getClientAccount(kShop, u"c1"_s)));
    // From here the sale's writes stay in the queue, where their batch can be inspected before
    // they are sent.
    till.machine.setOnline(false);

    SaleCompletionRequest r = request({line(u"tea"_s, 2)}, 25000, 25000, {payment(u"cash"_s, 25000)}, u"c1"_s);
    // The award is handed in with the request, so the 25 points expected below are this number and
    // nothing worked out from the total.
    r.loyaltyAwardPoints = 25;
    const std::optional<Sale> sale = till.complete(r);
    ASSERT_TRUE(sale && sale->id);
    const std::optional<SyncTransaction> award = till.machine.queue->find(*sale->id + u"_loyalty_award"_s);
    ASSERT_TRUE(award);
    // The new account uses the client's own id as its document id, so enrolling the same client
    // again would land on the same document.
    EXPECT_EQ(award->documentId, u"c1"_s);
    EXPECT_EQ(award->data.value(u"clientId"_s), u"c1"_s);
    const std::optional<SyncTransaction> saleDoc = till.machine.queue->find(*sale->id);
    ASSERT_TRUE(saleDoc);
    EXPECT_TRUE(award->batchCommitted);
    EXPECT_EQ(award->batchKey(), saleDoc->batchKey()) << "the account is made in the sale's own commit";

    // Sends the queue for real, to show that the batch is accepted by the cloud and not just well
    // formed on this machine.
    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    const DocumentSnapshot account = norvale::waitFor(cloud.trusted().get(shopPath({LoyaltyAccount::kCollection, u"c1"_s})));
    ASSERT_TRUE(account.exists());
    EXPECT_EQ(account.get(u"currentPoints").toInt(), 25);
    EXPECT_EQ(account.get(u"clientId"), u"c1"_s);
}

// The cost a sale stores is the cost its consumption rows give: a shortfall costed at the
// product's cost, and two lines of one product taking the layers one after the other.
TEST_F(SalesControllerTest, TheStoredCostOfASaleAndOfEachLineIsWhatItsConsumptionRowsSay)
{
    // The quantities in lines add up to the stock in both rows, so each sale empties the product
    // and has to go past the end of its layer.
    struct Row {
        const char *name;
        int stock;
        int layerQuantity;
        double layerCost;
        double productCost;
        QList<double> lines;
        double saleCost;
        QList<double> lineCosts;
    };
    // First row: 2 × 400 + 3 × 1000 = 3800. Second row: the first line uses up the single unit at
    // 200, so the second pays the product's 400, giving 600. Costing the lines separately would
    // charge 200 twice.
    const Row rows[] = {
        {"5 sold from a layer of 2 @400, the rest at the product's 1,000", 5, 2, 400, 1000, {5}, 3800, {3800}},
        {"two lines of one product over a layer of 1 @200", 2, 1, 200, 400, {1, 1}, 600, {200, 400}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        // Created without a layer, so the one added next is the only layer and its quantity is
        // exactly what the row says.
        product(till, u"tea"_s, row.stock, std::nullopt, row.productCost);
        layer(till, u"tea"_s, row.layerQuantity, row.layerCost);
        QList<CartItem> items;
        for (double quantity : row.lines)
            items.append(line(u"tea"_s, quantity));
        const std::optional<Sale> done = till.complete(request(items, 2500 * row.stock, 2500 * row.stock));
        ASSERT_TRUE(done && done->id);
        const std::optional<Sale> stored = SaleLocalRecords(*till.machine.local).getSale(kShop, *done->id);
        ASSERT_TRUE(stored);
        double rowsCost = 0;
        // Adds up the rows tied to this sale. The units beyond the layer must have rows too, or
        // the first sum would stop at 800 and not reach 3800.
        for (const ConsumedCostLayer &consumed : InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(kShop)) {
            if (consumed.saleId == *done->id)
                rowsCost += consumed.quantityConsumed * consumed.costAtTimeOfConsumption;
        }
        EXPECT_EQ(rowsCost, row.saleCost);
        EXPECT_EQ(stored->costInPrimaryCurrency, row.saleCost);
        // The total alone could be right with the costs on the wrong lines, so the split is
        // compared as well, in cart order.
        QList<double> lineCosts;
        for (const QVariantMap &audit : stored->consumedCostLayers)
            lineCosts.append(audit.value(u"totalCost"_s).toDouble());
        EXPECT_EQ(lineCosts, row.lineCosts);
    }
}

// Online, a sale with an old-debt payment into the drawer and a loyalty award reads the session
// and the award's account and log from the cloud before its saga stages anything: nothing it
// stages waits on the network, where a write made meanwhile would meet its stale copies.
TEST_F(SalesControllerTest, ASaleReadsTheCloudBeforeItsSagaStagesItsFirstWrite)
{
    // Notes the reads of the loyalty documents made while the sale's saga holds staged steps.
    class WatchedCloud final : public ForwardingDatabase {
    public:
        using ForwardingDatabase::ForwardingDatabase;
        using ForwardingDatabase::get;
        // Notes the read before passing it on, at the moment it is asked for, so the step count is
        // the one in force when the read begins.
        QCoro::Task<DocumentSnapshot> get(CloudPath path) override
        {
            note(path.toString());
            co_return co_await m_inner.get(path);
        }
        QCoro::Task<QuerySnapshot> get(CloudQuery query) override
        {
            note(query.describe());
            co_return co_await m_inner.get(std::move(query));
        }
        void note(const QString &path)
        {
            // Nothing is noted until the hook has set the saga, nor while the saga is still empty:
            // reads made before the first staged step are the ones allowed.
            if (watched && watched->stepCount() > 0 && path.contains(u"loyalty"_s))
                readsWhileStaged.append(path);
        }
        // Borrowed and not owned. It is set from the step hook and cleared once the sale is done.
        const SagaScope *watched = nullptr;
        QStringList readsWhileStaged;
    };
    TillMachine machine(cloud, kShop);
    // Declared before the sale stack that holds a reference to it, so it is destroyed after that
    // stack.
    WatchedCloud watching(machine.machine.database);
    // Put together by hand because the sale stack has to read through the watching database, while
    // the other parts come straight from the machine.
    SaleStack till(SaleStack::Parts{watching, *machine.machine.local, *machine.machine.sync, *machine.machine.queue,
                                    *machine.machine.deadLetters, machine.machine.auth, machine.machine.clock,
                                    machine.machine.connectivity, machine.ids, kShop});
    machine.machine.setOnline(true);
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"منتج tea"_s;
    tea.shopId = kShop;
    tea.stock = 10;
    tea.costPriceInPrimaryCurrency = 1000;
    ProductLocalRecords(*machine.machine.local).saveProduct(kShop, tea);
    Client c(kShop, u"زبون c1"_s);
    c.id = u"c1"_s;
    c.debtInPrimaryCurrency = 3000;
    ClientLocalRecords(*machine.machine.local).saveClient(kShop, c);
    // The client is saved in the cloud as well as locally, since this test stays online and the
    // sale's writes may go out at once.
    norvale::waitFor(cloud.trusted().set(shopPath({u"clients"_s, u"c1"_s}), c.toFirestore()));
    // An account that already exists, so the award has a balance to start from and real documents
    // to read.
    norvale::waitFor(cloud.trusted().set(shopPath({LoyaltyAccount::kCollection, u"acc1"_s}),
                                         {{u"shopId"_s, kShop},
                                          {u"clientId"_s, u"c1"_s},
                                          {u"clientName"_s, u"زبون c1"_s},
                                          {u"currentPoints"_s, 0},
                                          {u"lifetimePoints"_s, 0},
                                          {u"redeemedPoints"_s, 0}}));
    till.run(till.cash->openSession(kShop, kShop, 0));
    // Injects no fault. The hook is just the place where the running saga can be reached, and it
    // sets the same pointer again at each step.
    till.beforeStep = [&](const QString &, SagaScope &saga) { watching.watched = &saga; };

    SaleCompletionRequest r =
        request({line(u"tea"_s, 1, 2500, 1000)}, 2500, 2500, {payment(u"cash"_s, 2500)}, u"c1"_s);
    r.debtPayment = SaleDebtPayment{3000, true};
    r.loyaltyAwardPoints = 5;
    const std::optional<Sale> done = till.complete(r);
    ASSERT_TRUE(done);
    watching.watched = nullptr;
    EXPECT_TRUE(watching.readsWhileStaged.isEmpty()) << watching.readsWhileStaged.join(u", "_s).toStdString();
    EXPECT_EQ(ClientLocalRecords(*machine.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 0);
    // Without this, a sale that dropped the award would make no loyalty reads and pass the check
    // above for the wrong reason.
    EXPECT_TRUE(machine.machine.queue->containsKey(*done->id + u"_loyalty_award"_s)) << "the award is still staged";
}

TEST_F(SalesControllerTest, TwoPressesWhileOneCompletionRunsRecordOneSale)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 10);
    // Another holder of the product's key keeps the first completion waiting.
    std::optional<KeyedLock::Guard> held = drive(till.layers->locks().acquire(stockLockKey(kShop, u"tea"_s)), clock);
    const SaleCompletionRequest one = request({line(u"tea"_s, 1)}, 2500, 2500);
    // The lambda is kept in a variable because a coroutine lambda reaches its captures through the
    // closure object, which must live until the coroutine ends.
    auto presses = [&]() -> QCoro::Task<void> {
        // A QCoro task starts running when it is called, so the completion is already under way
        // before it is awaited, and the flag can be checked on the next line.
        QCoro::Task<std::optional<Sale>> first = till.controller->completeSale(one);
        EXPECT_TRUE(till.controller->isCompleting());
        // Must answer empty straight away. If the second press queued for the lock instead, this
        // would never finish, because the lock is released only after it returns.
        const std::optional<Sale> second = co_await till.controller->completeSale(one);
        EXPECT_FALSE(second);
        // Lets the first completion go on; from here it can take the product's lock and commit.
        held.reset();
        const std::optional<Sale> done = co_await std::move(first);
        EXPECT_TRUE(done);
    };
    till.run(presses());
    EXPECT_EQ(SaleLocalRecords(*till.machine.local).getAllSales(kShop).size(), 1);
    // One unit of 10 gone: the second press took no stock either.
    EXPECT_EQ(stockOf(till, u"tea"_s), 9);
    EXPECT_FALSE(till.controller->isCompleting());
}

TEST_F(SalesControllerTest, TwoOverlappingSalesOnOneTillThatNeedMoreThanTheStockRefuseOne)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 5);
    // A second controller on the same till has its own running flag, so the guard against a double
    // press can't help here. Only the lock on the product's stock puts the two sales in order.
    std::unique_ptr<SalesController> secondScreen = till.makeController();
    std::optional<KeyedLock::Guard> held = drive(till.layers->locks().acquire(stockLockKey(kShop, u"tea"_s)), clock);
    int refused = 0;
    const SaleCompletionRequest three = request({line(u"tea"_s, 3)}, 7500, 7500);
    // Takes either task and counts a refusal without saying which sale should lose. The task is
    // passed by reference and moved from, so each may be awaited only once.
    const auto awaitOne = [&](QCoro::Task<std::optional<Sale>> &task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const AppError &e) {
            ++refused;
            // The 2 is what the other sale left, 5 - 3. It shows that the stock was checked again
            // after the wait; a check made before the lock would have seen 5 and let both through.
            EXPECT_TRUE(e.message().contains(u"(3) أكبر من المخزون المتاح (2)"_s)) << e.message().toStdString();
        }
    };
    auto both = [&]() -> QCoro::Task<void> {
        // Both completions are started while the lock is still held, so neither can finish before
        // the other has begun.
        QCoro::Task<std::optional<Sale>> a = till.controller->completeSale(three);
        QCoro::Task<std::optional<Sale>> b = secondScreen->completeSale(three);
        held.reset();
        co_await awaitOne(a);
        co_await awaitOne(b);
    };
    till.run(both());
    // Exactly one: two refusals would mean that the sales blocked each other, and none would mean
    // 6 units sold out of 5.
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(SaleLocalRecords(*till.machine.local).getAllSales(kShop).size(), 1);
    EXPECT_EQ(stockOf(till, u"tea"_s), 2);
}

} // namespace
} // namespace norvale::test
