/*
 * Covers a window with a dimming child widget and slides a content panel in from its right edge.
 * The constructor places the panel at progress 0 and starts the ticker, whose frames call step();
 * that advances the progress and has place() turn it into a position until the slide ends. A
 * window resize goes through the same place(), so it also works in mid-slide. Escape or a press
 * outside the panel leads to closePanel().
 */
#include "shared/widgets/side_panel.h"

#include "shared/widgets/frame_ticker.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

SidePanel *SidePanel::open(QWidget *context, QWidget *content, Clock *clock)
{
    return open(context, content, clock, Options{});
}

SidePanel *SidePanel::open(QWidget *context, QWidget *content, Clock *clock, const Options &options)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *panel = new SidePanel(window, content, clock, options);
    panel->show();
    panel->raise();
    panel->setFocus();
    return panel;
}

SidePanel::SidePanel(QWidget *window, QWidget *content, Clock *clock, Options options)
    : QWidget(window), m_window(window), m_panel(new QWidget(this)), m_content(content),
      m_ticker(new FrameTicker([this] { step(); }, this)), m_options(std::move(options))
{
    setObjectName(u"sidePanelBackdrop"_s);
    if (!m_options.barrierLabel.isEmpty())
        setAccessibleName(m_options.barrierLabel);
    // closePanel() ends in close(), which then deletes the panel and its content, so pointers to
    // them must not be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(u"sidePanel"_s);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setAutoFillBackground(true);
    // Rounded on the side that faces the window, with a shadow over it.
    m_panel->setStyleSheet(u"QWidget#sidePanel { background: palette(window); border-top-left-radius: 16px;"
                           " border-bottom-left-radius: 16px; }"_s);
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(-2, 0);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_panel->setGraphicsEffect(shadow);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_content) {
        m_content->setParent(m_panel);
        layout->addWidget(m_content);
    }
    if (clock)
        m_ticker->setClock(clock);
    if (m_window)
        m_window->installEventFilter(this);
    place();
    m_ticker->start();
}

void SidePanel::place()
{
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    const int width = std::min(m_options.width, m_window->width());
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
    // The window's right edge in screen terms, whichever way the text runs.
    const int inside = m_window->width() - width;
    // In a 1000-wide window a 460-wide panel starts at x = 1000, just out of sight. At 140 of 280
    // ms the eased value is 0.875, so x = 540 + 58 = 598; at the end it is 540.
    const int x = inside + int(std::lround((1.0 - eased) * width));
    m_panel->setGeometry(x, 0, width, m_window->height());
}

void SidePanel::step()
{
    // A late frame may pass 280 ms, so the progress is capped at 1.
    m_progress = std::min(1.0, double(m_ticker->elapsedMs()) / double(kSlideIn.count()));
    place();
    if (m_progress >= 1.0)
        m_ticker->stop();
}

void SidePanel::closePanel()
{
    if (m_closing)
        return;
    // Set before the signal, so a slot that calls closePanel() again returns at once. closed()
    // goes out before close(), while the content still exists.
    m_closing = true;
    m_ticker->stop();
    Q_EMIT closed();
    close();
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SidePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, m_options.backdropAlpha));
}

void SidePanel::mousePressEvent(QMouseEvent *event)
{
    // A press that the panel's widgets leave unhandled also arrives here, so its position is
    // checked before closing.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        closePanel();
}

void SidePanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closePanel();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace norvale
