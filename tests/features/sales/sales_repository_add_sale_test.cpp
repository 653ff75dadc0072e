// Recording a sale on the embedded backend: one saga for the sale, its layers and its stock, the
// refusals that leave nothing, and the saga dead letters.

#include "features/sales/sale_fixture.h"

#include "core/base/app_error.h"
#include "core/data/saga_scope.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Builds the sales that the tests record and reads back the stock movements they leave. Each test
// opens its own SaleTill on the fixture's cloud and looks at the till's local records, queue or
// dead letters afterwards.
class SalesRepositoryAddSaleTest : public SaleFixture {
protected:
    // The totals stay at 10000 whatever the items are, since these tests check quantities and not
    // money. The id is set after forController, and leaving it null makes addSale supply one.
    static Sale saleOf(QList<CartItem> items, std::optional<QString> id = std::nullopt)
    {
        SaleInput input;
        input.shopId = kShop;
        input.employeeId = kShop;
        input.items = std::move(items);
        input.createdAt = QDateTime::fromMSecsSinceEpoch(1765000000000LL, QTimeZone::utc());
        input.totalInPrimaryCurrency = 10000;
        input.paidInPrimaryCurrency = 10000;
        Sale sale = Sale::forController(input);
        sale.id = std::move(id);
        return sale;
    }
    static QList<InventoryMovement> movementsOf(SaleTill &till)
    {
        QList<InventoryMovement> out = InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop);
        // Sorts by product only, and std::sort isn't stable, so movements of one product come in
        // no fixed order. Tests with several movements of a product sort again on what they
        // compare.
        std::sort(out.begin(), out.end(),
                  [](const InventoryMovement &a, const InventoryMovement &b) { return a.productId < b.productId; });
        return out;
    }
};

TEST_F(SalesRepositoryAddSaleTest, ASaleIsRecordedWithItsLayersAndItsStockPerLineAndComponentInOneBatch)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 10);
    product(till, u"cup"_s, 10);
    product(till, u"sugar"_s, 10);

    // Tea is sold in three ways within one sale: as a line of 2.5, as a component of the bundle,
    // and as a line of 2.4.
    const Sale recorded = till.run(till.sales->addSale(
        saleOf({line(u"tea"_s, 2.5), bundleLine(u"kit"_s, 2, {{u"cup"_s, 1}, {u"sugar"_s, 3}, {u"tea"_s, 1}}),
                line(u"tea"_s, 2.4)})));

    ASSERT_TRUE(recorded.id);
    const QString saleId = *recorded.id;
    ASSERT_TRUE(SaleLocalRecords(*till.machine.local).getSale(kShop, saleId));
    // Halves away from zero: 2.5 takes 3 and 2.4 takes 2; both lines and the bundle's component
    // take from one stock and one layer, each step reading what the earlier ones staged.
    EXPECT_EQ(stockOf(till, u"tea"_s), 3);
    // Tea goes 10 - 3 - 2 - 2 = 3, where the middle 2 is two kits with one tea each. Cup goes 10 -
    // 2 x 1 = 8 and sugar 10 - 2 x 3 = 4.
    EXPECT_EQ(stockOf(till, u"cup"_s), 8);
    EXPECT_EQ(stockOf(till, u"sugar"_s), 4);
    // What remains in the cost layers must equal the stock, or the two would drift apart with
    // further sales.
    EXPECT_EQ(remaining(till, u"tea"_s), 3);
    EXPECT_EQ(remaining(till, u"sugar"_s), 4);

    // Each line and each component leaves a movement of its own, so tea has three and the sale
    // five. The two "tea -2" entries are the bundle's component and the line of 2.4.
    QStringList notes;
    for (const InventoryMovement &m : movementsOf(till)) {
        EXPECT_EQ(m.relatedSaleId, saleId);
        EXPECT_EQ(m.type, InventoryMovementType::sale);
        notes.append(m.productId + u" "_s + QString::number(m.quantityChange) + u" "_s + m.notes.value_or(QString()));
    }
    notes.sort();
    EXPECT_EQ(notes, (QStringList{u"cup -2 Composite sale: سلة kit (component: مكوّن cup)"_s,
                                  u"sugar -6 Composite sale: سلة kit (component: مكوّن sugar)"_s,
                                  u"tea -2 Composite sale: سلة kit (component: مكوّن tea)"_s,
                                  u"tea -2 Sale transaction"_s, u"tea -3 Sale transaction"_s}));

    // The sale's document under its own id, and every queued record committed in one batch.
    const QList<SyncTransaction> queued = till.queued();
    const auto saleRecord = std::find_if(queued.cbegin(), queued.cend(),
                                         [](const SyncTransaction &t) { return t.operation == SyncOperation::addSale; });
    // Stops the test here if no such record was queued, since the lines below dereference the
    // iterator.
    ASSERT_NE(saleRecord, queued.cend());
    EXPECT_EQ(saleRecord->id, saleId);
    EXPECT_EQ(saleRecord->documentId, saleId);
    EXPECT_EQ(saleRecord->collection, u"sales"_s);
    QSet<QString> batches;
    // A record without a batch key enters the set as an empty string, so next to keyed records it
    // would count as a second batch and fail the check.
    for (const SyncTransaction &t : queued) {
        EXPECT_TRUE(t.batchCommitted) << t.id.toStdString();
        batches.insert(t.batchKey().value_or(QString()));
    }
    EXPECT_EQ(batches.size(), 1);

    // A sale handed over with an id keeps it.
    product(till, u"salt"_s, 3);
    EXPECT_EQ(till.run(till.sales->addSale(saleOf({line(u"salt"_s, 1)}, u"given-id"_s))).id, u"given-id"_s);
    EXPECT_TRUE(SaleLocalRecords(*till.machine.local).getSale(kShop, u"given-id"_s));
}

// A fractional bundle line takes one rounded quantity of each component, from the stock and
// from the layers alike: (component quantity x line quantity), rounded once.
TEST_F(SalesRepositoryAddSaleTest, AFractionalBundleTakesTheSameQuantityFromTheStockAndFromTheLayers)
{
    // The products are 1.5 x 2 = 3, 2.5 x 1 = 2.5, which gives 3, and 0.5 x 3 = 1.5, which gives
    // 2. Rounding the line quantity first would take 4 in the first row and 3 in the last, so
    // these rows tell the two orders apart.
    struct Row {
        double bundles;
        int perBundle;
        int taken;
    };
    const Row rows[] = {{1.5, 2, 3}, {2.5, 1, 3}, {0.5, 3, 2}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bundles);
        // A new till for each row, so the cup starts from ten again.
        SaleTill till(cloud, kShop);
        till.machine.setOnline(false);
        product(till, u"cup"_s, 10);
        const Sale recorded =
            till.run(till.sales->addSale(saleOf({bundleLine(u"kit"_s, row.bundles, {{u"cup"_s, row.perBundle}})})));
        EXPECT_EQ(stockOf(till, u"cup"_s), 10 - row.taken);
        EXPECT_EQ(remaining(till, u"cup"_s), 10 - row.taken);
        double consumed = 0;
        // Adds up the consumption records of this sale only. The sum must match the movement of
        // the stock, however many layers the quantity was drawn from.
        for (const ConsumedCostLayer &r : InventoryLocalRecords(*till.machine.local).getAllConsumedCostLayers(kShop)) {
            if (r.saleId == recorded.id)
                consumed += r.quantityConsumed;
        }
        EXPECT_EQ(consumed, row.taken);
    }
}

TEST_F(SalesRepositoryAddSaleTest, ARefusedSaleLeavesNothingWrittenAndNothingQueued)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 10);
    productWithVariants(till, u"shirt"_s, {4, 4});
    sellByVariant(till, true);
    // Taken after the products and the variant setting are in place, so any difference later comes
    // from a refused sale.
    const QString before = footprint(till);

    struct Case {
        const char *name;
        QList<CartItem> items;
        QString message;  // empty: any failure
    };
    // A variant id of blanks counts as no variant chosen, which is why this case expects the
    // message about a missing choice.
    CartItem blankVariant = variantLine(u"shirt"_s, u"   "_s, 1);
    CartItem missingVariant = variantLine(u"shirt"_s, u"v9"_s, 1);
    // Index 1 on the next line is the shirt, the second component in this list. The tea before it
    // is sound, so the refusal has to cover the whole bundle.
    CartItem bundleWithMissingVariant = bundleLine(u"kit"_s, 1, {{u"tea"_s, 1}, {u"shirt"_s, 1}});
    (*bundleWithMissingVariant.compositeComponents)[1].variantId = u"v9"_s;
    // In each case a sellable tea line or component comes before the bad one, so a sale that kept
    // its earlier steps would change the footprint. The line of 0.4 rounds to a quantity of zero
    // and is refused.
    const QList<Case> cases{
        {"a product with variants sold without one", {line(u"tea"_s, 1), blankVariant},
         u"لا يمكن إتمام البيع بدون اختيار المقاس/اللون (Variant) للمنتج: قميص"_s},
        {"a line of 0.4", {line(u"tea"_s, 1), line(u"tea"_s, 0.4)}, {}},
        {"a variant missing here", {line(u"tea"_s, 1), missingVariant}, {}},
        {"a component's variant missing here", {bundleWithMissingVariant}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ADD_FAILURE doesn't throw, so the footprint is still compared if a sale is wrongly
        // recorded. Only AppError is caught; an exception of another type ends the test as a
        // failure.
        try {
            till.run(till.sales->addSale(saleOf(c.items)));
            ADD_FAILURE() << "recorded";
        } catch (const AppError &e) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        EXPECT_EQ(footprint(till), before);
    }
    // The same refusal on its own, caught by its specific type to check that the error carries the
    // name of the line at fault.
    try {
        till.run(till.sales->addSale(saleOf({line(u"tea"_s, 0.4)})));
        ADD_FAILURE() << "recorded";
    } catch (const SaleLineQuantityError &e) {
        EXPECT_EQ(e.lineName(), u"منتج tea"_s);
    }
}

TEST_F(SalesRepositoryAddSaleTest, AComponentWhoseProductIsGoneIsPassedOverAndTheRestIsRecorded)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"cup"_s, 5);
    // No product "deleted" was ever created on this till. Unlike a missing variant, which refuses
    // the sale, a missing product only drops its component: the cup goes 5 - 2 = 3 and leaves the
    // single movement.
    const Sale recorded =
        till.run(till.sales->addSale(saleOf({bundleLine(u"kit"_s, 1, {{u"cup"_s, 2}, {u"deleted"_s, 1}})})));
    EXPECT_TRUE(SaleLocalRecords(*till.machine.local).getSale(kShop, *recorded.id));
    EXPECT_EQ(stockOf(till, u"cup"_s), 3);
    EXPECT_EQ(movementsOf(till).size(), 1);
}

TEST_F(SalesRepositoryAddSaleTest, ASecondSaleOfTheSameGoodsWaitsForTheFirstAndSeesWhatItTook)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 10);
    // Lets the test open a saga of its own over the till's storage and so decide when the first
    // sale commits.
    const RepositoryHandles handles{till.machine.database, *till.machine.local, *till.machine.sync, till.machine.clock};
    // Built outside the coroutine: GCC 12 rejects braced lists inside it.
    const Sale firstSale = saleOf({line(u"tea"_s, 4)}, u"first"_s);
    const Sale secondSale = saleOf({line(u"tea"_s, 3)}, u"second"_s);
    // The captures live in the lambda object and not in the coroutine, so it is kept in a named
    // variable that outlasts the run.
    auto both = [&]() -> QCoro::Task<void> {
        // Handing this saga to addSale makes the sale join it, and its keys stay held after
        // addSale returns, until the commit below.
        SagaScope first(handles, u"first"_s);
        co_await till.sales->addSale(firstSale, &first);
        // The second sale can't take the product's key while the first saga holds it.
        QCoro::Task<Sale> second = till.sales->addSale(secondSale);
        // A QCoro::Task starts running as soon as it is created, so the second sale is already
        // under way here and its absence shows that it is waiting.
        EXPECT_FALSE(SaleLocalRecords(*till.machine.local).getSale(kShop, u"second"_s));
        // Must come before the await: the second sale waits for this saga, and awaiting it first
        // would leave this coroutine suspended with the commit never reached.
        first.commit();
        co_await std::move(second);
    };
    till.run(both());
    QList<std::pair<int, int>> chain;
    for (const InventoryMovement &m : movementsOf(till))
        chain.append({m.stockBefore, m.stockAfter});
    // Puts the earlier movement first, as stock only falls here. The second one starts at 6, which
    // is 10 - 4; had it not waited, it would have read 10 and ended at 7.
    std::sort(chain.begin(), chain.end(), std::greater<>());
    EXPECT_EQ(chain, (QList<std::pair<int, int>>{{10, 6}, {6, 3}}));
    EXPECT_EQ(remaining(till, u"tea"_s), 3);
}

TEST_F(SalesRepositoryAddSaleTest, ADiscardThatFailsLeavesABatchDiscardDeadLetterHereAndInTheCloud)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(true);
    // Keeps the queue's box so that it can be put back once the discard has failed.
    const std::shared_ptr<Box> queueBox = till.machine.queueBox;
    {
        // The saga is never committed, so leaving this block discards it. The block closes before
        // the box is restored, which keeps the queue out of reach at exactly that moment.
        SagaScope saga = till.sales->beginSaleSaga(u"sale-x"_s, kShop);
        till.machine.queueBox = nullptr;  // the queue can't be reached: the discard fails
    }
    till.machine.queueBox = queueBox;

    const QList<QVariantMap> letters = till.machine.deadLetters->sagaDeadLetters();
    // Guards the access to the first letter below. The letter is read without running the event
    // loop, so it must have been kept locally by the time the saga's scope ended.
    ASSERT_EQ(letters.size(), 1);
    const QVariantMap letter = letters[0];
    EXPECT_EQ(letter.value(u"type"_s), u"batch_discard_failure"_s);
    // The id given to beginSaleSaga appears both as the sale's id and as the batch's id.
    EXPECT_EQ(letter.value(u"saleId"_s), u"sale-x"_s);
    EXPECT_EQ(letter.value(u"batchId"_s), u"sale-x"_s);
    EXPECT_EQ(letter.value(u"shopId"_s), kShop);
    EXPECT_TRUE(letter.value(u"error"_s).toString().contains(u"sync queue"_s));
    EXPECT_EQ(letter.value(u"requiresManualIntervention"_s), true);
    EXPECT_EQ(letter.value(u"resolved"_s), false);
    // The local timestamp is written without the UTC mark.
    EXPECT_FALSE(letter.value(u"timestamp"_s).toString().endsWith(u"Z"_s));

    // The cloud copy is written behind the call, without the local keys, with the server's time.
    QList<DocumentSnapshot> docs;
    // Repeats the query until a document appears, because nothing here can await that write. The
    // last result stays in docs for the checks below.
    ASSERT_TRUE(till.machine.runUntil([&] {
        docs = norvale::waitFor(cloud.trusted().get(CloudQuery::collection(CloudPath::fromSegments(
                                    {u"system_logs"_s, u"saga_alerts"_s, u"dead_letters"_s}))))
                   .docs();
        return !docs.isEmpty();
    }));
    ASSERT_EQ(docs.size(), 1);
    const QVariantMap cloudLetter = docs[0].data().value_or(QVariantMap());
    // Only the start of the id is fixed, as sale id and type, so the varying rest is left out of
    // the check.
    EXPECT_TRUE(docs[0].id().startsWith(u"sale-x_batch_discard_failure_"_s));
    EXPECT_EQ(cloudLetter.value(u"type"_s), u"batch_discard_failure"_s);
    EXPECT_FALSE(cloudLetter.contains(u"resolved"_s));
    EXPECT_TRUE(cloudLetter.contains(u"reportedAt"_s));
}

TEST_F(SalesRepositoryAddSaleTest, ADeadLetterNotKeptHereStillReachesTheCloudAndOneWithoutShopStaysHere)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(true);
    const std::shared_ptr<Box> sagaBox = till.machine.sagaBox;
    // Unreachable for the first letter only; the box is back before the second is recorded, so the
    // two letters take different paths.
    till.machine.sagaBox = nullptr;  // the local save fails
    till.sales->_recordSagaDeadLetter({{u"type"_s, u"batch_discard_failure"_s}, {u"saleId"_s, u"s1"_s}, {u"shopId"_s, kShop}});
    till.machine.sagaBox = sagaBox;
    // With an empty shop id the letter is kept locally but not sent to the cloud.
    till.sales->_recordSagaDeadLetter({{u"type"_s, u"batch_discard_failure"_s}, {u"saleId"_s, u"s2"_s}, {u"shopId"_s, u""_s}});

    QList<DocumentSnapshot> docs;
    ASSERT_TRUE(till.machine.runUntil([&] {
        docs = norvale::waitFor(cloud.trusted().get(CloudQuery::collection(CloudPath::fromSegments(
                                    {u"system_logs"_s, u"saga_alerts"_s, u"dead_letters"_s}))))
                   .docs();
        return !docs.isEmpty();
    }));
    // The wait above ends at the first document. These two further seconds give the letter without
    // a shop time to turn up too, and the query is then repeated, so a count of one shows that it
    // wasn't sent.
    till.machine.runUntil([] { return false; }, std::chrono::seconds(2));
    docs = norvale::waitFor(cloud.trusted().get(
                                CloudQuery::collection(CloudPath::fromSegments({u"system_logs"_s, u"saga_alerts"_s, u"dead_letters"_s}))))
               .docs();
    ASSERT_EQ(docs.size(), 1);
    // Not kept here: the cloud's id is <saleId>_<epoch ms>.
    EXPECT_TRUE(QRegularExpression(u"^s1_\\d+$"_s).match(docs[0].id()).hasMatch()) << docs[0].id().toStdString();
    const QList<QVariantMap> letters = till.machine.deadLetters->sagaDeadLetters();
    // Only the second letter is here: the first reached the cloud, but its failed local save
    // wasn't made up for once the box was back.
    ASSERT_EQ(letters.size(), 1);
    EXPECT_EQ(letters[0].value(u"saleId"_s), u"s2"_s);
}

} // namespace
} // namespace norvale::test
