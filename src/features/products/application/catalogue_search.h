#pragma once

#include "features/products/application/product_list_state.h"

#include <QObject>
#include <QString>

#include <memory>

namespace norvale {

class BaseProducts;
class PosSearchQuery;
class ProductSearchKeys;

// The catalogue filtered by the point-of-sale search text: the list the till, its scan and the
// brand screen read. The text and the names are compared through their search keys (alef forms
// unified, harakat dropped, lower case), barcodes in lower case; both match anywhere inside.
class CatalogueSearch : public QObject {
    Q_OBJECT
public:
    CatalogueSearch(std::shared_ptr<BaseProducts> base, std::shared_ptr<ProductSearchKeys> keys,
                    std::shared_ptr<PosSearchQuery> query, QObject *parent = nullptr);
    ~CatalogueSearch() override;

    // The base list's state when the text is empty once normalised (loading, failed or every
    // product); otherwise the matching products in the base list's order.
    const ProductListState &state() const { return m_state; }

    // The products of `keys` whose name key or barcode key contains the search key of `text`.
    static QList<Product> filter(const ProductSearchKeys &keys, const QString &text);

Q_SIGNALS:
    void changed();

private:
    void refresh();

    std::shared_ptr<BaseProducts> m_base;
    std::shared_ptr<ProductSearchKeys> m_keys;
    std::shared_ptr<PosSearchQuery> m_query;
    ProductListState m_state;
};

} // namespace norvale
