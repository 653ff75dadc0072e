/*
 * Draws a floating assistant button over a parent area and opens the chat from it, in a side panel
 * on wide windows or as a rising full page otherwise. Its place is kept as two ratios of the free
 * room, so loading, dragging and resizing all go through the same placement math and the button
 * keeps its relative spot. One frame ticker drives the idle pulse, the slide to an edge and the
 * hover growth, and stops itself when none of them is running. Taps and requests from the open bus
 * both end in one coroutine, which loads the chat library first and ignores calls made during a
 * drag or another opening.
 */
#include "features/ai_assistant/presentation/agent_fab.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/config/preferences_store.h"
#include "core/routing/navigator.h"
#include "core/widgets/connectivity_online_state.h"
#include "features/ai_assistant/application/ai_chat_open_bus.h"
#include "shared/theme/app_icon.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/frame_ticker.h"
#include "shared/widgets/side_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcAgentFab, "norvale.ai_assistant.fab")

namespace norvale {

namespace {

constexpr int kFree = AgentFab::kSize + 2 * AgentFab::kMargin;  // 80: room the button needs to move

// One button for a screen reader: its label, and "disabled" while offline although a tap
// still opens the chat.
class FabAccessible final : public QAccessibleWidget {
public:
    explicit FabAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override
    {
        // The name is worked out on each query, so it follows the connection state even between
        // calls to setAccessibleName.
        if (t == QAccessible::Name)
            return static_cast<AgentFab *>(widget())->accessibleLabel();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !static_cast<AgentFab *>(widget())->isOnline();
        return s;
    }
    // The button is presented as a leaf, so a screen reader finds nothing to step into.
    int childCount() const override { return 0; }
};

// Qt offers objects of many classes to an installed factory. Returning null for the others lets Qt
// go on to its other factories, and the name has to include the namespace because that is how the
// meta-object spells it.
QAccessibleInterface *fabAccessibleFactory(const QString &className, QObject *object)
{
    if (className == u"norvale::AgentFab"_s && object && object->isWidgetType())
        return new FabAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

double easeOutCubic(double t)
{
    // The clamp matters because a late frame can ask for progress past 1. The curve is quick at
    // first: half the time gives 1 - 0.5³ = 0.875 of the way.
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
}

// The chat as a page of its own: it rises from the bottom edge in 350 ms (ease-out cubic).
class SlideUpPage final : public QWidget {
public:
    static constexpr int kRiseMs = 350;
    // Takes ownership of the content by reparenting it. The clock is set before the ticker starts,
    // so the rise is timed on the clock the caller passed.
    SlideUpPage(QWidget *content, Clock *clock)
        : m_content(content), m_ticker(new FrameTicker([this] { step(); }, this))
    {
        setObjectName(QStringLiteral("agentChatPage"));
        content->setParent(this);
        m_ticker->setClock(clock);
        m_ticker->start();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void step()
    {
        // Progress comes from elapsed time, not from a count of frames, so slow frames make the
        // rise coarser but not longer.
        m_progress = std::min(1.0, double(m_ticker->elapsedMs()) / kRiseMs);
        place();
        if (m_progress >= 1.0)
            m_ticker->stop();
    }
    void place()
    {
        // The offset is the part of the height still to climb. With a height of 800, at 175 of 350
        // ms the eased progress is 0.875 and the content sits 100 pixels down. At progress 0 it
        // lies wholly below the page, and after the rise a resize gives offset 0.
        const int offset = int(std::lround((1.0 - easeOutCubic(m_progress)) * height()));
        m_content->setGeometry(0, offset, width(), height());
    }

    QWidget *m_content;
    FrameTicker *m_ticker;
    double m_progress = 0;
};

} // namespace

SidePanelChat::SidePanelChat(AgentChatScreen *chat, QWidget *parent) : QWidget(parent), m_chat(chat)
{
    setObjectName(u"sidePanelChat"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"QWidget#sidePanelChat { background:white; }"_s);
    // The kit's panel draws the shadow over the window; a second effect here would nest effects,
    // which Qt does not draw reliably.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    chat->setParent(this);
    // Laid out as on a window of the panel's width.
    chat->setMediaWidth(kWidth);
    chat->setBackVisible(false);
    column->addWidget(chat);
}

// The clock is picked from m_services and not from the parameter, which has been moved from by
// then; this relies on m_services being declared before m_clock. A null clock falls back to the
// system one.
AgentFab::AgentFab(Services services, QWidget *area)
    : QWidget(area), m_services(std::move(services)), m_clock(m_services.clock ? m_services.clock : &Clock::system()),
      m_area(area), m_ticker(new FrameTicker([this] { frame(); }, this))
{
    // The function-local static runs its initialiser once per process, so further buttons do not
    // install the same factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(fabAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(u"agentFab"_s);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedSize(kSize + 2 * kPad, kSize + 2 * kPad);
    m_ticker->setClock(m_clock);
    // A request made before this button existed (before a sign-out, say) is not this button's.
    if (m_services.bus && m_services.bus->state())
        _lastBusCounter = m_services.bus->state()->counter;
    if (m_services.bus)
        connect(m_services.bus, &AiChatOpenBus::stateChanged, this, [this] { _handleChatOpenBus(); });
    if (m_services.online)
        connect(m_services.online, &ConnectivityOnlineState::onlineChanged, this, [this] { onOnlineChanged(); });
    // The area's resizes and new children reach eventFilter through this.
    if (area)
        area->installEventFilter(this);
    // The stored ratios must be read before place, or the button would first appear at its default
    // spot. onOnlineChanged comes last because it also starts the ticker for the pulse.
    _loadPosition();
    refreshFace();
    place(false);
    onOnlineChanged();
    show();
    raise();
}

AgentFab::~AgentFab()
{
    *m_alive = false;
}

// Ratios 0 and 1 put the face kMargin away from either edge. In an area 1080 wide the span is
// 1000, so a ratio of 0.5 gives x = kMargin + 500. An area smaller than kFree has a span of 0, and
// the face stays at kMargin whatever the ratio.
QPointF AgentFab::exactPlacement(QSize area, double xRatio, double yRatio)
{
    const int spanX = std::max(0, area.width() - kFree);
    const int spanY = std::max(0, area.height() - kFree);
    return {kMargin + spanX * xRatio, kMargin + spanY * yRatio};
}

QPoint AgentFab::placement(QSize area, double xRatio, double yRatio)
{
    const QPointF at = exactPlacement(area, xRatio, yRatio);
    return {int(std::lround(at.x())), int(std::lround(at.y()))};
}

bool AgentFab::isOnline() const
{
    // No answer yet, or no way to ask, counts as online.
    return !m_services.online || m_services.online->online().value_or(true);
}

QRect AgentFab::faceGeometry() const
{
    // In the area's coordinates and without the kPad border, so it is smaller than the widget's
    // own geometry.
    return QRect(QPoint(int(std::lround(m_current.x())), int(std::lround(m_current.y()))), QSize(kSize, kSize));
}

QPoint AgentFab::targetPosition() const
{
    return {int(std::lround(m_target.x())), int(std::lround(m_target.y()))};
}

QImage AgentFab::faceImage() const
{
    return m_face;
}

bool AgentFab::pulseRunning() const
{
    // frame asks this to decide whether the ticker may stop, so whatever turns it true again has
    // to start the ticker, as onOnlineChanged and panEnd do.
    return isOnline() && !_dragging;
}

double AgentFab::outerScale() const
{
    if (_dragging)
        return 1.1;
    if (!isOnline())
        return 1.0;
    // The time is folded into a triangle: phase runs from 0 to 2 over two kPulseMs, and its second
    // half is mirrored. At half of kPulseMs the scale is 1.04, at kPulseMs it peaks at 1.08, and
    // at one and a half it is 1.04 again. Taking it from the clock means no pulse state has to be
    // kept.
    const double phase = double(m_clock->now().toMillis() % (2 * kPulseMs)) / kPulseMs;  // 0..2
    const double t = phase <= 1.0 ? phase : 2.0 - phase;
    return 1.0 + 0.08 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
}

QString AgentFab::accessibleLabel() const
{
    return isOnline() ? u"المساعد الذكي. اضغط للمحادثة، اسحب لتحريك الزر."_s
                      : u"المساعد الذكي — غير متاح حالياً، يحتاج اتصال بالإنترنت."_s;
}

void AgentFab::_loadPosition()
{
    if (!m_services.preferences)
        return;
    try {
        const std::optional<double> x = m_services.preferences->getDouble(kXKey);
        const std::optional<double> y = m_services.preferences->getDouble(kYKey);
        // Both or neither: half a stored place is no place.
        if (x && y) {
            // A stored value outside the range, such as 1.4, becomes 1.0, so the button cannot be
            // placed beyond the area's edge.
            _xRatio = std::clamp(*x, 0.0, 1.0);
            _yRatio = std::clamp(*y, 0.0, 1.0);
        }
    } catch (const std::exception &e) {
        qCWarning(lcAgentFab) << "the button's place could not be read:" << e.what();
    }
}

void AgentFab::_savePosition()
{
    if (!m_services.preferences)
        return;
    // A failure is only logged: the button keeps its new place for as long as it lives, and only
    // the memory of it is lost.
    try {
        m_services.preferences->setDouble(kXKey, _xRatio);
        m_services.preferences->setDouble(kYKey, _yRatio);
    } catch (const std::exception &e) {
        qCWarning(lcAgentFab) << "the button's place could not be stored:" << e.what();
    }
}

void AgentFab::onOnlineChanged()
{
    refreshFace();
    setToolTip(isOnline() ? u"المساعد الذكي"_s : u"المساعد الذكي (غير متصل)"_s);
    setAccessibleName(accessibleLabel());
    // There is no matching stop for going offline. The next frame finds nothing left to animate
    // and stops the ticker itself, which lets a slide or hover change finish first.
    if (pulseRunning())
        m_ticker->start();
    update();
}

void AgentFab::refreshFace()
{
    const QImage icon = AppIcon::image();
    QImage face = icon.isNull() ? QImage(kSize, kSize, QImage::Format_ARGB32) : icon;
    if (icon.isNull())
        face.fill(QColor(0x19, 0x76, 0xD2));
    // Scaling by expanding fills the square on both sides and may overshoot on one. The copy below
    // then cuts the middle out, so an icon that is not square is cropped and not stretched.
    face = face.scaled(kSize, kSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_ARGB32);
    if (face.size() != QSize(kSize, kSize))
        face = face.copy((face.width() - kSize) / 2, (face.height() - kSize) / 2, kSize, kSize);
    m_face = isOnline() ? face : AppIcon::greyscale(face);
}

void AgentFab::place(bool animate)
{
    if (!m_area)
        return;
    // The target is worked out afresh from the ratios and the area's present size, so a caller
    // only has to change the ratios or report a resize.
    m_target = exactPlacement(m_area->size(), _xRatio, _yRatio);
    // The unanimated way also cancels a slide under way; -1 in m_moveStartMs means that none is
    // running. During a drag the button has to stay under the pointer, so a request to animate is
    // ignored.
    if (!animate || _dragging) {
        m_current = m_target;
        m_moveStartMs = -1;
    } else if (m_current != m_target) {
        m_from = m_current;
        m_moveStartMs = m_clock->now().toMillis();
        m_ticker->start();
    }
    // The widget is larger than the face by kPad on each side, which leaves room for the shadow,
    // the scaling and the badges. Subtracting it puts the face itself at m_current.
    move((m_current - QPointF(kPad, kPad)).toPoint());
    raise();
    update();
}

void AgentFab::frame()
{
    const std::int64_t now = m_clock->now().toMillis();
    // Each animation below reports whether it still needs frames, and the ticker stops only when
    // none does.
    bool busy = pulseRunning();
    if (m_moveStartMs >= 0) {
        const double t = double(now - m_moveStartMs) / kMoveMs;
        // Interpolates from the fixed start and not from the last frame, so rounding does not add
        // up. Going from x = 100 to 300, half the time gives 100 + 200 × 0.875 = 275.
        m_current = m_from + (m_target - m_from) * easeOutCubic(t);
        if (t >= 1.0) {
            // Set exactly, so that place's comparison of m_current with m_target holds once the
            // slide is over.
            m_current = m_target;
            m_moveStartMs = -1;
        } else {
            busy = true;
        }
        move((m_current - QPointF(kPad, kPad)).toPoint());
    }
    if (m_hoverStartMs >= 0) {
        const double goal = _hovered ? 1.12 : 1.0;
        const double t = double(now - m_hoverStartMs) / kHoverMs;
        // Starting from m_hoverFrom, the scale at the moment the pointer came or went, keeps a
        // quick pass over the button free of jumps: leaving at 1.06 shrinks from 1.06.
        m_hover = m_hoverFrom + (goal - m_hoverFrom) * std::clamp(t, 0.0, 1.0);
        if (t >= 1.0)
            m_hoverStartMs = -1;
        else
            busy = true;
    }
    update();
    if (!busy)
        m_ticker->stop();
}

bool AgentFab::eventFilter(QObject *watched, QEvent *event)
{
    // A resize snaps without a slide, so the button keeps to its edge while the window is being
    // dragged larger or smaller.
    if (watched == m_area && event->type() == QEvent::Resize)
        place(false);
    // The area's other children come and go (the feature screens): the button stays above them.
    if (watched == m_area && event->type() == QEvent::ChildAdded)
        QTimer::singleShot(0, this, [this] { raise(); });
    return QWidget::eventFilter(watched, event);
}

void AgentFab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.translate(centre);
    // The two scales multiply: at the peak of the pulse under the pointer it is 1.08 × 1.12, about
    // 1.21.
    const double scale = outerScale() * m_hover;
    p.scale(scale, scale);
    const QRectF face(-kSize / 2.0, -kSize / 2.0, kSize, kSize);
    QPainterPath rounded;
    rounded.addRoundedRect(face, kRadius, kRadius);
    // The blue shadow, deeper while the pointer is over the button.
    const int layers = _hovered ? 6 : 4;
    // Drawn from the largest to the smallest. The translucent layers overlap, so the shadow is
    // strongest near the face and thins outwards; dividing the alpha by layers + 1 keeps their sum
    // moderate. At rest that is 4 layers of alpha 15, reaching 4.8 pixels out.
    for (int i = layers; i >= 1; --i) {
        const double grow = _hovered ? 2.0 + i * 1.6 : i * 1.2;
        QPainterPath shadow;
        shadow.addRoundedRect(face.adjusted(-grow, -grow + 3, grow, grow + 3), kRadius + grow, kRadius + grow);
        p.fillPath(shadow, QColor(0x21, 0x96, 0xF3, int((_hovered ? 0.55 : 0.30) * 255 / (layers + 1))));
    }
    p.save();
    p.setClipPath(rounded);
    p.drawImage(face, m_face);
    if (_opening) {
        p.fillRect(face, QColor(0, 0, 0, 115));
        const double phase = double(m_clock->now().toMillis() % 900) / 900.0;
        QPen pen(Qt::white, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Angles are in sixteenths of a degree, and positive ones run counter-clockwise. The
        // negative start turns the three-quarter arc clockwise, once every 900 ms.
        p.drawArc(QRectF(-11, -11, 22, 22), int(-phase * 360 * 16), 270 * 16);
    }
    // Lifts the rounded clip, since the pill and the offline badge below stick out past the face.
    p.restore();
    // "AI" over the lower-left corner.
    QFont font = this->font();
    font.setPixelSize(9);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    const QRectF pill(face.left() - 5, face.bottom() - 13, 34, 18);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, 9, 9);
    p.fillPath(pillPath, QColor(0x0D, 0x1B, 0x3E));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawPath(pillPath);
    MaterialIcons::icon(u"auto_awesome"_s, QColor(0xFF, 0xC1, 0x07), 10).paint(&p, QRect(int(pill.left() + 4), int(pill.top() + 4), 10, 10));
    p.setPen(Qt::white);
    p.drawText(QRectF(pill.left() + 14, pill.top(), 18, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, u"AI"_s);
    if (!isOnline()) {
        const QRectF badge(face.right() - 16, face.top() - 4, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(badge);
        MaterialIcons::icon(u"wifi_off"_s, QColor(0xD3, 0x2F, 0x2F), 14).paint(&p, badge.adjusted(3, 3, -3, -3).toRect());
    }
}

void AgentFab::panStart()
{
    _dragging = true;
    m_moveStartMs = -1;
    update();
}

void AgentFab::panUpdate(double dx, double dy)
{
    if (!_dragging || !m_area)
        return;
    const int w = m_area->width();
    const int h = m_area->height();
    const double spanX = std::max(0, w - kFree);
    const double spanY = std::max(0, h - kFree);
    // Starts from the exact, unrounded place, so the small steps of a slow drag do not lose
    // fractions of a pixel.
    const QPointF at = exactPlacement(m_area->size(), _xRatio, _yRatio);
    const double left = std::clamp(at.x() + dx, double(kMargin), double(std::max(kMargin, w - kSize - kMargin)));
    const double top = std::clamp(at.y() + dy, double(kMargin), double(std::max(kMargin, h - kSize - kMargin)));
    // The inverse of exactPlacement. In an area 400 wide the span is 320, so a face at kMargin +
    // 160 moved 32 to the right gets 192 / 320 = 0.6. With no room to move the ratio becomes 0,
    // which also avoids a division by zero.
    _xRatio = spanX > 0 ? (left - kMargin) / spanX : 0.0;
    _yRatio = spanY > 0 ? (top - kMargin) / spanY : 0.0;
    place(false);
}

void AgentFab::panEnd()
{
    if (!_dragging)
        return;
    // To the nearer side edge; the height stays where it was let go.
    _xRatio = _xRatio >= 0.5 ? 1.0 : 0.0;
    // Has to be cleared before place(true), which would otherwise snap to the edge instead of
    // sliding there, and before pulseRunning is asked.
    _dragging = false;
    place(true);
    if (pulseRunning())
        m_ticker->start();
    _savePosition();
}

void AgentFab::tap()
{
    startDetached(_openChat(), u"open the assistant"_s);
}

void AgentFab::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // Global positions are used because the widget moves under the pointer, which would distort
    // local ones.
    m_pressAt = event->globalPosition().toPoint();
    event->accept();
}

void AgentFab::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint at = event->globalPosition().toPoint();
    const QPoint delta = at - m_pressAt;
    if (!_dragging) {
        // Until the threshold is reached m_pressAt stays put, so slow movement adds up: (2, 1) is
        // still a tap, (2, 2) starts a drag. The first panUpdate then receives the whole distance,
        // and the button does not lag behind the pointer.
        if (delta.manhattanLength() < 4)
            return;
        panStart();
    }
    m_pressAt = at;
    panUpdate(delta.x(), delta.y());
}

void AgentFab::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (_dragging) {
        // A drag ends here without a tap, so moving the button does not open the chat.
        panEnd();
        return;
    }
    tap();
}

void AgentFab::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    m_hoverFrom = m_hover;
    m_hoverStartMs = m_clock->now().toMillis();
    m_ticker->start();
}

void AgentFab::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    m_hoverFrom = m_hover;
    m_hoverStartMs = m_clock->now().toMillis();
    m_ticker->start();
}

void AgentFab::_handleChatOpenBus()
{
    if (!m_services.bus)
        return;
    const std::optional<AiChatOpenEvent> event = m_services.bus->state();
    if (!event || event->counter == _lastBusCounter)
        return;
    // Noted before the tap is queued, so another signal with the same counter does not open the
    // chat twice. A request dropped later is not tried again.
    _lastBusCounter = event->counter;
    // Right after the current frame, and only while the button is still there; a drag or an
    // opening under way then drops the request.
    QTimer::singleShot(0, this, [this] { tap(); });
}

QCoro::Task<void> AgentFab::_ensureChatLibLoaded()
{
    if (_chatLibLoaded)
        co_return;
    if (m_services.loadChatLibrary) {
        try {
            co_await m_services.loadChatLibrary();
        } catch (const std::exception &e) {
            qCDebug(lcAgentFab) << "AI chat library load failed: " << e.what();
            // Thrown on so that _openChat can tell the user. The flag stays false, and the next
            // tap tries the load again.
            throw;
        }
    }
    _chatLibLoaded = true;
}

QCoro::Task<void> AgentFab::_openChat()
{
    if (_dragging || _opening)
        co_return;
    // Set before the first wait, so a second tap during the load returns at once. It also makes
    // paintEvent draw the spinner.
    _opening = true;
    m_ticker->start();
    update();
    // This copy lives in the coroutine's frame and can still be read after the button is gone; the
    // destructor sets the shared value to false.
    const std::shared_ptr<bool> alive = m_alive;
    bool failed = false;
    try {
        co_await _ensureChatLibLoaded();
    } catch (const std::exception &) {
        failed = true;
    }
    if (!*alive)
        co_return;
    if (failed) {
        showSnackBar(this, kLoadFailed, ToastKind::error, std::chrono::seconds(4));
    } else if (_useSidePanel()) {
        _openSidePanel();
    } else {
        _openFullScreen();
    }
    _opening = false;
    update();
}

bool AgentFab::_useSidePanel() const
{
    // Measures the whole window and not the area, at the moment of opening; a later resize does
    // not change the form already open.
    return window()->width() >= kSidePanelFrom;
}

AgentChatScreen *AgentFab::buildChat(QWidget *parent)
{
    // A copy, because the services are needed again for the next opening.
    AgentChatScreen::Services chat = m_services.chat;
    if (!chat.views.clock)
        chat.views.clock = m_clock;
    return new AgentChatScreen(std::move(chat), parent);
}

void AgentFab::_openSidePanel()
{
    AgentChatScreen::Services chat = m_services.chat;
    QPointer<AgentFab> self(this);
    // A page the chat opens (the invoice review, a copy of the invoice) goes on the navigator
    // under the panel, so the panel makes way for it.
    auto panelRef = std::make_shared<QPointer<SidePanel>>();
    chat.views.push = [self, panelRef](QWidget *page, QWidget *) {
        if (*panelRef)
            (*panelRef)->closePanel();
        // The chat may call this after the button is gone, hence the guarded pointer. Without a
        // navigator the page opens as a window of its own that deletes itself when closed.
        Navigator *navigator = self ? Navigator::enclosing(self) : nullptr;
        if (navigator) {
            navigator->push(page);
        } else {
            page->setAttribute(Qt::WA_DeleteOnClose);
            page->show();
        }
    };
    if (!chat.views.clock)
        chat.views.clock = m_clock;
    auto *screen = new AgentChatScreen(std::move(chat));
    auto *content = new SidePanelChat(screen);
    SidePanel::Options options;
    options.width = SidePanelChat::kWidth;
    options.backdropAlpha = 89;  // 35 %
    options.barrierLabel = u"المساعد الذكي"_s;
    m_panel = SidePanel::open(this, content, m_clock, options);
    *panelRef = m_panel;
    // The flag tells listeners which form was opened: true for the side panel, false for the full
    // page.
    Q_EMIT chatOpened(true, m_panel);
}

void AgentFab::_openFullScreen()
{
    // The chat is built without a parent because SlideUpPage adopts it.
    auto *page = new SlideUpPage(buildChat(nullptr), m_clock);
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
    } else {
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->resize(window()->size());
        page->show();
    }
    Q_EMIT chatOpened(false, page);
}

} // namespace norvale
