#pragma once

#include <QWidget>

#include <functional>

namespace norvale {

// Wraps a dialog's content so that Enter (or the keypad's Enter) submits and Escape cancels. It
// sees the key presses the focused control inside it passes up: Shift+Enter is left alone so a
// multi-line field can still take a new line, and every other key goes on to the parent.
class KeyboardSubmittable : public QWidget {
    Q_OBJECT
public:
    KeyboardSubmittable(QWidget *child, std::function<void()> onSubmit, std::function<void()> onCancel,
                        QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // True when the key was handled (submit or cancel ran).
    bool _onKey(QKeyEvent *event);

    QWidget *m_child;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onCancel;
};

} // namespace norvale
