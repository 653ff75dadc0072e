// An online order's acceptance takes its goods off the shelf and their cost off the layers, whole
// or not at all, once however often it is pressed, over the embedded backend.

#include "features/online_store/data/online_orders_repository.h"

#include "features/inventory/inventory_till.h"
#include "support/flaky_database.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Follows one order from pending to accepted on a device and in the cloud. An acceptance leaves a
// note on the device, moves the order's status in a cloud transaction, then books stock, cost
// layers and sale movements in one local commit that also removes the note; the queue uploads the
// result. If the move's answer is lost, the note lets the same press, finishNotedBookings() or a
// returning connection complete the booking. The tests compare shelf, movements, notes and the
// cloud's order, and use footprint() to show that a refusal left the device as it was.
const QString kOrder = QStringLiteral("order-9");

class OnlineOrdersRepositoryAcceptanceTest : public InventoryRepositoryTest {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<InventoryTill>(cloud, kShop);
        orders = repositoryOn(*till);
        // A: sold by the piece, bought by the carton of 24; two layers cover 40 of its pieces.
        stockedProduct(*till, u"A"_s, 100, 700);
        // Read back, given its units and saved again. The stock of 100 stays in pieces; the factor
        // applies to lines ordered by the carton.
        Product a = *till->product(u"A"_s);
        a.hasUnitConversion = true;
        a.conversionFactor = 24;
        a.saleUnit = u"piece"_s;
        a.purchaseUnit = u"carton"_s;
        ProductLocalRecords(*till->machine.local).saveProduct(kShop, a);
        stockedProduct(*till, u"B"_s, 10, 2000);
        // The cloud holds them too, so the changes queued for them have records to land on.
        for (const QString &id : {u"A"_s, u"B"_s})
            norvale::waitFor(cloud.trusted().set(productPath(id), till->product(id)->toFirestore()));
        // A's layers hold 30 + 10 = 40 pieces, so an order of 2 cartons, 48 pieces, uses both up
        // and leaves 8 to be costed at the product's own price. B's layer covers all 10 of its
        // stock. Each layer is stored on the device and in the cloud.
        for (const CostLayer &layer : {layerOf(u"A"_s, 30, 500, 10, u"LA1"_s), layerOf(u"A"_s, 10, 600, 20, u"LA2"_s),
                                       layerOf(u"B"_s, 10, 1500, 10, u"LB1"_s)}) {
            InventoryLocalRecords(*till->machine.local).saveCostLayer(kShop, layer);
            seedCloudLayer(layer);
        }
    }

    // `overFlaky`: its cloud calls pass the machine's flaky wrapper, whose commits a test makes fail.
    std::unique_ptr<OnlineOrdersRepository> repositoryOn(InventoryTill &t, bool overFlaky = false)
    {
        // The casts give both arms of the conditional the common type CloudDatabase&, which the
        // two different classes would not have by themselves. The inventory and layer repositories
        // belong to the till and are passed as shared_ptrs that own nothing, so the till must
        // outlive the repository made here.
        return std::make_unique<OnlineOrdersRepository>(
            overFlaky ? static_cast<CloudDatabase &>(t.machine.flaky) : static_cast<CloudDatabase &>(t.machine.database),
            *t.machine.local, *t.machine.sync, &t.machine.auth,
            RepositoryEnvironment{&t.machine.clock, &t.machine.connectivity},
            OnlineOrderBookings{std::shared_ptr<InventoryRepository>(std::shared_ptr<void>(), &t.inventory), nullptr,
                                std::shared_ptr<CostLayerRepository>(std::shared_ptr<void>(), &t.layers)});
    }
    CloudPath orderPath() const { return CloudPath::fromSegments({u"shops"_s, kShop, u"online_orders"_s, kOrder}); }
    // Writes to the same path each time, so a test that loops starts each pass with a fresh order
    // in place of the last one. The status is left at its default, which is read back as pending,
    // and the total is fixed whatever the lines are.
    void putOrder(QList<OrderItem> items)
    {
        OnlineOrder o;
        o.shopId = kShop;
        o.orderNumber = 12;
        o.items = std::move(items);
        o.total = 50000;
        o.createdAt = o.updatedAt = clock.now();
        o.createdBy = u"buyer1"_s;
        norvale::waitFor(cloud.trusted().set(orderPath(), o.toMap()));
    }
    // Without a unit the quantity is taken as it stands: 3 of B takes 3. With "carton", 2 of A
    // takes 2 x 24 = 48 pieces.
    static OrderItem line(const QString &productId, int quantity, std::optional<QString> unit = std::nullopt,
                          std::optional<QString> variant = std::nullopt)
    {
        OrderItem item;
        item.productId = productId;
        item.productName = u"منتج "_s + productId;
        item.quantity = quantity;
        item.unit = std::move(unit);
        item.variantId = std::move(variant);
        return item;
    }
    QVariantMap cloudOrder() { return *norvale::waitFor(cloud.trusted().get(orderPath())).data(); }
    // The moveId stands for one press. Repeating it on an order it has accepted is answered as
    // done, while a different id on that order is refused.
    OrderMoveOutcome accept(OnlineOrdersRepository &repo, const QString &moveId = {})
    {
        return norvale::waitFor(
            repo.updateOrderStatus(kShop, kOrder, OrderStatus::accepted, std::nullopt, u"owner1"_s, moveId));
    }
    // Leaves out movements of other types, so the counts cover what acceptances took.
    QList<InventoryMovement> saleMovements()
    {
        QList<InventoryMovement> out;
        for (const InventoryMovement &m : InventoryLocalRecords(*till->machine.local).getAllInventoryMovements(kShop))
            if (m.type == InventoryMovementType::sale)
                out.append(m);
        return out;
    }

    QMap<QString, QVariantMap> notedBookings() { return till->machine.local->getPendingOrderBookings(); }
    // A product missing from the cloud gives nullopt, which is kept apart from a stock of 0.
    std::optional<qint64> cloudStock(const QString &productId)
    {
        const DocumentSnapshot doc = norvale::waitFor(cloud.trusted().get(productPath(productId)));
        if (!doc.exists())
            return std::nullopt;
        return doc.data()->value(u"stock"_s).toLongLong();
    }

    // Declared before orders and so destroyed after it: the repository refers to the till's
    // machine and to repositories it does not own.
    std::unique_ptr<InventoryTill> till;
    std::unique_ptr<OnlineOrdersRepository> orders;
};

// How a device finishes an acceptance whose transaction was applied and whose answer was lost.
enum class Finish { samePressAgain, orderOpened, connectionBack };

// Adds a parameter to the same fixture, so one test body runs once for each way of finishing.
class OnlineOrdersRepositoryLostAnswerTest : public OnlineOrdersRepositoryAcceptanceTest,
                                             public ::testing::WithParamInterface<Finish> {};

TEST_F(OnlineOrdersRepositoryAcceptanceTest, AcceptanceTakesEveryLineInStockUnitsAndCostsWhatNoLayerCovers)
{
    putOrder({line(u"B"_s, 3), line(u"A"_s, 2, u"carton"_s)});
    const OrderMoveOutcome outcome = accept(*orders);
    ASSERT_TRUE(outcome.done) << outcome.reason.toStdString();
    // The booking is committed on the device first and uploaded afterwards, so the cloud's cost
    // and flag are read after the queue has been worked off.
    ASSERT_TRUE(till->synced());

    EXPECT_EQ(till->product(u"A"_s)->stock, 52) << "2 cartons of 24";
    // 10 - 3, the line having no unit to convert.
    EXPECT_EQ(till->product(u"B"_s)->stock, 7);
    const QList<InventoryMovement> movements = saleMovements();
    ASSERT_EQ(movements.size(), 2) << "one sale movement per line";
    for (const InventoryMovement &m : movements) {
        EXPECT_EQ(m.relatedSaleId, std::optional<QString>(kOrder));
        EXPECT_EQ(m.notes, std::optional<QString>(u"Online order #12"_s));
    }
    // Movements and used layers both carry the order's id where a sale's id would stand, so the
    // goods can be traced back to the order.
    for (const ConsumedCostLayer &row : InventoryLocalRecords(*till->machine.local).getAllConsumedCostLayers(kShop))
        EXPECT_EQ(row.saleId, kOrder);
    // A: 30 x 500 + 10 x 600 from its layers, the other 8 pieces at its cost price of 700; B: 3 x 1500.
    const QVariantMap cloud = cloudOrder();
    // From here the local map hides the fixture's cloud of the same name.
    EXPECT_EQ(cloud.value(u"status"_s).toString(), u"accepted"_s);
    // 15000 + 6000 + 5600 for A and 4500 for B make 31100, stored as one cost for the whole order.
    EXPECT_DOUBLE_EQ(cloud.value(u"costInPrimaryCurrency"_s).toDouble(), 15000 + 6000 + 8 * 700 + 4500);
    EXPECT_EQ(cloud.value(u"stockTaken"_s), QVariant(true));
}

TEST_F(OnlineOrdersRepositoryAcceptanceTest, APressRetriedAfterItsMoveTakesTheStockOnce)
{
    putOrder({line(u"B"_s, 3)});
    ASSERT_TRUE(accept(*orders, u"press-1"_s).done);
    // The answer lost before the upload: the same press again, the order already accepted.
    ASSERT_TRUE(accept(*orders, u"press-1"_s).done);
    ASSERT_TRUE(till->synced());
    // The second press came before the upload and this one comes after it; both must find the
    // booking already made.
    ASSERT_TRUE(accept(*orders, u"press-1"_s).done);
    ASSERT_TRUE(till->synced());
    // Three presses and one taking: 10 - 3 = 7, where taking at each press would have left 1.
    EXPECT_EQ(till->product(u"B"_s)->stock, 7);
    EXPECT_EQ(saleMovements().size(), 1);
}

TEST_F(OnlineOrdersRepositoryAcceptanceTest, TheDeviceRefusedBecauseAnotherAcceptedFirstWritesNothing)
{
    putOrder({line(u"B"_s, 3)});
    // A second device on the same cloud, with its own shelf of 10, so neither would be refused for
    // want of stock.
    InventoryTill other(cloud, kShop);
    stockedProduct(other, u"B"_s, 10, 2000);
    std::unique_ptr<OnlineOrdersRepository> otherOrders = repositoryOn(other);
    ASSERT_TRUE(accept(*otherOrders).done);
    // Taken after the other device's acceptance, so the comparison below covers just this device's
    // refused press.
    const QString before = footprint(*till);

    const OrderMoveOutcome late = accept(*orders);
    EXPECT_FALSE(late.done);
    // The reason is compared with the repository's constant, so a refusal for another cause would
    // not pass.
    EXPECT_EQ(late.reason, OnlineOrdersRepository::kMovedElsewhere);
    EXPECT_EQ(footprint(*till), before) << "no stock, layer or queue record on the refused device";

    // Nor can a dialog opened while it was pending cancel it now: its stock stays taken once.
    const OrderMoveOutcome cancel = norvale::waitFor(orders->cancelOrder(kShop, kOrder, u"ما متوفر"_s));
    EXPECT_FALSE(cancel.done);
    EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"accepted"_s);
}

TEST_F(OnlineOrdersRepositoryAcceptanceTest, ALineThatCannotBeTakenLeavesTheWholeOrderPendingAndNothingWritten)
{
    struct Case {
        const char *name;
        QList<OrderItem> items;
        bool byVariant;
    };
    productWithVariants(*till, u"pv"_s, {5, 5});
    // Both cases begin with a line of B that could be taken. Booking line by line would have
    // changed B before reaching the bad line, and the footprint would show it.
    const QList<Case> cases{
        {"a product missing here and in the cloud", {line(u"B"_s, 1), line(u"gone"_s, 1)}, false},
        {"a line without variant of a product with variants", {line(u"B"_s, 1), line(u"pv"_s, 1)}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before each case, because a line without variant is refused here in a shop that
        // sells by variant.
        sellByVariant(*till, c.byVariant);
        putOrder(c.items);
        const QString before = footprint(*till);
        const OrderMoveOutcome outcome = accept(*orders);
        EXPECT_FALSE(outcome.done);
        EXPECT_FALSE(outcome.reason.isEmpty());
        EXPECT_EQ(footprint(*till), before);
        EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"pending"_s);
        // The key must be absent, not merely false.
        EXPECT_FALSE(cloudOrder().contains(u"stockTaken"_s));
    }
}

TEST_F(OnlineOrdersRepositoryAcceptanceTest, TwoLinesOfOneProductAboveItsStockAreRefusedUnlessNegativeStockIsAllowed)
{
    // The refused pass comes first and leaves the 10 on the shelf, so the second pass starts from
    // the same stock. The other way round, it would start from -2.
    for (const bool negativeAllowed : {false, true}) {
        SCOPED_TRACE(negativeAllowed ? "negative stock allowed" : "negative stock off");
        till->machine.local->saveShop(kShop, QVariantMap{{u"allowNegativeStock"_s, negativeAllowed}});
        // 6 + 6 of B, which holds 10: each line alone fits, the order does not.
        putOrder({line(u"B"_s, 6), line(u"B"_s, 6)});
        const QString before = footprint(*till);
        const OrderMoveOutcome outcome = accept(*orders);
        EXPECT_EQ(outcome.done, negativeAllowed);
        if (negativeAllowed) {
            // Both lines are taken: 10 - 6 - 6 = -2.
            EXPECT_EQ(till->product(u"B"_s)->stock, -2);
            continue;
        }
        // The message gives 12, the sum of the two lines, which shows that the quantities are
        // added per product before they are held against the stock.
        EXPECT_TRUE(outcome.reason.startsWith(u"لا يمكن البيع: الكمية المطلوبة من \"منتج B\" (12)"_s))
            << outcome.reason.toStdString();
        EXPECT_EQ(footprint(*till), before);
        EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"pending"_s);
    }
}

TEST_P(OnlineOrdersRepositoryLostAnswerTest, AnAcceptanceWhoseAnswerIsLostIsFinishedFromItsNoteOnce)
{
    putOrder({line(u"B"_s, 3), line(u"A"_s, 2, u"carton"_s)});
    orders = repositoryOn(*till, /*overFlaky=*/true);
    int commits = 0;
    // The first commit is applied in the cloud but its answer is lost; the later ones pass, so
    // that finishing can succeed. The counter is captured by reference and must live as long as
    // the hook may be called.
    till->machine.flaky.nextFault = [&] {
        return ++commits == 1 ? FlakyDatabase::Fault::LoseAnswerAfter : FlakyDatabase::Fault::None;
    };
    const OrderMoveOutcome lost = accept(*orders, u"press-1"_s);
    EXPECT_FALSE(lost.done);
    // The device cannot tell an applied move from one that never arrived, so it reports the move
    // as not saved and keeps the note.
    EXPECT_EQ(lost.reason, OnlineOrdersRepository::kMoveNotSaved);
    EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"accepted"_s) << "the move was made";
    EXPECT_TRUE(saleMovements().isEmpty()) << "its stock not taken yet";
    ASSERT_EQ(notedBookings().size(), 1);
    EXPECT_EQ(notedBookings().first().value(u"moveId"_s).toString(), u"press-1"_s);

    switch (GetParam()) {
    case Finish::samePressAgain:
        EXPECT_TRUE(accept(*orders, u"press-1"_s).done);
        break;
    case Finish::orderOpened:
        // Returns the number of bookings finished, here the one noted for this order.
        EXPECT_EQ(norvale::waitFor(orders->finishNotedBookings(kShop, kOrder)), 1);
        break;
    case Finish::connectionBack:
        // Going offline first makes the next line a real change to online. Nothing is called on
        // the repository in this case: the return of the connection has to start the work.
        till->machine.connectivity.setOnline(false);
        till->machine.connectivity.setOnline(true);
        break;
    }
    // Needed above all for the returning connection, whose work no call above has waited for.
    ASSERT_TRUE(till->machine.runUntil([&] { return notedBookings().isEmpty(); }));
    ASSERT_TRUE(till->synced());
    // Once more by every way: nothing more is taken.
    EXPECT_TRUE(accept(*orders, u"press-1"_s).done);
    // Called without shop and order it goes through the device's notes, and with none left it
    // finishes 0.
    EXPECT_EQ(norvale::waitFor(orders->finishNotedBookings()), 0);
    ASSERT_TRUE(till->synced());

    EXPECT_EQ(till->product(u"A"_s)->stock, 52);
    EXPECT_EQ(till->product(u"B"_s)->stock, 7);
    EXPECT_EQ(cloudStock(u"A"_s), 52) << "the cloud's stock taken once";
    EXPECT_EQ(cloudStock(u"B"_s), 7);
    EXPECT_EQ(saleMovements().size(), 2);
    const QVariantMap order = cloudOrder();
    EXPECT_EQ(order.value(u"stockTaken"_s), QVariant(true));
    EXPECT_DOUBLE_EQ(order.value(u"costInPrimaryCurrency"_s).toDouble(), 15000 + 6000 + 8 * 700 + 4500);
    // One fault in all: the lost answer did happen, and no later commit was failed.
    EXPECT_EQ(till->machine.flaky.faults, 1);
}

INSTANTIATE_TEST_SUITE_P(Finishes, OnlineOrdersRepositoryLostAnswerTest,
                         ::testing::Values(Finish::samePressAgain, Finish::orderOpened, Finish::connectionBack),
                         [](const ::testing::TestParamInfo<Finish> &p) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and wants them distinct, so a new Finish needs its own case here.
                             switch (p.param) {
                             case Finish::samePressAgain:
                                 return std::string("SamePressAgain");
                             case Finish::orderOpened:
                                 return std::string("OrderOpened");
                             case Finish::connectionBack:
                                 return std::string("ConnectionBack");
                             }
                             return std::string();
                         });

TEST_F(OnlineOrdersRepositoryAcceptanceTest, ANotedAcceptanceIsFinishedWithoutANewStockCheck)
{
    putOrder({line(u"B"_s, 3)});
    orders = repositoryOn(*till, /*overFlaky=*/true);
    int commits = 0;
    till->machine.flaky.nextFault = [&] {
        return ++commits == 1 ? FlakyDatabase::Fault::LoseAnswerAfter : FlakyDatabase::Fault::None;
    };
    ASSERT_FALSE(accept(*orders, u"press-1"_s).done);
    // Sold meanwhile at the till: the shelf now holds less than the order, which was checked
    // before its move and is accepted in the cloud.
    Product b = *till->product(u"B"_s);
    // Down from 10 to 1, saved on the device alone, while the noted order still asks for 3.
    b.stock = 1;
    ProductLocalRecords(*till->machine.local).saveProduct(kShop, b);
    EXPECT_EQ(norvale::waitFor(orders->finishNotedBookings(kShop, kOrder)), 1);
    // 1 - 3 = -2: the booking is carried through and the shelf goes below zero, because refusing
    // now would leave an accepted order whose goods were not taken.
    EXPECT_EQ(till->product(u"B"_s)->stock, -2);
    EXPECT_EQ(saleMovements().size(), 1);
    EXPECT_TRUE(notedBookings().isEmpty());
}

TEST_F(OnlineOrdersRepositoryAcceptanceTest, ANoteWhoseMoveWasNotMadeIsDroppedAndTakesNothing)
{
    putOrder({line(u"B"_s, 3)});
    orders = repositoryOn(*till, /*overFlaky=*/true);
    int commits = 0;
    till->machine.flaky.nextFault = [&] {
        // Refused before it is applied, so the order stays pending. The caller gets the same
        // reason as for a lost answer, which is why the note is kept until it can be settled.
        return ++commits == 1 ? FlakyDatabase::Fault::RefuseBefore : FlakyDatabase::Fault::None;
    };
    const QString before = footprint(*till);
    EXPECT_EQ(accept(*orders, u"press-1"_s).reason, OnlineOrdersRepository::kMoveNotSaved);
    ASSERT_EQ(notedBookings().size(), 1) << "whether the move was made is not known yet";
    // A dropped note does not count as a finished booking, so the answer is 0 even though a note
    // was there.
    EXPECT_EQ(norvale::waitFor(orders->finishNotedBookings()), 0);
    EXPECT_TRUE(notedBookings().isEmpty());
    EXPECT_EQ(footprint(*till), before);
    EXPECT_EQ(cloudOrder().value(u"status"_s).toString(), u"pending"_s);
}

TEST_F(OnlineOrdersRepositoryAcceptanceTest, AMoveLeavesNoNoteWhetherDoneOrRefused)
{
    putOrder({line(u"B"_s, 3)});
    ASSERT_TRUE(accept(*orders, u"press-1"_s).done);
    EXPECT_TRUE(notedBookings().isEmpty()) << "removed in the commit that booked it";
    // A new press on an order that press-1 has accepted, hence refused; press-1 again would be
    // answered as done.
    EXPECT_FALSE(accept(*orders, u"press-2"_s).done);
    EXPECT_TRUE(notedBookings().isEmpty()) << "dropped with the refusal";
}

} // namespace
} // namespace norvale::test
