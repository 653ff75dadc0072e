/*
 * Builds the two widgets that lead into the assistant, a chat screen and a floating button, from
 * what the provider container hands out. Both builders go through chatServices, so the button's
 * chat and the standalone page are set up from the same providers. The bundle carries plain
 * pointers and callbacks that run long after the builder returned, so the container and the file
 * store must outlive the widgets. A null file store is accepted: the product thumbnail callback
 * then stays unset.
 */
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
#include "features/ai_assistant/presentation/invoice_review_services.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/current_shop_source_provider.h"

namespace norvale {

namespace {

// The pointers taken with get() do not own anything: the local handles end with this function, so
// the objects must be kept alive elsewhere while the bundle is in use.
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
    // The thumbnail widget takes the file store by reference, so the callback is set only when
    // there is one; code that uses it has to test it first.
    if (files) {
        services.views.productThumbnail = [local, files, images](const QString &reference, int size,
                                                                 QWidget *parent) -> QWidget * {
            // The one size serves as width and height: 48 gives a square of 48 by 48 with corners
            // of radius 8.
            SmartImageOptions options;
            options.width = size;
            options.height = size;
            options.cornerRadius = 8;
            return new SmartImageWidget(*local, *files, *images, reference, options, parent);
        };
    }
    // Runs each time a review page is asked for, not here, which is why it holds the container by
    // reference. The executor gets its file store before the page is built.
    services.views.invoiceReview = [&container, files](const ParsedInvoice &invoice,
                                                       const std::optional<QString> &imageUrl,
                                                       QWidget *parent) -> QWidget * {
        // A row's photo is stored through the file store the chat's copies use.
        if (files)
            container.read(agentActionExecutorProvider)->setFileStore(files);
        return invoiceReviewPage(container, invoice, imageUrl, parent);
    };
    services.conversations = container.read(aiConversationsProvider).get();
    services.preferences = container.read(sharedPreferencesProvider).get();
    services.files = files;
    services.shop = container.read(currentShopSourceProvider).get();
    // A factory rather than a recorder: each call makes a new one, owned by the caller.
    services.recorder = [] { return std::unique_ptr<VoiceRecorder>(new WavVoiceRecorder); };
    return services;
}

} // namespace

QWidget *agentChatPage(ProviderContainer &container, CloudFileStore *files, QWidget *parent)
{
    return new AgentChatScreen(chatServices(container, files), parent);
}

// The button receives a full chat bundle up front, next to its own services, and is built with the
// body as its second argument.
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
