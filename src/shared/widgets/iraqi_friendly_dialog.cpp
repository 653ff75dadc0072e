/*
 * Asks a yes/no delete question in the shared dialog frame and turns the answer into an awaitable
 * bool. The buttons only accept or reject the dialog; confirm() waits for the finished signal and
 * compares its code, so any result other than accepted counts as no.
 */
#include "shared/widgets/iraqi_friendly_dialog.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

IraqiFriendlyDialog::IraqiFriendlyDialog(const QString &message, QWidget *parent)
    : KitDialog(u"🗑️ تأكيد الحذف"_s, parent ? parent->window() : nullptr),
      m_message(new QLabel(message)),
      m_yes(new QPushButton(u"نعم، امسح"_s)),
      m_no(new QPushButton(u"لا، خلّيها"_s))
{
    setMinimumWidth(360);
    setMaximumWidth(520);

    // The frame paints the card and its title row (the title carries the bin once: a second one
    // beside it would only repeat the icon).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    outer->addWidget(card);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 8, 24, 12);
    column->setSpacing(14);

    m_message->setParent(card);
    m_message->setProperty("kitRole", u"dialogBody"_s);
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 12, 0, 4);
    actions->setSpacing(8);
    m_yes->setParent(card);
    m_yes->setProperty("kitVariant", u"danger"_s);
    m_yes->setCursor(Qt::PointingHandCursor);
    m_no->setParent(card);
    m_no->setProperty("kitVariant", u"textGrey"_s);
    m_no->setCursor(Qt::PointingHandCursor);
    // Enter must not delete by accident: neither button is the default one.
    m_yes->setAutoDefault(false);
    m_no->setAutoDefault(false);
    actions->addWidget(m_yes);
    actions->addWidget(m_no);
    actions->addStretch();
    column->addLayout(actions);

    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

QCoro::Task<bool> IraqiFriendlyDialog::confirm(QWidget *context, const QString &message)
{
    // The message is a reference, so it must be used before the first suspension, as it is here.
    // The dialog belongs to the context's window and can be destroyed along with it while the
    // coroutine waits; the QPointer then turns null.
    QPointer<IraqiFriendlyDialog> dialog = new IraqiFriendlyDialog(message, context);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    // Deletion is left to the event loop, so the dialog is not destroyed while it may still be
    // emitting its own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return code == QDialog::Accepted;
}

} // namespace norvale
