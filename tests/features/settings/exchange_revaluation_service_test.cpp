/*
 * Checks what a change of the dollar rate does to stored stock costs: a stocked layer with a
 * dollar cost and a rate gets its dollar cost times the new rate, and the product's cost fields
 * follow its current layer. The first test calls the layer walk alone; the others run a whole
 * revaluation on a till and then examine its local records, its queue or the result. Work passes
 * the steps layers, product and commit, at which a hook can throw, stage a write or change
 * records. Layer and product writes land together or not at all, and quantities are left to the
 * sales.
 */
#include "features/settings/revaluation_till.h"

#include "core/base/app_error.h"
#include "shared/utils/error_mapper.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class ExchangeRevaluationServiceTest : public ProductCloudFixture {
protected:
    // Every local record of the till and its queue, to tell that nothing moved.
    static QString footprint(RevaluationTill &till)
    {
        QString out;
        for (const CostLayer &layer : InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop))
            out += layer.toString() + u'\n';
        // Missing values become -1 or a dash, so that a field going from empty to 0 still changes
        // the text. Of a product only the three cost fields enter, and of the queue only its size.
        for (const Product &product : till.products.localProducts(kShop))
            out += QString::number(product.costPriceInPrimaryCurrency.value_or(-1)) + product.lastPurchaseCurrency.value_or(u"-"_s) +
                   QString::number(product.lastUnitCostInPurchaseCurrency.value_or(-1)) + u'\n';
        return out + QString::number(till.machine.queue->size());
    }
    static QList<SyncTransaction> queuedFor(RevaluationTill &till, const QString &collection)
    {
        QList<SyncTransaction> out;
        for (const SyncTransaction &t : till.queued()) {
            if (t.collection == collection)
                out.append(t);
        }
        return out;
    }
};

TEST_F(ExchangeRevaluationServiceTest, TheWalkSkipsAndCountsLayersAsTheRulesSay)
{
    // 10 dollars at 1300 make the stored 13,000. At 1450 the layer costs 14,500, and with 4 left
    // the impact is 1500 times 4, or 6000.
    CostLayer base = layerOf(u"p1"_s, 4, 13000, 100, u"L1"_s);
    base.purchaseCurrency = u"USD"_s;
    base.costInSecondaryCurrency = 10;
    base.exchangeRate = 1300;
    struct Case {
        const char *what;
        QList<CostLayer> layers;
        QStringList written;
        QList<std::pair<QString, double>> impacts;
        std::optional<double> firstCost;
    };
    CostLayer soldOut = base;
    soldOut.remainingQuantity = 0;
    CostLayer noDollars = base;
    noDollars.costInSecondaryCurrency.reset();
    CostLayer noRate = base;
    noRate.exchangeRate.reset();
    CostLayer idless = base;
    idless.id.reset();
    CostLayer other = base;
    // Same id L1 under another product: the walk remembers ids across products, so the one that
    // comes later is left out.
    other.productId = u"p2"_s;
    CostLayer second = base;
    second.id = u"L2"_s;
    // One left adds 1500 to the 6000 of L1, which gives the 7500 expected for p1.
    second.remainingQuantity = 1;
    // A layer without a dollar cost or a rate is still written and its product still gets an
    // entry, with impact 0; a sold-out or idless layer gives neither. In the third row the
    // sold-out L1 comes first, and the stocked L1 behind it must still be valued.
    const QList<Case> cases{
        {"1,300 to 1,450, 10 dollars, 4 left", {base}, {u"L1"_s}, {{u"p1"_s, 6000.0}}, 14500},
        {"a sold-out layer is neither written nor counted", {soldOut}, {}, {}, std::nullopt},
        {"a sold-out layer does not mark its id seen", {soldOut, base}, {u"L1"_s}, {{u"p1"_s, 6000.0}}, 14500},
        {"without its dollar cost: written unchanged, impact 0", {noDollars}, {u"L1"_s}, {{u"p1"_s, 0.0}}, 13000},
        {"without its rate: written unchanged, impact 0", {noRate}, {u"L1"_s}, {{u"p1"_s, 0.0}}, 13000},
        {"the second of two layers with one id is skipped", {base, other}, {u"L1"_s}, {{u"p1"_s, 6000.0}}, 14500},
        {"a layer without id is skipped", {idless}, {}, {}, std::nullopt},
        {"two layers of one product add up", {base, second}, {u"L1"_s, u"L2"_s}, {{u"p1"_s, 7500.0}}, 14500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ExchangeRevaluationService::LayerWalk walk = ExchangeRevaluationService::_revalueLayers(c.layers, 1450);
        EXPECT_EQ(idsOf(walk.toWrite), c.written);
        EXPECT_EQ(walk.impacts, c.impacts);
        if (c.firstCost) {
            ASSERT_FALSE(walk.toWrite.isEmpty());
            EXPECT_DOUBLE_EQ(walk.toWrite.first().costInPrimaryCurrency, *c.firstCost);
            // Layers written unchanged lack one of the two values, so the new rate can be expected
            // just where both are there.
            if (walk.toWrite.first().costInSecondaryCurrency && walk.toWrite.first().exchangeRate) {
                EXPECT_DOUBLE_EQ(*walk.toWrite.first().exchangeRate, 1450);
            }
        }
    }
}

TEST_F(ExchangeRevaluationServiceTest, LayersAndCostFieldsAreWrittenAndTheProductsAreCounted)
{
    RevaluationTill till(cloud, kShop);
    // Offline, the queued updates stay in the queue, where the test can read them.
    till.machine.setOnline(false);
    till.product(u"p1"_s);
    till.usdLayer(u"p1"_s, u"L1"_s, 10, 13000, 4);
    till.usdLayer(u"p1"_s, u"L0"_s, 10, 13000, 0, 1300, 50);  // older, sold out
    till.product(u"p2"_s);
    // No dollar cost, so L2 keeps 9000 and adds nothing to the total, though it is written and its
    // product is counted.
    till.usdLayer(u"p2"_s, u"L2"_s, std::nullopt, 9000, 2);
    // Marks the queue before the revaluation, so that queuedAfter leaves out what the setup may
    // have queued.
    const qint64 before = till.lastQueued();

    const RevaluationResult result = till.revalue(1450);
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(result.productsAffected, 2);
    EXPECT_DOUBLE_EQ(result.totalImpact, 6000);
    ASSERT_TRUE(result.pricingSuggestions);
    EXPECT_TRUE(result.pricingSuggestions->isEmpty()) << "no margins, no suggestion";

    const std::optional<CostLayer> l1 = till.storedLayer(u"L1"_s);
    ASSERT_TRUE(l1);
    EXPECT_DOUBLE_EQ(l1->costInPrimaryCurrency, 14500);
    EXPECT_EQ(l1->exchangeRate, 1450);
    EXPECT_EQ(l1->remainingQuantity, 4);
    EXPECT_DOUBLE_EQ(till.storedLayer(u"L0"_s)->costInPrimaryCurrency, 13000) << "sold out: not written";
    EXPECT_DOUBLE_EQ(till.storedLayer(u"L2"_s)->costInPrimaryCurrency, 9000);

    const std::optional<Product> p1 = till.storedProduct(u"p1"_s);
    EXPECT_DOUBLE_EQ(p1->costPriceInPrimaryCurrency.value_or(-1), 14500);
    EXPECT_EQ(p1->lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(p1->lastUnitCostInPurchaseCurrency, 10);
    EXPECT_EQ(p1->stock, 4);
    EXPECT_EQ(till.storedProduct(u"p2"_s)->costPriceInPrimaryCurrency.value_or(-1), 9000);

    // One batch: the two written layers and the two products' cost fields, nothing else.
    const QList<SyncTransaction> queued = till.queuedAfter(before);
    ASSERT_EQ(queued.size(), 4);
    QStringList docs;
    for (const SyncTransaction &t : queued) {
        EXPECT_EQ(t.batchId, queued.first().batchId);
        // An update that carried a quantity could put back stock that a sale has taken since the
        // layers were read.
        EXPECT_FALSE(t.data.contains(u"remainingQuantity"_s));
        EXPECT_FALSE(t.data.contains(u"stock"_s));
        if (t.collection == u"products"_s) {
            for (const QString &key : t.data.keys())
                EXPECT_TRUE((QStringList{u"costPriceInPrimaryCurrency"_s, u"lastPurchaseCurrency"_s,
                                         u"lastUnitCostInPurchaseCurrency"_s, u"updatedAt"_s})
                                .contains(key))
                    << key.toStdString();
        }
        docs.append(t.documentId.value_or(t.id));
    }
    docs.sort();
    EXPECT_EQ(docs, (QStringList{u"L1"_s, u"L2"_s, u"p1"_s, u"p2"_s}));

    // The same rate again writes the layers again with the values they have: the way to retry.
    const RevaluationResult again = till.revalue(1450);
    EXPECT_TRUE(again.success);
    // L1 already stands at 10 times 1450, so old and new cost are equal and the impact is 0.
    EXPECT_DOUBLE_EQ(again.totalImpact, 0);
    EXPECT_DOUBLE_EQ(till.storedLayer(u"L1"_s)->costInPrimaryCurrency, 14500);
}

TEST_F(ExchangeRevaluationServiceTest, TheCurrentLayerGivesTheCostAndTheMarginsTheSuggestions)
{
    struct Case {
        const char *what;
        std::optional<PriceMap> margins;
        bool iqdLayerFirst;
        std::optional<PriceMap> suggested;  // none: no suggestion
        double cost;
        QString currency;
    };
    // A suggested price is the cost times one plus the margin, rounded to the nearest 250 with
    // halves going up. 14,500 times 1.25 is 18,125, halfway, and becomes 18,250; times 1.3 it is
    // 18,850 and becomes 18,750. 800 is capped at 500 %, so 14,500 times 6 gives 87,000. The key
    // Retail comes back in lower case.
    const QList<Case> cases{
        {"{retail: 0.25} at 14,500 rounds 18,125 up to 18,250", PriceMap{{u"retail"_s, 0.25}}, false,
         PriceMap{{u"retail"_s, 18250}}, 14500, u"USD"_s},
        {"25 is 25 %, 1.3 is 30 %, 800 is 500 %",
         PriceMap{{u"Retail"_s, 25}, {u"wholesale"_s, 1.3}, {u"vip"_s, 800}}, false,
         PriceMap{{u"retail"_s, 18250}, {u"wholesale"_s, 18750}, {u"vip"_s, 87000}}, 14500, u"USD"_s},
        {"an empty margin map suggests nothing", PriceMap{}, false, std::nullopt, 14500, u"USD"_s},
        {"the oldest stocked layer in dinars: its cost, no suggestion", PriceMap{{u"retail"_s, 0.25}}, true,
         std::nullopt, 9000, u"IQD"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RevaluationTill till(cloud, kShop);
        till.machine.setOnline(false);
        till.product(u"p1"_s, c.margins);
        // The last number orders the layers by age: 200 here against 100 for the dinar layer
        // below, which makes I1 the current layer when it is present.
        till.usdLayer(u"p1"_s, u"L1"_s, 10, 13000, 4, 1300, 200);
        if (c.iqdLayerFirst)
            InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layerOf(u"p1"_s, 2, 9000, 100, u"I1"_s));
        const RevaluationResult result = till.revalue(1450);
        ASSERT_TRUE(result.success);
        EXPECT_EQ(result.hasPricingSuggestions(), c.suggested.has_value());
        if (c.suggested) {
            const PricingSuggestion &s = result.pricingSuggestions->first();
            EXPECT_EQ(s.productId, u"p1"_s);
            EXPECT_EQ(s.productName, u"منتج p1"_s);
            EXPECT_DOUBLE_EQ(s.newCost, 14500);
            EXPECT_EQ(s.currentPrices, (PriceMap{{u"retail"_s, 16000}, {u"cost"_s, 13000}}));
            EXPECT_EQ(s.suggestedPrices, *c.suggested);
        }
        const std::optional<Product> p = till.storedProduct(u"p1"_s);
        EXPECT_DOUBLE_EQ(p->costPriceInPrimaryCurrency.value_or(-1), c.cost);
        EXPECT_EQ(p->lastPurchaseCurrency, c.currency);
        // For a dinar layer the purchase currency is the primary one, so the unit cost equals the
        // cost, 9000; for the dollar layer it stays 10.
        EXPECT_EQ(p->lastUnitCostInPurchaseCurrency, c.currency == u"USD"_s ? 10.0 : c.cost);
    }
}

TEST_F(ExchangeRevaluationServiceTest, AFailureAnywhereLeavesNothingWrittenOrQueued)
{
    for (const QString &step : {u"layers"_s, u"product"_s, u"commit"_s, u"commit write"_s}) {
        SCOPED_TRACE(step.toStdString());
        RevaluationTill till(cloud, kShop);
        till.machine.setOnline(false);
        till.product(u"p1"_s, PriceMap{{u"retail"_s, 0.25}});
        till.usdLayer(u"p1"_s, u"L1"_s, 10, 13000, 4);
        till.product(u"p2"_s);
        till.usdLayer(u"p2"_s, u"L2"_s, 20, 26000, 1);
        const QString before = footprint(till);
        // The hook runs inside the revaluation with the step's name, the product's id and the
        // saga, and an exception from it counts as a failure of the whole run.
        const RevaluationResult result = till.revalue(1450, [&](const QString &at, const QString &productId, SagaScope &saga) {
            // At the second product, after the first one's cost fields were staged.
            if (step == u"product"_s && at == step && productId == u"p2"_s)
                throw AppError(u"injected"_s);
            if ((step == u"layers"_s || step == u"commit"_s) && at == step)
                throw AppError(u"injected"_s);
            // Stages one more write whose local part throws. The failure then comes while the
            // commit applies the writes, not before, and the staged layer and product writes must
            // not survive it.
            if (step == u"commit write"_s && at == u"commit"_s)
                saga.write(SyncOperation::update, kShop, u"x"_s, u"y"_s, {}, [] { throw AppError(u"disk full"_s); });
        });
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.productsAffected, 0);
        EXPECT_DOUBLE_EQ(result.totalImpact, 0);
        EXPECT_FALSE(result.hasPricingSuggestions());
        // The error does not leave revalue as an exception; it comes back in the result as the
        // mapper's friendly text.
        EXPECT_EQ(result.errorMessage,
                  ErrorMapper::getFriendlyMessage(AppError(step == u"commit write"_s ? u"disk full"_s : u"injected"_s)));
        EXPECT_EQ(footprint(till), before);

        // Nothing half-done stands in the way of the retry.
        ASSERT_TRUE(till.revalue(1450).success);
        EXPECT_DOUBLE_EQ(till.storedLayer(u"L2"_s)->costInPrimaryCurrency, 29000);
        EXPECT_DOUBLE_EQ(till.storedProduct(u"p1"_s)->costPriceInPrimaryCurrency.value_or(-1), 14500);
    }
}

TEST_F(ExchangeRevaluationServiceTest, ASaleBetweenTheReadAndTheCommitKeepsItsStockChange)
{
    RevaluationTill till(cloud, kShop);
    till.machine.setOnline(false);
    till.product(u"p1"_s, std::nullopt, {}, 4);
    till.usdLayer(u"p1"_s, u"L1"_s, 10, 13000, 4);
    // Layers are already read when this hook runs. The commit must put the new cost on the records
    // as they stand then, or the copies read earlier would bring back 4 pieces and the old name.
    const RevaluationResult result = till.revalue(1450, [&](const QString &at, const QString &, SagaScope &) {
        if (at != u"layers"_s)
            return;
        // What a sale's commit leaves here: one taken from the layer and from the product.
        CostLayer layer = *till.storedLayer(u"L1"_s);
        layer.remainingQuantity -= 1;
        InventoryLocalRecords(*till.machine.local).saveCostLayer(kShop, layer);
        Product product = *till.storedProduct(u"p1"_s);
        product.stock -= 1;
        product.name = u"اسم جديد"_s;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, product);
    });
    ASSERT_TRUE(result.success);
    // 1500 times the 4 pieces read; the 3 left at the commit would have given 4500.
    EXPECT_DOUBLE_EQ(result.totalImpact, 6000) << "valued on the stock as read";
    EXPECT_EQ(till.storedLayer(u"L1"_s)->remainingQuantity, 3);
    EXPECT_DOUBLE_EQ(till.storedLayer(u"L1"_s)->costInPrimaryCurrency, 14500);
    const std::optional<Product> p = till.storedProduct(u"p1"_s);
    EXPECT_EQ(p->stock, 3);
    EXPECT_EQ(p->name, u"اسم جديد"_s);
    EXPECT_DOUBLE_EQ(p->costPriceInPrimaryCurrency.value_or(-1), 14500);
}

TEST_F(ExchangeRevaluationServiceTest, OnlineTheRevaluedLocalLayersAreNotUndoneByTheCloudsOlderCopies)
{
    RevaluationTill till(cloud, kShop);
    till.product(u"p1"_s, PriceMap{{u"retail"_s, 0.25}});
    // The cloud holds the product and the layer as they were before this till's change.
    seedProduct(u"p1"_s, till.storedProduct(u"p1"_s)->toFirestore());
    const CostLayer layer = till.usdLayer(u"p1"_s, u"L1"_s, 10, 13000, 4);
    norvale::waitFor(cloud.trusted().set(productPath(u"p1"_s, u"cost_layers/L1"_s), layer.toFirestore()));
    till.machine.setOnline(true);

    // The queue can't be sent (another shop is signed in): the change waits while the cloud is read.
    till.machine.sync->setSignedInShop(u"someone-else"_s);
    const RevaluationResult result = till.revalue(1450);
    ASSERT_TRUE(result.success);
    ASSERT_TRUE(result.hasPricingSuggestions());
    EXPECT_DOUBLE_EQ(result.pricingSuggestions->first().newCost, 14500);
    // Reads that refresh from the cloud keep the revalued local copy while its change is queued.
    till.run(till.layers.getCostLayersForProduct(kShop, u"p1"_s));
    // The condition never holds: the two seconds give a background refresh time to bring in the
    // cloud's 13,000, which must not reach the local record.
    till.machine.runUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_DOUBLE_EQ(till.storedLayer(u"L1"_s)->costInPrimaryCurrency, 14500);
    const QList<CostLayer> all = till.run(till.layers.getAllCostLayers(kShop));
    ASSERT_EQ(all.size(), 1);
    EXPECT_DOUBLE_EQ(all.first().costInPrimaryCurrency, 14500);

    // With the till's own shop signed in again the queue can be sent, and the wait ends once it is
    // empty.
    till.machine.sync->setSignedInShop(kShop);
    till.machine.runUntil([&] { return till.queued().isEmpty(); });
    EXPECT_EQ(till.machine.queue->size(), 0);
    EXPECT_DOUBLE_EQ(cloudDoc(productPath(u"p1"_s, u"cost_layers/L1"_s))->value(u"costInPrimaryCurrency"_s).toDouble(),
                     14500);
    const QVariantMap product = *cloudDoc(productPath(u"p1"_s));
    EXPECT_DOUBLE_EQ(product.value(u"costPriceInPrimaryCurrency"_s).toDouble(), 14500);
    // The update carried no stock, so the cloud keeps the 4 it was seeded with.
    EXPECT_EQ(product.value(u"stock"_s).toInt(), 4);
}

} // namespace
} // namespace norvale::test
