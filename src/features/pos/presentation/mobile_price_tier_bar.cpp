/*
 * Shows the current price tier as a coloured chip and moves to the next tier on a tap. The tier
 * itself lives in the shared selection, so cycle() only writes there, and the selection's changed
 * signal brings the new value back through follow(). follow() redoes the text, icons, border and
 * tint together, so a change made elsewhere on the screen shows here in the same way.
 */
#include "features/pos/presentation/mobile_price_tier_bar.h"

#include "features/pos/presentation/pos_price_tiers.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace norvale {

MobilePriceTierBar::MobilePriceTierBar(std::shared_ptr<PosSelection<QString>> tier, QWidget *parent)
    : QFrame(parent), m_tier(std::move(tier)), m_icon(new QLabel(this)), m_text(new QLabel(this)),
      m_swap(new QLabel(this))
{
    setObjectName(u"mobilePriceTierBar"_s);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    row->addWidget(m_icon);
    row->addWidget(m_text);
    row->addWidget(m_swap);
    connect(m_tier.get(), &PosSelectionBase::changed, this, &MobilePriceTierBar::follow);
    follow();
}

QString MobilePriceTierBar::text() const
{
    return m_text->text();
}

void MobilePriceTierBar::cycle()
{
    m_tier->set(PosPriceTiers::next(m_tier->value()));
}

void MobilePriceTierBar::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The widget that took the press also gets the release, even when the pointer has left it. The
    // position test lets the user slide off the chip to cancel the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        cycle();
}

void MobilePriceTierBar::setDark(bool dark)
{
    if (m_palette.dark == dark)
        return;
    m_palette.dark = dark;
    follow();
}

void MobilePriceTierBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tint);
    // The one-pixel inset and the radius of 13 keep the tint inside the one-pixel border, whose
    // outer radius is 14.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 13, 13);
}

void MobilePriceTierBar::follow()
{
    const QString tier = m_tier->value();
    const QColor colour = PosPriceTiers::chipColour(tier);
    // The chip is the card colour with a tint of the tier's; its text keeps the tier's hue, deep
    // enough to read on the tint.
    const QColor ink = m_palette.onTint(colour);
    m_text->setText(u"السعر: "_s + PosPriceTiers::label(tier));
    m_text->setStyleSheet(u"color:%1; font-weight:bold; font-size:12px;"_s.arg(PosPalette::css(ink)));
    m_icon->setPixmap(MaterialIcons::icon(u"local_offer"_s, ink, 16).pixmap(16, 16));
    m_swap->setPixmap(MaterialIcons::icon(u"swap_horiz"_s, ink, 16).pixmap(16, 16));
    QColor tint = colour;
    // 40 of 255 is about 16 percent, so the card colour still shows through.
    tint.setAlpha(40);
    setStyleSheet(u"QFrame#mobilePriceTierBar { background:%1; border:1px solid %2; border-radius:14px; }"_s.arg(
        PosPalette::css(m_palette.card()), PosPalette::css(colour)));
    // The tint lies over the card colour, painted below.
    m_tint = tint;
    update();
}

} // namespace norvale
