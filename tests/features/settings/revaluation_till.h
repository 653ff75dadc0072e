/*
 * Adds the re-valuation service to a till, with helpers that write products and dollar cost layers
 * straight into the local records and read them back. A test stores its data, calls revalue(), and
 * compares the stored records afterwards. The stored data and the re-valuation use the shop id
 * `owner1` throughout.
 */
#pragma once

#include "features/inventory/layer_till.h"

#include "features/settings/application/exchange_revaluation_service.h"

#include <memory>

namespace norvale::test {

// A till with the re-valuation service over its own layer and product repositories.
struct RevaluationTill : LayerTill {
    RevaluationTill(SharedCloud &cloud, const QString &uid) : LayerTill(cloud, uid) {}

    // Both repositories are members of the till, so the shared pointers get empty deleters and the
    // service must not outlive the till.
    ExchangeRevaluationService service(ExchangeRevaluationService::StepHook hook = {})
    {
        return ExchangeRevaluationService(std::shared_ptr<CostLayerRepository>(&layers, [](CostLayerRepository *) {}),
                                          std::shared_ptr<ProductRepository>(&products, [](ProductRepository *) {}),
                                          std::move(hook));
    }
    RevaluationResult revalue(double rate, ExchangeRevaluationService::StepHook hook = {})
    {
        // The temporary service lives until the end of the full expression, so it is still there
        // while run() works through the task.
        return run(service(std::move(hook)).revalueUsdCostLayers(QStringLiteral("owner1"), rate));
    }

    // A product stored here with the given margins and dinar prices.
    void product(const QString &id, std::optional<PriceMap> margins = std::nullopt, PriceMap prices = {}, int stock = 4)
    {
        Product p;
        p.id = id;
        p.name = u"منتج "_s + id;
        p.shopId = u"owner1"_s;
        p.stock = stock;
        // An empty map means "use the defaults", so a product without prices cannot be stored
        // through this helper.
        p.pricesIqd = prices.isEmpty() ? PriceMap{{u"retail"_s, 16000}, {u"cost"_s, 13000}} : prices;
        p.profitMargins = std::move(margins);
        // Stays 13000 even when the caller passes another `cost` price.
        p.costPriceInPrimaryCurrency = 13000;
        ProductLocalRecords(*machine.local).saveProduct(u"owner1"_s, p);
    }
    // A layer bought in dollars at `rate`, stored here with the id given.
    CostLayer usdLayer(const QString &productId, const QString &id, std::optional<double> dollars, double dinars,
                       int remaining, std::optional<double> rate = 1300, std::int64_t created = 100)
    {
        // The dinar cost is not derived from the dollars and the rate: for 10 dollars at 1300 the
        // caller passes 13000 itself. Leaving the dollars or the rate empty stores a layer that
        // lacks them.
        CostLayer layer = layerOf(productId, remaining, dinars, created, id);
        layer.purchaseCurrency = u"USD"_s;
        layer.costInSecondaryCurrency = dollars;
        layer.exchangeRate = rate;
        InventoryLocalRecords(*machine.local).saveCostLayer(u"owner1"_s, layer);
        return layer;
    }
    std::optional<CostLayer> storedLayer(const QString &id)
    {
        return InventoryLocalRecords(*machine.local).getCostLayer(u"owner1"_s, id);
    }
    std::optional<Product> storedProduct(const QString &id)
    {
        return ProductLocalRecords(*machine.local).getProduct(u"owner1"_s, id);
    }
};

} // namespace norvale::test
