/*
 * Builds the modal question shown before a transaction is deleted for good: a title, a warning
 * that it can't be undone, and two buttons. It deletes nothing itself; the buttons only end the
 * dialog with accept() or reject(), and whoever opened it acts on the result.
 */
#include "features/sync/presentation/dead_letter_delete_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

DeadLetterDeleteDialog::DeadLetterDeleteDialog(QWidget *parent)
    : KitDialog(parent), m_delete(new QPushButton(u"حذف"_s)), m_back(new QPushButton(u"ارجع"_s))
{
    setObjectName(u"deadLetterDeleteDialog"_s);
    setWindowTitle(u"🗑️ تأكيد الحذف"_s);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(u"🗑️ تأكيد الحذف"_s);
    title->setStyleSheet(u"font-weight:bold; font-size:16px;"_s);
    layout->addWidget(title);
    auto *text = new QLabel(u"هل أنت متأكد من حذف هذه المعاملة نهائياً؟ لا يمكن التراجع عن هذا الإجراء."_s);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back->setProperty("kitVariant", u"textGrey"_s);
    m_delete->setProperty("kitVariant", u"danger"_s);
    // Deleting is the one that can't be undone: it is never the default of an Enter press.
    m_delete->setAutoDefault(false);
    // Enter presses this button, so a stray key keeps the transaction. An auto-default delete
    // button would take over as the default on gaining focus.
    m_back->setDefault(true);
    buttons->addWidget(m_back);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace norvale
