/*
 * Paints a rounded gradient button and runs its action when clicked. The widget is 66 high, but
 * the body fills only the top 56 and the rest is room for the shadow. The two state setters just
 * store a flag and repaint; painting and the click handler read the flags, so neither of them
 * disables the widget itself.
 */
#include "shared/widgets/gradient_button.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/color_scheme.h"
#include "shared/widgets/loading_spinner.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace norvale {

namespace {
constexpr int kHeight = 56;
constexpr int kShadow = 10;
} // namespace

GradientButton::GradientButton(QList<QColor> colors, const QString &label, std::function<void()> action,
                               QWidget *parent)
    : QAbstractButton(parent), m_colors(std::move(colors)), m_action(std::move(action)),
      m_spinner(new LoadingSpinner(this))
{
    if (m_colors.isEmpty())
        m_colors = {QColor(0xFF2196F3u), QColor(0xFF1976D2u)};
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight + kShadow);
    m_spinner->setDiameter(24);
    m_spinner->setStrokeWidth(2.5);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
    // The widget stays enabled while loading, so clicks still arrive here and this check is what
    // drops them. An empty action is skipped because calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_loading && m_action)
            m_action();
    });
}

void GradientButton::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
    update();
}

void GradientButton::setDisabledLook(bool disabled)
{
    m_disabled = disabled;
    update();
}

QSize GradientButton::sizeHint() const
{
    return {QFontMetrics(AppFonts::uiFont(16, 700)).horizontalAdvance(text()) + 64, kHeight + kShadow};
}

void GradientButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Centred on the 56-high body, not on the whole widget, so y is 16. The 24 must match the
    // diameter set in the constructor.
    m_spinner->move((width() - 24) / 2, (kHeight - 24) / 2);
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width(), kHeight);
    QPainterPath path;
    path.addRoundedRect(r.adjusted(1, 1, -1, -1), 16, 16);
    const QList<QColor> colors = m_disabled ? QList<QColor>{QColor(0xFFBDBDBDu), QColor(0xFF9E9E9Eu)} : m_colors;
    if (!m_disabled) {
        // Shadow of the first colour at 35 %, 4 down, softened in a few rings.
        for (int i = 0; i < 4; ++i) {
            QPainterPath ring;
            // From the first ring to the last the top edge moves from 4 to 7 and the bottom from
            // 60 to 61.5, which stays inside the 66-high widget.
            ring.addRoundedRect(r.adjusted(2 + i, 4 + i, -2 - i, 4 + i / 2.0), 16, 16);
            p.fillPath(ring, withOpacity(colors.first(), 0.35 / 4));
        }
    }
    QLinearGradient g(r.topLeft(), r.topRight());
    // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour goes to 0,
    // which avoids dividing by zero.
    for (int i = 0; i < colors.size(); ++i)
        g.setColorAt(colors.size() == 1 ? 0.0 : static_cast<double>(i) / (colors.size() - 1), colors.at(i));
    p.fillPath(path, g);
    if (isDown() && !m_loading)
        p.fillPath(path, QColor(0, 0, 0, 30));
    if (!m_loading) {
        p.setPen(Qt::white);
        p.setFont(AppFonts::uiFont(16, 700));
        p.drawText(r, Qt::AlignCenter, text());
    }
}

} // namespace norvale
