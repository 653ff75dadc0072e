/*
 * Recomputes the cost of dollar-bought stock at a new exchange rate and carries the result over to
 * the products. The layers are read and recalculated in memory first, then the affected products
 * are loaded, and only then does a saga stage layers and product costs for a single commit.
 * Product costs are derived from the layers as staged, so the layers have to be staged before
 * them. Prices are not written: new ones are only returned as suggestions. A standard exception is
 * turned into a failed result and doesn't reach the caller.
 */
#include "features/settings/application/exchange_revaluation_service.h"

#include "core/data/saga_scope.h"
#include "core/sync/sync_operation.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/product_change.h"
#include "features/products/data/product_repository.h"
#include "shared/utils/error_mapper.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRevaluation, "norvale.settings.revaluation")

namespace norvale {

namespace {

const QString kProducts = u"products"_s;
const QString kUsd = u"USD"_s;
const QString kIqd = u"IQD"_s;

// The cost fields a product takes from its current layer.
struct CostFields {
    double cost = 0;
    QString currency;
    std::optional<double> unitCost;
};

// The current layer is the first one with stock left, so the list has to come oldest first: with
// 0, 4 and 10 remaining, the second layer sets the cost. The unit cost is in the purchase
// currency, hence the secondary cost for dollars, which may be missing, and the primary cost
// otherwise. Nothing is returned when every layer is sold out.
std::optional<CostFields> costFieldsOf(const QList<CostLayer> &layersOldestFirst)
{
    for (const CostLayer &layer : layersOldestFirst) {
        if (layer.remainingQuantity > 0) {
            CostFields fields;
            // A layer written without its currency was bought in dinars.
            fields.currency = layer.purchaseCurrency.value_or(kIqd);
            fields.cost = layer.costInPrimaryCurrency;
            fields.unitCost = fields.currency == kUsd ? layer.costInSecondaryCurrency
                                                      : std::optional<double>(layer.costInPrimaryCurrency);
            return fields;
        }
    }
    return std::nullopt;
}

} // namespace

ExchangeRevaluationService::ExchangeRevaluationService(std::shared_ptr<CostLayerRepository> layers,
                                                       std::shared_ptr<ProductRepository> products, StepHook beforeStep)
    : m_layers(std::move(layers)), m_products(std::move(products)), m_beforeStep(std::move(beforeStep))
{
}

// Works in memory only. It returns the layers to write and, for each product, the summed change in
// the value of its stock, in the order the products first appear. The change is signed, so a lower
// rate can make it negative.
ExchangeRevaluationService::LayerWalk ExchangeRevaluationService::_revalueLayers(const QList<CostLayer> &usdLayers,
                                                                              double newRate)
{
    LayerWalk walk;
    QSet<QString> seen;
    QHash<QString, qsizetype> impactAt;
    for (const CostLayer &layer : usdLayers) {
        // A repeated id would be written twice and would count its impact twice.
        if (!layer.id || layer.id->isEmpty() || seen.contains(*layer.id)) {
            qCDebug(lcRevaluation) << "skipped a layer without id or seen before:" << layer.id.value_or(QString());
            continue;
        }
        if (layer.remainingQuantity <= 0) {
            qCDebug(lcRevaluation) << "skipped sold-out layer" << *layer.id;
            continue;
        }
        seen.insert(*layer.id);
        CostLayer revalued = layer;
        double impact = 0;
        // Needs both the dollar cost and an earlier rate. For a dollar cost of 10, an old primary
        // cost of 13000, a new rate of 1500 and 4 units left, the cost becomes 15000 and the
        // impact (15000 - 13000) * 4 = 8000. A layer not purchased in dollars is still
        // recalculated but adds no impact.
        if (layer.costInSecondaryCurrency && layer.exchangeRate) {
            revalued.costInPrimaryCurrency = *layer.costInSecondaryCurrency * newRate;
            revalued.exchangeRate = newRate;
            if (layer.isPurchasedInUsd())
                impact = (revalued.costInPrimaryCurrency - layer.costInPrimaryCurrency) * layer.remainingQuantity;
            qCDebug(lcRevaluation) << "layer" << *layer.id << "cost" << layer.costInPrimaryCurrency << "->"
                                   << revalued.costInPrimaryCurrency;
        } else {
            qCDebug(lcRevaluation) << "layer" << *layer.id << "has no dollar cost or rate: written unchanged";
        }
        walk.toWrite.append(revalued);
        // impactAt maps a product to its position in walk.impacts, which gives quick lookup while
        // the list keeps its order. A product is entered even if its impact stays 0, and so it
        // counts as affected.
        auto at = impactAt.constFind(layer.productId);
        if (at == impactAt.cend()) {
            at = impactAt.insert(layer.productId, walk.impacts.size());
            walk.impacts.append({layer.productId, 0.0});
        }
        walk.impacts[*at].second += impact;
    }
    return walk;
}

QCoro::Task<RevaluationResult> ExchangeRevaluationService::revalueUsdCostLayers(QString shopId, double newRate) const
{
    // Copied because the coroutine suspends below and the service might not live until it resumes;
    // no member is used after this point.
    const std::shared_ptr<CostLayerRepository> layerRepository = m_layers;
    const std::shared_ptr<ProductRepository> productRepository = m_products;
    const StepHook beforeStep = m_beforeStep;
    try {
        qCDebug(lcRevaluation) << "revaluation of the dollar layers of" << shopId << "at" << newRate << "started";
        const QList<CostLayer> usdLayers = co_await layerRepository->getUsdCostLayers(shopId);
        if (usdLayers.isEmpty()) {
            qCDebug(lcRevaluation) << "no dollar layers: nothing to revalue";
            RevaluationResult none;
            none.pricingSuggestions = QList<PricingSuggestion>();
            co_return none;
        }

        const LayerWalk walk = _revalueLayers(usdLayers, newRate);
        const QList<CostLayer> &toWrite = walk.toWrite;

        // Every product is read before the saga stages anything: the local copy, the cloud's
        // only for one this till has never held.
        QList<Product> products;
        for (const auto &[productId, impact] : walk.impacts) {
            std::optional<Product> product = co_await productRepository->getProduct(shopId, productId);
            if (!product || product->isDeleted) {
                qCDebug(lcRevaluation) << "product" << productId << "not found: counted, not updated";
                continue;
            }
            products.append(std::move(*product));
        }

        // There is no co_await between here and the commit, so the coroutine never suspends with
        // changes staged. The random part of the name keeps two runs apart.
        SagaScope saga = layerRepository->beginSaga(u"revaluation_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (beforeStep)
            beforeStep(u"layers"_s, QString(), saga);
        // Staged before the product loop, which reads the layers back through the same saga. In
        // the other order the products would be given their costs at the old rate.
        layerRepository->updateCostLayers(shopId, toWrite, &saga);
        qCDebug(lcRevaluation) << "writing" << toWrite.size() << "layers";

        QList<PricingSuggestion> suggestions;
        int productWrites = 0;
        for (const Product &product : std::as_const(products)) {
            const QString productId = *product.id;
            if (beforeStep)
                beforeStep(u"product"_s, productId, saga);
            // The layers as this saga leaves them: the revalued ones, never an older cloud copy.
            const std::optional<CostFields> fields =
                costFieldsOf(layerRepository->_getLocalLayersSorted(shopId, productId, &saga));
            // With no stock left in any layer there is no current cost, so the product keeps the
            // one it has and gets no suggestion.
            if (!fields)
                continue;
            // Holds only the fields that differ from the product as read, so a product whose costs
            // already match causes no write.
            QVariantMap data;
            if (product.costPriceInPrimaryCurrency != fields->cost)
                data.insert(u"costPriceInPrimaryCurrency"_s, fields->cost);
            if (product.lastPurchaseCurrency != fields->currency)
                data.insert(u"lastPurchaseCurrency"_s, fields->currency);
            // Only a value: a null would wipe the cloud's unit cost while the local copy keeps it.
            if (fields->unitCost && product.lastUnitCostInPurchaseCurrency != fields->unitCost)
                data.insert(u"lastUnitCostInPurchaseCurrency"_s, *fields->unitCost);
            if (!data.isEmpty()) {
                // Added after the emptiness check; put in earlier, it would make every product
                // look changed. The written data carries the server's time marker, while the local
                // copy is stamped with the clock's current time.
                data.insert(u"updatedAt"_s, ProductRepository::serverTimeMarker());
                const Timestamp now = layerRepository->clock().now();
                // A copy for the lambda to hold by value, because `fields` ends with this pass of
                // the loop.
                const CostFields set = *fields;
                saga.writeChange(SyncOperation::update, shopId, kProducts, productId, data,
                                 productChange(layerRepository->localStorage(), layerRepository->clock(), shopId,
                                               productId, [set, now](Product &p) {
                                                   p.costPriceInPrimaryCurrency = set.cost;
                                                   p.lastPurchaseCurrency = set.currency;
                                                   if (set.unitCost)
                                                       p.lastUnitCostInPurchaseCurrency = set.unitCost;
                                                   p.updatedAt = now;
                                               }));
                ++productWrites;
            }
            // Depends on the current layer alone: if the oldest layer in stock was bought in
            // dinars, no price is suggested even though later dollar layers were revalued. A
            // suggestion doesn't need a product write, so unchanged costs can still produce one.
            if (product.profitMargins && !product.profitMargins->isEmpty() && fields->currency == kUsd) {
                suggestions.append(PricingSuggestion{productId, product.name, fields->cost, product.pricesIqd,
                                                     Product::suggestPricesFromMargins(*product.profitMargins,
                                                                                       fields->cost)});
            }
        }
        // The hook runs before the layers, before each product and before the commit. If it throws
        // a standard exception at any of these points, commit() is not reached and the failed
        // result is returned.
        if (beforeStep)
            beforeStep(u"commit"_s, QString(), saga);
        saga.commit();

        RevaluationResult result;
        for (const auto &[productId, impact] : walk.impacts)
            result.totalImpact += impact;
        // Counts the products found in the layer walk, including those that could not be loaded or
        // needed no cost update, so it can be larger than productWrites.
        result.productsAffected = static_cast<int>(walk.impacts.size());
        result.pricingSuggestions = suggestions;
        qCDebug(lcRevaluation) << "revaluation done:" << result.productsAffected << "products," << productWrites
                               << "cost updates," << suggestions.size() << "suggestions, impact" << result.totalImpact
                               << "IQD";
        co_return result;
    } catch (const std::exception &e) {
        qCWarning(lcRevaluation) << "revaluation failed, nothing written:" << e.what();
        RevaluationResult failed;
        failed.success = false;
        failed.errorMessage = ErrorMapper::getFriendlyMessage(e);
        co_return failed;
    }
}

// Passes no step hook, so in a service built here the beforeStep checks skip their calls.
const Provider<ExchangeRevaluationService> exchangeRevaluationServiceProvider{
    "exchangeRevaluationServiceProvider", [](ProviderContainer &c) {
        return std::make_shared<ExchangeRevaluationService>(c.read(costLayerRepositoryProvider),
                                                            c.read(productRepositoryProvider));
    }};

} // namespace norvale
