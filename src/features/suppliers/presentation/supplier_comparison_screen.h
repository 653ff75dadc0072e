#pragma once

#include "core/presentation/placeholder_screen.h"
#include "features/products/domain/product.h"

namespace norvale {

// Compares the suppliers of one product. Until the purchasing screens build it, it is the
// shell's "قريباً" page under its title and the product's name.
class SupplierComparisonScreen final : public PlaceholderScreen {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("مقارنة الموردين");
    explicit SupplierComparisonScreen(const Product &product, QWidget *parent = nullptr);
    const Product &product() const { return m_product; }

private:
    Product m_product;
};

} // namespace norvale
