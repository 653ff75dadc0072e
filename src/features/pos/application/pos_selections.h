#pragma once

#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// The signal of every selection holder of the selling screen.
class PosSelectionBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

// One selection the selling screen's parts share (a filter, the view, the price tier, the display
// currency): read, watched and replaced by them. `changed` follows every set that changes it.
template<typename T>
class PosSelection final : public PosSelectionBase {
public:
    explicit PosSelection(T start, QObject *parent = nullptr) : PosSelectionBase(parent), m_value(std::move(start)) {}

    const T &value() const { return m_value; }
    void set(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_value;
};

// A run-long selection provider that starts at `start`.
template<typename T>
Provider<PosSelection<T>> posSelectionProvider(const char *name, T start)
{
    return {name, [start](ProviderContainer &) { return std::make_shared<PosSelection<T>>(start); }};
}

// "minIQD" and "maxIQD" of the retail dinar price; an absent minimum counts as 0, an absent
// maximum as no bound.
using PriceRangeFilter = QMap<QString, double>;
// "startDate" and "endDate" of the products' creation, each optional. Each stands for its whole
// Iraq-time calendar day: both days are included.
using DateRangeFilter = QMap<QString, std::optional<QDateTime>>;

// Categories chosen in the category bar; empty: all.
extern const Provider<PosSelection<QStringList>> selectedMultiCategoriesProvider;
// The one category chosen, when exactly one is.
extern const Provider<PosSelection<std::optional<QString>>> activeCategoryProvider;
// Brands chosen; empty: all.
extern const Provider<PosSelection<QStringList>> selectedBrandsProvider;
// Starts at 0 to no bound.
extern const Provider<PosSelection<PriceRangeFilter>> priceRangeFilterProvider;
extern const Provider<PosSelection<bool>> showDiscountedOnlyProvider;
// Starts with neither date.
extern const Provider<PosSelection<DateRangeFilter>> dateRangeFilterProvider;
// The grid shows bundles instead of products.
extern const Provider<PosSelection<bool>> showPackagesModeProvider;
// "grid", "list" or "auto"; starts at "grid".
extern const Provider<PosSelection<QString>> posViewModeProvider;
// Dark appearance of the selling screen; starts off, so the screen opens in the kit's light theme
// like every other screen and the pop-ups it opens.
extern const Provider<PosSelection<bool>> posThemeModeProvider;
// "retail", "wholesale" or "vip": the tier products are added at; starts at "retail".
extern const Provider<PosSelection<QString>> posSelectedPriceTypeProvider;
// "IQD" or "USD": the currency prices are shown in and scanned plain products are added in.
extern const Provider<PosSelection<QString>> posDisplayCurrencyProvider;

// Whether the range narrows anything: a minimum above 0 or a finite maximum.
bool priceRangeIsActive(const PriceRangeFilter &range);

// How many filter groups are active (0 to 5): categories, brands, the price range, discounted
// only, and the date range (either date).
class ActiveFiltersCount final : public QObject {
    Q_OBJECT
public:
    explicit ActiveFiltersCount(ProviderContainer &container, QObject *parent = nullptr);

    int value() const { return m_value; }

Q_SIGNALS:
    void changed();

private:
    void update();

    std::shared_ptr<PosSelection<QStringList>> m_categories;
    std::shared_ptr<PosSelection<QStringList>> m_brands;
    std::shared_ptr<PosSelection<PriceRangeFilter>> m_price;
    std::shared_ptr<PosSelection<bool>> m_discounted;
    std::shared_ptr<PosSelection<DateRangeFilter>> m_dates;
    int m_value = 0;
};

extern const Provider<ActiveFiltersCount> activeFiltersCountProvider;

} // namespace norvale
