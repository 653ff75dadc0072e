#include "features/suppliers/presentation/supplier_comparison_screen.h"

using namespace Qt::StringLiterals;

namespace norvale {

SupplierComparisonScreen::SupplierComparisonScreen(const Product &product, QWidget *parent)
    : PlaceholderScreen(kTitle + u" — "_s + product.name, parent), m_product(product)
{
    setObjectName(u"SupplierComparisonScreen"_s);
}

} // namespace norvale
