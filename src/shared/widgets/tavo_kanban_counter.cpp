/*
 * Builds and paints a tinted tile with an icon, a value and a label, in a compact or a full layout
 * chosen once in the constructor. Both layouts fill m_value and m_label, which applyInk then
 * recolours for a light or dark ground, at the end of construction and after palette or style
 * changes. The paint and mouse handlers read m_settings and m_hovered at event time, and react to
 * hover and taps when onTap is set.
 */
#include "shared/widgets/tavo_kanban_counter.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/icon_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QLabel *coloredLabel(const QString &text, const QColor &color, double size, int weight, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(AppFonts::uiFont(size, weight));
    // A role set on the label itself no longer follows the parent's palette, which is why applyInk
    // has to set it again when the theme changes.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// The icon on a rounded ground: margins of 10 on each side of the fixed 44 square leave 24, the
// size of the icon.
class IconBox final : public QWidget {
public:
    IconBox(const QString &icon, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(new IconLabel(icon, 24, color, this));
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, withOpacity(m_color, 0.2));
    }

private:
    QColor m_color;
};

} // namespace

TavoKanbanCounter::TavoKanbanCounter(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    const QColor c = m_settings.color;
    const QColor ink = c;
    auto *row = new QHBoxLayout(this);
    if (m_settings.compact) {
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(8);
        row->addWidget(new IconLabel(m_settings.icon, 18, c, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        m_value = coloredLabel(m_settings.value, ink, 16, 700, this);
        m_label = coloredLabel(m_settings.label, ink, 10, 400, this);
        texts->addWidget(m_value);
        texts->addWidget(m_label);
        row->addLayout(texts);
        // Maximum keeps a compact tile no wider than its contents, while the full tile's Preferred
        // lets a layout stretch it.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    } else {
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(new IconBox(m_settings.icon, c, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        m_label = coloredLabel(m_settings.label, QColor(0xFF4D4D4Du), 12, 400, this);
        m_value = coloredLabel(m_settings.value, ink, 20, 700, this);
        texts->addWidget(m_label);
        texts->addWidget(m_value);
        row->addLayout(texts, 1);
        if (m_settings.onTap) {
            const QString arrow = MaterialIcons::directional(u"arrow_forward"_s, Qt::RightToLeft);
            row->addWidget(new IconLabel(arrow, 16, withOpacity(c, 0.5), this));
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    if (m_settings.onTap)
        setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Must come last: it dereferences m_value and m_label, which have no value until a branch
    // above sets them. It also replaces the starting colours given there.
    applyInk();
}

void TavoKanbanCounter::applyInk()
{
    // Texts on the tile's own tint: the colour deepened on a light ground and lightened on a dark
    // one, so small type reads at 4.5:1 either way.
    const bool darkGround = palette().color(QPalette::Window).lightness() < 128;
    // For the default 0xFF2196F3 the HSV value is 243: darker(135) divides it by 1.35 to 180,
    // while lighter(150) would make it 364, so Qt caps it at 255 and takes the excess off the
    // saturation.
    const QColor ink = darkGround ? m_settings.color.lighter(150) : m_settings.color.darker(135);
    const QColor label = m_settings.compact ? ink : (darkGround ? QColor(0xFFBDBDBDu) : QColor(0xFF4D4D4Du));
    for (auto [l, colour] : {std::pair{m_value, ink}, std::pair{m_label, label}}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
}

void TavoKanbanCounter::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The new palettes go to the labels, whose change events don't come back to the tile, so this
    // can't loop.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyInk();
}

void TavoKanbanCounter::setValue(const QString &value)
{
    m_settings.value = value;
    m_value->setText(value);
}

void TavoKanbanCounter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_settings.color;
    // Half a pixel in, the 1-wide border lies wholly inside the widget: its left edge is centred
    // on 0.5 and covers 0 to 1.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    if (m_settings.compact) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, withOpacity(c, 0.15));
        g.setColorAt(1, withOpacity(c, 0.05));
        p.fillPath(path, g);
    } else {
        p.fillPath(path, withOpacity(c, 0.1));
    }
    if (m_hovered && m_settings.onTap)
        p.fillPath(path, withOpacity(c, 0.08));
    p.setPen(QPen(withOpacity(c, 0.3), 1));
    p.drawPath(path);
}

void TavoKanbanCounter::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that got the press, even when the pointer has left it, so
    // the rect check lets a user cancel by dragging off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_settings.onTap)
        m_settings.onTap();
    QWidget::mouseReleaseEvent(event);
}

void TavoKanbanCounter::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TavoKanbanCounter::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace norvale
