/*
 * Builds a modal right-to-left question that names one brand and offers a cancel and a confirm
 * button. The constructor lays out the message and the buttons and wires their clicks. Nothing is
 * deleted here: the dialog keeps its own copy of the brand, and whoever receives the confirm
 * signal reads the id back from that copy through brand().
 */
#include "features/brands/presentation/brand_delete_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

BrandDeleteDialog::BrandDeleteDialog(const Brand &brand, QWidget *parent)
    : KitDialog(parent), m_brand(brand),
      m_message(new QLabel(u"هل أنت متأكد من حذف العلامة التجارية \""_s + brand.name
                               + u"\"؟\n\nهذا الإجراء لا يمكن التراجع عنه."_s,
                           this)),
      m_delete(new QPushButton(u"امسح"_s, this)), m_cancel(new QPushButton(u"ارجع"_s, this))
{
    setObjectName(u"brandDeleteDialog"_s);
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
    m_message->setObjectName(u"brandDeleteMessage"_s);
    m_message->setProperty("kitRole", u"dialogBody"_s);
    m_message->setWordWrap(true);
    column->addWidget(m_message);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel->setObjectName(u"brandDeleteCancel"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    m_delete->setObjectName(u"brandDeleteConfirm"_s);
    m_delete->setProperty("kitVariant", u"danger"_s);
    actions->addWidget(m_cancel);
    actions->addWidget(m_delete);
    column->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Signal connected to signal: the click is passed on without accept() or close(), so the
    // dialog is still open when the receiver starts its work.
    connect(m_delete, &QPushButton::clicked, this, &BrandDeleteDialog::deleteRequested);
}

} // namespace norvale
