/*
 * Keeps a short list of product names in step with the catalogue search. Each change of the search
 * runs refresh, which reads the query text and the matches afresh, builds a new list and signals
 * only when it differs from the one held. The query is read at that moment, not watched itself.
 */
#include "features/pos/application/autocomplete_suggestions.h"

#include "features/products/application/catalogue_providers.h"

namespace norvale {

AutocompleteSuggestions::AutocompleteSuggestions(std::shared_ptr<CatalogueSearch> search,
                                                 std::shared_ptr<ProductSearchKeys> keys,
                                                 std::shared_ptr<PosSearchQuery> query, QObject *parent)
    : QObject(parent), m_search(std::move(search)), m_keys(std::move(keys)), m_query(std::move(query))
{
    connect(m_search.get(), &CatalogueSearch::changed, this, &AutocompleteSuggestions::refresh);
    refresh();
}

void AutocompleteSuggestions::refresh()
{
    QStringList names;
    const QString key = ProductSearchKeys::searchKey(m_query->text());
    const CatalogueSearch::State &searched = m_search->state();
    // An empty key has to stop here, since every text contains the empty one and the first
    // products would all be suggested.
    if (!key.isEmpty() && searched.hasData()) {
        const ProductListView &matches = searched.products;
        // The matches are positions in the keys' list, so each name's key is at hand.
        const bool keyed = matches.positions() && matches.source().constData() == m_keys->products().constData();
        for (qsizetype i = 0; i < matches.size() && names.size() < kMaxSuggestions; ++i) {
            const Product &product = matches.at(i);
            const QString nameKey = keyed ? m_keys->entries().at(matches.sourcePosition(i)).nameKey
                                          : ProductSearchKeys::searchKey(product.name);
            // A match may have come by its barcode alone, so the name is tested again; a repeated
            // name takes none of the places, and the walk goes on for another.
            if (nameKey.contains(key) && !names.contains(product.name))
                names.append(product.name);
        }
    }
    if (names == m_value)
        return;
    m_value = std::move(names);
    Q_EMIT changed();
}

const Provider<AutocompleteSuggestions> autocompleteSuggestionsProvider{
    "autocompleteSuggestionsProvider", [](ProviderContainer &c) {
        return std::make_shared<AutocompleteSuggestions>(c.read(productsProvider), c.read(normalizedProductNamesProvider),
                                                         c.read(posSearchQueryProvider));
    }};

} // namespace norvale
