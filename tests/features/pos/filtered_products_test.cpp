// The selling screen's filters, the suggestions, the facets and the shortcut bus.

#include "core/base/app_error.h"
#include "features/pos/application/autocomplete_suggestions.h"
#include "features/pos/application/filtered_products.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/pos_shortcut_bus.h"
#include "features/pos/application/product_facets.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_search_keys.h"
#include "pos_fixtures.h"
#include "shared/features/current_shop_source_provider.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cctype>
#include <functional>
#include <limits>

namespace norvale::test {
namespace {

// Builds a shop of five products, puts it with a hand-set shop state into a provider container,
// and checks what the selling screen derives from it. A table of cases drives the filters: each
// row changes selections through Screen, then the shown ids and the count of active filters are
// compared. Other tests cover a failing catalogue, a changed product, suggestions, facets, key
// presses and starting selections. Several of them read a provider before the change, so they also
// prove that a value follows later choices.
Product item(const QString &id, const QString &name, std::optional<double> retail, std::optional<QString> category,
             std::optional<QString> brand)
{
    Product p = plainProduct(id, 0, 0);
    p.name = name;
    // plainProduct was given a price of 0, so its prices are dropped first. A product without a
    // retail value then has no retail entry at all, which is a different input from a stored 0.
    p.pricesIqd.clear();
    if (retail)
        p.pricesIqd.insert(u"retail"_s, *retail);
    p.category = std::move(category);
    p.brand = std::move(brand);
    return p;
}

// A small shop: groceries, cleaning goods and car parts, newest first.
QList<Product> shelf()
{
    Product filter = item(u"oil-filter"_s, u"فلتر زيت"_s, 18000, u"قطع غيار"_s, u"Toyota"_s);
    filter.partNumber = u"90915-YZZE1"_s;
    // Stored with a space and capitals, while the cases type 04152-yzza1, so a match needs both
    // separators and letter case to be ignored.
    filter.alternateNumbers = {u"04152 YZZA1"_s};
    filter.createdAt = Timestamp::fromIso(u"2026-12-10T09:00:00Z").value();
    Product tea = item(u"tea"_s, u"شاي أحمد"_s, 4500, u"مواد غذائية"_s, u"أحمد"_s);
    tea.isOnSale = true;
    tea.discountPercentage = 10;
    tea.createdAt = Timestamp::fromIso(u"2026-12-01T09:00:00Z").value();
    Product rice = item(u"rice"_s, u"رز بسمتي"_s, 75000, u"مواد غذائية"_s, u"الوزة"_s);
    // The digits hold seven zeros before 17, so the typed part 000001 occurs inside the code and
    // not at its start.
    rice.barcode = u"6281000000017"_s;
    rice.createdAt = Timestamp::fromIso(u"2026-11-20T09:00:00Z").value();
    Product soap = item(u"soap"_s, u"صابون"_s, std::nullopt, u"منظفات"_s, u"أحمد"_s);
    soap.isOnSale = true;
    soap.discountPercentage = 5;
    // Soap is on sale too, but only online, so the discounted filter has to keep tea and drop
    // soap.
    soap.onlineOnlyDiscount = true;
    soap.createdAt = Timestamp::fromIso(u"2026-11-01T09:00:00Z").value();
    Product brush = item(u"brush"_s, u"فرشاة"_s, 50000, std::nullopt, std::nullopt);
    brush.createdAt = Timestamp::fromIso(u"2026-10-01T09:00:00Z").value();
    return {filter, tea, rice, soap, brush};
}

// The selling screen's providers over a fixed catalogue and a shop set by hand.
struct Screen {
    // Both overrides are in place before a test reads a derived provider, so filters, facets and
    // suggestions are built on the fixed data from the start.
    explicit Screen(QList<Product> products, bool autoParts = false)
    {
        ShopAccess access{u"u1"_s, u"u1"_s, {}};
        access.shopFeatures.insert(u"autoPartsCatalog"_s, autoParts);
        shop = std::make_shared<ManualShopSource>(ShopState::of(access));
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(baseProductsProvider, BaseProducts::fixed(std::move(products)));
    }

    QStringList shown() { return ids(container.read(filteredProductsProvider)->state().products); }
    static QStringList ids(const ProductListView &view)
    {
        QStringList result;
        for (qsizetype i = 0; i < view.size(); ++i)
            result.append(view.at(i).id.value_or(QString()));
        return result;
    }
    void type(const QString &text) { container.read(posSearchQueryProvider)->setText(text); }

    ProviderContainer container;
    // Kept beside the container so that a case can change the shop's state after the providers
    // have been read.
    std::shared_ptr<ManualShopSource> shop;
};

struct FilterCase {
    const char *name;
    bool autoParts;
    std::function<void(Screen &)> choose;
    QStringList shown;
    // Counts kinds of filter and not chosen values: two categories with one brand give 2.
    int activeFilters;
};

class FilteredProductsCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilteredProductsCases, KeepsWhatEveryFilterLetsThroughInCatalogueOrder)
{
    const FilterCase &c = GetParam();
    Screen screen(shelf(), c.autoParts);
    // Read before choosing: the values must follow the choices, not only be made from them.
    screen.container.read(filteredProductsProvider);
    screen.container.read(activeFiltersCountProvider);
    c.choose(screen);
    EXPECT_EQ(screen.shown(), c.shown);
    EXPECT_EQ(screen.container.read(activeFiltersCountProvider)->value(), c.activeFilters);
}

// Each row starts from the full shelf. With a maximum of 50000 the prices 18000, 4500, 0 for soap
// and 50000 pass, and 75000 does not; with a minimum of 50000 soap's 0 drops out.
const FilterCase kFilterCases[] = {

        FilterCase{"nothing chosen", false, [](Screen &) {},
                   {u"oil-filter"_s, u"tea"_s, u"rice"_s, u"soap"_s, u"brush"_s}, 0},
        FilterCase{"only a maximum keeps unpriced products as 0", false,
                   [](Screen &s) {
                       s.container.read(priceRangeFilterProvider)
                           ->set({{u"minIQD"_s, 0.0}, {u"maxIQD"_s, 50000.0}});
                   },
                   {u"oil-filter"_s, u"tea"_s, u"soap"_s, u"brush"_s}, 1},
        FilterCase{"a minimum alone, bounds included", false,
                   [](Screen &s) { s.container.read(priceRangeFilterProvider)->set({{u"minIQD"_s, 50000.0}}); },
                   {u"rice"_s, u"brush"_s}, 1},
        FilterCase{"two categories and a brand", false,
                   [](Screen &s) {
                       // Values within one selection widen it and separate selections narrow it:
                       // tea and soap lie in different categories and pass because both carry the
                       // chosen brand, while rice fails on its brand.
                       s.container.read(selectedMultiCategoriesProvider)->set({u"مواد غذائية"_s, u"منظفات"_s});
                       s.container.read(selectedBrandsProvider)->set({u"أحمد"_s});
                   },
                   {u"tea"_s, u"soap"_s}, 2},
        FilterCase{"discounted only leaves out discounts of the online store", false,
                   [](Screen &s) { s.container.read(showDiscountedOnlyProvider)->set(true); }, {u"tea"_s}, 1},
        FilterCase{"a creation window, both ends included", false,
                   [](Screen &s) {
                       // The start is written at +03:00 and equals 09:00 UTC, when rice was
                       // created; the end equals the oil filter's creation time. Both stay only if
                       // instants are compared and the bounds are included.
                       s.container.read(dateRangeFilterProvider)
                           ->set({{u"startDate"_s, QDateTime::fromString(u"2026-11-20T12:00:00+03:00"_s, Qt::ISODate)},
                                  {u"endDate"_s, QDateTime::fromString(u"2026-12-10T09:00:00Z"_s, Qt::ISODate)}});
                   },
                   {u"oil-filter"_s, u"tea"_s, u"rice"_s}, 1},
        FilterCase{"the search text with a category", false,
                   [](Screen &s) {
                       s.type(u"شاي"_s);
                       s.container.read(selectedMultiCategoriesProvider)->set({u"مواد غذائية"_s});
                   },
                   {u"tea"_s}, 1},
        FilterCase{"a barcode part", false, [](Screen &s) { s.type(u"000001"_s); }, {u"rice"_s}, 0},
        FilterCase{"a part number written with other separators, auto parts on", true,
                   [](Screen &s) { s.type(u"04152-yzza1"_s); }, {u"oil-filter"_s}, 0},
        FilterCase{"the same part number with auto parts off", false, [](Screen &s) { s.type(u"04152-yzza1"_s); },
                   {}, 0},
        FilterCase{"auto parts on but the shop is loading again", true,
                   [](Screen &s) {
                       // The shop loses its loaded state before the text is typed, so the auto
                       // parts flag given at the start no longer opens the part number search.
                       s.shop->setShopState(ShopState::loading());
                       s.type(u"04152-yzza1"_s);
                   },
                   {}, 0},
        FilterCase{"auto parts on, a part number and a brand that excludes it", true,
                   [](Screen &s) {
                       // Typed without a separator, the number would find the oil filter, whose
                       // brand is Toyota. The brand choice then removes it, so a part number match
                       // does not bypass the other filters.
                       s.type(u"90915yzze1"_s);
                       s.container.read(selectedBrandsProvider)->set({u"أحمد"_s});
                   },
                   {}, 1}};

INSTANTIATE_TEST_SUITE_P(FilteredProductsTest, FilteredProductsCases, ::testing::ValuesIn(kFilterCases), caseName<FilterCase>);

TEST(FilteredProductsTest, PassesTheCatalogueLoadingOrFailureThrough)
{
    ProviderContainer container;
    auto shop = std::make_shared<ManualShopSource>(ShopState::of(ShopAccess{u"u1"_s, u"u1"_s, {}}));
    container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
    container.overrideWithValue(baseProductsProvider,
                                std::make_shared<BaseProducts>(*shop, [](const QString &) -> std::shared_ptr<ListDeltaStream<Product>> {
                                    // The return type is spelled out above because a lambda that
                                    // only throws would be deduced to return void, which does not
                                    // fit a factory that has to give a stream.
                                    throw AppError(u"no stream"_s);
                                }));
    // A filter is chosen so that the error must also come through where products would be
    // filtered.
    container.read(selectedBrandsProvider)->set({u"أحمد"_s});
    const auto filtered = container.read(filteredProductsProvider);
    EXPECT_EQ(filtered->state().status, ProductListState::Status::Error);
    EXPECT_TRUE(filtered->state().products.isEmpty());
    EXPECT_TRUE(container.read(productCategoriesProvider)->value().isEmpty());
    // Text is typed first because an empty search gives no suggestions anyway; here the list is
    // empty because the catalogue failed.
    container.read(posSearchQueryProvider)->setText(u"شاي"_s);
    EXPECT_TRUE(container.read(autocompleteSuggestionsProvider)->value().isEmpty());
}

TEST(FilteredProductsTest, FollowsAChangedProductOfTheCatalogue)
{
    Screen screen(shelf());
    screen.container.read(selectedMultiCategoriesProvider)->set({u"منظفات"_s});
    ASSERT_EQ(screen.shown(), QStringList{u"soap"_s});
    QList<Product> next = shelf();
    next[4].category = u"منظفات"_s;  // the brush moves to cleaning goods
    QSignalSpy changed(screen.container.read(filteredProductsProvider).get(), &FilteredProducts::changed);
    screen.container.read(baseProductsProvider)->setFixedList(next, ListChanges{false, {}, {{u"brush"_s, 4, 4}}, {}});
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(screen.shown(), (QStringList{u"soap"_s, u"brush"_s}));
}

TEST(AutocompleteSuggestionsTest, FiveDistinctNamesInCatalogueOrderFromNameMatchesOnly)
{
    // Eight products match "شاي" by name, three of them repeating a name; one more only by barcode.
    const QStringList names{u"شاي أحمد"_s, u"شاي الوزة"_s, u"شاي أحمد"_s, u"شاي ليبتون"_s,
                            u"شاي الوزة"_s, u"شاي أحمد"_s, u"شاي الكبوس"_s, u"شاي محمود"_s};
    QList<Product> products;
    for (qsizetype i = 0; i < names.size(); ++i)
        products.append(item(u"t"_s + QString::number(i), names[i], 1000, std::nullopt, std::nullopt));
    // Its name lacks the typed word and only the barcode has it. Put first in the catalogue below,
    // it would head the suggestions if barcode matches counted.
    Product coded = item(u"coded"_s, u"قهوة"_s, 1000, std::nullopt, std::nullopt);
    coded.barcode = u"شاي-0001"_s;
    products.prepend(coded);
    Screen screen(products);
    const auto suggestions = screen.container.read(autocompleteSuggestionsProvider);
    EXPECT_TRUE(suggestions->value().isEmpty()) << "nothing typed";
    screen.type(u"شاي"_s);
    // Repeats are dropped at their later places, so the names at positions 0, 1, 3, 6 and 7
    // remain.
    EXPECT_EQ(suggestions->value(),
              (QStringList{u"شاي أحمد"_s, u"شاي الوزة"_s, u"شاي ليبتون"_s, u"شاي الكبوس"_s, u"شاي محمود"_s}));
    screen.type(u"  "_s);
    EXPECT_TRUE(suggestions->value().isEmpty()) << "blank text";
}

TEST(ProductFacetsTest, DistinctNonEmptyValuesOfTheSearchedProductsSorted)
{
    QList<Product> products = shelf();
    // Its name matches the later search, so its empty category and brand must be left out both
    // before and after typing.
    products.append(item(u"empty"_s, u"شاي فارغ"_s, 1000, u""_s, u""_s));
    Screen screen(products);
    const auto categories = screen.container.read(productCategoriesProvider);
    const auto brands = screen.container.read(productBrandsProvider);
    // The two names that start with م are ordered by their second letter, ن before و. The
    // groceries category appears once though tea and rice share it, and the brush adds nothing.
    EXPECT_EQ(categories->value(), (QStringList{u"قطع غيار"_s, u"منظفات"_s, u"مواد غذائية"_s}));
    EXPECT_EQ(brands->value(), (QStringList{u"Toyota"_s, u"أحمد"_s, u"الوزة"_s}));
    QSignalSpy changed(categories.get(), &ProductFacets::changed);
    // Two products match by name, tea and the one with empty fields, so one value remains in each
    // list.
    screen.type(u"شاي"_s);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(categories->value(), QStringList{u"مواد غذائية"_s});
    EXPECT_EQ(brands->value(), QStringList{u"أحمد"_s});
}

TEST(PosShortcutBusTest, EveryPressIsAnEventAlsoTheSameKeyTwice)
{
    PosShortcutBus bus;
    EXPECT_FALSE(bus.value());
    QSignalSpy fired(&bus, &PosShortcutBus::fired);
    // Two identical presses must give two signals. The view mode selection below keeps quiet when
    // the same value is set again, so a provider of that kind could not carry repeated keys.
    bus.fire(PosShortcut::parkCart);
    bus.fire(PosShortcut::parkCart);
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired[1][0].value<PosShortcutEvent>().shortcut, PosShortcut::parkCart);
    ASSERT_TRUE(bus.value());
    EXPECT_EQ(bus.value()->shortcut, PosShortcut::parkCart);
    EXPECT_EQ(toString(PosShortcut::showSavedCarts), u"PosShortcut.showSavedCarts"_s);
}

TEST(PosSelectionTest, TheScreensSharedChoicesStartAsTheSellingScreenExpects)
{
    ProviderContainer c;
    EXPECT_EQ(c.read(posViewModeProvider)->value(), u"grid"_s);
    EXPECT_FALSE(c.read(posThemeModeProvider)->value());
    EXPECT_EQ(c.read(posSelectedPriceTypeProvider)->value(), u"retail"_s);
    EXPECT_EQ(c.read(posDisplayCurrencyProvider)->value(), u"IQD"_s);
    EXPECT_FALSE(c.read(showPackagesModeProvider)->value());
    EXPECT_FALSE(c.read(activeCategoryProvider)->value());
    EXPECT_FALSE(priceRangeIsActive(c.read(priceRangeFilterProvider)->value()));
    // Setting the same value again tells nobody.
    QSignalSpy changed(c.read(posViewModeProvider).get(), &PosSelectionBase::changed);
    // The mode is already grid, so this call stays silent and only the change to list is counted.
    c.read(posViewModeProvider)->set(u"grid"_s);
    c.read(posViewModeProvider)->set(u"list"_s);
    EXPECT_EQ(changed.size(), 1);
}

} // namespace
} // namespace norvale::test
