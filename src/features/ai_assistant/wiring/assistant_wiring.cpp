#include "features/ai_assistant/wiring/assistant_wiring.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/config/shared_preferences_provider.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/smart_image_widget.h"
#include "core/providers/clock_provider.h"
#include "core/widgets/connectivity_online_state.h"
#include "features/ai_assistant/application/agent_action_executor.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/application/ai_chat_open_bus.h"
#include "features/ai_assistant/application/voice_recorder.h"
#include "features/ai_assistant/data/ai_chat_repository.h"
#include "features/ai_assistant/presentation/agent_chat_screen.h"
#include "features/ai_assistant/presentation/agent_fab.h"
#include "features/ai_assistant/presentation/invoice_review_screen.h"
#include "features/products/application/catalogue_providers.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/current_shop_source_provider.h"

namespace norvale {

namespace {

AgentChatScreen::Services chatServices(ProviderContainer &container, CloudFileStore *files)
{
    AgentChatScreen::Services services;
    auto controller = container.read(agentChatControllerProvider);
    services.views.controller = controller.get();
    services.views.products = container.read(baseProductsProvider);
    services.views.clock = container.read(clockProvider).get();
    auto images = container.read(networkImageCacheProvider);
    auto local = container.read(localImageServiceProvider);
    services.views.images = images;
    services.views.isStoreAddress = [local](const QString &address) { return local->isFetchableStoreAddress(address); };
    if (files) {
        services.views.productThumbnail = [local, files, images](const QString &reference, int size,
                                                                 QWidget *parent) -> QWidget * {
            SmartImageOptions options;
            options.width = size;
            options.height = size;
            options.cornerRadius = 8;
            return new SmartImageWidget(*local, *files, *images, reference, options, parent);
        };
    }
    services.views.invoiceReview = [&container, files](const ParsedInvoice &invoice,
                                                       const std::optional<QString> &imageUrl,
                                                       QWidget *parent) -> QWidget * {
        auto executor = container.read(agentActionExecutorProvider);
        if (files)
            executor->setFileStore(files);
        auto shop = container.read(currentShopSourceProvider);
        auto catalogue = container.read(baseProductsProvider);
        auto rates = container.read(exchangeRateControllerProvider);
        auto suppliers = container.read(supplierRepositoryProvider);
        auto chat = container.read(agentChatControllerProvider);
        InvoiceReviewScreen::Services review;
        const ShopState state = shop->shopState();
        const QString shopId = state.shop ? state.shop->id : QString();
        if (state.shop)
            review.primaryCurrency = state.shop->primaryCurrency;
        if (rates->state().rate)
            review.exchangeRate = rates->state().rate->usdToIqdRate;
        review.products = [catalogue] { return catalogue->state().listOrEmpty(); };
        review.save = [executor](QList<InvoiceSaveRow> rows, std::optional<InvoicePurchaseContext> context) {
            return executor->saveInvoice(std::move(rows), std::move(context));
        };
        review.report = [chat](int created, int updated, int failed, bool purchaseRecorded,
                               std::optional<double> remainingDebt, bool supplierLinked,
                               std::optional<QString> supplierName) {
            chat->appendInvoiceResult(created, updated, failed, purchaseRecorded, remainingDebt, supplierLinked,
                                      supplierName);
        };
        // The shop's suppliers as this till stores them, read once while the page opens.
        auto known = std::make_shared<QList<Supplier>>();
        startDetached([](std::shared_ptr<SupplierRepository> repository, QString forShop,
                         std::shared_ptr<QList<Supplier>> into) -> QCoro::Task<void> {
            *into = co_await repository->getAllSuppliers(forShop);
        }(suppliers, shopId, known),
                      QStringLiteral("read the suppliers for an invoice review"));
        review.suppliers = [known] { return *known; };
        return new InvoiceReviewScreen(std::move(review), invoice, imageUrl, parent);
    };
    services.conversations = container.read(aiConversationsProvider).get();
    services.preferences = container.read(sharedPreferencesProvider).get();
    services.files = files;
    services.shop = container.read(currentShopSourceProvider).get();
    services.recorder = [] { return std::unique_ptr<VoiceRecorder>(new WavVoiceRecorder); };
    return services;
}

} // namespace

QWidget *agentChatPage(ProviderContainer &container, CloudFileStore *files, QWidget *parent)
{
    return new AgentChatScreen(chatServices(container, files), parent);
}

QWidget *agentFabButton(ProviderContainer &container, CloudFileStore *files, QWidget *body)
{
    AgentFab::Services services;
    services.preferences = container.read(sharedPreferencesProvider).get();
    services.online = container.read(connectivityOnlineProvider).get();
    services.bus = container.read(aiChatOpenRequestProvider).get();
    services.clock = container.read(clockProvider).get();
    services.chat = chatServices(container, files);
    return new AgentFab(std::move(services), body);
}

} // namespace norvale
