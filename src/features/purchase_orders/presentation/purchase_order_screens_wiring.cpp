/*
 * Builds the purchase order pages and fills in the services each one calls, so the screens
 * themselves never touch the provider container. Two helpers do the shared work: one makes the
 * order form for both new and existing orders, the other gathers the callbacks of the detail page.
 * The public functions return a page without pushing it. Most dependencies are looked up when a
 * callback runs, not when the page is built, and the callbacks hold the container by reference, so
 * it must outlive every page made here. A sub-page reports its result through a done callback
 * first and is left afterwards.
 */
#include "features/purchase_orders/presentation/purchase_order_screens_wiring.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "features/pos/application/current_shop_id.h"
#include "features/pos/presentation/widgets/variant_selector_dialog.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/product_variant_controller.h"
#include "features/purchase_orders/presentation/purchase_order_attachment_viewer.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/products/data/product_repository.h"
#include "features/purchase_orders/application/purchase_order_cancellation_service.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"
#include "features/purchase_orders/presentation/purchase_order_detail_screen.h"
#include "features/purchase_orders/presentation/purchase_order_list_screen.h"
#include "features/purchase_orders/presentation/receive_purchase_order_screen.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_cancellation_dialog.h"
#include "features/suppliers/data/supplier_repository.h"
#include "features/products/data/product_local_records.h"
#include "core/services/local_storage_service_provider.h"
#include "features/suppliers/presentation/select_supplier_screen.h"
#include "features/suppliers/presentation/supplier_comparison_screen.h"
#include "shared/features/access_rules.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/features/access_sources.h"

#include <QCoroSignal>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Leaves a pushed page the way its own back does.
void leave(QWidget *page)
{
    // Popping removes whatever page is on top, so it is used only when that is this page. A page
    // covered by another one, or shown outside a navigator, is closed as a plain widget instead.
    if (Navigator *navigator = Navigator::enclosing(page); navigator && navigator->topPage() == page)
        navigator->pop();
    else
        page->close();
}

// An order means editing it, nullopt means a new one that starts with initialItems. An empty done
// is allowed and means nobody is told of the save.
QWidget *orderForm(ProviderContainer &container, PurchaseOrderScreensAccess access, std::optional<PurchaseOrder> order,
                   QList<PurchaseOrderItem> initialItems, std::function<void(bool)> done, QWidget *parent)
{
    // The holder is captured, not its present value: the callbacks below ask it again on each use
    // and so follow a change of shop.
    auto shopId = container.read(currentShopIdProvider);
    AddEditPurchaseOrderScreen::Services services;
    services.controller = [&container] { return container.read(purchaseOrderControllerProvider); };
    // The form gets a bare pointer here, so the clock has to stay alive for as long as the form
    // does.
    services.clock = container.read(clockProvider).get();
    // Asked for when used: a form opened from the product list reads them only then.
    services.productKeys = [&container]() -> std::shared_ptr<const ProductSearchKeys> {
        return container.read(normalizedProductNamesProvider);
    };
    services.rates = [&container] { return container.read(exchangeRateControllerProvider); };
    services.pickVariant = [&container, shopId](Product product,
                                                QWidget *over) -> QCoro::Task<std::optional<ProductVariant>> {
        // The coroutine is a lambda without captures, and everything it needs comes in as by-value
        // parameters. Parameters are copied into the coroutine frame, while captures would live in
        // the temporary lambda object, which is gone before the dialog finishes. The host is a
        // QPointer for the same wait. With no current shop the dialog is given an empty shop id.
        return [](std::shared_ptr<ProductVariantController> variants, Product forProduct, QString inShop,
                  QPointer<QWidget> host) -> QCoro::Task<std::optional<ProductVariant>> {
            // Every active variant, whatever its stock: an order is how stock comes in.
            QPointer<VariantSelectorDialog> dialog = new VariantSelectorDialog(
                *variants, std::move(forProduct), std::move(inShop), false, u"إضافة للفاتورة"_s, host);
            // Kept until the wait has resumed: a dialog deleted on close takes the wake-up with it.
            dialog->open();
            (void)co_await qCoro(dialog.data(), &QDialog::finished);
            // The dialog is a child of the host and can be deleted with it. The QPointer then
            // reads null and the result stays nullopt, the same as when nothing was chosen.
            std::optional<ProductVariant> chosen;
            if (dialog) {
                // The choice is read before the deletion is scheduled.
                chosen = dialog->chosen();
                dialog->deleteLater();
            }
            co_return chosen;
        }(container.read(productVariantControllerProvider), std::move(product), shopId->value().value_or(QString()),
                 over);
    };
    services.supplierPicker = [&container, shopId](std::function<void(QString, QString)> picked,
                                                   QWidget *over) -> QWidget * {
        SelectSupplierScreen::Services suppliers;
        suppliers.suppliers = container.read(supplierRepositoryProvider);
        // The current shop's suppliers, also for a manager whose account is not the shop's.
        suppliers.currentShopId = [shopId] { return shopId->value(); };
        auto *picker = new SelectSupplierScreen(std::move(suppliers), over);
        // Picking only hands over the id and name; the picker is left on closeRequested. A
        // supplier without an id is reported with an empty one.
        QObject::connect(picker, &SelectSupplierScreen::supplierSelected, picker, [picked](const Supplier &supplier) {
            picked(supplier.id.value_or(QString()), supplier.name);
        });
        QObject::connect(picker, &SelectSupplierScreen::closeRequested, picker, [picker] { leave(picker); });
        return picker;
    };
    auto *page = new AddEditPurchaseOrderScreen({access.shop, access.employee, access.account}, std::move(services),
                                                std::move(order), std::move(initialItems), parent);
    QObject::connect(page, &AddEditPurchaseOrderScreen::backRequested, page, [page] { leave(page); });
    // The opener hears of the save before the form goes away. Going back, by contrast, leaves
    // without calling done.
    QObject::connect(page, &AddEditPurchaseOrderScreen::saved, page, [page, done](bool changed) {
        if (done)
            done(changed);
        leave(page);
    });
    return page;
}

// The result holds callbacks, not pages: each call builds a fresh page over the given widget. It
// can therefore be copied and reused for any number of orders.
PurchaseOrderDetailScreen::Services detailServices(ProviderContainer &container, PurchaseOrderScreensAccess access)
{
    auto shopId = container.read(currentShopIdProvider);
    auto orders = container.read(purchaseOrderRepositoryProvider);

    PurchaseOrderDetailScreen::Services detail;
    detail.orders = orders;
    detail.shop = access.shop;
    detail.employee = access.employee;
    detail.account = access.account;
    detail.receivePage = [&container, shopId, access](PurchaseOrder order, PurchaseOrderDetailScreen::Done done,
                                                      QWidget *over) -> QWidget * {
        ReceivePurchaseOrderScreen::Services receive;
        receive.controller = container.read(purchaseOrderControllerProvider);
        receive.products = container.read(productRepositoryProvider);
        receive.currentShopId = [shopId] { return shopId->value(); };
        // The shop source is not owned here and may be destroyed while the receive page is open.
        // The QPointer then reads null and expiry tracking counts as off. The feature is checked
        // on each call, so a changed setting is seen.
        QPointer<CurrentShopSource> shop(access.shop);
        receive.expiryTracking = [shop] {
            return shop && isFeatureEnabled(shop->shopState(), AppFeature::expiryTracking);
        };
        receive.clock = container.read(clockProvider).get();
        auto *page = new ReceivePurchaseOrderScreen(std::move(receive), std::move(order), over);
        // The page is left whether or not goods were received; the flag only tells the detail page
        // which it was.
        QObject::connect(page, &ReceivePurchaseOrderScreen::finished, page, [page, done](bool received) {
            if (done)
                done(received);
            leave(page);
        });
        return page;
    };

    detail.cancelDialog = [&container, shopId](PurchaseOrder order, QWidget *over, PurchaseOrderDetailScreen::Done done) {
        PurchaseOrderCancellationDialog::Services cancel;
        cancel.cancellation = container.read(purchaseOrderCancellationServiceProvider);
        cancel.currentUserId = PurchaseOrderController::applicationServices(container).currentUserId;
        // The current shop wins and the order's own shop is the fallback: with current shop "A"
        // and an order of "B" this gives "A", with no current shop "B". It must be worked out
        // before the call below, which moves the order away; argument evaluation order would not
        // guarantee that inside the call.
        const QString shop = shopId->value().value_or(order.shopId);
        showPurchaseOrderCancellationDialog(over, std::move(cancel), std::move(order), shop, std::move(done));
    };

    detail.attachmentPage = [&container](QString url, QWidget *over) -> QWidget * {
        PurchaseOrderAttachmentViewer::Services photo;
        photo.images = container.read(networkImageCacheProvider);
        auto images = container.read(localImageServiceProvider);
        // The image service is captured by copy because the viewer calls this after the enclosing
        // callback has returned.
        photo.isStoreAddress = [images](const QString &address) { return images->isFetchableStoreAddress(address); };
        auto *page = new PurchaseOrderAttachmentViewer(std::move(photo), std::move(url), over);
        QObject::connect(page, &PurchaseOrderAttachmentViewer::backRequested, page, [page] { leave(page); });
        return page;
    };

    detail.editPage = [&container, access](PurchaseOrder order, PurchaseOrderDetailScreen::Done done,
                                           QWidget *over) -> QWidget * {
        return orderForm(container, access, std::move(order), {}, std::move(done), over);
    };

    // A line's product compared across the suppliers it was ordered from, in its stock unit: the
    // stored product when this till holds it, else the line's id and name.
    detail.comparePage = [&container, shopId, access](PurchaseOrderItem line, QWidget *over) -> QWidget * {
        Product product;
        // Without a current shop there is no key to look the product up by, so the lookup is
        // skipped and the line's own data is used.
        if (const std::optional<QString> shop = shopId->value()) {
            try {
                if (std::optional<Product> stored =
                        ProductLocalRecords(*container.read(localStorageServiceProvider)).getProduct(*shop, line.productId))
                    product = *stored;
            } catch (const std::exception &) {
                // An unreadable product is compared by the line's id and name alone.
            }
        }
        // These two checks fill gaps one by one, also in a stored product. With nothing stored, a
        // line with product "p7" named "Rice" is compared as exactly that; a stored product that
        // has a name keeps it, even if the line's differs.
        if (!product.id)
            product.id = line.productId;
        if (product.name.isEmpty())
            product.name = line.productName;
        return new SupplierComparisonScreen(SupplierScreensServices::from(container, access.shop, access.employee, access.account),
                                            std::move(product), over);
    };
    return detail;
}

} // namespace

QWidget *purchaseOrderFormPage(ProviderContainer &container, PurchaseOrderScreensAccess access,
                               QList<PurchaseOrderItem> items, QWidget *parent)
{
    // The empty done means the opener of this form gets no word of the save.
    return orderForm(container, access, std::nullopt, std::move(items), {}, parent);
}

QWidget *purchaseOrderDetailPage(ProviderContainer &container, PurchaseOrderScreensAccess access, PurchaseOrder order,
                                 QWidget *parent)
{
    return new PurchaseOrderDetailScreen(detailServices(container, access), std::move(order), parent);
}

QWidget *purchaseOrderListPage(ProviderContainer &container, PurchaseOrderScreensAccess access, QWidget *parent)
{
    auto shopId = container.read(currentShopIdProvider);
    auto orders = container.read(purchaseOrderRepositoryProvider);
    // Built once and captured by copy below, so every card's detail page works with the same set
    // of services.
    const PurchaseOrderDetailScreen::Services detail = detailServices(container, access);

    PurchaseOrderListScreen::Services list;
    list.orders = orders;
    list.currentShopId = [shopId] { return shopId->value(); };
    list.shop = access.shop;
    list.employee = access.employee;
    list.account = access.account;
    list.detailPage = [detail](PurchaseOrder order, QWidget *over) -> QWidget * {
        return new PurchaseOrderDetailScreen(detail, std::move(order), over);
    };
    // No done is passed: the list takes its orders from the repository's stream and is not told of
    // a save directly.
    list.newOrderPage = [&container, access](QWidget *over) -> QWidget * {
        return orderForm(container, access, std::nullopt, {}, {}, over);
    };
    list.files = container.read(fileExportServiceProvider);
    list.clock = container.read(clockProvider).get();
    return new PurchaseOrderListScreen(std::move(list), parent);
}

} // namespace norvale
