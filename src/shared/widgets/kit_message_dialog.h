#pragma once

#include "shared/widgets/kit_dialog.h"

#include <QList>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace norvale {

class LoadingSpinner;

// A message, a question or a wait notice in the kit's frame: the window title as the frame's
// title, the text (unless it only repeats the title) and a second paragraph under it, and a row of
// buttons. A button in the accepting role
// closes the dialog accepted, one in the rejecting role rejected; Escape and the frame's close
// button reject. `clickedButton()` tells which button closed it, none for any other way.
//
// A wait notice (`setBusy(true)`) shows a spinner beside the message and can't be closed by the
// person: its owner closes it when the work ends.
class KitMessageDialog : public KitDialog {
    Q_OBJECT
public:
    enum class Role { accept, reject };

    KitMessageDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    QString text() const;
    // A second, plainer paragraph under the text; hidden while empty.
    void setInformativeText(const QString &text);
    QString informativeText() const;
    // An icon before the text.
    void setIconPixmap(const QPixmap &pixmap);

    QPushButton *addButton(const QString &text, Role role);
    QList<QPushButton *> buttons() const { return m_buttons; }
    Role buttonRole(const QAbstractButton *button) const;
    // The button Enter presses; no button is the default one until this is called.
    void setDefaultButton(QPushButton *button);
    QAbstractButton *clickedButton() const { return m_clicked; }

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Ends a wait notice (or any message) as accepted.
    void finish() { done(QDialog::Accepted); }

    QLabel *textLabel() const { return m_text; }
    QLabel *informativeLabel() const { return m_informative; }

    void reject() override;

private:
    QLabel *m_icon;
    QLabel *m_text;
    QLabel *m_informative;
    LoadingSpinner *m_spinner = nullptr;
    QHBoxLayout *m_actions;
    QList<QPushButton *> m_buttons;
    QList<Role> m_roles;
    QAbstractButton *m_clicked = nullptr;
    bool m_busy = false;
};

} // namespace norvale
