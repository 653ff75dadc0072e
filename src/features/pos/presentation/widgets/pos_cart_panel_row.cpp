/*
 * Draws one cart line from a CartItem and an exchange rate, and sends presses out as signals
 * without changing the item. The constructor and setLine store the item and call relabel, which
 * works out the amounts, writes the labels and calls applyColours only when a colour or the minus
 * icon has to turn. Both relabel and applyColours lead to fitQuantity, as the quantity box is
 * measured from its text. A caller that finds two lines equal with showsSame can use keepLine and
 * skip all of this.
 */
#include "features/pos/presentation/widgets/pos_cart_panel_row.h"

#include "features/pos/application/pos_exchange_rate.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The strike-out is set once and stays: the gross is shown only on a discounted line, whereas the
// price label has to switch its own on and off in relabel.
QLabel *struckLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setStrikeOut(true);
    label->setFont(font);
    return label;
}

// Sets both text roles, so the colour holds for a label, which draws with WindowText, and for a
// button, which draws with ButtonText. The palette is a changed copy, so its other roles stay as
// they were.
void paintText(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// Scales the font it is given: 1.15 turns 10 pt into 11.5 pt, and 1.0 changes only the weight. The
// font needs a size in points, since pointSizeF() is -1 for one set in pixels.
QFont sized(QFont font, double factor, bool bold)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// A hidden label is emptied too, so the text getters below return an empty string for it and no
// amount from an earlier state of the line stays behind.
void setShown(QLabel *label, bool shown, const QString &text)
{
    label->setText(shown ? text : QString());
    label->setVisible(shown);
}

} // namespace

QString PosCartPanelRow::key(const CartItem &item)
{
    return u"cart_item_"_s + item.productId + u"_"_s + item.variantId.value_or(QString());
}

QString PosCartPanelRow::componentsText(const CartItem &item)
{
    // compositeComponents is dereferenced below, and only for a line that has passed this check.
    if (!item.sellsComponents())
        return {};
    QStringList parts;
    // mid(0, 3) stops at the end of a shorter list: two components give two parts, five give
    // three. A component without a name is listed under a general word, so its quantity is still
    // shown.
    for (const CompositeComponent &component : item.compositeComponents->mid(0, 3))
        parts.append(component.componentName.value_or(u"منتج"_s) + u" ×"_s + QString::number(component.quantity));
    return parts.join(u"، "_s);
}

// The row is the parent of its widgets and deletes them with itself. The labels start empty and
// are filled by the relabel at the end, which has to come after the fonts are set because
// fitQuantity measures with the quantity button's font.
PosCartPanelRow::PosCartPanelRow(const CartItem &item, double rate, bool shopRate, bool dark, QWidget *parent)
    : QFrame(parent), m_item(item), m_dark(dark), m_plus(new QToolButton(this)), m_quantity(new QPushButton(this)),
      m_minus(new QToolButton(this)), m_name(new ElidedLabel(QString(), this)), m_components(new QLabel(this)),
      m_price(new QLabel(this)), m_discountedPrice(new QLabel(this)), m_dollarPrice(new QLabel(this)),
      m_rateMark(new QLabel(PosExchangeRate::kNotShopRateMark, this)), m_chip(new QPushButton(u"خصم"_s, this)),
      m_applied(new QLabel(this)), m_gross(struckLabel(this)), m_total(new QLabel(this)),
      m_caption(new QLabel(u"د.ع"_s, this))
{
    // The name is taken from the first item only. setLine and keepLine do not rename the row, so
    // they should be given items with the same product and variant, or key() no longer finds it.
    setObjectName(key(item));
    setFrameShape(QFrame::NoFrame);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);

    auto *quantity = new QVBoxLayout;
    quantity->setSpacing(2);
    m_plus->setObjectName(u"cartRowPlus"_s);
    m_plus->setAutoRaise(true);
    m_minus->setAutoRaise(true);
    m_quantity->setObjectName(u"cartRowQuantity"_s);
    m_quantity->setFlat(true);
    m_quantity->setFont(sized(m_quantity->font(), 1.0, true));
    m_quantity->setCursor(Qt::PointingHandCursor);
    m_minus->setObjectName(u"cartRowMinus"_s);
    // The casts give the braced list one element type; C++ does not deduce a common base from
    // different pointer types.
    for (QWidget *w : {static_cast<QWidget *>(m_plus), static_cast<QWidget *>(m_quantity), static_cast<QWidget *>(m_minus)})
        quantity->addWidget(w, 0, Qt::AlignHCenter);
    row->addLayout(quantity);

    auto *name = new QVBoxLayout;
    name->setSpacing(2);
    m_name->setObjectName(u"cartRowName"_s);
    m_name->setFont(sized(m_name->font(), 1.0, true));
    m_components->setObjectName(u"cartRowComponents"_s);
    m_components->setWordWrap(true);
    name->addWidget(m_name);
    name->addWidget(m_components);
    auto *price = new QHBoxLayout;
    price->setSpacing(6);
    m_price->setObjectName(u"cartRowPrice"_s);
    m_discountedPrice->setObjectName(u"cartRowDiscountedPrice"_s);
    m_dollarPrice->setObjectName(u"cartRowDollarPrice"_s);
    m_rateMark->setObjectName(u"cartRowRateMark"_s);
    m_chip->setObjectName(u"cartRowDiscountChip"_s);
    m_chip->setCursor(Qt::PointingHandCursor);
    m_chip->setFlat(true);
    for (QWidget *w : {static_cast<QWidget *>(m_price), static_cast<QWidget *>(m_discountedPrice),
                       static_cast<QWidget *>(m_dollarPrice), static_cast<QWidget *>(m_rateMark)})
        price->addWidget(w);
    price->addStretch(1);
    price->addWidget(m_chip);
    name->addLayout(price);
    m_applied->setObjectName(u"cartRowAppliedDiscount"_s);
    name->addWidget(m_applied);
    // Only this column has a stretch factor, so spare width goes to the name and not to the
    // quantity or the amounts.
    row->addLayout(name, 1);

    auto *amount = new QVBoxLayout;
    amount->setSpacing(0);
    m_gross->setObjectName(u"cartRowGross"_s);
    m_total->setObjectName(u"cartRowTotal"_s);
    m_total->setFont(sized(m_total->font(), 1.15, true));
    m_rateMark->setFont(sized(m_rateMark->font(), 0.85, false));
    m_caption->setObjectName(u"cartRowCaption"_s);
    for (QLabel *l : {m_gross, m_total, m_caption}) {
        l->setAlignment(Qt::AlignCenter);
        amount->addWidget(l);
    }
    row->addLayout(amount);

    connect(m_plus, &QToolButton::clicked, this, &PosCartPanelRow::plusClicked);
    connect(m_minus, &QToolButton::clicked, this, &PosCartPanelRow::minusClicked);
    connect(m_quantity, &QPushButton::clicked, this, &PosCartPanelRow::quantityClicked);
    connect(m_chip, &QPushButton::clicked, this, &PosCartPanelRow::discountClicked);
    relabel(rate, shopRate);
}

void PosCartPanelRow::setLine(const CartItem &item, double rate, bool shopRate)
{
    // Relabels without comparing old and new, so it also serves when only the rate has changed.
    m_item = item;
    relabel(rate, shopRate);
}

void PosCartPanelRow::relabel(double rate, bool shopRate)
{
    ++m_relabels;
    // Every amount written below comes from this one calculation, so price, discount, gross and
    // total belong to the same item and rate.
    const PosCartLineAmounts a = PosCartLineAmounts::of(m_item, rate);
    // Kept in a member because applyColours needs it and is also reached from setDark, where no
    // rate is at hand.
    m_discounted = a.discounted();
    QString quantity = m_item.displayQuantity();
    // A unit of blanks counts as none. Any other goes after a line break, which fitQuantity later
    // counts as a second line.
    if (m_item.unit && !m_item.unit->trimmed().isEmpty())
        quantity += u"\n"_s + pos_cart_text::unit(*m_item.unit);
    m_quantity->setText(quantity);
    // The first relabel skips this because applyColours, which then always runs, does the fitting.
    // Later ones may leave the colours alone, so a longer number must be fitted here.
    if (m_styled)
        fitQuantity();
    // The tooltip is set each time, the icon only in applyColours. Going from 2 to 1 turns
    // minusRemoves(), which the check at the end notices, so the two stay in step.
    m_minus->setToolTip(minusRemoves() ? u"حذف"_s : u"تقليل"_s);
    m_name->setText(m_item.fullDisplayName());
    m_name->setToolTip(m_item.fullDisplayName());
    const QString components = componentsText(m_item);
    setShown(m_components, !components.isEmpty(), components);
    m_price->setText(pos_cart_text::iqd(a.unitIqd));
    // Set both ways, so the strike-out goes away again when a discount is taken off.
    QFont font = m_price->font();
    font.setStrikeOut(m_discounted);
    m_price->setFont(font);
    setShown(m_discountedPrice, m_discounted, pos_cart_text::iqd(a.discountedUnitIqd()));
    setShown(m_dollarPrice, a.dollarLine, pos_cart_text::usd(a.unitUsd));
    // A dollar line's dinar amounts are a conversion: marked while the rate is not the shop's.
    m_rateMark->setVisible(a.dollarLine && !shopRate);
    setShown(m_applied, m_discounted, u"خصم مطبق: "_s + pos_cart_text::iqd(a.discountIqd));
    setShown(m_gross, m_discounted, pos_cart_text::bare(a.grossIqd()));
    m_total->setText(pos_cart_text::bare(a.totalIqd()));
    // Recoloured only when the discount colour or the minus sign turns.
    if (!m_styled || m_styledDiscounted != m_discounted || m_styledRemoves != minusRemoves())
        applyColours();
}

// Compares the item alone. The rate and the shop-rate flag are not part of it, so after either
// changes even equal lines need setLine. Components are compared by their shown text: a change in
// the fourth one does not count.
bool PosCartPanelRow::showsSame(const CartItem &a, const CartItem &b)
{
    return a.quantity == b.quantity && a.unitPrice() == b.unitPrice() && a.discountAmount() == b.discountAmount()
           && a.fullDisplayName() == b.fullDisplayName() && a.unit == b.unit && a.selectedCurrency == b.selectedCurrency
           && a.stockSnapshot == b.stockSnapshot && componentsText(a) == componentsText(b);
}

void PosCartPanelRow::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    // Only colours depend on the theme, so the texts stay and relabelCount() does not move.
    m_dark = dark;
    applyColours();
}

void PosCartPanelRow::applyColours()
{
    // Palettes for the labels: a row is made on every new line, and polishing a style sheet over
    // its children costs more than the rest of the row together. The two push buttons carry a
    // small sheet of their own, as the application's sheet would fill them in the raised blue.
    m_styled = true;
    // relabel compares these two with the current line to decide whether to come back here, so
    // they must be noted on every run, also one started by setDark.
    m_styledDiscounted = m_discounted;
    m_styledRemoves = minusRemoves();
    const PosPalette palette{m_dark};
    const ColorScheme &c = palette.scheme();
    const QColor text = palette.text();
    const QColor muted = palette.muted();
    const QColor orange = palette.ink(c.tertiary);
    const QColor red = palette.ink(c.error);
    paintText(m_name, text);
    for (QLabel *l : {m_components, m_caption, m_dollarPrice, m_price, m_gross})
        paintText(l, muted);
    for (QLabel *l : {m_discountedPrice, m_applied})
        paintText(l, orange);
    paintText(m_rateMark, red);
    // This choice is why a discount that comes or goes has to bring relabel here.
    paintText(m_total, m_discounted ? orange : text);
    // The quantity box keeps room for its number and unit on two lines at any panel width.
    m_quantity->setStyleSheet(u"QPushButton { background:%1; color:%2; border:1px solid %3; border-radius:8px;"
                              " padding:2px 6px; min-width:0; min-height:0; }"
                              " QPushButton:hover { border-color:%4; }"_s.arg(PosPalette::css(palette.well()), PosPalette::css(text),
                                                                             PosPalette::css(palette.outline()),
                                                                             PosPalette::css(palette.accent())));
    // The single arg() fills both places marked %1, so the chip's word and border share one
    // colour.
    m_chip->setStyleSheet(u"QPushButton { background:transparent; color:%1; border:1px solid %1; border-radius:10px;"
                          " padding:1px 8px; min-width:0; min-height:0; font-size:12px; }"_s.arg(PosPalette::css(orange)));
    // The icon is set before the minimum width is taken, as sizeHint() counts it.
    m_chip->setIcon(MaterialIcons::icon(u"local_offer"_s, orange, 14));
    // The row's price labels give way before the chip does: it keeps its whole word.
    m_chip->setMinimumWidth(m_chip->sizeHint().width());
    m_plus->setIcon(MaterialIcons::icon(u"add"_s, palette.ink(c.secondary), 18));
    m_plus->setToolTip(u"زيادة"_s);
    // A quantity of 1 gives the red delete icon, a quantity of 2 the plain minus.
    m_minus->setIcon(minusRemoves() ? MaterialIcons::icon(u"delete_outline"_s, red, 18)
                                    : MaterialIcons::icon(u"remove"_s, text, 18));
    fitQuantity();
    // The card and its outline are drawn by paintEvent from m_dark, so they need a repaint of the
    // row itself; the palettes above reach only the children.
    update();
}

void PosCartPanelRow::fitQuantity()
{
    // As wide as its longest line and as tall as its lines, padding and border included.
    const QFontMetrics metrics(m_quantity->font());
    int widest = 0;
    const QStringList lines = m_quantity->text().split(u'\n');
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // 2 * 6 and 2 * 2 repeat the padding in the button's style sheet and must change with it; the
    // border and a little spare room follow. A text 30 wide gives 30 + 12 + 2 + 4 = 48, one 20
    // wide gives 38 and is raised to 40. Two lines of height 17 give 34 + 8 = 42.
    m_quantity->setMinimumSize(std::max(40, widest + 2 * 6 + 2 + 4), int(lines.size()) * metrics.height() + 2 * 2 + 2 + 2);
}

void PosCartPanelRow::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const PosPalette palette{m_dark};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.outline(), 1));
    painter.setBrush(palette.card());
    // A pen 1 wide is centred on its path, so the path runs half a pixel inside: in a row 200 wide
    // it goes from 0.5 to 199.5 and the outline is not cut at the edge. The children are painted
    // afterwards, on top of the card.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

QString PosCartPanelRow::nameText() const { return m_name->text(); }
QString PosCartPanelRow::componentsLabelText() const { return m_components->text(); }
QString PosCartPanelRow::priceText() const { return m_price->text(); }
QString PosCartPanelRow::discountedPriceText() const { return m_discountedPrice->text(); }
QString PosCartPanelRow::dollarPriceText() const { return m_dollarPrice->text(); }
QString PosCartPanelRow::appliedDiscountText() const { return m_applied->text(); }
QString PosCartPanelRow::grossText() const { return m_gross->text(); }
QString PosCartPanelRow::totalText() const { return m_total->text(); }
// isHidden() reads the label's own flag, so the answer also holds before the panel is on screen,
// when isVisible() would be false.
bool PosCartPanelRow::showsRateMark() const { return !m_rateMark->isHidden(); }

} // namespace norvale
