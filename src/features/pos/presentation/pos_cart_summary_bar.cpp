/*
 * Sums up the cart in one bar and opens the cart through the callback it was given. CartNotifier's
 * stateChanged signal runs follow(), which reads the whole state again and switches between the
 * empty and the filled look. A palette change goes through applyPalette(), which also ends in
 * follow() because the cart icon's colour depends on both the palette and the cart. The
 * constructor uses that same path for its first fill.
 */
#include "features/pos/presentation/pos_cart_summary_bar.h"

#include "features/pos/application/cart_notifier.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

PosCartSummaryBar::PosCartSummaryBar(CartNotifier &cart, std::function<void()> onOpenCart, QWidget *parent)
    : QFrame(parent), m_cart(&cart), m_onOpenCart(std::move(onOpenCart)), m_icon(new QLabel(this)),
      m_badge(new QLabel(this)), m_lines(new QLabel(this)), m_total(new QLabel(this)), m_arrow(new QLabel(this)),
      m_pay(new QPushButton(MaterialIcons::icon(u"payments"_s, Qt::white, 18), u"الدفع"_s, this))
{
    setObjectName(u"posCartSummaryBar"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto *iconBox = new QWidget(this);
    iconBox->setFixedSize(52, 36);
    // The icon and the badge move from the bar to this fixed box, which has no layout, so that
    // they can be placed by hand and overlap.
    m_icon->setParent(iconBox);
    m_icon->setGeometry(0, 4, 32, 32);
    m_badge->setParent(iconBox);
    m_badge->setObjectName(u"posCartBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setGeometry(18, 0, 22, 18);
    row->addWidget(iconBox);
    auto *texts = new QVBoxLayout;
    m_lines->setObjectName(u"posCartLines"_s);
    m_total->setObjectName(u"posCartTotal"_s);
    texts->addWidget(m_lines);
    texts->addWidget(m_total);
    row->addLayout(texts, 1);
    row->addWidget(m_arrow);
    m_pay->setObjectName(u"posCartPay"_s);
    // The button handles its own click, so the tap handler of the bar does not run for it; both
    // lead to the same callback.
    connect(m_pay, &QPushButton::clicked, this, [this] {
        if (m_onOpenCart)
            m_onOpenCart();
    });
    row->addWidget(m_pay);
    connect(&cart, &CartNotifier::stateChanged, this, &PosCartSummaryBar::follow);
    applyPalette();
}

void PosCartSummaryBar::setDark(bool dark)
{
    if (m_palette.dark == dark)
        return;
    m_palette.dark = dark;
    applyPalette();
}

void PosCartSummaryBar::applyPalette()
{
    const PosPalette &p = m_palette;
    // The places %1 to %7 are filled in the order of the arguments, so a new colour must be added
    // at the same position in both lists.
    setStyleSheet(u"QFrame#posCartSummaryBar { background:%1; border-top:1px solid %2; }"
                  " QLabel { color:%3; background:transparent; }"
                  " QLabel#posCartBadge { background:%4; color:white; border-radius:9px; font-size:10px; padding:0 4px; }"
                  " QLabel#posCartTotal { color:%5; font-weight:bold; }"
                  " QPushButton#posCartPay { background:%6; color:white; border-radius:8px; padding:8px 16px; font-weight:bold; }"
                  " QPushButton#posCartPay:disabled { background:%7; color:white; }"_s
                      .arg(PosPalette::css(p.card()), PosPalette::css(p.outline()), PosPalette::css(p.text()),
                           PosPalette::css(PosPalette::red()), PosPalette::css(p.accent()), PosPalette::css(PosPalette::blue()),
                           // White on the kit's disabled grey reads poorly; a disabled button's
                           // text is not body text, but it stays legible on this deeper grey.
                           PosPalette::css(deepenedForWhiteText(p.scheme().hint))));
    // A pixmap takes no colour from the style sheet, so the arrow is drawn again for each palette.
    m_arrow->setPixmap(MaterialIcons::icon(u"keyboard_arrow_up"_s, p.muted(), 22).pixmap(22, 22));
    follow();
}

QString PosCartSummaryBar::badgeText(double units)
{
    return number_text::shortest(units);
}

QString PosCartSummaryBar::totalText(double totalIqd)
{
    return IraqiFormatter::formatIqd(totalIqd);
}

QString PosCartSummaryBar::badge() const
{
    return m_badge->text();
}

QString PosCartSummaryBar::linesText() const
{
    return m_lines->text();
}

QString PosCartSummaryBar::total() const
{
    return m_total->text();
}

bool PosCartSummaryBar::isBadgeShown() const
{
    // isHidden() tells whether the badge itself was hidden. isVisible() would also be false while
    // the bar or its window is not on screen.
    return !m_badge->isHidden();
}

void PosCartSummaryBar::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // The pointer to the cart is guarded and reads null once the cart is gone; a tap then does
    // nothing, as with an empty cart or no callback.
    if (event->button() == Qt::LeftButton && m_cart && !m_cart->state().items.isEmpty() && m_onOpenCart)
        m_onOpenCart();
}

void PosCartSummaryBar::follow()
{
    const CartState &state = m_cart->state();
    const bool empty = state.items.isEmpty();
    m_icon->setPixmap(MaterialIcons::icon(u"shopping_cart"_s, empty ? m_palette.muted() : m_palette.accent(), 30).pixmap(30, 30));
    m_badge->setVisible(!empty);
    m_arrow->setVisible(!empty);
    m_pay->setEnabled(!empty);
    m_total->setVisible(!empty);
    setCursor(empty ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (empty) {
        m_lines->setText(u"السلة فارغة"_s);
        m_badge->clear();
        m_total->clear();
        // The texts are cleared as well as hidden, so badge() and total() return empty strings for
        // an empty cart instead of the last amounts.
        return;
    }
    m_badge->setText(badgeText(state.totalItems()));
    // Wider counts ("12.5") widen the badge towards the icon's far side.
    const int badgeWidth = std::clamp(m_badge->fontMetrics().horizontalAdvance(m_badge->text()) + 10, 18, 34);
    // The right edge stays on the edge of the 52-pixel box while the width grows leftwards. A text
    // 20 pixels wide gives a badge of 30 starting at x 22; the widest, 34, starts at 18, and the
    // narrowest, 18, at 34.
    m_badge->setGeometry(m_badge->parentWidget()->width() - badgeWidth, 0, badgeWidth, 18);
    // This counts lines, while the badge counts units: two lines of one and two pieces read as 2
    // here and 3.0 on the badge.
    m_lines->setText(QString::number(state.items.size()) + u" صنف"_s);
    m_total->setText(totalText(state.grandTotalIqd()));
}

} // namespace norvale
