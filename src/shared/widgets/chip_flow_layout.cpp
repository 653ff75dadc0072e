/*
 * Arranges items in wrapping rows and works out the height they need at a given width. `arrange`
 * does both jobs: `heightForWidth` runs it to measure only, and `setGeometry` runs it to move the
 * items, so the measured height and the placement follow the same wrapping rules. Items that
 * report themselves empty take neither room nor spacing.
 */
#include "shared/widgets/chip_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace norvale {

ChipFlowLayout::ChipFlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ChipFlowLayout::~ChipFlowLayout()
{
    // The layout owns its items; one removed through `takeAt` has left the list and belongs to the
    // caller.
    qDeleteAll(m_items);
}

void ChipFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int ChipFlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem *ChipFlowLayout::itemAt(int index) const
{
    // `value` yields null for an index out of range, which is how Qt's loops over a layout find
    // its end.
    return m_items.value(index);
}

QLayoutItem *ChipFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations ChipFlowLayout::expandingDirections() const
{
    return {};
}

bool ChipFlowLayout::hasHeightForWidth() const
{
    return true;
}

int ChipFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize ChipFlowLayout::minimumSize() const
{
    // As narrow as the widest single item: everything else wraps.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize ChipFlowLayout::sizeHint() const
{
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void ChipFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ChipFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QWidget *owner = parentWidget();
    const bool rightToLeft = owner ? owner->isRightToLeft() : false;
    int offset = 0;  // from the leading edge
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut down to it, so it fills a row of its own. The lower
        // bound of 1 keeps the width positive when the margins use up the area.
        const QSize size = item->sizeHint().boundedTo(QSize(std::max(1, area.width()), item->maximumSize().height()));
        // The first item of a row never wraps. In 200 pixels with spacing 8, chips 90, 90 and 60
        // wide put two in the first row (188) and wrap the third, as 188 + 8 + 60 is 256.
        if (offset > 0 && offset + m_horizontalSpacing + size.width() > area.width()) {
            offset = 0;
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        if (offset > 0)
            offset += m_horizontalSpacing;
        if (apply) {
            // `right()` is the last pixel inside the area, hence the 1: in an area from 0 to 199,
            // a first chip 60 wide starts at 140.
            const int x = rightToLeft ? area.right() + 1 - offset - size.width() : area.x() + offset;
            item->setGeometry(QRect(QPoint(x, y), size));
        }
        offset += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    // `y` already lies below the top margin, so only the bottom one is added. Without visible
    // items the result is the two margins.
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace norvale
