/*
 * Fills the set of callbacks and streams the bulk adjustment screen works with, taking them from
 * the provider container. Controllers and repositories are read once here, and the callbacks keep
 * shared pointers to them, so they stay alive as long as the callbacks do. Shop settings and the
 * exchange rate are looked up at each call, so a later change is seen. Dialogs and file choices
 * are wrapped in the same way.
 */
#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"

#include "features/inventory/application/inventory_controller.h"
#include "features/pos/presentation/widgets/variant_selector_dialog.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/data/product_variant_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/business_feature_config.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/file_export_service.h"
#include "shared/services/image_picker.h"

#include <QCoroSignal>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace norvale {

BulkAdjustServices BulkAdjustServices::from(ProviderContainer &container)
{
    BulkAdjustServices s;
    std::shared_ptr<CurrentShopSource> source = container.read(currentShopSourceProvider);
    // Taken as a plain pointer from the shared one; the shopId callback below holds a copy of the
    // shared pointer and so keeps the source alive.
    s.shop = source.get();
    s.products = container.read(baseProductsProvider);
    std::shared_ptr<SupplierRepository> suppliers = container.read(supplierRepositoryProvider);
    s.suppliers = suppliers;
    std::shared_ptr<InventoryController> controller = container.read(inventoryControllerProvider);
    std::shared_ptr<ShopController> shops = container.read(shopControllerProvider);
    std::shared_ptr<ExchangeRateController> rates = container.read(exchangeRateControllerProvider);
    std::shared_ptr<ProductVariantController> variants = container.read(productVariantControllerProvider);
    s.shopId = [source] { return currentShopId(source.get()); };
    s.shopRules = [shops] {
        BulkAdjustPlan::Shop rules;
        const std::optional<Shop> &shop = shops->state().shop;
        // Without a loaded shop the rules keep the defaults of BulkAdjustPlan::Shop.
        if (!shop)
            return rules;
        rules.variantsEnabled = BusinessFeatureConfig::forBusinessType(shop->businessType).variantsEnabled;
        rules.allowsNegativeStock = shop->allowNegativeStock;
        // Only two currencies come out: "usd" in any letter case gives USD, and any other text,
        // such as "EUR", gives IQD.
        rules.primaryCurrency = shop->primaryCurrency.toUpper() == u"USD"_s ? u"USD"_s : u"IQD"_s;
        return rules;
    };
    s.expiryTracking = [shops] {
        const std::optional<Shop> &shop = shops->state().shop;
        // No shop, or a shop without this key, counts as tracking switched off.
        return shop && shop->shopFeatures.value(u"expiryTracking"_s, false);
    };
    s.exchangeRate = [rates]() -> std::optional<double> {
        const std::optional<ExchangeRate> rate = rates->currentRate();
        return rate ? std::optional<double>(rate->usdToIqdRate) : std::nullopt;
    };
    s.streamSuppliers = [suppliers](QString shopId) { return suppliers->streamSuppliers(shopId); };
    s.execute = [controller](QList<BulkInventoryAdjustment> rows, QList<SupplierAdjustment> entries) {
        return controller->executeBulkAdjustmentBatch(std::move(rows), std::move(entries));
    };
    s.pickVariant = [variants](Product product, QString shopId, bool onlyInStock,
                               QWidget *parent) -> QCoro::Task<std::optional<ProductVariant>> {
        // The coroutine is a lambda without captures, and what it needs is passed as parameters.
        // Parameters are copied into the coroutine's frame, while captures live in the lambda
        // object, which may be gone by the time the dialog finishes.
        return [](std::shared_ptr<ProductVariantController> variantController, Product forProduct, QString inShop,
                  bool inStockOnly, QPointer<QWidget> over) -> QCoro::Task<std::optional<ProductVariant>> {
            // The dialog deletes itself on close and can also go with its parent, so it is held by
            // a QPointer, which turns null on deletion.
            QPointer<VariantSelectorDialog> dialog =
                new VariantSelectorDialog(*variantController, std::move(forProduct), std::move(inShop), inStockOnly,
                                          u"اختيار"_s, over);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once; the wait for the user is the co_await on finished, which
            // leaves the event loop running.
            dialog->open();
            co_await qCoro(dialog.data(), &QDialog::finished);
            // Checked again after the wait: a dialog already deleted counts as nothing chosen.
            co_return dialog ? dialog->chosen() : std::nullopt;
        }(variants, std::move(product), std::move(shopId), onlyInStock, parent);
    };
    std::shared_ptr<ProductVariantRepository> variantStore = container.read(productVariantRepositoryProvider);
    s.loadVariants = [variantStore](QString productId, QString shopId) {
        return variantStore->getVariantsByProduct(std::move(productId), std::move(shopId));
    };
    s.saveFile = [](const QByteArray &bytes, const QString &title, const QString &fileName) {
        return fileExportService().exportBytesWithSaveDialog(bytes, title, fileName);
    };
    std::shared_ptr<ImagePicker> picker = container.read(imagePickerProvider);
    s.pickWorkbook = [picker](QWidget *parent) {
        return picker->pickFile(parent, u"استيراد ملف"_s, u"xlsx xls"_s);
    };
    return s;
}

} // namespace norvale
