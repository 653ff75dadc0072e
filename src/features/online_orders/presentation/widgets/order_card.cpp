/*
 * Draws the rows of an order list and turns a click on the painted phone circle into a request to
 * call. OrderCard reads the orders straight from OrderListModel by row number rather than through
 * data(), so the view's indexes must come from that same model, with no sorting or filtering proxy
 * between. sizeHint() reserves the height, paint() places the parts at fixed offsets inside it,
 * and editorEvent() tests the pointer against the same geometry. Urgency is not stored: sizeHint()
 * and paint() both work it out from the clock.
 */
#include "features/online_orders/presentation/widgets/order_card.h"

#include "core/base/clock.h"
#include "features/online_orders/presentation/online_order_texts.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/formatters.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr int kMargin = 6;
constexpr int kPadding = 12;
// These heights and the row offsets in paint() depend on each other. A row of 150 leaves a card of
// 138 inside the margins, and its last text row ends 12 + 96 + 26 = 134 below the card's top. An
// urgent row of 180 leaves 168, and the warning band starts at 137, just under that text.
constexpr int kBaseHeight = 150;
constexpr int kUrgentHeight = 30;

// A horizontal span measured from the reading start of `area`.
QRect fromStart(const QRect &area, int offset, int width, Qt::LayoutDirection direction)
{
    // QRect::right() is left + width - 1, hence the + 1. In an area from 0 to 99, offset 10 and
    // width 20 give 70 to 89, which leaves exactly 10 pixels at the right.
    if (direction == Qt::RightToLeft)
        return QRect(area.right() - offset - width + 1, area.top(), width, area.height());
    return QRect(area.left() + offset, area.top(), width, area.height());
}

// Text laid out in the card's direction, so mixed Arabic and digits read from the card's side.
void drawText(QPainter *painter, const QRect &rect, Qt::Alignment align, const QString &text, Qt::LayoutDirection direction)
{
    QTextOption option(align);
    option.setTextDirection(direction);
    // Long text runs on in one line, so callers with text of unknown length elide it to the
    // rectangle's width first.
    option.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(rect), text, option);
}

// The same span measured from the reading end: in an area 300 wide, offset 0 and width 32 become
// offset 268 from the start.
QRect fromEnd(const QRect &area, int offset, int width, Qt::LayoutDirection direction)
{
    return fromStart(area, area.width() - offset - width, width, direction);
}

} // namespace

int OrderListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_orders.size()); }

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, which orderAt() answers with null, so it yields an empty value
    // here.
    const OnlineOrder *order = orderAt(index.row());
    if (!order)
        return {};
    // The number is filled in first and the name last, so a customer name that itself contains
    // "%1" is shown as typed.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return u"#%1 %2"_s.arg(order->orderNumber).arg(order->customer.name);
    if (role == Qt::UserRole)
        return order->id;
    return {};
}

void OrderListModel::setOrders(QList<OnlineOrder> orders)
{
    // The reset makes attached views drop their old indexes and read every row again. The swap has
    // to happen between the two calls.
    beginResetModel();
    m_orders = std::move(orders);
    endResetModel();
}

// The pointer leads into the model's own list and holds only until the next setOrders(). Rows out
// of range give null, which callers must check.
const OnlineOrder *OrderListModel::orderAt(int row) const
{
    return row >= 0 && row < m_orders.size() ? &m_orders[row] : nullptr;
}

// Neither the model nor the clock is owned or copied; both must outlive the delegate.
OrderCard::OrderCard(const OrderListModel *model, const Clock &clock, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_clock(clock)
{
}

// Only a pending order can be urgent, and the limit is strict: at exactly 900000 ms it is not yet
// urgent, one millisecond later it is. A creation time ahead of the clock gives a negative age and
// so is never urgent.
bool OrderCard::isUrgent(const OnlineOrder &order, const Clock &clock)
{
    if (order.status != OrderStatus::pending)
        return false;
    const qint64 ageMs = order.createdAt.toDateTime().msecsTo(clock.now().toDateTime());
    return ageMs > std::chrono::duration_cast<std::chrono::milliseconds>(kUrgentAfter).count();
}

// Must give the same rectangle as the second row's circle in paint(): 6 + 12 + 34 = 52 below the
// top of the row, 32 square, at the reading end. Move one without the other and clicks miss the
// drawn button.
QRect OrderCard::callButtonRect(const QRect &rect, Qt::LayoutDirection direction)
{
    const QRect card = rect.adjusted(kMargin, kMargin, -kMargin, -kMargin).adjusted(kPadding, kPadding, -kPadding, 0);
    const QRect row(card.left(), card.top() + 34, card.width(), 32);
    return fromEnd(row, 0, 32, direction);
}

QSize OrderCard::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OnlineOrder *order = m_model->orderAt(index.row());
    // The answer changes with time alone: the same pending order asks for 150 at first and 180
    // once it is past the limit.
    const int height = kBaseHeight + (order && isUrgent(*order, m_clock) ? kUrgentHeight : 0);
    // The fallback width serves a view that has not yet given the option a rectangle.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 360, height);
}

void OrderCard::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OnlineOrder *order = m_model->orderAt(index.row());
    if (!order)
        return;
    const Qt::LayoutDirection dir = option.direction;
    // Absolute sides: a right-to-left text option would mirror a plain left or right again.
    const Qt::Alignment startAlign =
        Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const Qt::Alignment endAlign =
        Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
    const bool urgent = isUrgent(*order, m_clock);
    const QColor statusColour = OnlineOrderTexts::statusColor(order->status);

    // The painter is the view's and is used for other rows too, so the font, pen, hint and
    // direction set below are undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Mixed Arabic and digits read from the card's side.
    painter->setLayoutDirection(dir);
    const QRect cardRect = option.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QPainterPath path;
    path.addRoundedRect(cardRect, 12, 12);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->fillPath(path, hovered ? QColor(0xF5F9FF) : QColor(Qt::white));
    painter->setPen(QPen(urgent ? QColor(0xFFE53935u) : QColor(0xFFE0E0E0u), urgent ? 2 : 1));
    painter->drawPath(path);
    // The status's colour along the reading start of the card.
    const QRect stripe = fromStart(cardRect.adjusted(0, 10, 0, -10), 0, 4, dir);
    painter->fillRect(stripe, statusColour);

    const QRect inner = cardRect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    QFont base = option.font;
    QFont bold = base;
    bold.setBold(true);
    bold.setPixelSize(16);
    QFont small = base;
    small.setPixelSize(12);
    QFont normal = base;
    normal.setPixelSize(14);

    // First row: the number and the status, the time since at the end.
    const QRect row1(inner.left(), inner.top(), inner.width(), 28);
    painter->setFont(bold);
    painter->setPen(QColor(0xFF212121u));
    const QString number = u"#"_s + QString::number(order->orderNumber);
    // Font metrics follow the painter's current font, so the font must be set before each
    // measurement. The width found here decides where the status chip begins.
    const int numberWidth = painter->fontMetrics().horizontalAdvance(number) + 8;
    drawText(painter, fromStart(row1, 0, numberWidth, dir), startAlign, number, dir);
    painter->setFont(small);
    const QString status = orderStatusEmoji(order->status) + u' ' + orderStatusLabel(order->status);
    const int statusWidth = painter->fontMetrics().horizontalAdvance(status) + 20;
    const QRect chip = fromStart(row1.adjusted(0, 3, 0, -3), numberWidth + 6, statusWidth, dir);
    QPainterPath chipPath;
    chipPath.addRoundedRect(chip, 11, 11);
    // A copy, because the full colour is still needed for the chip's text; only the fill is made
    // faint.
    QColor chipFill = statusColour;
    chipFill.setAlphaF(0.14);
    painter->fillPath(chipPath, chipFill);
    painter->setPen(statusColour.darker(130));
    drawText(painter, chip, Qt::AlignCenter, status, dir);
    painter->setPen(QColor(0xFF757575u));
    const QString since = AppFormatters::getRelativeTime(order->createdAt.toDateTime(), m_clock);
    // The time gets whatever the number and chip leave. With a number of 50 and a chip of 90 in a
    // row of 300, taken is 154 and 146 remain; a narrow card stops at 0 instead of going negative.
    const int taken = numberWidth + 6 + statusWidth + 8;
    drawText(painter, fromEnd(row1, 0, std::max(0, row1.width() - taken), dir), endAlign,
             painter->fontMetrics().elidedText(since, Qt::ElideRight, std::max(0, row1.width() - taken)), dir);

    // Second row: the customer with the call button at the end.
    const QRect row2(inner.left(), inner.top() + 34, inner.width(), 32);
    const QRect call = fromEnd(row2, 0, 32, dir);
    QPainterPath callPath;
    callPath.addEllipse(call);
    painter->fillPath(callPath, QColor(0xFFE8F5E9u));
    // Insetting the 32 pixel circle by 7 on each side leaves the 18 pixels of the icon, so it is
    // drawn unscaled.
    painter->drawPixmap(call.adjusted(7, 7, -7, -7), MaterialIcons::icon(u"phone"_s, QColor(0xFF2E7D32u), 18).pixmap(18, 18));
    painter->drawPixmap(fromStart(row2, 0, 18, dir).adjusted(0, 7, 0, -7),
                        MaterialIcons::icon(u"person"_s, QColor(0xFF616161u), 18).pixmap(18, 18));
    painter->setFont(normal);
    painter->setPen(QColor(0xFF212121u));
    // 24 covers the person icon and a gap of 6, 40 the call button and a gap of 8. A row of 300
    // leaves 236 for the name.
    const QRect nameRect = fromStart(row2, 24, std::max(0, row2.width() - 24 - 40), dir);
    drawText(painter, nameRect, startAlign,
             painter->fontMetrics().elidedText(order->customer.name, Qt::ElideRight, nameRect.width()), dir);

    // Third row: the items.
    const QRect row3(inner.left(), inner.top() + 70, inner.width(), 20);
    painter->setFont(small);
    painter->setPen(QColor(0xFF616161u));
    drawText(painter, row3, startAlign,
             painter->fontMetrics().elidedText(OnlineOrderTexts::itemsSummary(*order), Qt::ElideRight, row3.width()), dir);

    // Fourth row: the total.
    const QRect row4(inner.left(), inner.top() + 96, inner.width(), 26);
    painter->setFont(bold);
    painter->setPen(QColor(0xFF2E7D32u));
    drawText(painter, row4, startAlign, OnlineOrderTexts::amount(*order, order->total), dir);

    if (urgent) {
        // Measured up from the card's bottom, in the extra height that sizeHint() adds for an
        // urgent order.
        const QRect band(cardRect.left() + 8, cardRect.bottom() - kUrgentHeight, cardRect.width() - 16, kUrgentHeight - 6);
        QPainterPath bandPath;
        bandPath.addRoundedRect(band, 8, 8);
        painter->fillPath(bandPath, QColor(0xFFFFEBEEu));
        painter->setFont(small);
        painter->setPen(QColor(0xFFC62828u));
        drawText(painter, band, Qt::AlignCenter, u"⚠️ "_s + kUrgent, dir);
    }
    painter->restore();
}

bool OrderCard::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                            const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The button is only painted, so its place is worked out again from the option's rectangle
        // and direction, the same two inputs paint() uses.
        if (callButtonRect(option.rect, option.direction).contains(mouse->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonRelease) {
                // The signal carries a reference into the model's list, so a receiver that
                // replaces the orders must copy what it needs first.
                if (const OnlineOrder *order = m_model->orderAt(index.row()))
                    Q_EMIT callRequested(*order);
            }
            // The press is the call's, never the card's.
            return true;
        }
    }
    // Events outside the circle, and kinds other than press and release such as a double click,
    // get the standard delegate's handling.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace norvale
