// Voiding a sale on the embedded backend: what each kind of sale gets back, the refusals, one saga
// with a failure injected at every step, a cashier refused before anything is read, the server's
// copy, and a void of a sale whose own batch has not reached the cloud yet.

#include "features/sales/sale_fixture.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_query.h"
#include "core/data/saga_scope.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/installments/application/installment_service.h"
#include "features/inventory/data/stock_lock.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/loyalty/data/loyalty_read_cache.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "features/sales/application/serial_sale_ops.h"
#include "support/forwarding_database.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Rings up a real sale on a till built over the fixture's cloud, voids it through the sales
// controller, and compares the local records, the sync queue and sometimes the cloud with what the
// void must leave behind. Most tests keep the till offline, so the records queued by the sale and
// by the void can still be inspected. The helpers look records up by sale id, because the void's
// cash movements, stock movements and queue entries all carry it. A product, and a cash session
// where cash is paid back, must exist before the sale is completed.
class SalesControllerVoidTest : public SaleFixture {
protected:
    // Filters every cash movement of the shop by related document and type, so movements recorded
    // by hand for the sale count too. That is how the tests see a double refund.
    static QList<CashMovement> movementsOfSale(SaleTill &till, const QString &saleId, CashMovementType type)
    {
        QList<CashMovement> out;
        for (const CashMovement &m : CashDrawerLocalRecords(*till.machine.local).getAllCashMovements(kShop)) {
            if (m.relatedDocumentId == saleId && m.type == type)
                out.append(m);
        }
        return out;
    }
    // Runs the void to its end; a refusal comes out of here as the AppError that voidRefusal
    // catches.
    static void voidIt(SaleTill &till, const Sale &sale) { till.run(till.controller->voidSale(sale)); }
    // Turns a refusal into its message. A void that goes through gives "(voided)", which equals
    // none of the expected messages, so the caller's comparison fails with a readable value.
    static QString voidRefusal(SaleTill &till, const Sale &sale)
    {
        try {
            voidIt(till, sale);
        } catch (const AppError &e) {
            return e.message();
        }
        return u"(voided)"_s;
    }
    // Sets the unit on an ordinary line. With the purchase unit of a carton product, the quantity
    // is in cartons and the stock moves by quantity times the conversion factor.
    static CartItem unitLine(const QString &productId, double quantity, const QString &unit)
    {
        CartItem item = line(productId, quantity);
        item.unit = unit;
        return item;
    }
    // A product sold in single units and bought by the carton of 12.
    static void cartonProduct(SaleTill &till, const QString &id, int units)
    {
        // The product is saved first and then read back to add the conversion, so the dereference
        // below relies on this call. The stock given here is in single units: 30 means 30 pieces,
        // not 30 cartons.
        product(till, id, units);
        Product p = *ProductLocalRecords(*till.machine.local).getProduct(kShop, id);
        p.hasUnitConversion = true;
        p.conversionFactor = 12;
        p.saleUnit = u"قطعة"_s;
        p.purchaseUnit = u"كرتون"_s;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    }
    // Registers one serial number for the product and returns the id it was given. Both the first
    // element and its id are dereferenced unchecked, so the batch has to return a stored record.
    static QString serialUnit(SaleTill &till, const QString &productId, const QString &number)
    {
        SerialNumber s;
        s.productId = productId;
        s.shopId = kShop;
        s.serialNumber = number;
        return *till.run(till.serials->addSerialNumbersBatch({s}, kShop)).first().id;
    }
public:
    // The client's loyalty account in the cloud, looked up once online so the till knows it offline.
    void loyaltyAccount(SaleTill &till, const QString &clientId, int points)
    {
        // Written straight to the cloud, not through the till, under the id "acc-" plus the client
        // id. The tests spell that id out as "acc-c1" in redemptions and in expected records.
        norvale::waitFor(cloud.trusted().set(shopPath({LoyaltyAccount::kCollection, u"acc-"_s + clientId}),
                                             {{u"shopId"_s, kShop}, {u"clientId"_s, clientId}, {u"clientName"_s, u"زبون"_s},
                                              {u"currentPoints"_s, points}, {u"lifetimePoints"_s, points},
                                              {u"redeemedPoints"_s, 0}, {u"currentTier"_s, u"base"_s}}));
        // The till is online only for this lookup and is left offline afterwards, whatever it was
        // before. A test that needs the cloud next has to switch it on again.
        till.machine.setOnline(true);
        ASSERT_TRUE(till.run(till.loyalty->getClientAccount(kShop, clientId)));
        till.machine.setOnline(false);
    }

protected:
    // The void's give-back of a redemption: the points back on the account once, the log entry,
    // and the sale's note gone.
    static void expectRedemptionGivenBack(SaleTill &till, const QString &saleId, const QString &accountId, int points)
    {
        // Counts the give-backs in the whole queue instead of finding one by id, so a second one
        // under another id would be noticed as well.
        int backs = 0;
        for (const SyncTransaction &record : till.queued()) {
            // The change is stored as a map with the amount under "value". A record without the
            // field reads as 0 and is skipped below, as is one that raises the redeemed points;
            // only a negative change is a give-back.
            const int redeemed = record.data.value(u"redeemedPoints"_s).toMap().value(u"value"_s).toInt();
            if (record.collection != LoyaltyAccount::kCollection || redeemed >= 0)
                continue;
            ++backs;
            EXPECT_EQ(record.id, saleId + u"_loyalty_redeem_void"_s);
            EXPECT_EQ(record.documentId, accountId);
            // For 40 redeemed points the record takes 40 off the redeemed total and adds 40 to the
            // current points. Lifetime points must be absent, because giving a redemption back
            // does not change what the client has earned.
            EXPECT_EQ(redeemed, -points);
            EXPECT_EQ(record.data.value(u"currentPoints"_s).toMap().value(u"value"_s).toInt(), points);
            EXPECT_FALSE(record.data.contains(u"lifetimePoints"_s));
            EXPECT_TRUE(record.batchCommitted);
        }
        EXPECT_EQ(backs, 1);
        // The log entry is a queue record of its own, with an id derived from the sale id, so the
        // same void leads to the same id again.
        const std::optional<SyncTransaction> log = till.machine.queue->find(saleId + u"_redemption_voided"_s);
        ASSERT_TRUE(log);
        EXPECT_EQ(log->data.value(u"type"_s), u"redemption_voided"_s);
        EXPECT_EQ(log->data.value(u"points"_s).toInt(), points);
        EXPECT_EQ(log->data.value(u"saleId"_s), saleId);
        EXPECT_FALSE(LoyaltyReadCache(*till.machine.local).redemption(kShop, saleId));
    }
    static SerialStatus serialStatus(SaleTill &till, const QString &serialId)
    {
        return SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, serialId), serialId).status;
    }
    // Keeps only the returnIn movements. The stock the sale itself took out is left aside, so the
    // list is exactly what came back.
    static QList<InventoryMovement> stockMovementsOf(SaleTill &till, const QString &saleId)
    {
        QList<InventoryMovement> out;
        for (const InventoryMovement &m : InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop)) {
            if (m.relatedSaleId == saleId && m.type == InventoryMovementType::returnIn)
                out.append(m);
        }
        return out;
    }
};

// ---- what a void gives back ----

TEST_F(SalesControllerVoidTest, EachKindOfSaleGetsBackWhatItTookAndTheSaleIsDeleted)
{
    // The arrange and between steps may be left empty and are tested before the call, since
    // calling an empty std::function throws. The sale and check steps are called unconditionally
    // and must be given.
    struct Case {
        const char *name;
        std::function<void(SalesControllerVoidTest &, SaleTill &)> arrange;
        std::function<SaleCompletionRequest(SaleTill &)> sale;
        std::function<void(SaleTill &, const Sale &)> between;  // after the sale, before the void
        std::function<void(SaleTill &, const Sale &)> check;
    };
    // Every case starts from the stock and client set up in the loop below: 20 tea, 30 cups, 30
    // bowls, and client c1 already owing 500. The expected numbers in the checks build on these.
    const QList<Case> cases{
        {"cash 5000 and card 3000 with an open session", {},
         [](SaleTill &) { return request({line(u"tea"_s, 2)}, 8000, 8000, {payment(u"cash"_s, 5000), payment(u"card"_s, 3000)}); },
         {},
         [](SaleTill &t, const Sale &s) {
             // Of the 8000 paid, only the 5000 in cash comes out of the drawer. The 3000 paid by
             // card produces no movement at all, not even a refundToCard one.
             const QList<CashMovement> refunds = movementsOfSale(t, *s.id, CashMovementType::refundPayment);
             ASSERT_EQ(refunds.size(), 1);
             EXPECT_EQ(refunds[0].amountIqd, 5000);
             EXPECT_EQ(refunds[0].amountUsd, 0);
             EXPECT_EQ(refunds[0].reason, u"إلغاء فاتورة "_s + s.id->toUpper());
             // The refund is booked on the session the sale was made in, which is still open here,
             // and under the signed-in user, which is the shop's own id in this test.
             EXPECT_EQ(refunds[0].sessionId, s.cashDrawerSessionId.value_or(QString()));
             EXPECT_EQ(refunds[0].employeeId, kShop);
             EXPECT_TRUE(movementsOfSale(t, *s.id, CashMovementType::refundToCard).isEmpty());
             EXPECT_EQ(stockOf(t, u"tea"_s), 20);
         }},
        {"an earlier refund pays nothing out again", {},
         [](SaleTill &) { return request({line(u"tea"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}); },
         [](SaleTill &t, const Sale &s) {
             // Records a refund of the full 5000 against the sale by hand. Its related document id
             // is what ties it to the sale, so the void has nothing left to pay out.
             const QString session = *s.cashDrawerSessionId;
             t.cash->recordCashMovement(CashMovement::create({.shopId = kShop,
                                                              .sessionId = session,
                                                              .employeeId = kShop,
                                                              .type = CashMovementType::refundPayment,
                                                              .amountIqd = 5000,
                                                              .reason = u"earlier"_s,
                                                              .relatedDocumentId = *s.id},
                                                             t.parts.clock),
                                        session, kShop);
         },
         [](SaleTill &t, const Sale &s) {
             // One refund alone would not tell which one it is, as a new one would have the same
             // amount. The reason shows that it is the earlier one.
             const QList<CashMovement> refunds = movementsOfSale(t, *s.id, CashMovementType::refundPayment);
             ASSERT_EQ(refunds.size(), 1);
             EXPECT_EQ(refunds[0].reason, u"earlier"_s);
         }},
        {"a credit sale reverses its debt", {},
         [](SaleTill &) { return request({line(u"tea"_s, 2)}, 7000, 0, {payment(u"credit"_s, 7000)}, u"c1"_s); },
         {},
         [](SaleTill &t, const Sale &s) {
             // The client goes from 500 to 7500 with the sale and back to 500 with the void. The
             // reversal is a record of its own and the sale's debt record stays queued beside it,
             // so the two cancel out when both are sent.
             const std::optional<SyncTransaction> reversal = t.machine.queue->find(*s.id + u"_debt_rev"_s);
             ASSERT_TRUE(reversal);
             EXPECT_EQ(reversal->documentId, u"c1"_s);
             EXPECT_EQ(reversal->data, ClientRepository::debtChange(-7000));
             EXPECT_EQ(ClientLocalRecords(*t.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 500);
             EXPECT_TRUE(t.machine.queue->find(*s.id + u"_debt_add"_s));
         }},
        {"a bundle of 2 with A x1 and B x3", {},
         [](SaleTill &) {
             // Component quantities are per bundle: 2 kits take 2 x 1 = 2 cups and 2 x 3 = 6
             // bowls, which leaves 28 and 24 of the 30 each.
             return request({bundleLine(u"kit"_s, 2, {{u"cup"_s, 1}, {u"bowl"_s, 3}})}, 18000, 18000, {});
         },
         [](SaleTill &t, const Sale &) {
             EXPECT_EQ(stockOf(t, u"cup"_s), 28);
             EXPECT_EQ(stockOf(t, u"bowl"_s), 24);
         },
         [](SaleTill &t, const Sale &s) {
             EXPECT_EQ(stockOf(t, u"cup"_s), 30);
             EXPECT_EQ(stockOf(t, u"bowl"_s), 30);
             // The pairs are sorted before the comparison so that the order in which the
             // components are put back does not matter.
             QList<std::pair<QString, int>> back;
             for (const InventoryMovement &m : stockMovementsOf(t, *s.id)) {
                 back.append({m.productId, m.quantityChange});
                 EXPECT_EQ(m.notes, u"Reversal from deleted sale "_s + *s.id);
             }
             std::sort(back.begin(), back.end());
             EXPECT_EQ(back, (QList<std::pair<QString, int>>{{u"bowl"_s, 6}, {u"cup"_s, 2}}));
         }},
        {"2 cartons of a product kept in single units, 12 to the carton",
         [](SalesControllerVoidTest &, SaleTill &t) { cartonProduct(t, u"juice"_s, 30); },
         [](SaleTill &) { return request({unitLine(u"juice"_s, 2, u"كرتون"_s)}, 30000, 30000, {}); },
         [](SaleTill &t, const Sale &) { EXPECT_EQ(stockOf(t, u"juice"_s), 6); },
         [](SaleTill &t, const Sale &s) {
             // Two cartons are 2 x 12 = 24 pieces, so the stock goes 30, 6, 30. The movement must
             // say 24 as well; a 2 there would mean the conversion was lost on the way back.
             EXPECT_EQ(stockOf(t, u"juice"_s), 30);
             const QList<InventoryMovement> back = stockMovementsOf(t, *s.id);
             ASSERT_EQ(back.size(), 1);
             EXPECT_EQ(back[0].quantityChange, 24);
         }},
        {"serials back in stock, the award taken back, the plan cancelled without a write-off",
         [](SalesControllerVoidTest &self, SaleTill &t) {
             // The serial has to be registered before the sale is built, because the sale step
             // picks up all serials of the shop for its phone line.
             product(t, u"phone"_s, 1);
             serialUnit(t, u"phone"_s, u"IMEI-7"_s);
             self.loyaltyAccount(t, u"c1"_s, 5);
         },
         [](SaleTill &t) {
             CartItem phone = line(u"phone"_s, 1, 30000);
             phone.serialNumbers = t.run(t.serials->getAllSerials(kShop));
             // The client pays 10000 of 30000 in cash, so 20000 is left as debt and as the plan's
             // remainder. The 500 owed before becomes 20500, and the void must bring it back to
             // exactly 500.
             SaleCompletionRequest r =
                 request({phone}, 30000, 10000, {payment(u"cash"_s, 10000)}, u"c1"_s);
             r.installmentTerms = InstallmentSaleTerms{u"c1"_s, u"زبون"_s, {}, {}, 30000, 10000, 4, 1, {u"هاتف"_s}, {}};
             r.loyaltyAwardPoints = 20;
             return r;
         },
         [](SaleTill &t, const Sale &s) {
             // Makes sure the plan and the award note exist before the void; without this the
             // checks for their removal could pass on a sale that never made them.
             ASSERT_EQ(t.machine.local->getAllInstallmentPlans(kShop).size(), 1);
             ASSERT_TRUE(LoyaltyReadCache(*t.machine.local).award(kShop, *s.id));
         },
         [](SaleTill &t, const Sale &s) {
             // The sold units are taken from the sale's own items, so the check follows the ids
             // the sale recorded and not the ones the setup registered.
             const QList<SerialSaleOp> units = serialSaleOps(s.items);
             ASSERT_EQ(units.size(), 1);
             EXPECT_EQ(serialStatus(t, units[0].serialId), SerialStatus::inStock);
             const std::optional<SyncTransaction> points = t.machine.queue->find(*s.id + u"_loyalty_void"_s);
             ASSERT_TRUE(points);
             EXPECT_EQ(points->documentId, u"acc-c1"_s);
             // Taking back an award lowers both the current and the lifetime points by 20, unlike
             // giving back a redemption, which leaves the lifetime points alone.
             EXPECT_EQ(points->data.value(u"currentPoints"_s).toMap().value(u"value"_s).toInt(), -20);
             EXPECT_EQ(points->data.value(u"lifetimePoints"_s).toMap().value(u"value"_s).toInt(), -20);
             EXPECT_FALSE(LoyaltyReadCache(*t.machine.local).award(kShop, *s.id));
             // The plan is kept and marked as cancelled, not deleted, so the record is still there
             // to be read.
             const QVariantMap plan = t.machine.local->getAllInstallmentPlans(kShop).first();
             EXPECT_EQ(plan.value(u"status"_s).toString(), u"cancelled"_s);
             // The debt reversal alone takes the plan's 20000 off; nothing is written off besides.
             EXPECT_EQ(ClientLocalRecords(*t.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 500);
             // Goes through the whole queue, so a plan payment under any record id would be
             // caught.
             for (const SyncTransaction &record : t.queued())
                 EXPECT_FALSE(record.collection.endsWith(u"/payments"_s)) << record.id.toStdString();
         }},
        {"the points a sale redeemed are given back", [](SalesControllerVoidTest &self, SaleTill &t) { self.loyaltyAccount(t, u"c1"_s, 100); },
         [](SaleTill &) {
             // The 40 redeemed points are fewer than the 100 on the account. The between step then
             // confirms that the sale left its local redemption note, which the void uses and
             // removes.
             SaleCompletionRequest r = request({line(u"tea"_s, 2)}, 1000, 1000, {payment(u"cash"_s, 1000)}, u"c1"_s);
             r.loyaltyRedemption = LoyaltyRedemption{u"acc-c1"_s, u"c1"_s, 40, 4000};
             return r;
         },
         [](SaleTill &t, const Sale &s) { ASSERT_TRUE(LoyaltyReadCache(*t.machine.local).redemption(kShop, *s.id)); },
         [](SaleTill &t, const Sale &s) { expectRedemptionGivenBack(t, *s.id, u"acc-c1"_s, 40); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own till, so one case's sale, cash and queue do not show up in the
        // next one's counts. The cloud belongs to the fixture and is shared.
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 20);
        product(till, u"cup"_s, 30, 300);
        product(till, u"bowl"_s, 30, 200);
        client(till, u"c1"_s, 500);
        openSession(till);
        // Runs after the products, the client and the session exist, and before the sale is built,
        // since the sale step may need what is arranged here.
        if (c.arrange)
            c.arrange(*this, till);
        const std::optional<Sale> sale = till.complete(c.sale(till));
        ASSERT_TRUE(sale && sale->id);
        if (c.between)
            c.between(till, *sale);
        // Taken after the sale has been completed, so the comparison below covers the void alone:
        // a successful void leaves the controller in the state it found.
        const SalesState stateBefore = till.controller->state();

        voidIt(till, *sale);

        EXPECT_FALSE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
        // While offline, the sale's own upload is queued under the sale id too. After the void the
        // record found under that id must be the delete, and it must be marked as committed with
        // its batch.
        const std::optional<SyncTransaction> removal = till.machine.queue->find(*sale->id);
        ASSERT_TRUE(removal);
        EXPECT_EQ(removal->operation, SyncOperation::delete_);
        EXPECT_TRUE(removal->batchCommitted);
        // The rows saying which cost layers the sale consumed must go with it, or they would point
        // to a sale that no longer exists.
        for (const ConsumedCostLayer &row : InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(kShop))
            EXPECT_NE(row.saleId, *sale->id);
        EXPECT_EQ(till.controller->state(), stateBefore);
        // The void works under the product's stock lock; one left held would block the next
        // operation on that product.
        EXPECT_FALSE(till.layers->locks().isLocked(stockLockKey(kShop, u"tea"_s)));
        c.check(till, *sale);
    }
}

TEST_F(SalesControllerVoidTest, ASecondVoidOfTheSameSaleWhileOrAfterTheFirstAppliesNothing)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 20);
    client(till, u"c1"_s, 0);
    openSession(till);
    // The client pays 4000 of 9000, so 5000 becomes debt. Applied twice, the void would leave the
    // debt at -5000, the tea at 22 and two refunds in the drawer.
    const std::optional<Sale> sale =
        till.complete(request({line(u"tea"_s, 2)}, 9000, 4000, {payment(u"cash"_s, 4000)}, u"c1"_s));
    ASSERT_TRUE(sale);
    // Two presses, and another screen's void, while the first runs.
    std::unique_ptr<SalesController> otherScreen = till.makeController();
    // The test holds the tea's stock lock itself, which keeps the first void from finishing and
    // gives the other presses a void that is still in progress.
    std::optional<KeyedLock::Guard> held = drive(till.layers->locks().acquire(stockLockKey(kShop, u"tea"_s)), clock);
    auto presses = [&]() -> QCoro::Task<void> {
        // A QCoro task starts running when it is called, so this void is already under way, and
        // stopped at the lock, when the next two are started.
        QCoro::Task<void> first = till.controller->voidSale(*sale);
        QCoro::Task<void> fromOtherScreen = otherScreen->voidSale(*sale);
        // Awaited while the lock is still held, so a second press on the same controller has to
        // return without waiting for it. If it waited, the reset on the next line would never be
        // reached and the test would hang.
        co_await till.controller->voidSale(*sale);
        held.reset();
        // These two are awaited only after the lock is released. The other screen's controller is
        // a separate object, so its void may have to wait for the lock as well.
        co_await std::move(first);
        co_await std::move(fromOtherScreen);
    };
    till.run(presses());
    // Taken once all overlapping voids are done. The later void with the same old sale object must
    // then return without an error and change nothing.
    const QString after = footprint(till);
    voidIt(till, *sale);
    EXPECT_EQ(footprint(till), after);
    EXPECT_EQ(movementsOfSale(till, *sale->id, CashMovementType::refundPayment).size(), 1);
    EXPECT_EQ(ClientLocalRecords(*till.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 0);
    EXPECT_EQ(stockOf(till, u"tea"_s), 20);
}

// ---- refusals ----

TEST_F(SalesControllerVoidTest, EachRefusalCarriesItsMessageAndWritesNothing)
{
    // The arrange step gets the sale by non-const reference, because some cases alter the copy
    // handed to the void while others change the till around it.
    struct Case {
        const char *name;
        std::function<void(SaleTill &, Sale &)> arrange;
        QString message;
    };
    // In the case of a return recorded here, the sale object still says it has no returns. The
    // refusal can therefore only come from the stored record, so the void must not rely on the
    // copy it is given.
    const QList<Case> cases{
        {"a cashier", [](SaleTill &t, Sale &) { t.employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s)); },
         SalesController::kVoidNotAllowed},
        {"the role still loading", [](SaleTill &t, Sale &) { t.employee.setEmployeeState(EmployeeState::loading()); },
         SalesController::kVoidNotAllowed},
        {"no shop loaded", [](SaleTill &t, Sale &) { t.shopLoaded = false; }, SalesController::kVoidMissingData},
        {"signed out", [](SaleTill &t, Sale &) { t.machine.auth.signOutNow(); }, SalesController::kVoidMissingData},
        {"a sale without id", [](SaleTill &, Sale &s) { s.id = QString(); }, SalesController::kVoidMissingData},
        {"a sale with returns", [](SaleTill &, Sale &s) { s.hasReturns = true; }, SalesController::kVoidHasReturns},
        {"a return recorded here since the screen read it",
         [](SaleTill &t, Sale &s) { t.sales->updateSaleForReturn(u"R1"_s, *s.id, kShop, 1000, 500); },
         SalesController::kVoidHasReturns},
        {"cash to pay out and no open session",
         [](SaleTill &t, Sale &s) { t.cash->closeSession(*s.cashDrawerSessionId, kShop, kShop, 5000); },
         ClientRepository::kNoOpenSession},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 20);
        client(till, u"c1"_s, 0);
        openSession(till);
        std::optional<Sale> sale =
            till.complete(request({line(u"tea"_s, 2)}, 9000, 5000, {payment(u"cash"_s, 5000)}, u"c1"_s));
        ASSERT_TRUE(sale);
        // Copied before the arrange step, since one case blanks the id on the sale and the stored
        // record still has to be found afterwards.
        const QString id = *sale->id;
        c.arrange(till, *sale);
        // Taken after the arrange step, because some cases write something themselves, such as a
        // return or a closed session. Only the refused void is measured.
        const QString before = footprint(till);
        EXPECT_EQ(voidRefusal(till, *sale), c.message);
        EXPECT_EQ(footprint(till), before);
        EXPECT_TRUE(SaleLocalRecords(*till.machine.local).getSale(kShop, id));
        EXPECT_FALSE(till.layers->locks().isLocked(stockLockKey(kShop, u"tea"_s)));
    }
    // The session error is the one the session prompt answers.
    EXPECT_TRUE(ClientRepository::kNoOpenSession.contains(u"جلسة درج"_s));
}

TEST_F(SalesControllerVoidTest, WithoutCashToPayOutNoOpenSessionIsNeeded)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 20);
    client(till, u"c1"_s, 0);
    // No session was opened. The whole 7000 is on credit, so there is no cash to pay out, and the
    // void must not ask for a session just because a sale is being voided.
    const std::optional<Sale> sale =
        till.complete(request({line(u"tea"_s, 2)}, 7000, 0, {payment(u"credit"_s, 7000)}, u"c1"_s));
    ASSERT_TRUE(sale);
    voidIt(till, *sale);
    EXPECT_FALSE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
    EXPECT_EQ(ClientLocalRecords(*till.machine.local).getClient(kShop, u"c1"_s)->debtInPrimaryCurrency, 0);
}

// A database that counts every read, for a refusal that must come before any.
class CountingDatabase : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    using CloudDatabase::get;
    // Both get overloads and count are overridden so that documents, queries and counts all add to
    // one number.
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        // Counted before the call is passed on, so a read that fails or is still waiting for its
        // answer is included.
        ++reads;
        co_return co_await m_inner.get(path);
    }
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        ++reads;
        co_return co_await m_inner.get(std::move(query));
    }
    QCoro::Task<qint64> count(CloudQuery query) override
    {
        ++reads;
        co_return co_await m_inner.count(std::move(query));
    }
    // Runs on for the life of the object and is not reset, so a test has to compare it with a
    // value taken earlier.
    int reads = 0;
};

// A till whose services are built on the counting database in place of the machine's own one. The
// base class comes first because it creates the machine that both members use.
struct CountingTill : TillMachine {
    CountingTill(SharedCloud &cloud, const QString &uid)
        : TillMachine(cloud, uid), counting(machine.database),
          stack(SaleStack::Parts{counting, *machine.local, *machine.sync, *machine.queue, *machine.deadLetters,
                                 machine.auth, machine.clock, machine.connectivity, ids, uid})
    {
    }
    // Must stay declared before the stack: members are initialised in the order of declaration,
    // and the stack is built from this one.
    CountingDatabase counting;
    SaleStack stack;
};

TEST_F(SalesControllerVoidTest, ACashierIsRefusedBeforeAnythingIsRead)
{
    CountingTill till(cloud, kShop);
    // The same product is stored locally and in the cloud, since this till goes online and sells
    // against both.
    Product p;
    p.id = u"tea"_s;
    p.name = u"شاي"_s;
    p.shopId = kShop;
    p.stock = 10;
    p.costPriceInPrimaryCurrency = 1000;
    ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, u"tea"_s}), p.toFirestore()));
    till.machine.setOnline(true);
    const std::optional<Sale> sale = till.stack.complete(request({line(u"tea"_s, 1, 2500, 1000)}, 2500, 2500, {}));
    ASSERT_TRUE(sale);
    // Waits until the sale has been sent. Otherwise the later check for an empty queue would not
    // show that the refused void queued nothing.
    ASSERT_TRUE(till.machine.runUntil([&] { return till.machine.queue->size() == 0; }));

    int shopReads = 0;
    // The role is changed only after the sale is complete, so the refusal concerns the void and
    // not the sale.
    till.stack.employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    // Counts how often the controller asks for the loaded shop. The void of a cashier must be
    // refused before even that.
    const auto loadedShop = [&]() -> std::optional<Shop> {
        ++shopReads;
        return till.stack.shopRecord;
    };
    // Put together by hand from the stack's own services, so that the shop lookup can be counted
    // while all reads still pass through the counting database.
    SalesController::Services services;
    services.sales = till.stack.sales;
    services.costLayers = till.stack.layers;
    services.inventory = till.stack.inventory;
    services.clients = till.stack.clients;
    services.cashDrawer = till.stack.cash;
    services.serials = till.stack.serials;
    services.installments = till.stack.installments;
    services.loyalty = till.stack.loyalty;
    services.local = till.machine.local.get();
    services.clock = &clock;
    services.auth = &till.machine.auth;
    services.currentShop = loadedShop;
    // Evaluated on each call with the role held at that moment. This is why the same controller
    // refuses the cashier and later lets the manager through.
    services.canVoidSales = [&] {
        return CanProcessReturns::decide(till.stack.employee.employeeState(), kShop, till.stack.shopSource.shopState());
    };
    SalesController controller(services);
    // The sale has already caused reads, so the comparison needs this starting value and not zero.
    const int readsBefore = till.counting.reads;
    try {
        drive(controller.voidSale(*sale), clock);
        // Reached only if the void did not throw. It records the failure and lets the checks below
        // run as well.
        ADD_FAILURE() << "voided";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), SalesController::kVoidNotAllowed);
    }
    EXPECT_EQ(till.counting.reads, readsBefore);
    EXPECT_EQ(shopReads, 0);
    EXPECT_TRUE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
    EXPECT_EQ(till.machine.queue->size(), 0);

    // The same controller for a manager reads the server's copy and voids.
    till.stack.employee.setEmployeeState(EmployeeState::withRole(u"manager"_s));
    drive(controller.voidSale(*sale), clock);
    // Shows that the counter does see the void's reads, so the unchanged number for the cashier
    // means something.
    EXPECT_GT(till.counting.reads, readsBefore);
    EXPECT_EQ(shopReads, 1);
    EXPECT_FALSE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
}

// ---- the server's copy ----

TEST_F(SalesControllerVoidTest, ServerCopyWithReturnsRefusesOnlineAndOfflineTheLocalDataDecides)
{
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        SaleTill till(cloud, kShop);
        product(till, u"tea"_s, 20);
        mirrorCatalogue(till);
        till.machine.setOnline(true);
        const std::optional<Sale> sale = till.complete(request({line(u"tea"_s, 2)}, 5000, 5000, {}));
        ASSERT_TRUE(sale);
        // The sale has to be in the cloud before its copy there can be updated with the returns
        // flag.
        ASSERT_TRUE(till.synced());
        // A return taken on another till: the cloud's copy has returns, this one not yet.
        norvale::waitFor(cloud.trusted().update(shopPath({u"sales"_s, *sale->id}), {{u"hasReturns"_s, true}}));
        // The connection is set only after the cloud's copy was changed, so both runs face the
        // same difference and only the ability to ask the server varies.
        till.machine.setOnline(online);
        if (online) {
            // Refused, so the two teas stay sold: 20 - 2 = 18. In the offline run the void goes
            // ahead on the local copy and the stock returns to 20.
            EXPECT_EQ(voidRefusal(till, *sale), SalesController::kVoidHasReturns);
            EXPECT_TRUE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
            EXPECT_EQ(stockOf(till, u"tea"_s), 18);
        } else {
            voidIt(till, *sale);
            EXPECT_FALSE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
            EXPECT_EQ(stockOf(till, u"tea"_s), 20);
        }
    }
}

// ---- one saga ----

TEST_F(SalesControllerVoidTest, AFailureAtAnyVoidStepLeavesNothingWritten)
{
    // These must match the step names that the void reports to the hook. A name that no longer
    // matches would never throw, and the EXPECT_THROW below would fail for it.
    QStringList faults{u"refund"_s,      u"debt reversal"_s, u"serials back"_s, u"loyalty back"_s,
                       u"redemption back"_s, u"plan cancel"_s, u"delete"_s,     u"void commit"_s};
    // Besides the injected throws: a real failure of the commit's own write.
    faults << u"commit write fails"_s;
    for (const QString &fault : faults) {
        SCOPED_TRACE(fault.toStdString());
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"tea"_s, 10);
        product(till, u"cup"_s, 10, 300);
        product(till, u"phone"_s, 1);
        client(till, u"c1"_s, 0);
        loyaltyAccount(till, u"c1"_s, 0);
        openSession(till);
        CartItem phone = line(u"phone"_s, 1, 9000);
        serialUnit(till, u"phone"_s, u"IMEI-1"_s);
        phone.serialNumbers = till.run(till.serials->getAllSerials(kShop));
        // One sale that gives every step something to do: cash to refund, debt to reverse, a
        // serial, an award, a redemption and a plan. A step with nothing to do might not be
        // reached, and its failure would go untested.
        SaleCompletionRequest r = request({line(u"tea"_s, 2), phone, bundleLine(u"kit"_s, 1, {{u"cup"_s, 2}})}, 30000,
                                          10000, {payment(u"cash"_s, 10000)}, u"c1"_s);
        r.installmentTerms = InstallmentSaleTerms{u"c1"_s, u"زبون"_s, {}, {}, 30000, 10000, 4, 1, {u"هاتف"_s}, {}};
        r.loyaltyAwardPoints = 30;
        r.loyaltyRedemption = LoyaltyRedemption{u"acc-c1"_s, u"c1"_s, 15, 1500};
        const std::optional<Sale> sale = till.complete(r);
        ASSERT_TRUE(sale);
        // Installed after the sale is complete, so that the sale's own steps cannot set it off.
        till.beforeStep = [&](const QString &step, SagaScope &saga) {
            if (step == fault)
                throw AppError(u"injected at "_s + step);
            // Here the hook returns normally and only adds a write whose callback throws. The
            // failure then comes from the saga's own write, with all earlier steps already done,
            // and not from the hook.
            if (step == u"void commit"_s && fault == u"commit write fails"_s)
                saga.write(SyncOperation::update, kShop, u"x"_s, u"y"_s, {}, [] { throw AppError(u"disk full"_s); });
        };
        // Includes the completed sale, so an equal footprint after the failure means the sale
        // stands exactly as it was.
        const QString before = footprint(till);
        EXPECT_THROW(voidIt(till, *sale), AppError);
        EXPECT_EQ(footprint(till), before);
        // The award and redemption notes are checked separately. If a failed void dropped them,
        // the next attempt could not find here which points to take back or return.
        EXPECT_TRUE(LoyaltyReadCache(*till.machine.local).award(kShop, *sale->id));
        EXPECT_TRUE(LoyaltyReadCache(*till.machine.local).redemption(kShop, *sale->id));
        EXPECT_FALSE(till.layers->locks().isLocked(stockLockKey(kShop, u"tea"_s)));

        // Nothing half-done stands in the way: the void runs whole once the fault is gone.
        till.beforeStep = {};
        // Voids with the same sale object. One refund in total and one give-back of 15 points show
        // that the failed attempt left nothing to be added to.
        voidIt(till, *sale);
        EXPECT_FALSE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
        EXPECT_EQ(stockOf(till, u"tea"_s), 10);
        EXPECT_EQ(movementsOfSale(till, *sale->id, CashMovementType::refundPayment).size(), 1);
        expectRedemptionGivenBack(till, *sale->id, u"acc-c1"_s, 15);
    }
}

// ---- the cloud ----

TEST_F(SalesControllerVoidTest, AVoidedRedemptionReachesTheCloudOnceHoweverOftenItIsReplayedOrVoided)
{
    SaleTill till(cloud, kShop);
    product(till, u"tea"_s, 10);
    mirrorCatalogue(till);
    client(till, u"c1"_s, 0);
    loyaltyAccount(till, u"c1"_s, 100);
    SaleCompletionRequest r = request({line(u"tea"_s, 2)}, 1000, 1000, {}, u"c1"_s);
    r.loyaltyRedemption = LoyaltyRedemption{u"acc-c1"_s, u"c1"_s, 40, 4000};
    const std::optional<Sale> sale = till.complete(r);
    ASSERT_TRUE(sale && sale->id);
    // Reads the cloud afresh on each call, so every check sees the account as it is at that
    // moment.
    const auto account = [&] {
        return norvale::waitFor(cloud.trusted().get(shopPath({LoyaltyAccount::kCollection, u"acc-c1"_s}))).data().value();
    };
    till.machine.setOnline(true);
    // The setup left the till offline, so the sale is sent only now: 100 - 40 = 60 points.
    ASSERT_TRUE(till.synced());
    ASSERT_EQ(account().value(u"currentPoints"_s).toInt(), 60);

    // Voided offline; the redemption is found as this machine noted it.
    till.machine.setOnline(false);
    voidIt(till, *sale);
    // A copy of the records as queued by the void, kept for the replay further down. The queue is
    // emptied by the sync before that.
    const QList<SyncTransaction> voidRecords = till.queued();
    voidIt(till, *sale);
    EXPECT_EQ(till.queued().size(), voidRecords.size());
    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    // The void adds the 40 back: current points 60 to 100, redeemed points 40 to 0, lifetime
    // points at 100 throughout.
    EXPECT_EQ(account().value(u"currentPoints"_s).toInt(), 100);
    EXPECT_EQ(account().value(u"redeemedPoints"_s).toInt(), 0);
    EXPECT_EQ(account().value(u"lifetimePoints"_s).toInt(), 100);

    // The void's records sent again (a replay after a lost answer) change nothing.
    for (SyncTransaction t : voidRecords)
        till.machine.queue->add(t);
    // The records go out again with the same ids. Applied a second time, they would bring the
    // account to 140 current and -40 redeemed points.
    till.run(till.machine.sync->syncNow());
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(account().value(u"currentPoints"_s).toInt(), 100);
    EXPECT_EQ(account().value(u"redeemedPoints"_s).toInt(), 0);

    // A redemption this machine holds no note of (made elsewhere) is found in the cloud's log.
    r.loyaltyRedemption = LoyaltyRedemption{u"acc-c1"_s, u"c1"_s, 30, 3000};
    const std::optional<Sale> other = till.complete(r);
    ASSERT_TRUE(other && other->id);
    ASSERT_TRUE(till.synced());
    ASSERT_EQ(account().value(u"currentPoints"_s).toInt(), 70);
    // Removed only after the sale has synced, so that the cloud already holds the log entry. The
    // till stays online for this void, because the cloud is now the only place to find the
    // redemption.
    till.machine.local->box(LoyaltyReadCache::kBox)->remove(LoyaltyReadCache::redemptionKey(kShop, *other->id));
    voidIt(till, *other);
    ASSERT_TRUE(till.synced());
    // The 30 points come back from the cloud's log alone: 70 + 30 = 100.
    EXPECT_EQ(account().value(u"currentPoints"_s).toInt(), 100);
    EXPECT_EQ(account().value(u"redeemedPoints"_s).toInt(), 0);
}

TEST_F(SalesControllerVoidTest, AVoidWhileTheSalesOwnBatchIsQueuedKeepsTheSaleOutOfTheCloud)
{
    SaleTill till(cloud, kShop);
    product(till, u"tea"_s, 10);
    product(till, u"cup"_s, 10, 300);
    mirrorCatalogue(till);
    till.machine.setOnline(false);
    // Takes 3 tea and 2 x 2 = 4 cups, leaving 7 and 6 locally while the cloud still has 10 of
    // each.
    const std::optional<Sale> sale =
        till.complete(request({line(u"tea"_s, 3), bundleLine(u"kit"_s, 2, {{u"cup"_s, 2}})}, 20000, 20000, {}));
    ASSERT_TRUE(sale);
    // Confirms that the sale has not been sent yet, which is the situation this test is about.
    ASSERT_TRUE(till.machine.queue->find(*sale->id));
    voidIt(till, *sale);

    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    // After the sync the sale's document must not exist in the cloud, whichever of its records
    // were sent.
    EXPECT_FALSE(norvale::waitFor(cloud.trusted().get(shopPath({u"sales"_s, *sale->id}))).exists());
    for (const QString &id : {u"tea"_s, u"cup"_s}) {
        SCOPED_TRACE(id.toStdString());
        const std::optional<QVariantMap> cloudProduct =
            norvale::waitFor(cloud.trusted().get(shopPath({u"products"_s, id}))).data();
        ASSERT_TRUE(cloudProduct);
        // Cloud and till must both end at 10. If the sale's stock change and the void's did not
        // cancel out, the two would drift apart or stay short.
        EXPECT_EQ(cloudProduct->value(u"stock"_s).toInt(), 10);
        EXPECT_EQ(stockOf(till, id), 10);
    }
    // A drained queue alone is not enough, since a record could have been set aside as a dead
    // letter instead of being applied.
    EXPECT_TRUE(till.machine.deadLetters->deadLetters().isEmpty());
}

} // namespace
} // namespace norvale::test
