/*
 * Shows how many orders are waiting and announces new ones. Each change of PendingOrdersCount
 * reaches onCountChanged(), which lets the alert compare the list with what it heard before,
 * refreshes the look, then plays the sound and shows the notice if orders arrived. updateLook()
 * sets the enabled state and tooltip and runs three looping animations; these write the pulse,
 * shake and shimmer values that paintEvent() draws from. badgeText() decides both whether a badge
 * is drawn and whether the bell moves, so the two stay in agreement.
 */
#include "features/online_orders/presentation/widgets/order_notification_bell.h"

#include "features/online_orders/application/order_sound_service.h"
#include "features/online_orders/application/pending_orders_count.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr int kIconSize = 28;

// The system's alert sound.
class SystemBeepPlayer final : public SoundPlayer {
public:
    void play() override { QApplication::beep(); }
};

// Anything short of a stored boolean true counts as off: no source, no shop, no such key, or a
// value of another type. The type check matters because QVariant would also turn the number 1 or
// the text "true" into true.
bool onlineStoreOn(const CurrentShopSource *shop)
{
    if (!shop)
        return false;
    const ShopState state = shop->shopState();
    if (!state.shop)
        return false;
    const QVariant flag = state.shop->shopFeatures.value(u"onlineStore"_s);
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

} // namespace

OrderNotificationBell::OrderNotificationBell(Services services, QWidget *parent)
    : QAbstractButton(parent), m_services(std::move(services))
{
    setObjectName(u"orderNotificationBell"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // After this block the sound service is never null, which onCountChanged() relies on. A player
    // already set on the shared service is kept; the beep fills in only when there is none.
    if (!m_services.sound) {
        m_services.sound = &OrderSoundService::instance();
        if (!m_services.sound->player())
            m_services.sound->setPlayer(std::make_shared<SystemBeepPlayer>());
    }
    m_services.sound->prepare();

    m_pulseGroup = new QSequentialAnimationGroup(this);
    // The animations find "pulse", "shake" and "shimmer" by name at run time, so these strings
    // must match the Q_PROPERTY names in the header.
    auto *grow = new QPropertyAnimation(this, "pulse", m_pulseGroup);
    grow->setDuration(kPulseMs);
    grow->setStartValue(1.0);
    grow->setEndValue(1.1);
    grow->setEasingCurve(QEasingCurve::InOutQuad);
    auto *shrink = new QPropertyAnimation(this, "pulse", m_pulseGroup);
    shrink->setDuration(kPulseMs);
    shrink->setStartValue(1.1);
    shrink->setEndValue(1.0);
    shrink->setEasingCurve(QEasingCurve::InOutQuad);
    m_pulseGroup->addAnimation(grow);
    m_pulseGroup->addAnimation(shrink);
    // Loops until updateLook() stops it. One round is 800 ms growing and 800 ms shrinking.
    m_pulseGroup->setLoopCount(-1);

    m_shakeGroup = new QSequentialAnimationGroup(this);
    auto *shakeOut = new QPropertyAnimation(this, "shake", m_shakeGroup);
    shakeOut->setDuration(kPulseMs);
    // Degrees of tilt: 12 one way at 200 ms, 12 the other way at 400 ms, 8 back at 600 ms and
    // upright at 800 ms.
    shakeOut->setKeyValueAt(0, 0.0);
    shakeOut->setKeyValueAt(0.25, 12.0);
    shakeOut->setKeyValueAt(0.5, -12.0);
    shakeOut->setKeyValueAt(0.75, 8.0);
    shakeOut->setKeyValueAt(1, 0.0);
    m_shakeGroup->addAnimation(shakeOut);
    // The pause brings a round to 1600 ms, the same as the pulse. Started together, the bell
    // shakes while it grows and rests while it shrinks.
    m_shakeGroup->addPause(kPulseMs);
    m_shakeGroup->setLoopCount(-1);

    // At 2000 ms a round this runs out of step with the other two and meets them again every 8000
    // ms.
    m_shimmerAnimation = new QPropertyAnimation(this, "shimmer", this);
    m_shimmerAnimation->setDuration(kShimmerMs);
    m_shimmerAnimation->setKeyValueAt(0, 0.0);
    m_shimmerAnimation->setKeyValueAt(0.5, 1.0);
    m_shimmerAnimation->setKeyValueAt(1, 0.0);
    m_shimmerAnimation->setLoopCount(-1);

    connect(this, &QAbstractButton::clicked, this, &OrderNotificationBell::onTapped);
    if (m_services.count)
        connect(m_services.count, &PendingOrdersCount::changed, this, &OrderNotificationBell::onCountChanged);
    // The state at creation is the first the alert hears: a shop already loaded is the baseline.
    if (m_services.count)
        m_alert.take(m_services.count->phase(), m_services.count->pendingIds());
    // Comes after the animations are built, because it starts them at once when orders are already
    // waiting.
    updateLook();
}

OrderNotificationBell::~OrderNotificationBell() = default;

// 99 is still written out; 100 is the first count shown as "99+".
QString OrderNotificationBell::badgeFor(int count) { return count >= 100 ? u"99+"_s : QString::number(count); }

QString OrderNotificationBell::badgeText() const
{
    if (!m_services.count)
        return {};
    const std::optional<int> count = m_services.count->count();
    // The count is trusted only in the data phase, so a number left over while loading or after an
    // error draws no badge. Zero draws none either.
    if (m_services.count->phase() != PendingOrdersCount::Phase::data || !count || *count <= 0)
        return {};
    return badgeFor(*count);
}

// The pulse stands for all three animations, which updateLook() starts and stops together.
bool OrderNotificationBell::isAnimating() const { return m_pulseGroup->state() == QAbstractAnimation::Running; }

void OrderNotificationBell::setPulse(qreal value)
{
    m_pulse = value;
    // update() only schedules a repaint, so the three values changing in one animation step
    // usually cost a single paint.
    update();
}

void OrderNotificationBell::setShake(qreal value)
{
    m_shake = value;
    update();
}

void OrderNotificationBell::setShimmer(qreal value)
{
    m_shimmer = value;
    update();
}

QSize OrderNotificationBell::sizeHint() const { return QSize(44, 44); }

// Connected only when there is a count service, so the pointer needs no check here.
void OrderNotificationBell::onCountChanged()
{
    const PendingOrdersCount::Phase phase = m_services.count->phase();
    // The alert hears every change, whatever the phase, and before any early return, so its idea
    // of the last list stays current.
    const std::optional<int> arrived = m_alert.take(phase, m_services.count->pendingIds());
    updateLook();
    if (!arrived)
        return;
    // The sound never holds the notice back, and its failures stay inside the service.
    m_services.sound->playOrderSound();
    // A hidden bell still gives the sound, but no notice.
    if (!isVisible())
        return;
    // The callback is copied into the action, so the notice's button does not depend on the bell
    // still existing when it is pressed.
    const auto open = m_services.openOrders;
    // The prefix ends with an open bracket that is closed here: three arrivals read "(3)".
    AppToast::of(this)->showWithAction(kArrivedPrefix + QString::number(*arrived) + u")"_s, u"عرض"_s,
                                       [open] {
                                           if (open)
                                               open();
                                       },
                                       ToastKind::success);
}

void OrderNotificationBell::onTapped()
{
    if (onlineStoreOn(m_services.shop)) {
        if (m_services.openOrders)
            m_services.openOrders();
        // With the store on but no callback given, the tap does nothing; the hint would be wrong
        // in that case.
        return;
    }
    showSnackBar(this, kFeatureOffHint, ToastKind::warning);
}

void OrderNotificationBell::updateLook()
{
    // Without a count service the bell stays in the loading look, disabled and without a badge.
    const PendingOrdersCount::Phase phase = m_services.count ? m_services.count->phase() : PendingOrdersCount::Phase::loading;
    const bool counted = phase == PendingOrdersCount::Phase::data || phase == PendingOrdersCount::Phase::shopless;
    setEnabled(counted);
    if (phase == PendingOrdersCount::Phase::loading)
        setToolTip(u"جاري التحميل..."_s);
    else if (phase == PendingOrdersCount::Phase::error)
        setToolTip(u"خطأ"_s);
    else
        setToolTip(u"الطلبات الإلكترونية"_s);
    const bool ringing = !badgeText().isEmpty();
    // Only the step between none waiting and some waiting starts or stops the loops, so going from
    // 3 to 4 orders leaves the motion unbroken.
    if (ringing && m_pulseGroup->state() != QAbstractAnimation::Running) {
        m_pulseGroup->start();
        m_shakeGroup->start();
        m_shimmerAnimation->start();
    } else if (!ringing && m_pulseGroup->state() == QAbstractAnimation::Running) {
        m_pulseGroup->stop();
        m_shakeGroup->stop();
        m_shimmerAnimation->stop();
        // A stopped animation leaves its last value behind, which could freeze the bell at a tilt.
        // The fields are set directly, as one update() follows for all of them.
        m_pulse = 1.0;
        m_shake = 0.0;
        m_shimmer = 0.0;
    }
    // Needed even when no animation changed state: a count going from 3 to 4 alters only the drawn
    // number.
    update();
}

void OrderNotificationBell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PendingOrdersCount::Phase phase = m_services.count ? m_services.count->phase() : PendingOrdersCount::Phase::loading;
    const QString badge = badgeText();
    QString icon = u"notifications_none"_s;
    QColor colour = Qt::white;
    if (phase == PendingOrdersCount::Phase::error)
        icon = u"notifications_off"_s;
    else if (!badge.isEmpty()) {
        icon = u"notifications_active"_s;
        colour = QColor(0xFFFF9800u);
    }
    if (!isEnabled())
        colour.setAlphaF(0.6);
    const QPointF centre = QRectF(rect()).center();
    painter.save();
    // Moving the origin to the centre first makes the scaling and rotation turn about the icon's
    // middle; the pixmap is then drawn from -14, -14.
    painter.translate(centre);
    painter.scale(m_pulse, m_pulse);
    painter.rotate(m_shake);
    const QPixmap pixmap = MaterialIcons::icon(icon, colour, kIconSize).pixmap(kIconSize, kIconSize);
    painter.drawPixmap(QPointF(-kIconSize / 2.0, -kIconSize / 2.0), pixmap);
    // Restored before the badge is drawn, so the number stays still and readable while the bell
    // moves.
    painter.restore();
    if (badge.isEmpty())
        return;
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(10);
    painter.setFont(font);
    const int textWidth = painter.fontMetrics().horizontalAdvance(badge);
    // The minimum equals the badge's height, so a single digit sits in a circle. A text 20 wide
    // gives a pill of 28.
    const int width = std::max(18, textWidth + 8);
    // The badge sits on the bell's top corner at the reading end.
    const int x = layoutDirection() == Qt::RightToLeft ? 2 : this->width() - width - 2;
    const QRectF badgeRect(x, 2, width, 18);
    QPainterPath path;
    path.addRoundedRect(badgeRect, 9, 9);
    QColor red(0xFFE53935u);
    // A factor of 100 leaves the red as it is; the shimmer raises it to 125 at its peak, and 0.5
    // gives 112 after the fraction is cut.
    painter.fillPath(path, red.lighter(100 + int(25 * m_shimmer)));
    painter.setPen(QPen(Qt::white, 1.2));
    painter.drawPath(path);
    painter.setPen(Qt::white);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);
}

} // namespace norvale
