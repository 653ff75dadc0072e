/*
 * Keeps its own list of items and rebuilds the grid's cells from it whenever an item is added or a
 * resize changes the column count.
 */
#include "shared/gallery/responsive_grid.h"

#include "shared/theme/unified_responsive.h"

#include <QGridLayout>

namespace norvale {

ResponsiveGrid::ResponsiveGrid(QWidget *parent, int maxColumns)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_maxColumns(maxColumns)
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(16);
}

void ResponsiveGrid::addItem(QWidget *item)
{
    item->setParent(this);
    m_items << item;
    // No resize has set the count yet while it is 0, and relayout divides by it.
    relayout(m_columns > 0 ? m_columns : 1);
}

void ResponsiveGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int wanted = std::min(m_maxColumns, UnifiedResponsive::responsive<int>(this, 1, 2, 3));
    if (wanted != m_columns)
        relayout(wanted);
}

void ResponsiveGrid::relayout(int columns)
{
    m_columns = columns;
    for (QWidget *item : std::as_const(m_items))
        m_grid->removeWidget(item);
    // A QGridLayout does not give up columns it once had, so a third column left stretched would
    // still take space after a change to two.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, 0);
    for (int i = 0; i < m_items.size(); ++i)
        m_grid->addWidget(m_items.at(i), i / columns, i % columns, Qt::AlignTop);
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

} // namespace norvale
