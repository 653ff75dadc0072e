/*
 * Gathers what the product detail screen and the variant manager need from the application's
 * container, so the widgets themselves hardly deal with it. Each builder takes the shop, employee
 * and account sources its caller already has and falls back to the container's own.
 * productDetailServices also stores a callback that leads through variantManagerPage to
 * variantManagerServices, so the manager's services are read when its page is opened and not when
 * the detail screen is built.
 */
#include "features/products/presentation/product_detail_wiring.h"

#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/providers/clock_provider.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/data/product_repository.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/employees/application/employee_providers.h"
#include "shared/features/current_shop_source_provider.h"

namespace norvale {

VariantManagerServices variantManagerServices(ProviderContainer &container, CurrentShopSource *shop,
                                              CurrentEmployeeSource *employee, SignedInAccountSource *account)
{
    VariantManagerServices services;
    // A source passed in wins over the container's. These are plain pointers that own nothing, so
    // whatever holds the source has to outlive the page using it.
    services.shop = shop ? shop : container.read(currentShopSourceProvider).get();
    services.employee = employee ? employee : container.read(currentEmployeeProvider).get();
    services.account = account ? account : container.read(authStateChangesProvider).get();
    services.controller = container.read(productVariantControllerProvider);
    // The manager and its form share one controller, so both work on the same instance.
    services.form.controller = services.controller;
    const std::shared_ptr<PosExchangeRate> rate = container.read(posExchangeRateProvider);
    // The lambda keeps the rate object alive and asks it on each call, so a rate that changes
    // while the page is open is picked up. The pair is the rate and whether it is the shop's own.
    services.currentRate = [rate] { return std::make_pair(rate->rate(), rate->isShopRate()); };
    std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    // Shop id and barcode come by value because the coroutine still needs them after it suspends.
    // It answers with the name of the product holding the barcode, or nothing when the barcode is
    // free.
    services.form.productWithBarcode = [products](QString shopId, QString barcode) -> QCoro::Task<std::optional<QString>> {
        const std::optional<Product> found = co_await products->getProductByBarcode(shopId, barcode);
        co_return found ? std::optional<QString>(found->name) : std::nullopt;
    };
    std::shared_ptr<Clock> clock = container.read(clockProvider);
    services.form.nowMillis = [clock] { return clock->now().toMillis(); };
    return services;
}

QWidget *variantManagerPage(ProviderContainer &container, CurrentShopSource *shop, CurrentEmployeeSource *employee,
                            SignedInAccountSource *account, const Product &product, const QString &shopId,
                            QWidget *parent)
{
    return new VariantManagerScreen(variantManagerServices(container, shop, employee, account), product, shopId, parent);
}

ProductDetailServices productDetailServices(ProviderContainer &container, CurrentShopSource *shop,
                                            CurrentEmployeeSource *employee, SignedInAccountSource *account)
{
    ProductDetailServices services;
    services.shop = shop ? shop : container.read(currentShopSourceProvider).get();
    services.employee = employee ? employee : container.read(currentEmployeeProvider).get();
    services.account = account ? account : container.read(authStateChangesProvider).get();
    services.variants = container.read(productVariantControllerProvider);
    services.costLayers = container.read(costLayerRepositoryProvider);
    services.serials = container.read(serialNumberRepositoryProvider);
    services.printing = container.read(barcodePrintingControllerProvider).get();
    services.clock = container.read(clockProvider).get();
    services.pictures = {container.read(localImageServiceProvider).get(), nullptr,
                         container.read(networkImageCacheProvider).get()};
    // The sources captured are the resolved ones in services, not the parameters, which may be
    // null; the manager thus shares the detail screen's sources. The container is captured by
    // reference and must outlive the returned services.
    services.variantManagerPage = [&container, shop = services.shop, employee = services.employee, account = services.account](Product product, QString shopId,
                                                                                          QWidget *parent) {
        return variantManagerPage(container, shop, employee, account, product, shopId, parent);
    };
    return services;
}

} // namespace norvale
