#pragma once

#include <QKeyEvent>

namespace norvale {

// The keys that would leave a page: a gate page that can't be left takes them and does nothing.
inline bool swallowBackKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Back:
        event->accept();
        return true;
    default:
        return false;
    }
}

} // namespace norvale
