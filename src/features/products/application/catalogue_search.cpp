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

QList<qsizetype> CatalogueSearch::followEdit(const QList<qsizetype> &matches, const ProductSearchKeys::Edit &edit,
                                             QStringView key) const
{
    QList<qsizetype> moved;
    moved.reserve(matches.size() + edit.inserted.size());
    // Positions after what was taken out move up; those after what was put in move down.
    qsizetype out = 0;
    qsizetype in = 0;
    const auto putInUpTo = [&](qsizetype position) {
        while (in < edit.inserted.size() && edit.inserted[in] <= position) {
            if (m_keys->matches(edit.inserted[in], key))
                moved.append(edit.inserted[in]);
            ++in;
        }
    };
    for (qsizetype position : matches) {
        while (out < edit.removed.size() && edit.removed[out] < position)
            ++out;
        if (out < edit.removed.size() && edit.removed[out] == position)
            continue;
        qsizetype kept = position - out;
        // Each product put in at or before the kept one's new place pushes it one further.
        while (in < edit.inserted.size() && edit.inserted[in] <= kept + in) {
            if (m_keys->matches(edit.inserted[in], key))
                moved.append(edit.inserted[in]);
            ++in;
        }
        moved.append(kept + in);
    }
    putInUpTo(m_keys->products().size());
    return moved;
}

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
    // The same text over a list in which a few products changed: the last matches are moved
    // with the list, and only the products put in are tested.
    if (m_hasLast && key == m_lastKey && m_lastGeneration + 1 == m_keys->generation() && m_keys->lastEdit()) {
        m_lastPositions = followEdit(m_lastPositions, *m_keys->lastEdit(), key);
        m_lastGeneration = m_keys->generation();
        m_state = State{ProductListState::Status::Data, ProductListView(m_keys->products(), m_lastPositions), {}};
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
