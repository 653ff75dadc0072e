#pragma once

#include <QWidget>

namespace norvale {

class ProductFormTextField;
class TextController;

// The form's "المخزون" card: the opening stock (read-only once the product exists: stock then
// moves only through counts and purchase orders) and the low-stock threshold. A product with
// variants keeps its stock on its variants, so a notice stands in for the stock field.
class ProductFormInventorySection : public QWidget {
    Q_OBJECT
public:
    ProductFormInventorySection(TextController *stock, TextController *lowStockThreshold, bool editing,
                                bool hasVariants, QWidget *parent = nullptr);

    // Null for a product with variants.
    ProductFormTextField *stockField() const { return m_stock; }
    ProductFormTextField *thresholdField() const { return m_threshold; }
    // The variants notice; null without variants.
    QWidget *variantsNotice() const { return m_notice; }

private:
    ProductFormTextField *m_stock = nullptr;
    ProductFormTextField *m_threshold;
    QWidget *m_notice = nullptr;
};

} // namespace norvale
