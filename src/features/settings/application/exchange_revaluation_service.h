#pragma once

#include "core/providers/provider_container.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CostLayerRepository;
class ProductRepository;
class SagaScope;

// New dinar prices proposed for one product whose stock now costs more or less in dinars.
struct PricingSuggestion {
    QString productId;
    QString productName;
    // The product's unit cost in dinars at the new rate.
    double newCost = 0;
    // The product's dinar prices when the suggestion was made.
    PriceMap currentPrices;
    // Only the tiers the product has margins for.
    PriceMap suggestedPrices;

    friend bool operator==(const PricingSuggestion &, const PricingSuggestion &) = default;
};

// What one re-valuation did.
struct RevaluationResult {
    // Distinct products owning at least one dollar layer with stock left.
    int productsAffected = 0;
    // The change of the stock's value in dinars.
    double totalImpact = 0;
    bool success = true;
    std::optional<QString> errorMessage;
    std::optional<QList<PricingSuggestion>> pricingSuggestions;

    bool hasPricingSuggestions() const { return pricingSuggestions && !pricingSuggestions->isEmpty(); }
};

// Re-values the stock bought in dollars at a new rate: every dollar layer that still holds stock
// takes the new rate and the dinar cost it gives, its product's three cost fields follow its
// current (oldest stocked) layer, and products with margins get proposed prices.
//
// The layers and the cost fields are one saga: all of them land in one local commit with their
// queue records, or, on any failure, none of them. Only the cost fields of a product are queued
// and they are applied to the product as stored at the commit, so a sale made meanwhile keeps
// its stock; a layer's remaining quantity is never rewritten. Cloud reads all come before the
// first staged write, so the saga never waits on the network.
class ExchangeRevaluationService {
public:
    // Steps a test can fail: "layers" (before the layers are staged), "product" (before each
    // product's cost fields are staged, with `productId` set), "commit".
    using StepHook = std::function<void(const QString &step, const QString &productId, SagaScope &saga)>;

    ExchangeRevaluationService(std::shared_ptr<CostLayerRepository> layers, std::shared_ptr<ProductRepository> products,
                               StepHook beforeStep = {});

    // Never throws: a failure is `success` false with the message the user reads, and nothing
    // of the re-valuation is written. Running it again at the same rate writes the layers again
    // with the values they already have.
    QCoro::Task<RevaluationResult> revalueUsdCostLayers(QString shopId, double newRate) const;

    // The walk over the dollar layers as read: a layer without id or with an id seen before is
    // skipped, one without stock is skipped without its id counting as seen; every other layer
    // is written, at the new rate when it has its dollar cost and rate, unchanged otherwise.
    struct LayerWalk {
        QList<CostLayer> toWrite;
        // Product id to the change of its stock's value, in the order the products first came.
        QList<std::pair<QString, double>> impacts;
    };
    static LayerWalk _revalueLayers(const QList<CostLayer> &usdLayers, double newRate);

private:
    std::shared_ptr<CostLayerRepository> m_layers;
    std::shared_ptr<ProductRepository> m_products;
    StepHook m_beforeStep;
};

// Over the container's cost layer and product repositories, read once.
extern const Provider<ExchangeRevaluationService> exchangeRevaluationServiceProvider;

} // namespace norvale
