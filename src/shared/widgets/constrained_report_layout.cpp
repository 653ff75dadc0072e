/*
 * Keeps one child within a maximum width and centres it in the space available. Each resize goes
 * through `placeChild`, which takes this widget's own width as the limit, or the window's width
 * when a sideways scrolling area sets none. `childWidthFor` then applies the maximum.
 */
#include "shared/widgets/constrained_report_layout.h"

#include "shared/theme/unified_responsive.h"

#include <QAbstractScrollArea>
#include <QScrollArea>

#include <optional>

namespace norvale {

namespace {

// A scroll area that scrolls sideways and does not fit its content to its width leaves the width
// unbounded.
bool inUnboundedWidth(const QWidget *w)
{
    const QWidget *viewport = w->parentWidget();
    if (!viewport)
        return false;
    // A scroll area's content is a child of its viewport, so the area itself is two parents up.
    const auto *area = qobject_cast<const QScrollArea *>(viewport->parentWidget());
    return area && area->widget() == w && !area->widgetResizable()
           && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

} // namespace

ConstrainedReportLayout::ConstrainedReportLayout(QWidget *child, QWidget *parent, int maxWidth)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth)
{
    if (child)
        child->setParent(this);
}

int ConstrainedReportLayout::childWidthFor(std::optional<int> availableWidth) const
{
    const int available = availableWidth ? *availableWidth : static_cast<int>(UnifiedResponsive::windowWidth(this));
    return std::min(m_maxWidth, available);
}

QSize ConstrainedReportLayout::sizeHint() const
{
    if (!m_child)
        return {0, 0};
    const QSize hint = m_child->sizeHint();
    // The height is asked for at the capped width, since wrapped content grows taller when
    // narrowed.
    const int w = std::min(m_maxWidth, hint.width());
    return {w, m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : hint.height()};
}

QSize ConstrainedReportLayout::minimumSizeHint() const
{
    return m_child ? QSize(0, m_child->minimumSizeHint().height()) : QSize(0, 0);
}

void ConstrainedReportLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}

void ConstrainedReportLayout::placeChild()
{
    if (!m_child)
        return;
    const std::optional<int> available = inUnboundedWidth(this) ? std::nullopt : std::optional<int>(width());
    const int w = childWidthFor(available);
    const int h = m_child->hasHeightForWidth() ? std::max(height(), m_child->heightForWidth(w)) : height();
    // At a width of 1600 and a maximum of 1200, the child starts at 200.
    const int x = available ? (width() - w) / 2 : 0;
    m_child->setGeometry(std::max(0, x), 0, w, h);
    // Widening this widget gives the scroll area something to scroll. The resize brings control
    // back here with the width equal to `w`, so it does not repeat.
    if (!available && width() < w)
        resize(w, height());
}

} // namespace norvale
