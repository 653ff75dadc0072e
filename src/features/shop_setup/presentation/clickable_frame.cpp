/*
 * Runs a stored action when the left mouse button is released over the frame.
 */
#include "features/shop_setup/presentation/clickable_frame.h"

#include <QMouseEvent>

namespace norvale {

ClickableFrame::ClickableFrame(std::function<void()> action, QWidget *parent)
    : QFrame(parent), m_action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off before the release cancels the click. The action must be set, since calling an
    // empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_action();
    QFrame::mouseReleaseEvent(event);
}

} // namespace norvale
