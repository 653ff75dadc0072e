/*
 * Collects the distinct values of one product field from the current search result and keeps them
 * until the search changes. A change only drops the kept list and signals; the next value() call
 * builds it again. Categories and brands differ just in the field function given to the class.
 */
#include "features/pos/application/product_facets.h"

#include "features/products/application/catalogue_providers.h"

#include <QSet>

#include <algorithm>

namespace norvale {

ProductFacets::ProductFacets(std::shared_ptr<CatalogueSearch> search, Field field, QObject *parent)
    : QObject(parent), m_search(std::move(search)), m_field(std::move(field))
{
    connect(m_search.get(), &CatalogueSearch::changed, this, [this] {
        m_value.reset();
        Q_EMIT changed();
    });
}

// The reference points into the kept list, so a caller that needs it past the next search change
// must copy it.
const QStringList &ProductFacets::value() const
{
    if (m_value)
        return *m_value;
    QSet<QString> seen;
    const CatalogueSearch::State &searched = m_search->state();
    // Without data the empty list is kept too, until the next change signal drops it.
    if (searched.hasData()) {
        for (qsizetype i = 0; i < searched.products.size(); ++i) {
            const std::optional<QString> &value = m_field(searched.products.at(i));
            if (value && !value->isEmpty())
                seen.insert(*value);
        }
    }
    QStringList sorted(seen.cbegin(), seen.cend());
    // QString's operator< compares UTF-16 code units, the character-code order.
    std::sort(sorted.begin(), sorted.end());
    m_value = std::move(sorted);
    return *m_value;
}

const Provider<ProductFacets> productCategoriesProvider{"productCategoriesProvider", [](ProviderContainer &c) {
    // The function names a reference as its return type: a deduced one would be a copy, and Field
    // would then refer to a temporary.
    return std::make_shared<ProductFacets>(c.read(productsProvider),
                                           [](const Product &p) -> const std::optional<QString> & { return p.category; });
}};

const Provider<ProductFacets> productBrandsProvider{"productBrandsProvider", [](ProviderContainer &c) {
    return std::make_shared<ProductFacets>(c.read(productsProvider),
                                           [](const Product &p) -> const std::optional<QString> & { return p.brand; });
}};

} // namespace norvale
