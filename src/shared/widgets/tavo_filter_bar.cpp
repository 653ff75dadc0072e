/*
 * Shows a scrolling row of filter chips, one per item, and reports taps on them. A chip holds its
 * item and draws itself; a click or key press makes it emit its key, which the bar passes to the
 * caller's callback. A tap doesn't change the selection by itself: that moves only when
 * setSelectedKey() is called, which marks the chips again.
 */
#include "shared/widgets/tavo_filter_bar.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace norvale {

QList<TavoFilterItem> TavoFilterItem::productListFilters()
{
    return {
        {u"all"_s, u"الكل"_s, u"apps"_s, std::nullopt},
        {u"low_stock"_s, u"مخزون منخفض"_s, u"trending_down"_s, QColor(0xFFF44336u)},
        {u"no_image"_s, u"بدون صورة"_s, u"image_not_supported"_s, QColor(0xFFFF9800u)},
        {u"no_category"_s, u"بدون فئة"_s, u"category"_s, QColor(0xFF9E9E9Eu)},
        {u"on_sale"_s, u"تخفيضات"_s, u"local_offer"_s, QColor(0xFF4CAF50u)},
    };
}

namespace detail {

namespace {
constexpr int kPadH = 14;
constexpr int kPadV = 8;
constexpr int kIcon = 16;
constexpr int kGap = 6;

QFont chipFont()
{
    return AppFonts::uiFont(13, 700);
}
} // namespace

TavoFilterChip::TavoFilterChip(TavoFilterItem item, QWidget *parent) : QWidget(parent), m_item(std::move(item))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Has Qt repaint the chip when the pointer enters or leaves, which the tint drawn under
    // underMouse() relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_item.label);
}

QColor TavoFilterChip::chipColor() const
{
    return m_item.color.value_or(QColor(0xFF2196F3u));
}

void TavoFilterChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize TavoFilterChip::sizeHint() const
{
    const QFontMetrics fm(chipFont());
    // A 50-wide label gives 28 + 16 + 6 + 50 + 2 = 102. The last 2 match the slack paintEvent()
    // gives the text, so both must change together.
    const int w = kPadH * 2 + kIcon + kGap + fm.horizontalAdvance(m_item.label) + 2;
    const int h = kPadV * 2 + std::max(kIcon, fm.height());
    return {w, h};
}

void TavoFilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = chipColor();
    // The frame is drawn up to 2 thick, half of it outside the path; the inset of 1 keeps that
    // half inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 20, 20);
    QColor content;
    if (m_selected) {
        p.fillPath(path, c);
        p.setPen(QPen(c, 2));
        p.drawPath(path);
        content = Qt::white;
    } else {
        if (underMouse())
            p.fillPath(path, withOpacity(c, 0.08));
        p.setPen(QPen(withOpacity(c, 0.4), 1));
        p.drawPath(path);
        content = c;
    }
    if (hasFocus()) {
        // White on a filled chip, the chip's colour on an empty one, so the focus ring shows on
        // both.
        p.setPen(QPen(withOpacity(m_selected ? QColor(Qt::white) : c, 0.8), 1, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 16, 16);
    }
    const QFontMetrics fm(chipFont());
    const int textWidth = fm.horizontalAdvance(m_item.label);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int total = kIcon + kGap + textWidth;
    const int x0 = (width() - total) / 2;
    const int cy = height() / 2;
    // With a 50-wide label in a 102-wide chip, x0 is (102 - 72) / 2 = 15. Left to right the icon
    // starts at 15 and the text at 37; right to left the text starts at 15 and the icon at 71.
    const QRect iconRect = rtl ? QRect(x0 + textWidth + kGap, cy - kIcon / 2, kIcon, kIcon)
                               : QRect(x0, cy - kIcon / 2, kIcon, kIcon);
    const QRect textRect = rtl ? QRect(x0, 0, textWidth + 2, height()) : QRect(x0 + kIcon + kGap, 0, textWidth + 2, height());
    p.setPen(content);
    p.setFont(AppFonts::iconFont(kIcon));
    p.drawText(iconRect, Qt::AlignCenter, MaterialIcons::glyph(m_item.icon));
    p.setFont(chipFont());
    p.drawText(textRect, Qt::AlignCenter, m_item.label);
}

void TavoFilterChip::mousePressEvent(QMouseEvent *event)
{
    // QWidget would ignore the press and pass it to the parent, and the chip would then get no
    // release to turn into a tap.
    event->accept();
}

void TavoFilterChip::mouseReleaseEvent(QMouseEvent *event)
{
    // Sliding off the chip before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped(m_item.key);
    QWidget::mouseReleaseEvent(event);
}

void TavoFilterChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT tapped(m_item.key);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace detail

TavoFilterBar::TavoFilterBar(QList<TavoFilterItem> items, const QString &selectedKey,
                             std::function<void(const QString &)> onChanged, QWidget *parent)
    : QScrollArea(parent), m_selected(selectedKey), m_onChanged(std::move(onChanged))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    auto *content = new QWidget;
    content->setObjectName(u"kitScrollContent"_s);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(8);
    for (TavoFilterItem &item : items) {
        auto *chip = new detail::TavoFilterChip(std::move(item), content);
        // The item has just been moved from, so the key is read back from the chip.
        chip->setSelected(chip->item().key == m_selected);
        connect(chip, &detail::TavoFilterChip::tapped, this, [this](const QString &key) {
            if (m_onChanged)
                m_onChanged(key);
        });
        row->addWidget(chip);
        m_chips << chip;
    }
    row->addStretch();
    // QScrollArea needs the content's layout in place before this call, and the height below is
    // measured only once, so the chips are added first.
    setWidget(content);
    setFixedHeight(content->sizeHint().height() + 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TavoFilterBar::setSelectedKey(const QString &key)
{
    m_selected = key;
    // A key that no chip carries leaves them all unselected.
    for (auto *chip : std::as_const(m_chips))
        chip->setSelected(chip->item().key == key);
}

// Answers the first chip with the key, or null when there is none; the chip stays owned by the
// bar's content.
detail::TavoFilterChip *TavoFilterBar::chip(const QString &key) const
{
    for (auto *chip : m_chips)
        if (chip->item().key == key)
            return chip;
    return nullptr;
}

} // namespace norvale
