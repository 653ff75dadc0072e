#pragma once

#include "features/products/application/variant_aggregation_service.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class BarcodePrintingController;
class BaseProducts;
class Clock;
class CloudFileStore;
class CurrentEmployeeSource;
class CurrentShopSource;
class FileExportService;
class ManualStockChange;
class ProviderContainer;
class SerialNumberRepository;
class SignedInAccountSource;
class SupplierDirectory;

// What the stock overview, its per-product dialog and the damage form work with. Pages left
// empty are not offered.
struct InventoryScreensServices {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    // The whole catalogue: the till's search never narrows the stock screens.
    BaseProducts *products = nullptr;
    ManualStockChange *change = nullptr;
    std::shared_ptr<SupplierDirectory> suppliers;
    // Where a product's serial numbers are taken into stock; no intake button without it.
    std::shared_ptr<SerialNumberRepository> serials;
    // A product's variant figures read afresh each time they are asked for.
    std::function<QCoro::Task<ProductAggregatedData>(Product product, QString shopId)> aggregate;
    // The file a picture reference names on this machine, none when there is none here.
    std::function<std::optional<QString>(const QString &reference)> pictureFile;
    Clock *clock = nullptr;
    FileExportService *files = nullptr;
    BarcodePrintingController *barcodes = nullptr;

    using Page = std::function<QWidget *(QWidget *parent)>;
    Page barcodePage;
    Page movementsPage;
    Page bulkPage;
    // The way out of the screen when no page lies under it.
    std::function<void()> goBack;

    static InventoryScreensServices from(ProviderContainer &container);
};

} // namespace norvale
