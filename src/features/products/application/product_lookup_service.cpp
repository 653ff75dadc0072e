/*
 * Resolves a barcode to a product by asking the shop's repository first and the public databases
 * only when that finds nothing. The provider at the end wires the service together, with one HTTP
 * getter shared between it and the global service.
 */
#include "features/products/application/product_lookup_service.h"

#include "core/providers/clock_provider.h"
#include "core/shell/http_getter.h"
#include "features/products/data/global_product_service.h"
#include "features/products/data/product_repository.h"

#include <QLoggingCategory>
#include <QSettings>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProductLookup, "norvale.products.lookup")

namespace norvale {

ProductLookupService::ProductLookupService(std::shared_ptr<ProductRepository> products,
                                           std::shared_ptr<GlobalProductService> global, std::shared_ptr<HttpGetter> http)
    : m_products(std::move(products)), m_global(std::move(global)), m_http(std::move(http))
{
}

// Both strings are taken by value, so the coroutine owns them while a look-up is suspended.
QCoro::Task<ProductLookupResult> ProductLookupService::lookupByBarcode(QString barcode, QString shopId) const
{
    if (barcode.isEmpty())
        co_return ProductLookupResult::notFound(barcode);
    // One try spans both look-ups: if the shop's throws, the public one is skipped.
    try {
        if (std::optional<Product> local = co_await m_products->getProductByBarcode(shopId, barcode))
            co_return ProductLookupResult::foundLocal(std::move(*local));
        // A record without valid data counts as no hit and falls through to notFound.
        if (std::optional<GlobalProduct> global = co_await m_global->lookupBarcode(barcode);
            global && global->hasValidData())
            co_return ProductLookupResult::foundGlobal(std::move(*global));
    } catch (const std::exception &e) {
        qCWarning(lcProductLookup) << "barcode look-up failed:" << e.what();
    }
    co_return ProductLookupResult::notFound(barcode);
}

const Provider<ProductLookupService> productLookupServiceProvider{
    "productLookupServiceProvider", [](ProviderContainer &c) {
        Clock &clock = *c.read(clockProvider);
        auto http = std::make_shared<NetworkHttpGetter>(clock, GlobalProductService::kRequestLimit);
        QSettings settings;
        // Binds to the getter object itself, so moving the pointer below leaves this reference
        // intact.
        auto global = std::make_shared<GlobalProductService>(*http, clock, GlobalProductHosts::fromSettings(settings));
        return std::make_shared<ProductLookupService>(c.read(productRepositoryProvider), std::move(global),
                                                      std::move(http));
    }};

} // namespace norvale
