/*
 * Draws the sales table's invoice, badge, products and actions cells from the roles that
 * SalesTableModel answers. Each paint lets the style draw the cell's background first, then puts
 * its own content on top. Each sizeHint repeats the font sizes and gaps of its paint by hand, so a
 * change to one needs the same change in the other. The action buttons are not widgets: buttonRect
 * computes where they stand, and painting, clicks and tooltips all ask it, so a click there ends
 * in the triggered signal with the row and the action.
 */
#include "features/reports/presentation/advanced_sales_report/sales_table_delegates.h"

#include "features/reports/presentation/advanced_sales_report/sales_table_model.h"
#include "shared/theme/material_icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <optional>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr int kPad = 8;
constexpr int kButton = 32;
const QColor kText(0x26, 0x32, 0x38);
const QColor kGrey(0x75, 0x75, 0x75);

// Has the style draw the item without text or icon, which leaves its own parts such as the
// selection and hover colours. It must run before the content, or it would cover it. Without a
// widget in the option, the application's style is used.
void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    QStyleOptionViewItem o = option;
    o.text.clear();
    o.icon = {};
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
    Q_UNUSED(index);
}

// The text's run inside the rect, at its leading edge.
Qt::Alignment leading()
{
    return Qt::AlignVCenter | Qt::AlignLeading;
}

// Only the sides are padded, by kPad each; top and height are taken as given. A caller that needs
// just the horizontal span can pass 0 for both.
QRect lineRect(const QRect &cell, int top, int height)
{
    return {cell.left() + kPad, top, cell.width() - 2 * kPad, height};
}

} // namespace

// ---- invoice ----

void SalesInvoiceDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    painter->save();
    QFont bold = option.font;
    bold.setBold(true);
    QFont small = option.font;
    small.setPixelSize(11);
    const QFontMetrics fb(bold);
    const QFontMetrics fs(small);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(SalesTableModel::SecondLineRole).toString();
    // The block is one or two lines high, with a 2 px gap counted only when there is a second
    // line, so an invoice without an id has its number centred alone. With lines of 17 and 14 px
    // the block is 33 px, and in a 49 px cell it starts 8 px down.
    const int height = fb.height() + (second.isEmpty() ? 0 : 2 + fs.height());
    int top = option.rect.top() + (option.rect.height() - height) / 2;
    const Qt::Alignment align = leading() | (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter->setFont(bold);
    painter->setPen(kText);
    QRect r = lineRect(option.rect, top, fb.height());
    painter->drawText(r, align, fb.elidedText(title, Qt::ElideRight, r.width()));
    if (!second.isEmpty()) {
        top += fb.height() + 2;
        painter->setFont(small);
        painter->setPen(kGrey);
        r = lineRect(option.rect, top, fs.height());
        painter->drawText(r, align, fs.elidedText(second, Qt::ElideRight, r.width()));
    }
    painter->restore();
}

// The text counts for at most 260 px: a 300 px title asks for 260 + 32 = 292 px, and paint then
// elides it to the 276 px left between the pads. The height reserves both lines even when the
// second is empty, so rows keep one height.
QSize SalesInvoiceDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QFont bold = option.font;
    bold.setBold(true);
    QFont small = option.font;
    small.setPixelSize(11);
    const QString title = index.data(Qt::DisplayRole).toString();
    const int width = std::max(QFontMetrics(bold).horizontalAdvance(title),
                               QFontMetrics(small).horizontalAdvance(index.data(SalesTableModel::SecondLineRole).toString()));
    // Room beyond the text's own advance: the header's style pads its sections.
    return {std::min(width, 260) + 4 * kPad, QFontMetrics(bold).height() + QFontMetrics(small).height() + 2 * kPad};
}

// ---- badges ----

void SalesBadgeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QColor color = index.data(SalesTableModel::BadgeColorRole).value<QColor>();
    QFont f = option.font;
    f.setPixelSize(11);
    f.setBold(true);
    const QFontMetrics fm(f);
    // The text gets 10 px on each side until the cell is too narrow; then the badge shrinks to the
    // cell less its pads. A 70 px text makes a 90 px badge, but in an 80 px cell the badge is 64
    // px and its text is elided to 56.
    const int w = std::min(fm.horizontalAdvance(text) + 20, option.rect.width() - 2 * kPad);
    const int h = fm.height() + 8;
    const int x = option.direction == Qt::RightToLeft ? option.rect.right() - kPad - w : option.rect.left() + kPad;
    const QRect badge(x, option.rect.top() + (option.rect.height() - h) / 2, w, h);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The alpha goes on a copy, because the text below still needs the opaque colour.
    QColor fill = color;
    fill.setAlphaF(0.2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // A radius of half the height turns the rectangle's ends into half circles.
    painter->drawRoundedRect(badge, h / 2.0, h / 2.0);
    painter->setFont(f);
    painter->setPen(color.darker(120));
    painter->drawText(badge, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, badge.width() - 8));
    painter->restore();
}

// At this width the limit in paint equals the badge's full width, so the text isn't elided.
QSize SalesBadgeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QFont f = option.font;
    f.setPixelSize(11);
    f.setBold(true);
    const QFontMetrics fm(f);
    return {fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 20 + 2 * kPad, fm.height() + 8 + 2 * kPad};
}

// ---- products ----

void SalesProductsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const auto cell = index.data(SalesTableModel::ProductsCellRole).value<SalesTableModel::ProductsCell>();
    QFont bold = option.font;
    bold.setBold(true);
    QFont line = option.font;
    line.setPixelSize(12);
    QFont badge = option.font;
    badge.setPixelSize(10);
    QFont more = line;
    more.setItalic(true);
    const QFontMetrics fb(bold);
    const QFontMetrics fl(line);
    const QFontMetrics fbadge(badge);
    const int rows = 1 + static_cast<int>(cell.lines.size()) + (cell.more.isEmpty() ? 0 : 1);
    // The heading has its own height; the other rows take a line and a 2 px gap each. With a 17 px
    // heading and 15 px lines, three products and the rest line make 17 + 4 * 17 = 85 px.
    const int height = fb.height() + (rows - 1) * (fl.height() + 2);
    // Content taller than the cell would give a negative offset and lose its heading, so the start
    // never goes above 4 px from the top. What doesn't fit is then cut at the bottom by the clip
    // below.
    int top = option.rect.top() + std::max(kPad / 2, (option.rect.height() - height) / 2);
    const bool rtl = option.direction == Qt::RightToLeft;
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QRect area = lineRect(option.rect, 0, 0);
    const int width = std::min(area.width(), kMaxWidth);
    // A column wider than kMaxWidth keeps the block at its leading edge. The + 1 is there because
    // QRect::right() is the last pixel inside: in a right-to-left cell from 0 to 299, the area
    // ends at 291 and the block covers 92 to 291.
    const int start = rtl ? area.right() - width + 1 : area.left();

    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(bold);
    painter->setPen(kText);
    painter->drawText(QRect(start, top, width, fb.height()), align, cell.heading);
    top += fb.height() + 2;
    for (const SalesTableModel::ProductLine &l : cell.lines) {
        const QString tag = l.brand.isEmpty() ? QString() : u"🏭 "_s + l.brand;
        // The brand takes at most half the width, so a long one can't push the product's name out.
        // Of 200 px, a 150 px tag is cut to 100, and the name keeps 96 after the 4 px gap.
        const int tagWidth = tag.isEmpty() ? 0 : std::min(fbadge.horizontalAdvance(tag) + 10, width / 2);
        const int textWidth = width - (tagWidth > 0 ? tagWidth + 4 : 0);
        painter->setFont(line);
        painter->setPen(kText);
        const QString shown = fl.elidedText(l.text, Qt::ElideRight, textWidth);
        // The rectangle is as wide as the text really drawn, not the room it was given, so that
        // the brand badge follows right after a short name.
        const int used = std::min(fl.horizontalAdvance(shown), textWidth);
        const QRect textRect = rtl ? QRect(start + width - used, top, used, fl.height())
                                   : QRect(start, top, used, fl.height());
        painter->drawText(textRect, align, shown);
        if (tagWidth > 0) {
            const QRect tagRect = rtl ? QRect(textRect.left() - 4 - tagWidth, top + 1, tagWidth, fl.height() - 2)
                                      : QRect(textRect.right() + 4, top + 1, tagWidth, fl.height() - 2);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0x19, 0x76, 0xD2, 30));
            painter->drawRoundedRect(tagRect, 4, 4);
            painter->setFont(badge);
            painter->setPen(QColor(0x0D, 0x47, 0xA1));
            painter->drawText(tagRect, Qt::AlignCenter, fbadge.elidedText(tag, Qt::ElideRight, tagWidth - 6));
        }
        top += fl.height() + 2;
    }
    if (!cell.more.isEmpty()) {
        painter->setFont(more);
        painter->setPen(kGrey);
        painter->drawText(QRect(start, top, width, fl.height()), align, cell.more);
    }
    painter->restore();
}

QSize SalesProductsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto cell = index.data(SalesTableModel::ProductsCellRole).value<SalesTableModel::ProductsCell>();
    QFont bold = option.font;
    bold.setBold(true);
    QFont line = option.font;
    line.setPixelSize(12);
    // The heading is left out of rows here, unlike in paint, since its height is added separately.
    // The extra kPad gives the 4 px above and below that paint expects.
    const int rows = static_cast<int>(cell.lines.size()) + (cell.more.isEmpty() ? 0 : 1);
    return {kMaxWidth + 2 * kPad, QFontMetrics(bold).height() + rows * (QFontMetrics(line).height() + 2) + kPad};
}

// ---- actions ----

SalesActionsDelegate::SalesActionsDelegate(bool withOpen, QObject *parent)
    : QStyledItemDelegate(parent), m_withOpen(withOpen)
{
}

// Without the open button, print moves into the first slot. In a left-to-right cell starting at 0,
// open covers 8 to 39 and print 44 to 75; right-to-left mirrors this from the other edge. The
// empty rect for a hidden button contains no point, so it can't be hit either.
QRect SalesActionsDelegate::buttonRect(const QRect &cell, Action action, Qt::LayoutDirection direction) const
{
    if (action == Action::open && !m_withOpen)
        return {};
    // The open button leads, the print button follows it.
    const int slot = (action == Action::open || !m_withOpen) ? 0 : 1;
    const int offset = kPad + slot * (kButton + 4);
    const int top = cell.top() + (cell.height() - kButton) / 2;
    return direction == Qt::RightToLeft ? QRect(cell.right() - offset - kButton + 1, top, kButton, kButton)
                                        : QRect(cell.left() + offset, top, kButton, kButton);
}

void SalesActionsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintBackground(painter, option, index);
    const auto draw = [&](Action action, const QString &icon, const QColor &color) {
        const QRect r = buttonRect(option.rect, action, option.direction);
        if (r.isEmpty())
            return;
        // An inset of 6 px on each side leaves 20 px of the 32 px button, the size the icon is
        // asked for.
        MaterialIcons::icon(icon, color, 20).paint(painter, r.adjusted(6, 6, -6, -6));
    };
    draw(Action::open, u"open_in_new"_s, QColor(0x19, 0x76, 0xD2));
    draw(Action::print, u"print"_s, QColor(0x45, 0x5A, 0x64));
}

// The buttons need 84 px, or 48 without open, so with the present sizes the floor of 100 decides
// the width in both cases.
QSize SalesActionsDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Wide enough for the header's "الإجراءات" as well as the buttons.
    return {std::max(2 * kPad + (m_withOpen ? 2 * kButton + 4 : kButton), 100), kButton + 2 * kPad};
}

// The direction must be the one the cell was painted with, or the two buttons would swap under the
// pointer. Points in the gap between them or in the padding give nullopt.
std::optional<SalesActionsDelegate::Action> SalesActionsDelegate::actionAt(const QRect &cell, const QPoint &point,
                                                                          Qt::LayoutDirection direction) const
{
    for (Action a : {Action::open, Action::print}) {
        if (buttonRect(cell, a, direction).contains(point))
            return a;
    }
    return std::nullopt;
}

// Acts on the release of the left button. Returning true marks the event as handled and keeps it
// from the base class; releases beside the buttons and other events still go there.
bool SalesActionsDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (const std::optional<Action> a = actionAt(option.rect, mouse->position().toPoint(), option.direction)) {
                Q_EMIT triggered(index.row(), *a);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The hit test uses the event's position in the view's own coordinates, like the cell's rect,
// while the tooltip is placed by the global one. Away from the buttons the base class decides.
bool SalesActionsDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip) {
        if (const std::optional<Action> a = actionAt(option.rect, event->pos(), option.direction)) {
            QToolTip::showText(event->globalPos(), *a == Action::open ? kOpenTip : kPrintTip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace norvale
