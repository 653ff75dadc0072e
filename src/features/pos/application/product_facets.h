#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CatalogueSearch;
struct Product;

// The distinct non-empty values of one product field (the category, the brand) among the products
// the search text lets through, sorted by character codes; empty while the catalogue has no list.
// Made when first read after a change, not at every keystroke: the bars that show them read them
// when they redraw.
class ProductFacets final : public QObject {
    Q_OBJECT
public:
    using Field = std::function<const std::optional<QString> &(const Product &)>;

    ProductFacets(std::shared_ptr<CatalogueSearch> search, Field field, QObject *parent = nullptr);

    const QStringList &value() const;

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<CatalogueSearch> m_search;
    Field m_field;
    mutable std::optional<QStringList> m_value;
};

extern const Provider<ProductFacets> productCategoriesProvider;
extern const Provider<ProductFacets> productBrandsProvider;

} // namespace norvale
