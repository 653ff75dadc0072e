#pragma once

#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class CloudQuery;

// Which of an order's times places it in a range of dates.
enum class OrderDateField {
    created,
    // The delivery time; an order without one (not delivered yet, or delivered before the time was
    // recorded) counts at its creation.
    delivered,
};

// The shop's online orders as this machine holds them, kept current from the cloud.
class OnlineOrdersRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("online_orders");
    static inline const QString kCollection = QStringLiteral("online_orders");
    static constexpr int kCloudLimit = 100;
    static constexpr std::chrono::milliseconds kCloudReadLimit{5000};

    using OfflineBaseRepository::OfflineBaseRepository;

    // The shop's orders, newest first: the device's at once and 150 ms after each change of the
    // order box; the cloud's 100 newest (of the status, when one is given) are merged into the box,
    // which delivers again. With a status every list holds only orders of that status, the device's
    // included. Read failures are logged and never reach the listeners.
    std::shared_ptr<ListDeltaStream<OnlineOrder>> watchShopOrders(const QString &shopId,
                                                                  std::optional<OrderStatus> status = std::nullopt) const;

    // The device's orders of the shop (of the status, when given), newest first.
    QList<OnlineOrder> localOrders(const QString &shopId, std::optional<OrderStatus> status = std::nullopt) const;
    // The shop's orders whose time (`by`) lies between start and end, both included, newest first.
    // Online, the cloud's orders of the range are read in one query first and stored on the
    // device (never queued); then the device's orders of the range are answered. A cloud that
    // fails or stays silent past kCloudReadLimit leaves the device's answer; nothing here throws:
    // what can't be read counts as no order.
    QCoro::Task<QList<OnlineOrder>> getOrdersByDateRange(QString shopId, Timestamp start, Timestamp end,
                                                         OrderDateField by = OrderDateField::created) const;

    // Stores an order on the device only (an order read from the cloud is never queued back).
    void storeLocally(const OnlineOrder &order) const;

    CloudQuery shopOrdersQuery(const QString &shopId, std::optional<OrderStatus> status) const;
};

extern const Provider<OnlineOrdersRepository> onlineOrdersRepositoryProvider;

} // namespace norvale
