#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace norvale {

class Navigator;

// Goes back one page in `target` (a navigator) or in the navigator that encloses it, when Backspace reaches the target
// unhandled (it never takes the focus). Backspace in an editable text field stays with the field;
// a target off screen or without an enclosing navigator, or with nothing to go back to, ignores
// the key. Key releases and auto-repeats are ignored.
class BackspaceNavigationWrapper : public QObject {
    Q_OBJECT
public:
    BackspaceNavigationWrapper(QWidget *target, bool enabled = true);

    static bool isEditableTextField(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_target;
    bool m_enabled;
};

} // namespace norvale
