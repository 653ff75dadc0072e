#pragma once

#include <QObject>

class QApplication;

namespace norvale {

// A drop-down or a spin box turns its value with the mouse wheel only while it has the focus.
// Without the focus, the wheel goes on to what holds it (the page's scroll area), so scrolling a
// long form never changes a closed drop-down it passes over. Such controls also stop taking the
// focus from the wheel itself: a click or Tab gives it.
class WheelFocusGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // One guard for the whole application, living as long as it.
    static void install(QApplication *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace norvale
