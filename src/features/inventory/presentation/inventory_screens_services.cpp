/*
 * Fills the bundle of services the stock screens are given by reading each provider from the
 * container. Most members are plain pointers that keep nothing alive, while the supplier
 * directory, the serial numbers and the two functions share ownership.
 */
#include "features/inventory/presentation/inventory_screens_services.h"

#include "core/providers/clock_provider.h"
#include "core/images/local_image_service.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/inventory/application/manual_stock_change.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/products/application/catalogue_providers.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/file_export_service_provider.h"

namespace norvale {

// Members not set here (the employee and account sources, the pages and goBack) keep their null or
// empty defaults, so a caller that wants them offered fills them in on the returned value.
InventoryScreensServices InventoryScreensServices::from(ProviderContainer &container)
{
    InventoryScreensServices s;
    s.shop = container.read(currentShopSourceProvider).get();
    s.products = container.read(baseProductsProvider).get();
    s.change = container.read(manualStockChangeProvider).get();
    s.suppliers = container.read(supplierRepositoryProvider);
    s.serials = container.read(serialNumberRepositoryProvider);
    std::shared_ptr<VariantAggregationService> aggregation = container.read(variantAggregationServiceProvider);
    // Captured by value, the shared pointer keeps the service alive as long as a copy of this
    // function exists.
    s.aggregate = [aggregation](Product product, QString shopId) {
        return aggregation->getAggregatedData(std::move(product), std::move(shopId));
    };
    std::shared_ptr<LocalImageService> images = container.read(localImageServiceProvider);
    s.pictureFile = [images](const QString &reference) { return images->getLocalImageFile(reference); };
    s.clock = container.read(clockProvider).get();
    s.files = container.read(fileExportServiceProvider).get();
    s.barcodes = container.read(barcodePrintingControllerProvider).get();
    return s;
}

} // namespace norvale
