// The inbox's and the order dialog's services as the running application builds them.

#include "features/online_orders/presentation/online_orders_screen.h"
#include "features/online_orders/presentation/order_details_dialog.h"

#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/clients/domain/client.h"
#include "features/online_orders/application/online_order_bookings_wiring.h"
#include "features/online_store/application/customer_link_service.h"
#include "features/online_store/data/buyer_profile_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "shared/features/current_shop_source_provider.h"

namespace norvale {

namespace {

// The repository is held by the task itself: the dialog that started it may close first.
QCoro::Task<void> finishBookingsOf(std::shared_ptr<OnlineOrdersRepository> repository, QString shopId, QString orderId)
{
    co_await repository->finishNotedBookings(std::move(shopId), std::move(orderId));
}

} // namespace

// Collaborators are read from the container once, here, and the lambdas keep them by capture. The
// values they give, such as the open session or the signed-in user, are asked for again at each
// call. The bookings are connected first, so they are in place before a status can be moved
// through the returned services.
OrderDetailsDialog::Services OrderDetailsDialog::Services::fromContainer(ProviderContainer &container)
{
    // The deliveries the dialog makes book their dinars and points through the other features.
    connectOnlineOrderBookings(container);
    Services services;
    auto repository = container.read(onlineOrdersRepositoryProvider);
    services.updateOrderStatus = [repository](QString shopId, QString orderId, OrderStatus status,
                                              std::optional<QString> sessionId, std::optional<QString> userId) {
        return repository->updateOrderStatus(std::move(shopId), std::move(orderId), status, std::move(sessionId),
                                             std::move(userId));
    };
    services.cancelOrder = [repository](QString shopId, QString orderId, QString reason) {
        return repository->cancelOrder(std::move(shopId), std::move(orderId), std::move(reason));
    };
    // Goes through the free coroutine because a coroutine keeps its parameters in its own frame,
    // whereas a lambda's captures end with the lambda.
    services.finishNotedBookings = [repository](QString shopId, QString orderId) {
        return finishBookingsOf(repository, std::move(shopId), std::move(orderId));
    };
    auto session = container.read(currentSessionStreamProvider);
    // Asked at the moment of the move, so a session opened or closed while the dialog is showing
    // is taken into account.
    services.openSessionId = [session]() -> std::optional<QString> {
        if (!session->session())
            return std::nullopt;
        return session->session()->id;
    };
    auto auth = container.read(firebaseAuthProvider);
    // With nobody signed in the move is sent without a user id.
    services.userId = [auth]() -> std::optional<QString> {
        if (const std::optional<CloudUser> user = auth->currentUser())
            return user->uid;
        return std::nullopt;
    };
    auto buyers = container.read(buyerProfileRepositoryProvider);
    // Narrows the client record to its name; an unknown phone gives an empty result, not an error.
    services.clientNameByPhone = [buyers](QString shopId, QString phone) -> QCoro::Task<std::optional<QString>> {
        const std::optional<Client> client = co_await buyers->findClientByPhone(std::move(shopId), std::move(phone));
        if (!client)
            co_return std::nullopt;
        co_return client->name;
    };
    auto rates = container.read(exchangeRateControllerProvider);
    // Has no fallback, unlike the screen's version below: a missing rate, or a stored rate of 0,
    // gives nullopt, and the invoice conversion is told that no rate is known.
    services.usdToIqdRate = [rates]() -> std::optional<double> {
        if (const std::optional<ExchangeRate> rate = rates->storedRate(); rate && rate->usdToIqdRate > 0)
            return rate->usdToIqdRate;
        return std::nullopt;
    };
    return services;
}

OnlineOrdersScreen::Services OnlineOrdersScreen::Services::fromContainer(ProviderContainer &container)
{
    Services services;
    // get() passes no ownership, here or for the clock below, so both objects must be kept alive
    // elsewhere while the screen uses them.
    services.shop = container.read(currentShopSourceProvider).get();
    // A fresh list each visit: the stream starts with the screen and stops when it is left.
    container.invalidate(shopOnlineOrdersProvider);
    // Must come after the invalidation; read before it, this would be the previous visit's list.
    services.orders = container.read(shopOnlineOrdersProvider);
    services.clock = container.read(clockProvider).get();
    auto rates = container.read(exchangeRateControllerProvider);
    // Always yields a usable number: a missing rate, or one of 0 or below, becomes kFallbackRate.
    services.usdToIqdRate = [rates] {
        const std::optional<ExchangeRate> rate = rates->currentRate();
        return rate && rate->usdToIqdRate > 0 ? rate->usdToIqdRate : ExchangeRate::kFallbackRate;
    };
    auto linking = container.read(customerLinkServiceProvider);
    services.backfillExistingOrders = [linking](QString shopId) { return linking->backfillExistingOrders(std::move(shopId)); };
    services.tryLinkOrder = [linking](QString shopId, OnlineOrder order) {
        return linking->tryLinkOrder(std::move(shopId), std::move(order));
    };
    // Building the dialog's services here also connects the bookings, so the screen makes no such
    // call itself.
    services.dialog = OrderDetailsDialog::Services::fromContainer(container);
    return services;
}

} // namespace norvale
