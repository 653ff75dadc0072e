#include "features/products/presentation/product_detail_wiring.h"

#include "core/providers/clock_provider.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/products/application/product_variant_controller.h"
#include "shared/features/current_shop_source_provider.h"

namespace norvale {

ProductDetailServices productDetailServices(ProviderContainer &container, CurrentShopSource *shop,
                                            CurrentEmployeeSource *employee, SignedInAccountSource *account)
{
    ProductDetailServices services;
    services.shop = shop ? shop : container.read(currentShopSourceProvider).get();
    services.employee = employee;
    services.account = account;
    services.variants = container.read(productVariantControllerProvider);
    services.costLayers = container.read(costLayerRepositoryProvider);
    services.serials = container.read(serialNumberRepositoryProvider);
    services.printing = container.read(barcodePrintingControllerProvider).get();
    services.clock = container.read(clockProvider).get();
    return services;
}

} // namespace norvale
