#pragma once

#include "core/providers/provider_container.h"
#include "features/pos/application/pos_selections.h"
#include "features/products/application/product_list_state.h"
#include "features/products/application/product_list_view.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace norvale {

class CatalogueSearch;
class CurrentShopSource;
class PosSearchQuery;
class ProductSearchKeys;

// The selling screen's product grid: the whole catalogue narrowed by the search text and every
// filter of the selling screen, in catalogue order; while the catalogue loads or after it failed,
// that state. The search text matches a name or barcode as the catalogue's own search does and,
// in a shop with "autoPartsCatalog" on, also a part number written with other separators. It
// starts from the catalogue search's matches, which follow each change of the list, so a
// keystroke or a changed product costs the filters over the matches only.
class FilteredProducts final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<CatalogueSearch> search;
        std::shared_ptr<ProductSearchKeys> keys;
        std::shared_ptr<PosSearchQuery> query;
        std::shared_ptr<CurrentShopSource> shop;
        std::shared_ptr<PosSelection<QStringList>> categories;
        std::shared_ptr<PosSelection<QStringList>> brands;
        std::shared_ptr<PosSelection<PriceRangeFilter>> priceRange;
        std::shared_ptr<PosSelection<bool>> discountedOnly;
        std::shared_ptr<PosSelection<DateRangeFilter>> dateRange;
    };

    struct State {
        ProductListState::Status status = ProductListState::Status::Loading;
        ProductListView products;
        QString error;

        bool hasData() const { return status == ProductListState::Status::Data; }
    };

    explicit FilteredProducts(Inputs inputs, QObject *parent = nullptr);
    // Over the container's catalogue, search text, current shop and selections.
    static Inputs inputsFrom(ProviderContainer &container);

    const State &state() const { return m_state; }

Q_SIGNALS:
    void changed();

private:
    void refresh();
    bool autoPartsCatalog() const;

    Inputs m_in;
    State m_state;
};

extern const Provider<FilteredProducts> filteredProductsProvider;

} // namespace norvale
