#pragma once

#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CloudQuery;

// The shop's online orders as this machine holds them, kept current from the cloud.
class OnlineOrdersRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("online_orders");
    static inline const QString kCollection = QStringLiteral("online_orders");
    static constexpr int kCloudLimit = 100;

    using OfflineBaseRepository::OfflineBaseRepository;

    // The shop's orders, newest first: the device's at once and 150 ms after each change of the
    // order box; the cloud's 100 newest (of the status, when one is given) are merged into the box,
    // which delivers again. With a status every list holds only orders of that status, the device's
    // included. Read failures are logged and never reach the listeners.
    std::shared_ptr<ListDeltaStream<OnlineOrder>> watchShopOrders(const QString &shopId,
                                                                  std::optional<OrderStatus> status = std::nullopt) const;

    // The device's orders of the shop (of the status, when given), newest first.
    QList<OnlineOrder> localOrders(const QString &shopId, std::optional<OrderStatus> status = std::nullopt) const;
    // Stores an order on the device only (an order read from the cloud is never queued back).
    void storeLocally(const OnlineOrder &order) const;

    CloudQuery shopOrdersQuery(const QString &shopId, std::optional<OrderStatus> status) const;
};

extern const Provider<OnlineOrdersRepository> onlineOrdersRepositoryProvider;

} // namespace norvale
