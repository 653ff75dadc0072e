/*
 * Turns the shared category, bundle and theme selections into a row of chips and writes taps back
 * to them. A tap only changes a selection; the changed signal then runs refresh, which builds new
 * looks and taps for showChips. What is chosen is not copied here, so a change made elsewhere
 * shows by the same path.
 */
#include "features/pos/presentation/widgets/pos_categories_bar.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/presentation/widgets/pos_palette.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const PosChipBar::Sizes kCategorySizes{40, 52, 140, 64, 80, 200};

} // namespace

PosCategoriesBar::PosCategoriesBar(ProviderContainer &container, QStringList categories, bool showPackagesChip,
                                   bool embedded, QWidget *parent)
    : PosChipBar(kCategorySizes, PosPalette::blue(), PosPalette::blue().darker(125), embedded,
                 container.read(clockProvider).get(), parent),
      m_selected(container.read(selectedMultiCategoriesProvider)), m_packages(container.read(showPackagesModeProvider)),
      m_dark(container.read(posThemeModeProvider)), m_categories(std::move(categories)),
      m_showPackages(showPackagesChip)
{
    setObjectName(u"posCategoriesBar"_s);
    connect(m_selected.get(), &PosSelectionBase::changed, this, &PosCategoriesBar::refresh);
    connect(m_packages.get(), &PosSelectionBase::changed, this, &PosCategoriesBar::refresh);
    connect(m_dark.get(), &PosSelectionBase::changed, this, [this] { setDark(m_dark->value()); });
    // Set before refresh because showChips gives new chips the dark flag held at that moment.
    setDark(m_dark->value());
    refresh();
}

void PosCategoriesBar::setCategories(QStringList categories, bool showPackagesChip)
{
    if (categories == m_categories && showPackagesChip == m_showPackages)
        return;
    m_categories = std::move(categories);
    m_showPackages = showPackagesChip;
    refresh();
}

void PosCategoriesBar::tapPackages()
{
    // Flag first: were the categories cleared before it, both selections could be empty in
    // between, the state that marks kAll as selected.
    m_packages->set(true);
    m_selected->set({});
}

void PosCategoriesBar::tapAll()
{
    m_selected->set({});
    m_packages->set(false);
}

void PosCategoriesBar::tapCategory(const QString &category)
{
    m_packages->set(false);
    // With A chosen, tapping B gives A and B; tapping A after that leaves B.
    m_selected->set(toggled(m_selected->value(), category));
}

void PosCategoriesBar::refresh()
{
    const QStringList &chosen = m_selected->value();
    const bool packages = m_packages->value();
    QList<PosFilterChip::Look> looks;
    // Filled in step with looks, since showChips pairs the two by index.
    QList<std::function<void()>> taps;
    if (m_showPackages) {
        looks.append({u"card_giftcard"_s, kPackages, packages, 0, false});
        taps.append([this] { tapPackages(); });
    }
    // With two categories chosen this chip shows clear_all and a badge of 2. Chosen categories
    // that are no longer offered count too.
    looks.append({chosen.isEmpty() ? u"grid_view"_s : u"clear_all"_s, kAll, chosen.isEmpty() && !packages,
                  int(chosen.size()), false});
    taps.append([this] { tapAll(); });
    for (const QString &category : m_categories) {
        const bool selected = chosen.contains(category);
        looks.append({u"category"_s, category, selected, 0, selected && chosen.size() > 1});
        taps.append([this, category] { tapCategory(category); });
    }
    showChips(looks, taps);
}

} // namespace norvale
