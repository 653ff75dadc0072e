#pragma once

#include "core/providers/provider_container.h"
#include "features/shop_setup/domain/shop.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace norvale {

class ShopController;

// The shop the shop controller holds: none while it loads, after an error and without a shop.
// `changed` follows every change of that shop.
class CurrentShop final : public QObject {
    Q_OBJECT
public:
    explicit CurrentShop(ShopController &controller, QObject *parent = nullptr);

    const std::optional<Shop> &value() const { return m_value; }

Q_SIGNALS:
    void changed();

private:
    void update();

    QPointer<ShopController> m_controller;
    std::optional<Shop> m_value;
};

// Over the container's shop controller.
extern const Provider<CurrentShop> currentShopProvider;

} // namespace norvale
