#pragma once

#include "features/products/application/product_list_state.h"
#include "features/products/application/product_list_view.h"
#include "features/products/application/product_search_keys.h"

#include <QObject>
#include <QString>

#include <memory>

namespace norvale {

class BaseProducts;
class PosSearchQuery;

// The catalogue filtered by the point-of-sale search text: the list the till, its scan and the
// brand screen read. The text and the names are compared through their search keys (alef forms
// unified, harakat dropped, lower case), barcodes in lower case; both match anywhere inside.
class CatalogueSearch : public QObject {
    Q_OBJECT
public:
    struct State {
        ProductListState::Status status = ProductListState::Status::Loading;
        ProductListView products;
        QString error;

        bool hasData() const { return status == ProductListState::Status::Data; }
    };

    CatalogueSearch(std::shared_ptr<BaseProducts> base, std::shared_ptr<ProductSearchKeys> keys,
                    std::shared_ptr<PosSearchQuery> query, QObject *parent = nullptr);
    ~CatalogueSearch() override;

    // The base list's state when the text is empty once normalised (loading, failed or every
    // product); otherwise the matching products in the base list's order.
    const State &state() const { return m_state; }

Q_SIGNALS:
    void changed();

private:
    void refresh();
    // The matches of `key` in the list before the keys' last edit, moved to the list after it.
    QList<qsizetype> followEdit(const QList<qsizetype> &matches, const ProductSearchKeys::Edit &edit,
                                QStringView key) const;

    std::shared_ptr<BaseProducts> m_base;
    std::shared_ptr<ProductSearchKeys> m_keys;
    std::shared_ptr<PosSearchQuery> m_query;
    State m_state;
    // The last filter: its key and positions, and the keys' generation it was made on. A text
    // that extends it (one more letter typed) only looks among those positions.
    QString m_lastKey;
    QList<qsizetype> m_lastPositions;
    quint64 m_lastGeneration = 0;
    bool m_hasLast = false;
};

} // namespace norvale
