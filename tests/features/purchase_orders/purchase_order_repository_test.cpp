// Purchase orders end to end on the embedded backend: the supplier's charge with each add and
// edit in one commit, the list's order, and the single read's cloud fallback.

#include "features/purchase_orders/purchase_till.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Adds, edits, pays and reads purchase orders through the repository and compares the till's local
// store, its queue of pending writes and the cloud documents. Each test takes the till offline
// before its first call to the order repository, so that a write can be examined in the queue
// before syncing sends it. The supplier's debt follows the order: an add charges the total, and an
// edit moves the difference or carries the charge to another supplier. The last tests also write
// raw entries straight into the local store, to check how listings treat unreadable records and
// how orders are picked by product.
const QString kShop = u"owner1"_s;

class PurchaseOrderRepositoryTest : public ::testing::Test {
protected:
    // Leaves the connection as the till sets it up; each test chooses its own state.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<PurchaseTill>(cloud, kShop);
    }
    std::optional<QVariantMap> cloudDoc(const QString &collection, const QString &id)
    {
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, collection, id}))).data();
    }
    // Stores the supplier in the cloud too, as an earlier sync left it.
    void seedSupplier(const QString &id, double debt)
    {
        // The local copy comes first because the cloud document is made from it. Both sides then
        // start from the same debt, which is what lets them be compared after a sync.
        till->saveSupplier(id, debt);
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"suppliers"_s, id}),
                                             till->supplier(id).toFirestore()));
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<PurchaseTill> till;
};

TEST_F(PurchaseOrderRepositoryTest, AnOrderChargesItsWholeTotalAndItsEditsMoveTheDebtOfferedThenOnline)
{
    seedSupplier(u"A"_s, 300);
    seedSupplier(u"B"_s, 0);
    till->machine.setOnline(false);

    // Six at 100 make a total of 600, of which 200 is already paid. A's debt still rises by the
    // full 600, from 300 to 900.
    PurchaseOrder order = orderFor(u"A"_s, {{6, 0, 100}}, 200);
    order.id = u"given"_s;
    const QString id = till->run(till->orders->addPurchaseOrder(kShop, order));
    EXPECT_NE(id, u"given"_s) << "an order is stored under a new id";
    EXPECT_TRUE(id.startsWith(u"طلب-"_s)) << id.toStdString();
    EXPECT_DOUBLE_EQ(till->debtOf(u"A"_s), 900) << "the whole total, whatever was paid";
    std::optional<PurchaseOrder> stored = till->orders->storedOrder(kShop, id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->orderNumber, id);
    EXPECT_FALSE(till->orders->storedOrder(kShop, u"given"_s));
    // The order and the charge went in one batch.
    QSet<QString> batches;
    // Records without a batch id count as an empty string, so one written outside the batch would
    // show up as a second entry.
    for (const SyncTransaction &t : till->queued())
        batches.insert(t.batchId.value_or(QString()));
    EXPECT_EQ(batches.size(), 1);

    PurchaseOrder smaller = *stored;
    smaller.items[0].quantity = 5;
    // Both totals are lowered along with the quantity. The charge follows the difference, 500 -
    // 600 = -100, which takes the debt from 900 to 800.
    smaller.totalAmount = smaller.totalInPrimaryCurrency = 500;
    smaller.paidInPrimaryCurrency = 0;  // a stale copy's paid amount never travels
    till->run(till->orders->updatePurchaseOrder(kShop, smaller));
    EXPECT_DOUBLE_EQ(till->debtOf(u"A"_s), 800);
    EXPECT_DOUBLE_EQ(till->orders->storedOrder(kShop, id)->paidInPrimaryCurrency, 200);
    // Counts from the end of the queue: the edit puts its order record just before one last
    // record. The collection check below catches a change in that order.
    const SyncTransaction edit = till->queued().at(till->queued().size() - 2);
    EXPECT_EQ(edit.collection, u"purchase_orders"_s);
    EXPECT_FALSE(edit.data.contains(u"paidInPrimaryCurrency"_s));
    EXPECT_TRUE(edit.data.contains(u"items"_s));
    EXPECT_FALSE(edit.data.contains(u"supplierId"_s)) << "only what changed";

    // Read back from the store instead of reusing the earlier copy, so that the supplier is the
    // one thing that differs.
    PurchaseOrder moved = *till->orders->storedOrder(kShop, id);
    moved.supplierId = u"B"_s;
    moved.supplierName = u"مورد B"_s;
    till->run(till->orders->updatePurchaseOrder(kShop, moved));
    // A gives back the order's current 500, not the 600 first charged: 800 - 500 = 300. B takes on
    // the same 500.
    EXPECT_DOUBLE_EQ(till->debtOf(u"A"_s), 300);
    EXPECT_DOUBLE_EQ(till->debtOf(u"B"_s), 500);

    till->machine.setOnline(true);
    ASSERT_TRUE(till->synced());
    // The cloud sees all three changes in one sync: A started at 300 and gets 600 - 100 - 500,
    // which ends at 300 again, while B goes from 0 to 500.
    EXPECT_DOUBLE_EQ(cloudDoc(u"suppliers"_s, u"A"_s)->value(u"debtInPrimaryCurrency"_s).toDouble(), till->debtOf(u"A"_s));
    EXPECT_DOUBLE_EQ(cloudDoc(u"suppliers"_s, u"B"_s)->value(u"debtInPrimaryCurrency"_s).toDouble(), till->debtOf(u"B"_s));
    const QVariantMap doc = *cloudDoc(u"purchase_orders"_s, id);
    EXPECT_EQ(doc.value(u"supplierId"_s).toString(), u"B"_s);
    EXPECT_DOUBLE_EQ(doc.value(u"paidInPrimaryCurrency"_s).toDouble(), 200);
    EXPECT_DOUBLE_EQ(doc.value(u"totalInPrimaryCurrency"_s).toDouble(), 500);
}

TEST_F(PurchaseOrderRepositoryTest, AnOrderWhoseSupplierIsNotStoredHereIsNotAddedAndNobodyIsChargedWithoutASupplier)
{
    till->machine.setOnline(false);
    // The baseline for the whole test, so that records already in the queue do not disturb the
    // counts.
    const qsizetype before = till->queued().size();
    EXPECT_THROW(till->run(till->orders->addPurchaseOrder(kShop, orderFor(u"gone"_s, {{1, 0, 100}}))), AppError);
    EXPECT_EQ(till->queued().size(), before);
    // The refusal must come before the order is stored; otherwise the list would show an order
    // whose charge was not booked.
    EXPECT_TRUE(till->orders->storedOrders(kShop).isEmpty());

    const QString id = till->run(till->orders->addPurchaseOrder(kShop, orderFor(QString(), {{1, 0, 100}})));
    EXPECT_TRUE(till->orders->storedOrder(kShop, id));
    // An order with an empty supplier adds one record, the order itself, and no charge beside it.
    EXPECT_EQ(till->queued().size(), before + 1);

    // Built without an id, so an update has no stored order to compare with and must refuse before
    // it queues something.
    PurchaseOrder noId = orderFor(QString(), {{1, 0, 100}});
    try {
        till->run(till->orders->updatePurchaseOrder(kShop, noId));
        ADD_FAILURE() << "updated";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Purchase Order ID cannot be null for an update."_s);
    }
    EXPECT_EQ(till->queued().size(), before + 1);
}

TEST_F(PurchaseOrderRepositoryTest, TheListIsByOrderDateNewestFirstWhateverTheUpdateTimes)
{
    till->machine.setOnline(false);
    QStringList ids;
    for (int day = 0; day < 3; ++day) {
        PurchaseOrder o = orderFor(QString(), {{1, 0, 10}});
        // The orders are one day apart, 86,400,000 ms, and are added oldest first, so the expected
        // list is the reverse of the order in which they were stored.
        o.orderDate = Timestamp::fromMillis(1'760'000'000'000 + day * 86'400'000LL);
        o.orderNumber = u"PO-"_s + QString::number(day);
        ids.append(till->run(till->orders->addPurchaseOrder(kShop, o)));
    }
    // The oldest order is edited last: its update time is the newest.
    PurchaseOrder oldest = *till->orders->storedOrder(kShop, ids[0]);
    oldest.notes = u"عدّلت"_s;
    // The clock has to move before the edit; otherwise PO-0 would not get a later update time, and
    // a list sorted by that time could pass unnoticed.
    till->machine.clock.advance(std::chrono::hours(1));
    till->run(till->orders->updatePurchaseOrder(kShop, oldest));

    QList<QStringList> lists;
    QObject context;
    const auto stream = till->orders->getPurchaseOrders(kShop);
    // The callback writes to the list declared above, which therefore has to outlive the
    // subscription.
    DeltaSubscription sub = stream->listen(&context, [&](const QList<PurchaseOrder> &orders) {
        QStringList numbers;
        for (const PurchaseOrder &o : orders)
            numbers.append(o.orderNumber);
        lists.append(numbers);
    });
    // Runs the machine until the first delivery, since reading the list's first entry before that
    // would find it empty.
    ASSERT_TRUE(till->machine.runUntil([&] { return !lists.isEmpty(); }));
    EXPECT_EQ(lists.first(), (QStringList{u"PO-2"_s, u"PO-1"_s, u"PO-0"_s}));
}

TEST_F(PurchaseOrderRepositoryTest, AnOrderNotStoredHereIsNoneOfflineAndReadOnceFromTheCloudOnline)
{
    // Written to the cloud alone; the till has no copy until the online read fetches it.
    PurchaseOrder remote = orderFor(QString(), {{2, 0, 50}});
    remote.orderNumber = u"PO-9"_s;
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"purchase_orders"_s, u"po9"_s}),
                                         remote.toFirestore()));
    till->machine.setOnline(false);
    EXPECT_FALSE(till->run(till->orders->getPurchaseOrderById(kShop, u"po9"_s)));

    till->machine.setOnline(true);
    const std::optional<PurchaseOrder> read = till->run(till->orders->getPurchaseOrderById(kShop, u"po9"_s));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->orderNumber, u"PO-9"_s);
    // The order was written without an id, so this one has to come from the document's name.
    EXPECT_EQ(read->id, u"po9"_s);
    // Kept here: gone from the cloud, it is still answered.
    norvale::waitFor(cloud.trusted().deleteDocument(CloudPath::fromSegments({u"shops"_s, kShop, u"purchase_orders"_s, u"po9"_s})));
    // With the cloud's document deleted and the connection off, the answer can come only from the
    // copy the online read left behind.
    till->machine.setOnline(false);
    const std::optional<PurchaseOrder> again = till->run(till->orders->getPurchaseOrderById(kShop, u"po9"_s));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->orderNumber, u"PO-9"_s);
}

TEST_F(PurchaseOrderRepositoryTest, AnOrderPaymentRaisesThePaidAmountByAnIncrementAndADamagedOrderLeavesTheListAlone)
{
    till->machine.setOnline(false);
    // Four at 250 make 1000, with 100 paid at the start. The payment of 300 brings the paid amount
    // to 400.
    const QString id = till->run(till->orders->addPurchaseOrder(kShop, orderFor(QString(), {{4, 0, 250}}, 100)));
    till->run(till->orders->recordOrderPayment(kShop, id, 300));
    const PurchaseOrder paid = *till->orders->storedOrder(kShop, id);
    EXPECT_DOUBLE_EQ(paid.paidInPrimaryCurrency, 400);
    EXPECT_EQ(paid.paymentDate, till->machine.clock.now());
    // The queued value is the increment of 300, not the new total of 400, so payments recorded on
    // different tills add up in the cloud instead of replacing each other.
    const SyncTransaction last = till->queued().last();
    EXPECT_EQ(last.data.value(u"paidInPrimaryCurrency"_s),
              (QVariantMap{{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, 300.0}}));
    // A negative amount is refused, as it would lower what has been paid.
    EXPECT_THROW(till->run(till->orders->recordOrderPayment(kShop, id, -5)), AppError);

    // An entry no reader understands is left out; the other orders are listed.
    till->machine.local->savePurchaseOrder(kShop, {{u"id"_s, u"bad"_s}, {u"items"_s, QVariantList{QVariantMap{}}}});
    const QList<PurchaseOrder> listed = till->orders->storedOrders(kShop);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, id);
    // Reading the damaged order by its id gives none as well, instead of throwing.
    EXPECT_FALSE(till->orders->storedOrder(kShop, u"bad"_s));
}

// The orders of one product read without the others are the whole listing's orders that hold
// the product, in the listing's order: from the box as a start leaves it (its entries undecoded)
// and once the whole listing has read them. Ids that are parts of others ("p4", "p42", "p420"),
// an id that is only another field's text, other shops' orders and an unreadable order are among
// them.
TEST_F(PurchaseOrderRepositoryTest, TheOrdersOfOneProductAreTheWholeListingsOrdersThatHoldIt)
{
    till->machine.setOnline(false);
    // Several ids are contained in others, so a search by text alone would find too many orders.
    // The two Arabic ids repeat this outside ASCII.
    const QStringList products{u"p4"_s, u"p42"_s, u"p420"_s, u"p1420"_s, u"منتج-٧"_s, u"منتج-٧٧"_s, u""_s};
    // A fixed seed gives the same orders on each run. The numbers are reduced with a remainder
    // instead of a standard distribution, whose results may differ between library
    // implementations.
    std::mt19937 random(20261218);
    const auto pick = [&random](const QStringList &from) { return from.at(int(random() % from.size())); };
    for (int i = 0; i < 160; ++i) {
        PurchaseOrder o;
        o.id = u"po"_s + QString::number(i);
        o.orderNumber = *o.id;
        o.supplierId = u"s"_s + QString::number(i % 5);
        o.shopId = kShop;
        // Cancelled orders are mixed in because the lookup by product must not filter by status.
        o.status = i % 7 == 0 ? PurchaseOrderStatus::cancelled : PurchaseOrderStatus::received;
        // Few dates, so that equal dates keep the box's order.
        o.orderDate = Timestamp::fromMillis(1'760'000'000'000 + qint64(random() % 6) * 86'400'000);
        o.createdAt = o.updatedAt = o.orderDate;
        if (i % 11 == 0)
            o.notes = pick(products);  // the id as a note's text only
        // Zero to three lines: some orders hold no product at all, and some may hold the same one
        // twice and must still be listed once.
        const int lines = int(random() % 4);
        for (int l = 0; l < lines; ++l) {
            PurchaseOrderItem line;
            line.productId = pick(products);
            // The name is picked separately, so an order can contain a product's id as part of a
            // name without having that product on a line.
            line.productName = u"اسم "_s + pick(products);
            line.quantity = 1 + l;
            o.items.append(line);
        }
        // Every thirteenth order is saved under another shop, though its shopId field still says
        // this one. It is the shop it is saved under that has to keep it out.
        const QString shop = i % 13 == 0 ? u"another-shop"_s : kShop;
        QVariantMap entry = o.toFirestore();
        // The local store is handed just the shop and the entry, so the id has to be in the entry.
        entry.insert(u"id"_s, *o.id);
        till->machine.local->savePurchaseOrder(shop, entry);
    }
    // Unreadable: a line without its product's name, though its id is one of the products'.
    till->machine.local->savePurchaseOrder(
        kShop, {{u"id"_s, u"bad"_s}, {u"items"_s, QVariantList{QVariantMap{{u"productId"_s, u"p42"_s}}}}});

    const auto ids = [](const QList<PurchaseOrder> &orders) {
        QStringList list;
        for (const PurchaseOrder &o : orders)
            list.append(o.id.value_or(QString()));
        return list;
    };
    // The yardstick for the lookup: it compares whole product ids line by line on decoded orders.
    // It works on a copy, and removing entries keeps the rest in listing order.
    const auto holding = [](QList<PurchaseOrder> orders, const QString &productId) {
        orders.removeIf([&productId](const PurchaseOrder &o) {
            return std::none_of(o.items.cbegin(), o.items.cend(),
                                [&productId](const PurchaseOrderItem &line) { return line.productId == productId; });
        });
        return orders;
    };
    for (const char *state : {"as after a start", "after the whole listing"}) {
        SCOPED_TRACE(state);
        // The view compares the text, where comparing the two char pointers would compare
        // addresses. Closing the box and opening it again brings back undecoded entries; the
        // second pass skips this and keeps the box as the first pass's listing left it.
        if (QByteArrayView(state) == "as after a start") {
            till->machine.local->store()->closeBox(PurchaseOrderRepository::kBox);
            (void)till->machine.local->box(PurchaseOrderRepository::kBox);
        }
        // A repository of its own, so that nothing the whole listing read is at hand.
        const PurchaseOrderRepository fresh(till->machine.database, *till->machine.local, *till->machine.sync,
                                            till->suppliers, till->ids, till->environment());
        // All lookups by product come before the whole listing, because the listing decodes the
        // entries and would hide a fault in reading them undecoded.
        QMap<QString, QStringList> read;
        for (const QString &product : products + QStringList{u"absent"_s})
            read.insert(product, ids(fresh.storedOrdersWithProduct(kShop, product)));
        const QList<PurchaseOrder> whole = fresh.storedOrders(kShop);
        // Of the 160 orders, i = 0, 13, ..., 156 are the other shop's, 13 in all, which leaves
        // 147. The unreadable order is not counted.
        ASSERT_EQ(whole.size(), 147) << "the shop's readable orders";
        for (const QString &product : products + QStringList{u"absent"_s}) {
            SCOPED_TRACE(product.toStdString());
            const QStringList expected = ids(holding(whole, product));
            EXPECT_EQ(read.value(product), expected);
            // And read again with the listing's records at hand.
            EXPECT_EQ(ids(fresh.storedOrdersWithProduct(kShop, product)), expected);
            // Guards against an empty comparison: if a product were on no order, two empty lists
            // would match and prove nothing.
            EXPECT_EQ(expected.isEmpty(), product == u"absent"_s) << "each product but the absent one is on some order";
        }
        // The records are the listing's, field for field.
        const QList<PurchaseOrder> some = fresh.storedOrdersWithProduct(kShop, u"p42"_s);
        const QList<PurchaseOrder> expected = holding(whole, u"p42"_s);
        ASSERT_EQ(some.size(), expected.size());
        for (qsizetype i = 0; i < some.size(); ++i)
            EXPECT_EQ(some[i].toFirestore(), expected[i].toFirestore()) << some[i].id->toStdString();
    }
}

} // namespace
} // namespace norvale::test
