/*
 * Paints a filled or outlined push button that runs a stored action and can show a spinner in
 * place of its label. The enabled state is derived: `setAction` and `setLoading` both pass through
 * `updateEnabled`, so a button without an action, or one that is loading, is disabled. Painting
 * therefore checks the loading flag as well, to tell a busy button from an unavailable one.
 * `sizeHint` and `_buildButtonContent` use the same icon size and gap, and must change together.
 */
#include "shared/widgets/custom_button.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace norvale {

namespace {
constexpr double kRadius = 10;
constexpr int kSpinner = 20;
} // namespace

// With no action given, the button starts out disabled until `setAction` provides one.
CustomButton::CustomButton(const QString &text, QWidget *parent) : CustomButton(text, nullptr, parent) {}

CustomButton::CustomButton(const QString &text, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_spinner(new LoadingSpinner(this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_spinner->setDiameter(kSpinner);
    m_spinner->setStrokeWidth(2);
    m_spinner->setColor(Qt::white);
    m_spinner->hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click that arrives while loading (or after the action went away) does nothing.
        if (m_action && !m_loading)
            m_action();
    });
    setAction(std::move(action));
}

void CustomButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    updateEnabled();
}

void CustomButton::setIconName(const QString &name)
{
    m_iconName = name;
    // An icon makes the button wider, so the parent layout has to ask for the size again, besides
    // the repaint.
    updateGeometry();
    update();
}

void CustomButton::setColor(const QColor &color)
{
    m_color = color;
    m_spinner->setColor(m_outlined ? color : QColor(Qt::white));
    update();
}

QColor CustomButton::color() const
{
    // The active group is named explicitly, so the colour stays the same while the button is
    // disabled for loading or its window is inactive.
    return m_color.value_or(palette().color(QPalette::Active, QPalette::Highlight));
}

void CustomButton::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
    updateEnabled();
    update();
}

void CustomButton::setOutlined(bool outlined)
{
    m_outlined = outlined;
    // On the light background of an outlined button a white spinner would vanish.
    m_spinner->setColor(outlined ? color() : QColor(Qt::white));
    update();
}

void CustomButton::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateGeometry();
}

void CustomButton::updateEnabled()
{
    // This overrides a state set directly with `setEnabled` at the next change of action or
    // loading. Ending the loading of a button without an action leaves it disabled.
    setEnabled(m_action && !m_loading);
}

QFont CustomButton::labelFont() const
{
    return AppFonts::uiFont(labelFontSize(), 700);
}

QSize CustomButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    int width = fm.horizontalAdvance(text());
    // Room for the icon and the gap after it: a label size of 16 adds 20 + 8 = 28 pixels.
    if (!m_iconName.isEmpty())
        width += static_cast<int>(labelFontSize() + 4) + 8;
    // At least the spinner's height, so a small label font can't leave the spinner without room.
    const int height = std::max(fm.height(), kSpinner);
    return {width + m_padding.left() + m_padding.right(), height + m_padding.top() + m_padding.bottom()};
}

void CustomButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_spinner->move((width() - kSpinner) / 2, (height() - kSpinner) / 2);
}

void CustomButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Without a colour of its own the button paints in the palette's highlight, so a new palette
    // changes its look.
    if (event->type() == QEvent::PaletteChange)
        update();
}

void CustomButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = color();
    const bool pressed = isDown();
    const bool hovered = underMouse() && isEnabled();
    // The inset leaves room for the outline's pen and for the shadow, which is drawn 1.5 lower. In
    // a button 40 high the shape ends at 38 and the shadow at 39.5, still inside the widget.
    QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);

    QColor content;
    if (m_outlined) {
        // A loading button is disabled too, but keeps its own colour; only one that is not loading
        // takes the disabled grey.
        const QColor edge = (isEnabled() || m_loading) ? base : palette().color(QPalette::Disabled, QPalette::Text);
        if (hovered || pressed)
            p.fillPath(path, withOpacity(base, pressed ? 0.16 : 0.08));
        p.setPen(QPen(edge, 1.5));
        p.drawPath(path);
        content = edge;
    } else {
        QColor fill = base;
        // The order decides which state wins: unavailable first, then loading, pressed and
        // hovered. A button held down under the pointer thus gets the darker pressed shade.
        if (!isEnabled() && !m_loading)
            fill = QColor(0xFF9E9E9Eu);
        else if (m_loading)
            fill.setAlphaF(0.75f);
        else if (pressed)
            fill = base.darker(120);
        else if (hovered)
            fill = base.darker(108);
        // The shadow goes down before the fill, which covers all but its lower edge. A disabled
        // button, a loading one included, lies flat.
        if (isEnabled()) {
            // A soft shadow under the raised button (elevation 2).
            QPainterPath shadow;
            shadow.addRoundedRect(r.translated(0, 1.5), kRadius, kRadius);
            p.fillPath(shadow, QColor(0, 0, 0, 30));
        }
        p.fillPath(path, fill);
        content = Qt::white;
    }
    if (hasFocus() && isEnabled()) {
        p.setPen(QPen(withOpacity(m_outlined ? base : QColor(Qt::white), 0.7), 1.5, Qt::DotLine));
        // The focus ring sits 3 pixels inside the shape, and its radius shrinks by the same 3 to
        // keep the corners parallel.
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), kRadius - 3, kRadius - 3);
    }
    // While loading, the centred spinner child takes the place of the label and icon.
    if (!m_loading)
        _buildButtonContent(p, rect().marginsRemoved(m_padding), content);
}

void CustomButton::_buildButtonContent(QPainter &p, const QRect &area, const QColor &content)
{
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    const int textWidth = fm.horizontalAdvance(text());
    // Without an icon both its size and the gap are zero, so the text alone is centred.
    const int iconSize = m_iconName.isEmpty() ? 0 : static_cast<int>(labelFontSize() + 4);
    const int gap = m_iconName.isEmpty() ? 0 : 8;
    const int total = iconSize + gap + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 1 makes up for `center()` rounding down: in an area 100 wide starting at 0 the centre is
    // 49, so content 60 wide starts at 20 and leaves 20 on each side.
    int x = area.center().x() - total / 2 + 1;
    const int cy = area.center().y();
    // The icon comes first in reading order: on the right in a right-to-left layout.
    QRect iconRect;
    QRect textRect;
    if (rtl) {
        iconRect = QRect(x + textWidth + gap, cy - iconSize / 2, iconSize, iconSize);
        textRect = QRect(x, area.top(), textWidth, area.height());
    } else {
        iconRect = QRect(x, cy - iconSize / 2, iconSize, iconSize);
        textRect = QRect(x + iconSize + gap, area.top(), textWidth, area.height());
    }
    p.setPen(content);
    if (iconSize > 0) {
        p.setFont(AppFonts::iconFont(iconSize));
        p.drawText(iconRect, Qt::AlignCenter, MaterialIcons::glyph(m_iconName));
    }
    p.setFont(font);
    // Two spare pixels on either side give the glyphs slack beyond their measured width without
    // moving the text's centre.
    p.drawText(textRect.adjusted(-2, 0, 2, 0), Qt::AlignCenter, text());
}

} // namespace norvale
