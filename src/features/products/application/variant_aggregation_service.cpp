/*
 * Reduces a product and its stored variants to one set of stock and cost figures, and registers
 * the providers that serve them. The aggregated provider's fetch calls the service, which asks its
 * repository source only when the product is marked as having variants. Exceptions are not caught
 * here and reach whoever awaits the task.
 */
#include "features/products/application/variant_aggregation_service.h"

#include "features/products/application/unit_conversion_service.h"
#include "features/products/data/product_variant_repository.h"

#include <QHash>

namespace norvale {

// Hashes the same two ids that equality compares; adding another product field would give equal
// keys different hashes.
size_t qHash(const ProductQuery &key, size_t seed)
{
    return qHashMulti(seed, key.productId(), key.shopId);
}

QCoro::Task<ProductAggregatedData> VariantAggregationService::getAggregatedData(Product product, QString shopId) const
{
    ProductAggregatedData data;
    if (product.hasVariants) {
        const QList<ProductVariant> variants =
            co_await m_repository()->getVariantsByProduct(product.id.value_or(QString()), shopId);
        // A product marked as having variants but with none stored falls through to its own stock
        // and cost. If variants exist but are all inactive, the totals stay 0 instead.
        if (!variants.isEmpty()) {
            double costSum = 0;
            for (const ProductVariant &v : variants) {
                if (!v.isActive)
                    continue;
                ++data.activeVariantCount;
                data.totalStock += v.stock;
                costSum += v.stock * v.costPriceInPrimaryCurrency.value_or(0);
                // The first active variant with a currency wins, and its unit cost is taken with
                // it so that the pair comes from one purchase.
                if (!data.lastPurchaseCurrency && v.lastPurchaseCurrency && !v.lastPurchaseCurrency->isEmpty()) {
                    data.lastPurchaseCurrency = v.lastPurchaseCurrency;
                    data.lastUnitCostInPurchaseCurrency = v.lastUnitCostInPurchaseCurrency;
                }
            }
            // The average is weighted by stock: 3 pieces at 1000 and 1 at 2000 give 5000 / 4 =
            // 1250. A total below 1 gives 0, which avoids dividing by zero.
            data.averageCost = data.totalStock < 1 ? 0 : costSum / data.totalStock;
            data.variantCount = static_cast<int>(variants.size());
            data.variants = variants;
            co_return data;
        }
    }
    data.totalStock = product.stock;
    data.averageCost = product.costPriceInPrimaryCurrency.value_or(0);
    co_return data;
}

const Provider<VariantAggregationService> variantAggregationServiceProvider{
    "variantAggregationServiceProvider", [](ProviderContainer &c) {
        // The repository is looked up at each use, through a plain pointer, so the container must
        // outlive the service.
        ProviderContainer *container = &c;
        return std::make_shared<VariantAggregationService>(
            [container] { return container->read(productVariantRepositoryProvider); });
    }};

const Provider<UnitConversionService> unitConversionServiceProvider{
    "unitConversionServiceProvider", [](ProviderContainer &) { return std::make_shared<UnitConversionService>(); }};

const ProviderFamily<AsyncProviderValue<QList<ProductVariant>>, VariantQuery> variantsForProductProvider{
    "variantsForProductProvider", [](ProviderContainer &c, const VariantQuery &key) {
        std::shared_ptr<ProductVariantRepository> repository = c.read(productVariantRepositoryProvider);
        return std::make_shared<AsyncProviderValue<QList<ProductVariant>>>(
            [repository, key] { return repository->getVariantsByProduct(key.productId, key.shopId); }, false);
    }};

const ProviderFamily<AsyncProviderValue<ProductAggregatedData>, ProductQuery> productAggregatedDataProvider{
    "productAggregatedDataProvider", [](ProviderContainer &c, const ProductQuery &key) {
        std::shared_ptr<VariantAggregationService> service = c.read(variantAggregationServiceProvider);
        // The service and key are captured by value, so the fetch can run after this factory has
        // returned.
        return std::make_shared<AsyncProviderValue<ProductAggregatedData>>(
            [service, key] { return service->getAggregatedData(key.product, key.shopId); }, true);
    }};

} // namespace norvale
