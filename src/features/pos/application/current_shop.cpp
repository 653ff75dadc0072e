/*
 * Keeps a copy of the shop controller's shop, holding none whenever its status is not data. The
 * constructor fills it once, and each stateChanged refreshes it; changed is emitted only when the
 * copy differs.
 */
#include "features/pos/application/current_shop.h"

#include "features/shop_setup/application/shop_controller.h"

namespace norvale {

CurrentShop::CurrentShop(ShopController &controller, QObject *parent) : QObject(parent), m_controller(&controller)
{
    connect(&controller, &ShopController::stateChanged, this, &CurrentShop::update);
    update();
}

void CurrentShop::update()
{
    std::optional<Shop> value;
    if (m_controller) {
        const ShopController::State &state = m_controller->state();
        if (state.status == ShopController::Status::data)
            value = state.shop;
    }
    if (value == m_value)
        return;
    m_value = std::move(value);
    Q_EMIT changed();
}

const Provider<CurrentShop> currentShopProvider{"currentShopProvider", [](ProviderContainer &c) {
    auto controller = c.read(shopControllerProvider);
    // The deleter's capture keeps the controller alive until the CurrentShop is deleted.
    return std::shared_ptr<CurrentShop>(new CurrentShop(*controller), [controller](CurrentShop *shop) { delete shop; });
}};

} // namespace norvale
