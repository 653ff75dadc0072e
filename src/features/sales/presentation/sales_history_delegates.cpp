/*
 * Paints the rows of the sales history, either as an action cell with three buttons or as a whole
 * card, and turns mouse releases on them into signals. The buttons are not widgets: painting,
 * clicks and tooltips get their rectangles from the same static functions, so a change there moves
 * the picture and its target together. Positions are worked out left to right and then mirrored
 * for right-to-left layouts. The signals carry the row number, and those for printing and the card
 * menu also a screen point at the button's lower corner.
 */
#include "features/sales/presentation/sales_history_delegates.h"

#include "features/sales/presentation/sales_history_model.h"
#include "shared/theme/material_icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGreen(0x1B, 0x5E, 0x20);
const QColor kText(0x21, 0x21, 0x21);
const QColor kGrey(0x55, 0x55, 0x55);

// Mirrors a rectangle inside its area for right-to-left and returns it unchanged otherwise. In an
// area 100 wide starting at 0, a box at 4 that is 10 wide moves to 86.
QRect placed(const QRect &area, const QRect &fromLeft, Qt::LayoutDirection direction)
{
    return QStyle::visualRect(direction, area, fromLeft);
}

// The painted frame and the menu button both start from this inset, so they stay aligned when the
// margins change.
QRect cardRect(const QRect &row)
{
    return row.adjusted(10, 4, -10, -4);
}

} // namespace

QRect SaleActionsDelegate::buttonRect(const QRect &cell, Button button, Qt::LayoutDirection direction)
{
    const int top = cell.top() + (cell.height() - kButton) / 2;
    // From the reading side: edit, delete, print.
    const int slot = button == Button::edit ? 0 : button == Button::remove ? 1 : 2;
    // Slots 0, 1 and 2 start 1, 2 and 3 times (kButton + 4) before the cell's right edge, which
    // leaves a gap of 4 between neighbours; mirroring then counts them from the left edge.
    const QRect fromLeft(cell.right() - (slot + 1) * (kButton + 4), top, kButton, kButton);
    return placed(cell, fromLeft, direction);
}

void SaleActionsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base class draws the cell's background and selection first; called later, it would paint
    // over the icons.
    QStyledItemDelegate::paint(painter, option, index);
    const struct {
        Button button;
        const char *icon;
        QColor colour;
    } buttons[] = {{Button::edit, "edit", kBlue}, {Button::remove, "delete", kRed}, {Button::print, "print", kText}};
    for (const auto &b : buttons) {
        const QRect at = buttonRect(option.rect, b.button, option.direction);
        // The icon is inset by 7 on each side, while clicks count on the full button square.
        MaterialIcons::icon(QString::fromUtf8(b.icon), b.colour, 22).paint(painter, at.adjusted(7, 7, -7, -7));
    }
}

QSize SaleActionsDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Room for three slots with their gaps, plus 8 spare; a fourth button needs the factor raised.
    return {3 * (kButton + 4) + 8, kButton + 8};
}

bool SaleActionsDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Acts on the release alone; presses, other events and other columns keep the base behaviour.
    if (event->type() != QEvent::MouseButtonRelease || index.column() != SalesHistoryModel::actionsColumn)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The event position and option.rect are both in viewport coordinates, so they compare
    // directly.
    const QPoint at = mouse->position().toPoint();
    if (buttonRect(option.rect, Button::edit, option.direction).contains(at)) {
        Q_EMIT editClicked(index.row());
        return true;
    }
    if (buttonRect(option.rect, Button::remove, option.direction).contains(at)) {
        Q_EMIT deleteClicked(index.row());
        return true;
    }
    if (const QRect print = buttonRect(option.rect, Button::print, option.direction); print.contains(at)) {
        const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        // The corner is mapped through the viewport, because the rectangle is relative to it and
        // not to the view's outer frame. Without an item view the cursor's position stands in.
        const QPoint corner = view ? view->viewport()->mapToGlobal(print.bottomLeft()) : mouse->globalPosition().toPoint();
        Q_EMIT printClicked(index.row(), corner);
        return true;
    }
    return false;
}

bool SaleActionsDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.column() == SalesHistoryModel::actionsColumn) {
        const std::pair<Button, QString> tips[] = {{Button::edit, u"تعديل الفاتورة"_s},
                                                   {Button::remove, u"حذف الفاتورة"_s},
                                                   {Button::print, u"طباعة الفاتورة"_s}};
        for (const auto &[button, tip] : tips) {
            if (buttonRect(option.rect, button, option.direction).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), tip, view);
                return true;
            }
        }
    }
    // Between the buttons and in other columns the base class shows the model's own tooltip, if it
    // has one.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QRect SaleCardDelegate::menuButtonRect(const QRect &row, Qt::LayoutDirection direction)
{
    // Takes the full row and applies the card inset itself, so callers must not pass a rectangle
    // that is already inset.
    const QRect card = cardRect(row);
    return placed(card, {card.left() + 4, card.top() + 4, kButton, kButton}, direction);
}

void SaleCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for many rows; without the save and the matching restore, the
    // font, pen and antialiasing set here would leak into the next ones. The base paint is not
    // called, so the card draws everything itself.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    QPainterPath frame;
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp
    // under antialiasing.
    frame.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->fillPath(frame, Qt::white);
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawPath(frame);

    const Qt::LayoutDirection dir = option.direction;
    const QRect menu = menuButtonRect(option.rect, dir);
    MaterialIcons::icon(u"more_vert"_s, kGrey, 24).paint(painter, menu.adjusted(10, 10, -10, -10));

    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const QString amount = index.data(SalesHistoryModel::totalRole).toString();
    // The text is centred in the badge, so the extra 20 gives 10 on each side.
    const int badgeWidth = boldMetrics.horizontalAdvance(amount) + 20;
    const int inner = card.left() + kButton + 8;
    const int lineHeight = 24;
    int top = card.top() + 8;

    // The title line: the id at the reading side, the amount badge after it.
    const QRect titleRow(inner, top, card.right() - 12 - inner, lineHeight + 4);
    const QRect badge = placed(titleRow, {titleRow.left(), titleRow.top(), badgeWidth, titleRow.height()}, dir);
    QPainterPath badgePath;
    badgePath.addRoundedRect(QRectF(badge), 8, 8);
    painter->fillPath(badgePath, QColor(0xE8, 0xF5, 0xE9));
    painter->setFont(bold);
    painter->setPen(kGreen);
    painter->drawText(badge, Qt::AlignCenter, amount);
    // The id gets what the badge and a gap of 8 leave over: in a row of 300 with a badge of 80
    // that is 212, and a longer id is elided.
    const QRect idArea = placed(titleRow, {titleRow.left() + badgeWidth + 8, titleRow.top(),
                                           titleRow.width() - badgeWidth - 8, titleRow.height()},
                                dir);
    painter->setPen(kText);
    painter->drawText(idArea, Qt::AlignVCenter | Qt::AlignLeading,
                      boldMetrics.elidedText(index.data(SalesHistoryModel::invoiceRole).toString(), Qt::ElideRight,
                                             idArea.width()));
    top += lineHeight + 8;

    painter->setFont(option.font);
    // Eliding must measure with the font that draws, so these lines cannot reuse the bold metrics.
    const QFontMetrics metrics(option.font);
    const struct {
        const char *icon;
        int role;
    } lines[] = {{"person", SalesHistoryModel::cashierRole},
                 {"people", SalesHistoryModel::clientRole},
                 {"schedule", SalesHistoryModel::dateRole}};
    for (const auto &line : lines) {
        const QRect row(inner, top, card.right() - 12 - inner, lineHeight);
        const QRect icon = placed(row, {row.right() - 18, row.top() + 3, 18, 18}, dir);
        MaterialIcons::icon(QString::fromUtf8(line.icon), kGrey, 18).paint(painter, icon);
        const QRect text = placed(row, {row.left(), row.top(), row.width() - 26, row.height()}, dir);
        painter->setPen(kGrey);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                          metrics.elidedText(index.data(line.role).toString(), Qt::ElideRight, text.width()));
        // The content ends 8 + 32 + 3 × 24 = 112 below the card's top. With the 4 above and below
        // the card the row needs at least 120, so another line here means checking kCardHeight.
        top += lineHeight;
    }
    painter->restore();
}

QSize SaleCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width never falls under 300, even when the option's rectangle is still empty; the height
    // is fixed because the painting uses fixed line heights.
    return {std::max(option.rect.width(), 300), kCardHeight};
}

bool SaleCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QRect menu = menuButtonRect(option.rect, option.direction);
    // A release elsewhere on the card is reported as not handled; just the left button on the menu
    // square emits the signal.
    if (mouse->button() != Qt::LeftButton || !menu.contains(mouse->position().toPoint()))
        return false;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    Q_EMIT menuClicked(index.row(), view ? view->viewport()->mapToGlobal(menu.bottomLeft())
                                         : mouse->globalPosition().toPoint());
    return true;
}

} // namespace norvale
