#include "features/products/application/catalogue_search.h"

#include "features/products/application/base_products.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_search_keys.h"

namespace norvale {

CatalogueSearch::CatalogueSearch(std::shared_ptr<BaseProducts> base, std::shared_ptr<ProductSearchKeys> keys,
                                 std::shared_ptr<PosSearchQuery> query, QObject *parent)
    : QObject(parent), m_base(std::move(base)), m_keys(std::move(keys)), m_query(std::move(query))
{
    // The keys follow the base list first, so the filter always reads keys of the current list.
    connect(m_keys.get(), &ProductSearchKeys::updated, this, &CatalogueSearch::refresh);
    connect(m_query.get(), &PosSearchQuery::changed, this, &CatalogueSearch::refresh);
    refresh();
}

CatalogueSearch::~CatalogueSearch() = default;

QList<Product> CatalogueSearch::filter(const ProductSearchKeys &keys, const QString &text)
{
    const QString q = ProductSearchKeys::searchKey(text);
    const QList<Product> &products = keys.products();
    const QList<ProductSearchKeys::Entry> &entries = keys.entries();
    QList<Product> matches;
    for (qsizetype i = 0; i < products.size(); ++i) {
        const ProductSearchKeys::Entry &entry = entries[i];
        if (entry.nameKey.contains(q) || entry.barcodeKey.contains(q))
            matches.append(products[i]);
    }
    return matches;
}

void CatalogueSearch::refresh()
{
    const ProductListState &base = m_base->state();
    if (ProductSearchKeys::searchKey(m_query->text()).isEmpty() || !base.hasData())
        m_state = base;
    else
        m_state = ProductListState::data(filter(*m_keys, m_query->text()));
    Q_EMIT changed();
}

} // namespace norvale
