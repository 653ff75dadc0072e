/*
 * Builds the modal yes-or-no question shown before a product is deleted. The two buttons end the
 * dialog as accepted or rejected, and it deletes nothing itself, so the caller must act on the
 * result.
 */
#include "features/products/presentation/product_delete_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ProductDeleteDialog::ProductDeleteDialog(const QString &message, QWidget *parent)
    : KitDialog(parent), m_message(new QLabel(message, this)), m_delete(new QPushButton(u"امسح"_s, this)),
      m_cancel(new QPushButton(u"ارجع"_s, this))
{
    setObjectName(u"productDeleteDialog"_s);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    setMinimumWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    column->addWidget(title);
    m_message->setObjectName(u"productDeleteMessage"_s);
    m_message->setProperty("kitRole", u"dialogBody"_s);
    // Wrapping lets a long product message grow downwards instead of stretching the dialog
    // sideways.
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    auto *actions = new QHBoxLayout;
    // In the right-to-left direction the stretch fills the right side, which puts both buttons at
    // the left edge with the delete button outermost.
    actions->addStretch();
    m_cancel->setObjectName(u"productDeleteCancel"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    m_delete->setObjectName(u"productDeleteConfirm"_s);
    m_delete->setProperty("kitVariant", u"danger"_s);
    actions->addWidget(m_cancel);
    actions->addWidget(m_delete);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace norvale
