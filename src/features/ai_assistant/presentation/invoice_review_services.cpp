/*
 * Gathers what the review page needs from the provider container and builds the page. The
 * currency, the panel switches and the dollar rate are read once, when the services are made; the
 * catalogue, the suppliers, the save and the chat report are closures that ask their source at
 * each call. Those closures hold shared pointers, so their sources live as long as the services
 * do. The finished page is then tied to the catalogue's change signal, which starts the matching,
 * and to its own closed signal, which takes it off the navigator.
 */
#include "features/ai_assistant/presentation/invoice_review_services.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "features/ai_assistant/application/agent_action_executor.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/image_picker.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool featureOn(const ShopAccess &shop, const QString &key)
{
    // A key the shop does not carry reads as false, so its panel stays off.
    return shop.shopFeatures.value(key).toBool();
}

} // namespace

InvoiceReviewScreen::Services invoiceReviewServices(ProviderContainer &container)
{
    InvoiceReviewScreen::Services s;
    std::shared_ptr<CurrentShopSource> shops = container.read(currentShopSourceProvider);
    // A copy taken now: switching shops later does not change the currency or the panels of a page
    // already open.
    const std::optional<ShopAccess> shop = shops->shopState().shop;
    s.primaryCurrency = shop && !shop->primaryCurrency.isEmpty() ? shop->primaryCurrency : u"IQD"_s;
    s.showAutoParts = shop && featureOn(*shop, u"autoPartsCatalog"_s);
    s.showExpiry = shop && featureOn(*shop, u"expiryTracking"_s);
    s.showSerial = shop && featureOn(*shop, u"batchAndSerialTracking"_s);

    // The rate the settings keep, the same one the till, the products and the stock read.
    const std::optional<ExchangeRate> rate = container.read(exchangeRateControllerProvider)->currentRate();
    // A rate of zero or below counts as no rate at all, which the page treats as 1500.
    if (rate && rate->usdToIqdRate > 0)
        s.exchangeRate = rate->usdToIqdRate;

    // The whole catalogue: what is typed in the selling screen's search never narrows it.
    std::shared_ptr<BaseProducts> products = container.read(baseProductsProvider);
    s.products = [products]() -> std::optional<QList<Product>> {
        // Nullopt keeps a catalogue still loading apart from a loaded but empty one; the matching
        // runs once and must not be spent too early.
        if (!products->state().hasData())
            return std::nullopt;
        return products->state().products;
    };

    std::shared_ptr<SupplierRepository> suppliers = container.read(supplierRepositoryProvider);
    s.suppliers = [suppliers, shops]() -> QCoro::Task<std::optional<QList<Supplier>>> {
        // Read at the moment the picker asks, so the list belongs to the shop that is current
        // then.
        const std::optional<ShopAccess> current = shops->shopState().shop;
        if (!current || current->id.isEmpty())
            co_return std::nullopt;
        co_return co_await suppliers->getAllSuppliers(current->id);
    };

    std::shared_ptr<AgentActionExecutor> executor = container.read(agentActionExecutorProvider);
    s.save = [executor](QList<InvoiceSaveRow> rows,
                        std::optional<InvoicePurchaseContext> context) -> QCoro::Task<InvoiceSaveOutcome> {
        co_return co_await executor->saveInvoice(std::move(rows), std::move(context));
    };

    std::shared_ptr<AgentChatController> chat = container.read(agentChatControllerProvider);
    // A guarded pointer that owns nothing; the report closure below is what keeps the chat alive.
    s.chat = chat.get();
    s.report = [chat](int created, int updated, int failed, bool purchaseRecorded, std::optional<double> remainingDebt,
                      bool supplierLinked, std::optional<QString> supplierName) {
        chat->appendInvoiceResult(created, updated, failed, purchaseRecorded, remainingDebt, supplierLinked,
                                  std::move(supplierName));
    };
    // Plain pointers without ownership, unlike the captures above: the clock and the picker must
    // outlive the page.
    s.clock = container.read(clockProvider).get();
    s.picker = container.read(imagePickerProvider).get();
    return s;
}

InvoiceReviewScreen *invoiceReviewPage(ProviderContainer &container, const ParsedInvoice &invoice,
                                       const std::optional<QString> &imageUrl, QWidget *parent)
{
    return invoiceReviewPage(invoiceReviewServices(container), container.read(baseProductsProvider).get(), invoice,
                             imageUrl, parent);
}

InvoiceReviewScreen *invoiceReviewPage(InvoiceReviewScreen::Services services, BaseProducts *catalogue,
                                       const ParsedInvoice &invoice, const std::optional<QString> &imageUrl,
                                       QWidget *parent)
{
    auto *page = new InvoiceReviewScreen(std::move(services), invoice, imageUrl, parent);
    // Matching waits for the catalogue when it is still loading, and runs once.
    if (catalogue)
        QObject::connect(catalogue, &BaseProducts::changed, page, &InvoiceReviewScreen::matchOnce);
    // Pops only when this page is on top, so closing never removes another page. Without a
    // navigator the page deletes itself, and later rather than at once, because the signal comes
    // from the page's own code.
    QObject::connect(page, &InvoiceReviewScreen::closed, page, [page] {
        Navigator *navigator = Navigator::enclosing(page);
        if (navigator && navigator->topPage() == page)
            navigator->pop();
        else if (!navigator)
            page->deleteLater();
    });
    return page;
}

} // namespace norvale
