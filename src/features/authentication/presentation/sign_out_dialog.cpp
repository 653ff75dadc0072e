/*
 * Signs out at once when no record waits to be sent, and otherwise asks first through a dialog.
 * From the dialog a person can send the records, sign out in two steps without sending them, or
 * cancel. m_waiting and m_confirming together determine the text that showWaiting writes.
 * m_decided lets only the first outcome through, so decided is emitted at most once for each
 * dialog.
 */
#include "features/authentication/presentation/sign_out_dialog.h"

#include "core/base/async.h"
#include "features/authentication/application/sign_out_check.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

QString SignOutDialog::waitingText(int count)
{
    return u"في %1 سجل ما انرسل للسحابة بعد."_s.arg(count);
}

QString SignOutDialog::unsentWarning(int count)
{
    return SignOutCheck::unsentWarning(count);
}

SignOutDialog::SignOutDialog(SignOutCheck &check, QWidget *parent) : KitDialog(parent), m_check(&check)
{
    setObjectName(u"signOutDialog"_s);
    setWindowTitle(kTitle);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    m_count = new QLabel(this);
    m_count->setObjectName(u"signOutCount"_s);
    m_count->setStyleSheet(u"font-size:16px; font-weight:bold;"_s);
    m_count->setWordWrap(true);
    column->addWidget(m_count);
    m_note = new QLabel(this);
    m_note->setObjectName(u"signOutNote"_s);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_status = new QLabel(this);
    m_status->setObjectName(u"signOutStatus"_s);
    m_status->setWordWrap(true);
    m_status->setStyleSheet(u"color:#C62828;"_s);
    m_status->hide();
    column->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    m_send = new QPushButton(kSendNow, this);
    m_send->setObjectName(u"signOutSend"_s);
    m_proceed = new QPushButton(kSignOut, this);
    m_proceed->setObjectName(u"signOutProceed"_s);
    m_confirm = new QPushButton(kConfirm, this);
    m_confirm->setObjectName(u"signOutConfirm"_s);
    m_confirm->setStyleSheet(u"color:#C62828; font-weight:bold;"_s);
    m_confirm->hide();
    m_cancel = new QPushButton(kCancel, this);
    m_cancel->setObjectName(u"signOutCancel"_s);
    // No button answers Enter by itself: leaving the shop is never one keystroke away.
    for (QPushButton *button : {m_send, m_proceed, m_confirm, m_cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    connect(m_send, &QPushButton::clicked, this, &SignOutDialog::sendNow);
    connect(m_proceed, &QPushButton::clicked, this, &SignOutDialog::askConfirmation);
    connect(m_confirm, &QPushButton::clicked, this, &SignOutDialog::signOut);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Listens to rejected and not to the cancel button's click, so leaving with Escape is reported
    // as well. The flag is set before the signal, so a slot that closes the dialog again causes no
    // second report.
    connect(this, &QDialog::rejected, this, [this] {
        if (!m_decided) {
            m_decided = true;
            Q_EMIT decided(false);
        }
    });
    m_waiting = m_check->waitingRecords();
    showWaiting();
}

QString SignOutDialog::message() const
{
    return m_count->text();
}

void SignOutDialog::showWaiting()
{
    m_note->setText(unsentWarning(m_waiting));
    // A send that leaves records behind can come before or after the step to confirmation, so the
    // text is built from both members each time and the question survives a new count.
    m_count->setText(m_confirming ? waitingText(m_waiting) + u"\n"_s + kConfirmQuestion : waitingText(m_waiting));
}

void SignOutDialog::sendNow()
{
    if (!m_check)
        return;
    m_status->setText(kSending);
    m_status->setStyleSheet(u"color:#1565C0;"_s);
    m_status->show();
    // Cancel is left out and stays usable, so the dialog can be closed while the sending is still
    // running.
    for (QPushButton *button : {m_send, m_proceed, m_confirm})
        button->setEnabled(false);
    // The lambda captures nothing on purpose: it is destroyed when sendNow returns, and captures
    // would go with it, while parameters are copied into the coroutine's frame. The QPointers
    // become null if the dialog or the check is destroyed during the wait.
    auto send = [](QPointer<SignOutDialog> self, QPointer<SignOutCheck> check) -> QCoro::Task<void> {
        if (!check)
            co_return;
        const int left = co_await check->sendNow();
        if (!self)
            co_return;
        self->m_waiting = left;
        // If the person cancelled during the wait and the dialog still exists, m_decided is
        // already set and signOut returns without doing anything.
        if (left == 0) {
            // Everything is in the cloud: nothing is left to ask about.
            self->signOut();
            co_return;
        }
        self->m_status->setText(kNotAllSent);
        self->m_status->setStyleSheet(u"color:#C62828;"_s);
        for (QPushButton *button : {self->m_send, self->m_proceed, self->m_confirm})
            button->setEnabled(true);
        self->showWaiting();
    };
    startDetached(send(QPointer<SignOutDialog>(this), m_check), u"send before the sign-out"_s);
}

void SignOutDialog::askConfirmation()
{
    // A one-way step: nothing sets m_confirming back, so the confirm button and its question stay
    // until the dialog closes.
    m_confirming = true;
    m_proceed->hide();
    m_confirm->show();
    showWaiting();
}

void SignOutDialog::signOut()
{
    if (m_decided || !m_check)
        return;
    // Set before the signal and before accept(), so that whatever a slot does in answer, a reject
    // or a second call finds the decision taken.
    m_decided = true;
    // The task belongs to the check and not to the dialog, which closes right after starting it.
    startDetached(m_check->signOut(), u"sign-out"_s);
    Q_EMIT decided(true);
    accept();
}

void requestSignOut(SignOutCheck &check, QWidget *context)
{
    // No dialog is made for a count of 0, so the person is asked only when something would be left
    // unsent.
    if (check.waitingRecords() == 0) {
        startDetached(check.signOut(), u"sign-out"_s);
        return;
    }
    auto *dialog = new SignOutDialog(check, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the dialog has to outlive this function: it is made on the heap
    // and deletes itself when closed. Its answer is carried out by its own slots, not here.
    dialog->open();
}

} // namespace norvale
