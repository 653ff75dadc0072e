/*
 * Installs two callbacks on the online orders repository, one answering the stored dollar rate and
 * one awarding loyalty points, each forwarding to a controller that it holds only weakly, so the
 * callbacks do not prolong the controllers' lives.
 */
#include "features/online_orders/application/online_order_bookings_wiring.h"

#include "core/providers/provider_container.h"
#include "core/data/saga_scope.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/settings/application/exchange_rate_controller.h"

#include <QPointer>

namespace norvale {

void connectOnlineOrderBookings(ProviderContainer &container)
{
    auto repository = container.read(onlineOrdersRepositoryProvider);
    auto rates = container.read(exchangeRateControllerProvider);
    auto loyalty = container.read(loyaltyControllerProvider);
    // Only the rate the shop stored: a delivery is never booked at a made-up fallback rate.
    repository->setExchangeRateSource([weak = std::weak_ptr<ExchangeRateController>(rates)]() -> std::optional<double> {
        const auto controller = weak.lock();
        if (!controller)
            return std::nullopt;
        const std::optional<ExchangeRate> rate = controller->storedRate();
        // A missing, zero or negative rate is answered as none, so the caller can tell "no rate"
        // from a usable number.
        if (!rate || rate->usdToIqdRate <= 0)
            return std::nullopt;
        return rate->usdToIqdRate;
    });
    repository->setAwardPoints([weak = std::weak_ptr<LoyaltyController>(loyalty)](
                                   QString clientId, int points, QString orderId, QString shopId,
                                   SagaScope &saga) -> QCoro::Task<bool> {
        // The locked pointer lives in the coroutine's frame and keeps the controller alive until
        // the awaited award finishes. If it is already gone, the answer is false.
        const auto controller = weak.lock();
        if (!controller)
            co_return false;
        co_return co_await controller->awardPoints(std::move(clientId), points, std::move(orderId), std::move(shopId),
                                                   &saga);
    });
}

} // namespace norvale
