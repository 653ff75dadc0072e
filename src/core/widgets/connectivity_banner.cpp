#include "core/widgets/connectivity_banner.h"

#include "core/network/connectivity_monitor.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/frame_ticker.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
constexpr std::int64_t kDotsCycleMs = 1200;

bool isOfflineList(const ConnectionKinds &kinds)
{
    return !ConnectivityMonitor::isOnline(kinds);
}
} // namespace

AnimatedDots::AnimatedDots(QWidget *parent) : QLabel(parent), _ctrl(new FrameTicker([this] {
    setText(dotsFor(_ctrl->elapsedMs()));
}, this))
{
    setText(dotsFor(0));
    setStyleSheet(u"color:white; font-size:20px; font-weight:bold; background:transparent;"_s);
}

void AnimatedDots::setClock(Clock *clock)
{
    _ctrl->setClock(clock);
}

QString AnimatedDots::dotsFor(std::int64_t elapsedMs)
{
    const double v = double(elapsedMs % kDotsCycleMs) / double(kDotsCycleMs);
    return QString(int(v * 3) + 1, u'.');
}

void AnimatedDots::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    _ctrl->start();
}

void AnimatedDots::hideEvent(QHideEvent *event)
{
    _ctrl->stop();
    QLabel::hideEvent(event);
}

ConnectivityBanner::ConnectivityBanner(ConnectivityMonitor *monitor, QWidget *child, QWidget *parent)
    : QWidget(parent), m_monitor(monitor), m_child(child), _animController(new FrameTicker([this] { onFrame(); }, this))
{
    setObjectName(u"connectivityBanner"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_clip = new QWidget(this);
    m_clip->setFixedHeight(0);
    m_bar = new QWidget(m_clip);
    m_bar->setObjectName(u"connectivityBannerBar"_s);
    m_bar->setAttribute(Qt::WA_StyledBackground);
    m_bar->setStyleSheet(u"#connectivityBannerBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                         "stop:0 #F59E0B, stop:1 #FBBF24); }"_s);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    auto *icon = new QLabel(m_bar);
    icon->setPixmap(MaterialIcons::icon(u"wifi_off"_s, Qt::white, 20).pixmap(20, 20));
    row->addWidget(icon);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *title = new QLabel(u"لا يوجد اتصال بالإنترنت"_s, m_bar);
    title->setStyleSheet(u"color:white; font-size:13px; font-weight:bold; background:transparent;"_s);
    auto *detail = new QLabel(u"البيانات محفوظة محلياً — ستُزامن عند عودة الإنترنت"_s, m_bar);
    detail->setStyleSheet(u"color:rgba(255,255,255,230); font-size:11px; background:transparent;"_s);
    lines->addWidget(title);
    lines->addWidget(detail);
    row->addLayout(lines, 1);
    m_dots = new AnimatedDots(m_bar);
    row->addWidget(m_dots);
    column->addWidget(m_clip);
    if (m_child) {
        m_child->setParent(this);
        column->addWidget(m_child, 1);
    }
    m_bar->setVisible(false);

    _checkInitial();
    if (m_monitor)
        connect(m_monitor, &ConnectivityMonitor::changed, this,
                [this](const ConnectionKinds &kinds) { _updateStatus(isOfflineList(kinds)); });
}

void ConnectivityBanner::setClock(Clock *clock)
{
    _animController->setClock(clock);
    m_dots->setClock(clock);
}

bool ConnectivityBanner::barHasContent() const
{
    return !m_bar->isHidden();
}

void ConnectivityBanner::_checkInitial()
{
    // The monitor keeps its last reading, so the first state is known without waiting; the
    // connection below is torn down with this view, so no report reaches a removed banner.
    if (m_monitor)
        _updateStatus(isOfflineList(m_monitor->current()));
}

void ConnectivityBanner::_updateStatus(bool offline)
{
    m_offline = offline;
    // The bar's content goes at once when the network returns; only the empty slide runs back.
    m_bar->setVisible(offline);
    m_fromValue = m_value;
    _animController->stop();
    _animController->start();
    onFrame();
}

void ConnectivityBanner::onFrame()
{
    const double target = m_offline ? 1.0 : 0.0;
    const double step = double(_animController->elapsedMs()) / kSlideMs;
    m_value = target > m_fromValue ? std::min(target, m_fromValue + step) : std::max(target, m_fromValue - step);
    if (m_value == target)
        _animController->stop();
    applySlide();
}

void ConnectivityBanner::applySlide()
{
    const int h = m_bar->sizeHint().height();
    const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_value);
    const int shown = int(h * eased + 0.5);
    m_bar->setGeometry(0, shown - h, width(), h);
    m_clip->setFixedHeight(shown);
}

} // namespace norvale
