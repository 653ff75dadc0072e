/*
 * Holds the filtered product list for item views and swaps it whole inside a model reset, so
 * attached views drop their old rows before reading new ones.
 */
#include "features/pos/presentation/widgets/pos_products_model.h"

namespace norvale {

void PosProductsModel::setProducts(ProductListView products)
{
    beginResetModel();
    m_products = std::move(products);
    endResetModel();
}

int PosProductsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a product row, which has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_products.size());
}

QVariant PosProductsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_products.size())
        return {};
    const Product &product = m_products.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return product.name;
    if (role == Qt::UserRole)
        return product.id.value_or(QString());
    return {};
}

} // namespace norvale
