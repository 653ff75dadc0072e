#include "shared/widgets/wheel_focus_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace norvale {

namespace {

// The drop-down or spin box the widget is, or is part of (a spin box's own text field).
QWidget *valueControl(QObject *object)
{
    for (auto *w = qobject_cast<QWidget *>(object); w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

void WheelFocusGuard::install(QApplication *application)
{
    application->installEventFilter(new WheelFocusGuard(application));
}

bool WheelFocusGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && valueControl(w) == w && w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    QWidget *control = valueControl(watched);
    if (!control || control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
        return false;
    // Handed up to the control's holders, as if the control were not there, until one takes it
    // (the page's scroll area).
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QPointF global = wheel->globalPosition();
    for (QWidget *holder = control->parentWidget(); holder; holder = holder->parentWidget()) {
        QWheelEvent passed(holder->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(holder, &passed);
        if (passed.isAccepted() || holder->isWindow())
            break;
    }
    return true;
}

} // namespace norvale
