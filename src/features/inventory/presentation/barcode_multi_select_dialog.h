#pragma once

#include "features/products/domain/product.h"
#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace norvale {

// "اختر منتجات لطباعة الباركود": the products that have a barcode, chosen by tapping; the chosen
// ids keep the order they were chosen in (one chosen again after removal moves to the end).
class BarcodeMultiSelectDialog : public KitDialog {
    Q_OBJECT
public:
    BarcodeMultiSelectDialog(QList<Product> withBarcodes, QWidget *parent = nullptr);

    // Taps the row of the product at `row`.
    void toggle(int row);
    const QStringList &selection() const { return m_selection; }
    // The chosen products in the order they were chosen.
    QList<Product> chosenProducts() const;
    QListWidget *list() const { return m_list; }
    QPushButton *printButton() const { return m_print; }

private:
    void refreshPrint();

    QList<Product> m_products;
    QStringList m_selection;
    QListWidget *m_list;
    QPushButton *m_print;
};

} // namespace norvale
