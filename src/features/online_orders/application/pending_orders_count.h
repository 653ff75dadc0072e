#pragma once

#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QSet>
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
    // Where the count stands: the shop (or its first list) still coming, no shop at all (the
    // count 0, which says nothing of any shop's orders), a shop's list, or a shop that failed.
    enum class Phase { loading, shopless, data, error };

    using QObject::QObject;
    virtual std::optional<int> count() const = 0;
    virtual Phase phase() const { return count() ? Phase::data : Phase::loading; }
    // The ids of the pending orders of the last list; empty outside the data phase.
    virtual QSet<QString> pendingIds() const { return {}; }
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
    Phase phase() const override { return m_phase; }
    QSet<QString> pendingIds() const override { return m_ids; }

private:
    void followShop();
    void publish(Phase phase, std::optional<int> count, QSet<QString> ids = {});

    QPointer<CurrentShopSource> m_shop;
    Watch m_watch;
    QString m_shopId;
    std::shared_ptr<ListDeltaStream<OnlineOrder>> m_stream;
    DeltaSubscription m_subscription;
    std::optional<int> m_count;
    Phase m_phase = Phase::loading;
    QSet<QString> m_ids;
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
    Phase phase() const override { return m_phase ? *m_phase : PendingOrdersCount::phase(); }
    QSet<QString> pendingIds() const override { return m_ids; }
    void setCount(std::optional<int> count)
    {
        m_count = count;
        Q_EMIT changed();
    }
    // A whole state at once: the bell's tests and gallery drive it through these.
    void setState(Phase phase, QSet<QString> ids = {})
    {
        m_phase = phase;
        m_ids = std::move(ids);
        m_count = phase == Phase::data ? std::optional<int>(int(m_ids.size()))
                  : phase == Phase::shopless ? std::optional<int>(0)
                                             : std::nullopt;
        Q_EMIT changed();
    }

private:
    std::optional<int> m_count;
    std::optional<Phase> m_phase;
    QSet<QString> m_ids;
};

// Over the container's current shop and its online orders repository.
extern const Provider<PendingOrdersCount> pendingOrdersCountProvider;

} // namespace norvale
