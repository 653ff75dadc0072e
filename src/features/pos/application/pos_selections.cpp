/*
 * Defines the shared holders behind the selling screen's filters and view settings, and counts how
 * many filter groups narrow the product list. A part of the screen sets a holder, whose change
 * signal reaches the counter; the counter reads its five holders again and announces only a
 * different total. It keeps shared pointers to those holders, so they live at least as long as it
 * does.
 */
#include "features/pos/application/pos_selections.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

const Provider<PosSelection<QStringList>> selectedMultiCategoriesProvider =
    posSelectionProvider("selectedMultiCategoriesProvider", QStringList());
const Provider<PosSelection<std::optional<QString>>> activeCategoryProvider =
    posSelectionProvider("activeCategoryProvider", std::optional<QString>());
const Provider<PosSelection<QStringList>> selectedBrandsProvider = posSelectionProvider("selectedBrandsProvider", QStringList());
const Provider<PosSelection<PriceRangeFilter>> priceRangeFilterProvider = posSelectionProvider(
    "priceRangeFilterProvider",
    PriceRangeFilter{{u"minIQD"_s, 0.0}, {u"maxIQD"_s, std::numeric_limits<double>::infinity()}});
const Provider<PosSelection<bool>> showDiscountedOnlyProvider = posSelectionProvider("showDiscountedOnlyProvider", false);
const Provider<PosSelection<DateRangeFilter>> dateRangeFilterProvider = posSelectionProvider(
    "dateRangeFilterProvider", DateRangeFilter{{u"startDate"_s, std::nullopt}, {u"endDate"_s, std::nullopt}});
const Provider<PosSelection<bool>> showPackagesModeProvider = posSelectionProvider("showPackagesModeProvider", false);
const Provider<PosSelection<QString>> posViewModeProvider = posSelectionProvider("posViewModeProvider", u"grid"_s);
const Provider<PosSelection<bool>> posThemeModeProvider = posSelectionProvider("posThemeModeProvider", false);
const Provider<PosSelection<QString>> posSelectedPriceTypeProvider =
    posSelectionProvider("posSelectedPriceTypeProvider", u"retail"_s);
const Provider<PosSelection<QString>> posDisplayCurrencyProvider = posSelectionProvider("posDisplayCurrencyProvider", u"IQD"_s);

bool priceRangeIsActive(const PriceRangeFilter &range)
{
    // QMap::value gives its second argument for a missing key, so an empty map reads as 0 to
    // infinity and is inactive, while a minimum of 5000 alone is active.
    const double minimum = range.value(u"minIQD"_s, 0.0);
    const double maximum = range.value(u"maxIQD"_s, std::numeric_limits<double>::infinity());
    // A maximum of 0 is finite and counts as a bound.
    return minimum > 0 || std::isfinite(maximum);
}

ActiveFiltersCount::ActiveFiltersCount(ProviderContainer &container, QObject *parent)
    : QObject(parent), m_categories(container.read(selectedMultiCategoriesProvider)),
      m_brands(container.read(selectedBrandsProvider)), m_price(container.read(priceRangeFilterProvider)),
      m_discounted(container.read(showDiscountedOnlyProvider)), m_dates(container.read(dateRangeFilterProvider))
{
    // The holders have different value types, so the loop reaches them through their common base,
    // which carries the signal.
    for (PosSelectionBase *holder : std::initializer_list<PosSelectionBase *>{
             m_categories.get(), m_brands.get(), m_price.get(), m_discounted.get(), m_dates.get()})
        connect(holder, &PosSelectionBase::changed, this, &ActiveFiltersCount::update);
    // Takes in filters set before this counter was made; the connections report only later
    // changes.
    update();
}

void ActiveFiltersCount::update()
{
    const DateRangeFilter &dates = m_dates->value();
    // Each group adds 0 or 1, however much is chosen in it: two brands and a start date without an
    // end date give 2.
    const int value = int(!m_categories->value().isEmpty()) + int(!m_brands->value().isEmpty())
                      + int(priceRangeIsActive(m_price->value())) + int(m_discounted->value())
                      + int(dates.value(u"startDate"_s).has_value() || dates.value(u"endDate"_s).has_value());
    // Swapping one brand for another changes a holder but not the count, so it stops here.
    if (value == m_value)
        return;
    // Stored before the signal, so a listener that calls value() gets the new count.
    m_value = value;
    Q_EMIT changed();
}

const Provider<ActiveFiltersCount> activeFiltersCountProvider{
    "activeFiltersCountProvider", [](ProviderContainer &c) { return std::make_shared<ActiveFiltersCount>(c); }};

} // namespace norvale
