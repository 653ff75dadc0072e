#pragma once

#include "features/products/application/product_list_view.h"

#include <QAbstractListModel>

namespace norvale {

// The filtered product list as an item model: rows are positions in the list, never copies of
// the products, so a new list of 300,000 products is handed over without copying them.
class PosProductsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setProducts(ProductListView products);
    const ProductListView &products() const { return m_products; }
    const Product &productAt(int row) const { return m_products.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    ProductListView m_products;
};

} // namespace norvale
