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

void CatalogueSearch::refresh()
{
    const ProductListState &base = m_base->state();
    const QString key = ProductSearchKeys::searchKey(m_query->text());
    if (key.isEmpty() || !base.hasData()) {
        m_hasLast = false;
        m_state = State{base.status, ProductListView(base.products), base.error};
        Q_EMIT changed();
        return;
    }
    // Narrowing the last matches pays while they are few; a broad first letter is scanned again.
    const bool narrows = m_hasLast && m_lastGeneration == m_keys->generation() && key.contains(m_lastKey)
                         && m_lastPositions.size() * 8 < m_keys->products().size();
    QList<qsizetype> positions =
        narrows ? m_keys->positionsContaining(key, m_lastPositions) : m_keys->positionsContaining(key);
    m_lastKey = key;
    m_lastPositions = positions;
    m_lastGeneration = m_keys->generation();
    m_hasLast = true;
    m_state = State{ProductListState::Status::Data, ProductListView(m_keys->products(), std::move(positions)), {}};
    Q_EMIT changed();
}

} // namespace norvale
