/*
 * Shows products as a checkable list and collects the ones picked for printing. A click on a row
 * goes to toggle, which updates the list of chosen ids, the row's check mark and the print button
 * together. Closing with print accepts the dialog, after which chosenProducts turns the ids back
 * into products.
 */
#include "features/inventory/presentation/barcode_multi_select_dialog.h"

#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

BarcodeMultiSelectDialog::BarcodeMultiSelectDialog(QList<Product> withBarcodes, QWidget *parent)
    : KitDialog(u"اختر منتجات لطباعة الباركود"_s, parent), m_products(std::move(withBarcodes))
{
    setObjectName(u"BarcodeMultiSelectDialog"_s);
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setFixedHeight(400);
    m_list->setMinimumWidth(420);
    // Rows are added in the order of m_products, and toggle relies on this: a row number is also
    // the index of its product.
    for (const Product &p : std::as_const(m_products)) {
        auto *item = new QListWidgetItem(p.name + u"\n"_s + p.barcode.value_or(QString()) + u"   •   "_s
                                             + QString::number(p.stock),
                                         m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { toggle(m_list->row(item)); });
    layout->addWidget(m_list);
    auto *row = new QHBoxLayout();
    auto *back = new QPushButton(u"ارجع"_s, this);
    m_print = new QPushButton(MaterialIcons::icon(u"print"_s, Qt::white, 18), QString(), this);
    m_print->setObjectName(u"printButton"_s);
    m_print->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border-radius: 8px; padding: 6px 16px; }"
                           "QPushButton:disabled { background: #90A4AE; }"_s);
    row->addWidget(back);
    row->addStretch();
    row->addWidget(m_print);
    layout->addLayout(row);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_print, &QPushButton::clicked, this, &QDialog::accept);
    refreshPrint();
}

void BarcodeMultiSelectDialog::toggle(int row)
{
    if (row < 0 || row >= m_products.size())
        return;
    const QString id = m_products.at(row).id.value_or(QString());
    QListWidgetItem *item = m_list->item(row);
    // removeAll reports how many entries it removed, so one call both tests for the id and
    // unselects it. The check state is then set from the selection, which stays right even if Qt
    // has already flipped the box on the same click.
    if (m_selection.removeAll(id) > 0) {
        item->setCheckState(Qt::Unchecked);
    } else {
        m_selection.append(id);
        item->setCheckState(Qt::Checked);
    }
    refreshPrint();
}

// The outer loop runs over the selection, which gives the order of choosing; the break takes one
// product per id.
QList<Product> BarcodeMultiSelectDialog::chosenProducts() const
{
    QList<Product> out;
    for (const QString &id : m_selection) {
        for (const Product &p : m_products) {
            if (p.id.value_or(QString()) == id) {
                out.append(p);
                break;
            }
        }
    }
    return out;
}

// Runs at the end of the constructor too, so the button starts with a count of 0 and disabled.
void BarcodeMultiSelectDialog::refreshPrint()
{
    m_print->setText(u"طباعة ("_s + QString::number(m_selection.size()) + u')');
    m_print->setEnabled(!m_selection.isEmpty());
}

} // namespace norvale
