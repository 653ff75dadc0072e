#pragma once

#include <QColor>
#include <QPushButton>

namespace norvale {

// What a receipt dialog was closed with.
enum class ReceiptChoice { none, preview, print, share, a4, pdf };

// A receipt dialog's large choice: a full-width rounded box lightly tinted in the action's colour,
// with its icon and label; a press anywhere on it chooses it.
class ReceiptOptionButton : public QPushButton {
    Q_OBJECT
public:
    ReceiptOptionButton(const QString &iconName, const QString &label, const QColor &colour,
                        QWidget *parent = nullptr);

    // The preview (blue, eye), print (green, printer) and share (orange) buttons.
    static ReceiptOptionButton *forChoice(ReceiptChoice choice, const QString &label, QWidget *parent);
};

} // namespace norvale

namespace norvale {

// Tells once that a receipt dialog is over: closed with or without a choice, or destroyed with its
// window. A dialog's own finished signal never comes when its window goes first.
class ReceiptDialogWatch : public QObject {
    Q_OBJECT
public:
    explicit ReceiptDialogWatch(QObject *dialog);

Q_SIGNALS:
    void over();
};

} // namespace norvale
