#pragma once

#include "core/providers/async_provider_value.h"
#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace norvale {

class ProductVariantRepository;

// What product lists and stock screens show of a product: its variants summed, or the product
// itself when it has none.
struct ProductAggregatedData {
    int totalStock = 0;
    double averageCost = 0;
    int variantCount = 0;
    int activeVariantCount = 0;
    QList<ProductVariant> variants;
    std::optional<QString> lastPurchaseCurrency;
    std::optional<double> lastUnitCostInPurchaseCurrency;
};

// The keys of the per-product providers.
struct VariantQuery {
    QString shopId;
    QString productId;
    friend bool operator==(const VariantQuery &, const VariantQuery &) = default;
    // QString has no three-way comparison in this Qt, so the family's map orders by this.
    friend bool operator<(const VariantQuery &a, const VariantQuery &b)
    {
        return std::pair(a.shopId, a.productId) < std::pair(b.shopId, b.productId);
    }
};

// Equal when the product ids and shop ids are: the rest of the product does not count.
struct ProductQuery {
    Product product;
    QString shopId;
    QString productId() const { return product.id.value_or(QString()); }
    friend bool operator==(const ProductQuery &a, const ProductQuery &b)
    {
        return a.productId() == b.productId() && a.shopId == b.shopId;
    }
    friend bool operator<(const ProductQuery &a, const ProductQuery &b)
    {
        return std::pair(a.productId(), a.shopId) < std::pair(b.productId(), b.shopId);
    }
};
size_t qHash(const ProductQuery &key, size_t seed = 0);

class VariantAggregationService {
public:
    using RepositorySource = std::function<std::shared_ptr<ProductVariantRepository>()>;
    explicit VariantAggregationService(RepositorySource repository) : m_repository(std::move(repository)) {}

    // Stock, average cost and last purchase over the active variants only; inactive ones are
    // counted and listed (the parent's own stock counts them too).
    QCoro::Task<ProductAggregatedData> getAggregatedData(Product product, QString shopId) const;

private:
    RepositorySource m_repository;
};

extern const Provider<VariantAggregationService> variantAggregationServiceProvider;
extern const ProviderFamily<AsyncProviderValue<QList<ProductVariant>>, VariantQuery> variantsForProductProvider;
extern const ProviderFamily<AsyncProviderValue<ProductAggregatedData>, ProductQuery> productAggregatedDataProvider;

} // namespace norvale
