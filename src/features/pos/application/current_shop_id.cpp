/*
 * Reduces the shop controller's state to the id of its shop, or none. The constructor takes the
 * first value, and each stateChanged recomputes it.
 */
#include "features/pos/application/current_shop_id.h"

#include "features/shop_setup/application/shop_controller.h"

namespace norvale {

CurrentShopId::CurrentShopId(ShopController &controller, QObject *parent) : QObject(parent), m_controller(&controller)
{
    connect(&controller, &ShopController::stateChanged, this, &CurrentShopId::update);
    update();
}

void CurrentShopId::update()
{
    std::optional<QString> value;
    if (m_controller) {
        const ShopController::State &state = m_controller->state();
        if (state.status == ShopController::Status::data && state.shop)
            value = state.shop->id;
    }
    // Two shop records with the same id compare equal here, so editing the shop's other details
    // emits nothing.
    if (value == m_value)
        return;
    m_value = std::move(value);
    Q_EMIT changed();
}

const Provider<CurrentShopId> currentShopIdProvider{"currentShopIdProvider", [](ProviderContainer &c) {
    auto controller = c.read(shopControllerProvider);
    // The captured controller is released only after the CurrentShopId is deleted.
    return std::shared_ptr<CurrentShopId>(new CurrentShopId(*controller),
                                          [controller](CurrentShopId *id) { delete id; });
}};

} // namespace norvale
