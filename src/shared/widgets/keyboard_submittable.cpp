#include "shared/widgets/keyboard_submittable.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace norvale {

KeyboardSubmittable::KeyboardSubmittable(QWidget *child, std::function<void()> onSubmit,
                                         std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_child(child), m_onSubmit(std::move(onSubmit)), m_onCancel(std::move(onCancel))
{
    // The wrapper listens; it never takes the focus from the controls inside it.
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

void KeyboardSubmittable::keyPressEvent(QKeyEvent *event)
{
    if (_onKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KeyboardSubmittable::_onKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A held key repeats its press; a form must not be submitted again by it.
    if (event->isAutoRepeat())
        return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier)
            return false;
        if (m_onSubmit)
            m_onSubmit();
        return true;
    case Qt::Key_Escape:
        if (m_onCancel)
            m_onCancel();
        return true;
    default:
        return false;
    }
}

} // namespace norvale
