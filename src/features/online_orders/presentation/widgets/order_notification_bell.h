#pragma once

#include "features/online_orders/application/pending_order_alert.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QPropertyAnimation;
class QSequentialAnimationGroup;

namespace norvale {

class CurrentShopSource;
class OrderSoundService;
class PendingOrdersCount;

// The app bar's bell: the number of pending online orders in a red badge ("99+" from 100), a
// pulsing, shaking orange bell while any wait, and a sound with a green notice each time orders
// arrive that the last list did not hold. A tap opens the orders (through the route, whose guard
// decides who may see them) when the shop has the online store on, else tells the owner where to
// switch it on.
class OrderNotificationBell final : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal pulse READ pulse WRITE setPulse)
    Q_PROPERTY(qreal shake READ shake WRITE setShake)
    Q_PROPERTY(qreal shimmer READ shimmer WRITE setShimmer)
public:
    static inline const QString kFeatureOffHint =
        QStringLiteral("فعّل ميزة \"المتجر الإلكتروني\" من الإعدادات لعرض الطلبات");
    static inline const QString kArrivedPrefix = QStringLiteral("🛍️ طلب جديد وصل! (");
    static constexpr int kPulseMs = 800;
    static constexpr int kShimmerMs = 2000;

    struct Services {
        PendingOrdersCount *count = nullptr;
        CurrentShopSource *shop = nullptr;
        // Pushes "/online-orders".
        std::function<void()> openOrders;
        // None: the application's shared instance.
        OrderSoundService *sound = nullptr;
    };

    explicit OrderNotificationBell(Services services, QWidget *parent = nullptr);
    ~OrderNotificationBell() override;

    // The badge as drawn: "3", "99+", or empty when none is drawn.
    QString badgeText() const;
    bool isAnimating() const;
    static QString badgeFor(int count);

    qreal pulse() const { return m_pulse; }
    void setPulse(qreal value);
    qreal shake() const { return m_shake; }
    void setShake(qreal value);
    qreal shimmer() const { return m_shimmer; }
    void setShimmer(qreal value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onCountChanged();
    void onTapped();
    void updateLook();

    Services m_services;
    PendingOrderAlert m_alert;
    qreal m_pulse = 1.0;
    qreal m_shake = 0.0;
    qreal m_shimmer = 0.0;
    QSequentialAnimationGroup *m_pulseGroup = nullptr;
    QSequentialAnimationGroup *m_shakeGroup = nullptr;
    QPropertyAnimation *m_shimmerAnimation = nullptr;
};

} // namespace norvale
