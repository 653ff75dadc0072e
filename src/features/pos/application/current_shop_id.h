#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace norvale {

class ShopController;

// The id of the shop the shop controller holds: none while it loads, after an error and without
// a shop. `changed` follows every change of that id, not every change of the shop.
class CurrentShopId final : public QObject {
    Q_OBJECT
public:
    explicit CurrentShopId(ShopController &controller, QObject *parent = nullptr);

    const std::optional<QString> &value() const { return m_value; }

Q_SIGNALS:
    void changed();

private:
    void update();

    QPointer<ShopController> m_controller;
    std::optional<QString> m_value;
};

// Over the container's shop controller.
extern const Provider<CurrentShopId> currentShopIdProvider;

} // namespace norvale
