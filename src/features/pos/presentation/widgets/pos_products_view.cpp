/*
 * Places product cells by arithmetic, paints those on screen and turns mouse input into taps and
 * add presses. Column count and cell height come from the viewport width and the two mode flags,
 * and painting, hit testing and the scroll range are worked out from them on demand, so no
 * per-cell layout is stored. Whatever changes those inputs has to run updateGeometries and
 * repaint. Hover and list mode are passed on to the delegate, and each paint ends by announcing a
 * wider range of rows for preparation.
 */
#include "features/pos/presentation/widgets/pos_products_view.h"

#include "features/pos/presentation/widgets/product_card.h"
#include "features/pos/presentation/widgets/product_card_delegate.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace norvale {

PosProductsView::PosProductsView(QWidget *parent) : QAbstractItemView(parent)
{
    setObjectName(QStringLiteral("posProductsView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
}

void PosProductsView::setListMode(bool list)
{
    if (m_list == list)
        return;
    m_list = list;
    // Only a delegate already installed is told. A later call with the same mode returns early
    // above, so the delegate has to be set before the mode changes.
    if (auto *delegate = qobject_cast<ProductCardDelegate *>(itemDelegate()))
        delegate->setListMode(list);
    updateGeometries();
    viewport()->update();
}

void PosProductsView::setNarrowScreen(bool narrow)
{
    if (m_narrow == narrow)
        return;
    m_narrow = narrow;
    updateGeometries();
    viewport()->update();
}

PosGridShape PosProductsView::shape() const
{
    if (m_list)
        return {1, 1.0};
    return posProductsGridShape(viewport()->width(), m_narrow);
}

int PosProductsView::cellHeight() const
{
    if (m_list)
        return kListRowHeight;
    const PosGridShape s = shape();
    const double width = double(viewport()->width()) / s.columns;
    // For example, a viewport of 1000 in 4 columns gives cells 250 wide, and an aspect of 0.8
    // makes them 312 high. The floor of 1 matters because indexAt and rowsNear divide by this
    // height, even while the viewport has no width yet.
    return std::max(1, int(std::floor(width / s.aspect)));
}

int PosProductsView::rowCountOfCells() const
{
    const int count = model() ? model()->rowCount() : 0;
    const int columns = shape().columns;
    // Rounds up, so a partly filled last line still counts: 10 products in 4 columns need 3 lines.
    return (count + columns - 1) / columns;
}

QRect PosProductsView::cellRect(int row) const
{
    const PosGridShape s = shape();
    const int line = row / s.columns;
    const int column = row % s.columns;
    const int width = viewport()->width() / s.columns;
    const int height = cellHeight();
    // The first cell of a line sits at the reading side.
    const int x = layoutDirection() == Qt::RightToLeft ? viewport()->width() - (column + 1) * width : column * width;
    // Subtracting the scroll offset turns the content position into viewport coordinates, the ones
    // mouse events and the painter use.
    return QRect(x, line * height - verticalOffset(), width, height);
}

void PosProductsView::reset()
{
    // The base class drops its own state for the old rows first; the scroll range is then computed
    // from the new row count.
    QAbstractItemView::reset();
    updateGeometries();
}

QRect PosProductsView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    return cellRect(index.row());
}

QRect PosProductsView::addButtonRect(int row) const
{
    const QRect cell = cellRect(row);
    if (m_list)
        return ProductCard::rowGeometry(cell, layoutDirection()).addButton;
    bool tablet = false;
    if (auto *delegate = qobject_cast<ProductCardDelegate *>(itemDelegate()))
        tablet = delegate->isTablet();
    return ProductCard::geometry(cell, tablet).addButton;
}

void PosProductsView::scrollTo(const QModelIndex &index, ScrollHint)
{
    if (!index.isValid())
        return;
    const QRect rect = visualRect(index);
    // Scrolls by just the part that sticks out, above or below, so a cell already in view does not
    // move.
    if (rect.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top());
    else if (rect.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.bottom() - viewport()->height());
}

QModelIndex PosProductsView::indexAt(const QPoint &point) const
{
    if (!model() || viewport()->width() <= 0)
        return {};
    const PosGridShape s = shape();
    const int width = viewport()->width() / s.columns;
    const int line = (point.y() + verticalOffset()) / cellHeight();
    int column = point.x() / std::max(1, width);
    if (layoutDirection() == Qt::RightToLeft)
        column = s.columns - 1 - column;
    if (column < 0 || column >= s.columns || point.y() + verticalOffset() < 0)
        return {};
    // Points in the empty places after the last product give a row past the end and return an
    // invalid index.
    const int row = line * s.columns + column;
    if (row < 0 || row >= model()->rowCount())
        return {};
    return model()->index(row, 0);
}

QModelIndex PosProductsView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return currentIndex();
}

int PosProductsView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void PosProductsView::updateGeometries()
{
    // The range covers the content beyond one viewport height and is 0 when everything fits.
    // Setting it can show or hide the scroll bar, which changes the viewport width and brings
    // control back here through resizeEvent.
    const int content = rowCountOfCells() * cellHeight() + (m_narrow ? kNarrowBottomSpace : 0);
    verticalScrollBar()->setSingleStep(std::max(20, cellHeight() / 4));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    QAbstractItemView::updateGeometries();
}

std::pair<int, int> PosProductsView::rowsNear(int distance) const
{
    if (!model() || model()->rowCount() == 0)
        return {0, -1};
    const int height = cellHeight();
    const int columns = shape().columns;
    const int top = std::max(0, verticalOffset() - distance);
    const int bottom = verticalOffset() + viewport()->height() + distance;
    const int first = (top / height) * columns;
    // One line beyond the bottom is included, then cut to the last product. With 4 columns, cells
    // 200 high, offset 450, viewport height 600 and distance 0, the rows are 8 to 23. An empty
    // model gives 0 to -1, so a loop from first to last does nothing.
    const int last = std::min(model()->rowCount() - 1, (bottom / height + 1) * columns - 1);
    return {first, last};
}

void PosProductsView::paintEvent(QPaintEvent *)
{
    if (!model())
        return;
    QPainter painter(viewport());
    auto [first, last] = rowsNear(0);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.direction = layoutDirection();
    for (int row = first; row <= last; ++row) {
        option.rect = cellRect(row);
        // The range from rowsNear may hold a line that lies just outside the viewport; it is
        // skipped here.
        if (!option.rect.intersects(viewport()->rect()))
            continue;
        itemDelegate()->paint(&painter, option, model()->index(row, 0));
    }
    const auto [nearFirst, nearLast] = rowsNear(kPrefetchDistance);
    Q_EMIT painted(nearFirst, nearLast);
}

void PosProductsView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

void PosProductsView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The pressed row and whether the press hit the add button are kept until release, which
    // compares them with where the pointer ends up.
    m_pressed = index.isValid() ? index.row() : -1;
    m_pressedOnAdd = m_pressed >= 0 && addButtonRect(m_pressed).contains(event->position().toPoint());
    event->accept();
}

void PosProductsView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const bool onAdd = row >= 0 && addButtonRect(row).contains(event->position().toPoint());
    const int pressed = m_pressed;
    const bool pressedOnAdd = m_pressedOnAdd;
    m_pressed = -1;
    event->accept();
    // A press that slides to another cell before release is dropped. So is one that starts on the
    // add button and ends on the card, or the reverse, because neither branch below matches.
    if (event->button() != Qt::LeftButton || row < 0 || row != pressed)
        return;
    if (onAdd && pressedOnAdd)
        Q_EMIT addPressed(row);
    else if (!onAdd && !pressedOnAdd)
        Q_EMIT cellTapped(row);
}

void PosProductsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double press is no second add: the first one already put the product
    // in the cart (or opened its dialog), and its release must not do it again.
    m_pressed = -1;
    m_pressedOnAdd = false;
    event->accept();
}

void PosProductsView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setHovered(index.isValid() ? index.row() : -1);
    event->accept();
}

void PosProductsView::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QAbstractItemView::leaveEvent(event);
}

void PosProductsView::setHovered(int row)
{
    // Mouse moves within one cell stop here, so repaints happen only when the hovered row changes;
    // -1 means no row.
    if (m_hovered == row)
        return;
    m_hovered = row;
    if (auto *delegate = qobject_cast<ProductCardDelegate *>(itemDelegate()))
        delegate->setHoveredRow(row);
    viewport()->update();
}

bool PosProductsView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && addButtonRect(index.row()).contains(help->pos()))
            QToolTip::showText(help->globalPos(), ProductCard::kAddTooltip, viewport(), addButtonRect(index.row()));
        else
            QToolTip::hideText();
        // Returning true keeps the base class from handling the tooltip event as well.
        return true;
    }
    return QAbstractItemView::viewportEvent(event);
}

} // namespace norvale
