/*
 * Recomputes the selling screen's product list whenever the catalogue search, the current shop or
 * a filter selection changes. refresh passes on a search without data, otherwise gathers the
 * filters into a Narrowing and applies it to the search's matches. With a search text in a shop
 * that has the parts catalogue on, it walks the whole list instead. Results are views made of
 * positions in a source list, so their order follows that list.
 */
#include "features/pos/application/filtered_products.h"

#include "features/products/application/catalogue_providers.h"
#include "features/products/application/part_number_matcher.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/shop_date_utils.h"

#include <QSet>

#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The filters other than the search text, read once per refresh.
struct Narrowing {
    QSet<QString> categories;
    QSet<QString> brands;
    bool priceActive = false;
    double minimum = 0;
    double maximum = std::numeric_limits<double>::infinity();
    bool discountedOnly = false;
    std::optional<Timestamp> start;
    // Exclusive: the Iraq midnight after the chosen end day.
    std::optional<Timestamp> end;

    // True when passes would accept every product, which lets refresh hand on the matches without
    // walking them.
    bool isEmpty() const
    {
        return categories.isEmpty() && brands.isEmpty() && !priceActive && !discountedOnly && !start && !end;
    }

    bool passes(const Product &product) const
    {
        // Choices within one filter are alternatives, while the separate filters must hold
        // together. A product without a category fails as soon as a category is chosen; brands
        // work the same way.
        if (!categories.isEmpty() && !(product.category && categories.contains(*product.category)))
            return false;
        if (!brands.isEmpty() && !(product.brand && brands.contains(*product.brand)))
            return false;
        if (priceActive) {
            const double retail = product.retailPriceIqd();
            // Both bounds are inclusive: with 1000 to 5000, a product at exactly 5000 stays.
            if (retail < minimum || retail > maximum)
                return false;
        }
        // A discount marked online-only doesn't count as a discount at the till.
        if (discountedOnly && !(product.isOnSale && !product.onlineOnlyDiscount))
            return false;
        if (start && product.createdAt < *start)
            return false;
        // Strictly before the end: with 10 March chosen as both start and end, the range runs from
        // Iraq midnight on the 10th up to, but not including, midnight on the 11th.
        if (end && !(product.createdAt < *end))
            return false;
        return true;
    }
};

// A chosen date stands for its whole Iraq-time day: the range runs from the start of the first
// day to the end of the last, so a product added late on the end day is kept, and a machine set
// to another zone moves neither end.
std::optional<Timestamp> dayStartOf(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(ShopDateUtils::toIraqTime(*date)));
}

std::optional<Timestamp> dayEndOf(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(*date));
}

} // namespace

FilteredProducts::FilteredProducts(Inputs inputs, QObject *parent) : QObject(parent), m_in(std::move(inputs))
{
    // The catalogue search answers every change of the list and of the text first.
    connect(m_in.search.get(), &CatalogueSearch::changed, this, &FilteredProducts::refresh);
    connect(m_in.shop.get(), &CurrentShopSource::shopStateChanged, this, &FilteredProducts::refresh);
    // The selections hold different value types, so they are connected through their common base
    // and its changed signal.
    for (PosSelectionBase *holder : std::initializer_list<PosSelectionBase *>{
             m_in.categories.get(), m_in.brands.get(), m_in.priceRange.get(), m_in.discountedOnly.get(),
             m_in.dateRange.get()})
        connect(holder, &PosSelectionBase::changed, this, &FilteredProducts::refresh);
    // Fills the state at construction, since the signals report only later changes.
    refresh();
}

FilteredProducts::Inputs FilteredProducts::inputsFrom(ProviderContainer &c)
{
    return Inputs{c.read(productsProvider),           c.read(normalizedProductNamesProvider),
                  c.read(posSearchQueryProvider),     c.read(currentShopSourceProvider),
                  c.read(selectedMultiCategoriesProvider), c.read(selectedBrandsProvider),
                  c.read(priceRangeFilterProvider),   c.read(showDiscountedOnlyProvider),
                  c.read(dateRangeFilterProvider)};
}

bool FilteredProducts::autoPartsCatalog() const
{
    // Until the shop is loaded the part-number search stays off; its arrival triggers refresh,
    // which then picks the other path.
    const ShopState shop = m_in.shop->shopState();
    if (shop.status != LoadStatus::loaded || !shop.shop)
        return false;
    const QVariant flag = shop.shop->shopFeatures.value(u"autoPartsCatalog"_s);
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

void FilteredProducts::refresh()
{
    const CatalogueSearch::State &searched = m_in.search->state();
    if (!searched.hasData()) {
        // Carries the search's loading or failed status and its error text over with an empty
        // list, so products from an earlier refresh don't linger.
        m_state = State{searched.status, ProductListView(), searched.error};
        Q_EMIT changed();
        return;
    }

    Narrowing narrowing;
    for (const QString &category : m_in.categories->value())
        narrowing.categories.insert(category);
    for (const QString &brand : m_in.brands->value())
        narrowing.brands.insert(brand);
    const PriceRangeFilter &range = m_in.priceRange->value();
    narrowing.priceActive = priceRangeIsActive(range);
    // A bound missing from the map leaves that side open: with only minIQD at 5000, everything
    // from 5000 up passes.
    narrowing.minimum = range.value(u"minIQD"_s, 0.0);
    narrowing.maximum = range.value(u"maxIQD"_s, std::numeric_limits<double>::infinity());
    narrowing.discountedOnly = m_in.discountedOnly->value();
    narrowing.start = dayStartOf(m_in.dateRange->value().value(u"startDate"_s));
    narrowing.end = dayEndOf(m_in.dateRange->value().value(u"endDate"_s));

    const QString text = m_in.query->text();
    const QString key = ProductSearchKeys::searchKey(text);
    const ProductListView &matches = searched.products;

    if (!key.isEmpty() && autoPartsCatalog()) {
        // A part number may stand only among a product's part numbers, which the name and barcode
        // keys don't hold: the whole list is looked at.
        const QList<Product> &all = m_in.keys->products();
        // Positions in `all`, collected in ascending order, which keeps the catalogue's order.
        QList<qsizetype> kept;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const Product &product = all[i];
            // The filters run first, so the text and part-number matching is spared for products
            // they already drop.
            if (!narrowing.passes(product))
                continue;
            // The keys are looked up by position, so i must index the list taken from the same
            // ProductSearchKeys; another list could pair a product with a different one's keys.
            if (m_in.keys->matches(i, key) || productMatchesPartIdentifiers(product, key, text))
                kept.append(i);
        }
        m_state = State{ProductListState::Status::Data, ProductListView(all, std::move(kept)), {}};
        Q_EMIT changed();
        return;
    }

    if (narrowing.isEmpty()) {
        m_state = State{ProductListState::Status::Data, matches, {}};
        Q_EMIT changed();
        return;
    }
    QList<qsizetype> kept;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        // i counts within the matches, but the new view is built over their source, so the
        // position is translated: the first match may sit at source position 12, and 12 is what
        // must be stored.
        if (narrowing.passes(matches.at(i)))
            kept.append(matches.sourcePosition(i));
    }
    m_state = State{ProductListState::Status::Data, ProductListView(matches.source(), std::move(kept)), {}};
    Q_EMIT changed();
}

const Provider<FilteredProducts> filteredProductsProvider{"filteredProductsProvider", [](ProviderContainer &c) {
    return std::make_shared<FilteredProducts>(FilteredProducts::inputsFrom(c));
}};

} // namespace norvale
