#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace norvale {

class CatalogueSearch;
class PosSearchQuery;
class ProductSearchKeys;

// Up to five product names for the search box: the names, as typed, of the first products in
// catalogue order whose name (not only their barcode) matches the search text; each name once.
// Empty while the text is empty or the catalogue has no list.
class AutocompleteSuggestions final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxSuggestions = 5;

    AutocompleteSuggestions(std::shared_ptr<CatalogueSearch> search, std::shared_ptr<ProductSearchKeys> keys,
                            std::shared_ptr<PosSearchQuery> query, QObject *parent = nullptr);

    const QStringList &value() const { return m_value; }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    std::shared_ptr<CatalogueSearch> m_search;
    std::shared_ptr<ProductSearchKeys> m_keys;
    std::shared_ptr<PosSearchQuery> m_query;
    QStringList m_value;
};

extern const Provider<AutocompleteSuggestions> autocompleteSuggestionsProvider;

} // namespace norvale
