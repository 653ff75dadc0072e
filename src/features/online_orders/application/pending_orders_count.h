#pragma once

#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CurrentShopSource;
template<typename Item>
class ListDeltaStream;
struct OnlineOrder;

// How many of the current shop's online orders wait as pending: none until the shop's first
// list arrives, 0 when no shop is loaded.
class PendingOrdersCount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<int> count() const = 0;
Q_SIGNALS:
    void changed();
};

// The count over the shop's live list of pending orders, opened anew whenever the current shop
// changes (and closed while there is none).
class ShopPendingOrdersCount final : public PendingOrdersCount {
    Q_OBJECT
public:
    using Watch = std::function<std::shared_ptr<ListDeltaStream<OnlineOrder>>(const QString &shopId)>;

    ShopPendingOrdersCount(CurrentShopSource *shop, Watch watch, QObject *parent = nullptr);
    ~ShopPendingOrdersCount() override;

    std::optional<int> count() const override { return m_count; }

private:
    void followShop();
    void setCount(std::optional<int> count);

    QPointer<CurrentShopSource> m_shop;
    Watch m_watch;
    QString m_shopId;
    std::shared_ptr<ListDeltaStream<OnlineOrder>> m_stream;
    DeltaSubscription m_subscription;
    std::optional<int> m_count;
};

// A count set by hand, for the gallery and the tests.
class ManualPendingOrdersCount final : public PendingOrdersCount {
    Q_OBJECT
public:
    explicit ManualPendingOrdersCount(std::optional<int> count = std::nullopt, QObject *parent = nullptr)
        : PendingOrdersCount(parent), m_count(count)
    {
    }
    std::optional<int> count() const override { return m_count; }
    void setCount(std::optional<int> count)
    {
        m_count = count;
        Q_EMIT changed();
    }

private:
    std::optional<int> m_count;
};

// Over the container's current shop and its online orders repository.
extern const Provider<PendingOrdersCount> pendingOrdersCountProvider;

} // namespace norvale
