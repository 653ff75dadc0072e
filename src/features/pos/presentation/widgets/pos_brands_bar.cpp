/*
 * Fills a chip bar with one chip for all brands and then one for each offered brand, and keeps it
 * in step with a shared list of chosen brands. A tap only writes that list; its change signal
 * leads to refresh, which rebuilds the looks and the tap handlers for the base class.
 */
#include "features/pos/presentation/widgets/pos_brands_bar.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/presentation/widgets/pos_palette.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const PosChipBar::Sizes kBrandSizes{36, 60, 140, 60, 72, 180};

} // namespace

PosBrandsBar::PosBrandsBar(ProviderContainer &container, QStringList brands, bool embedded, QWidget *parent)
    : PosChipBar(kBrandSizes, PosPalette::purple(), PosPalette::purple().darker(125), embedded,
                 container.read(clockProvider).get(), parent),
      m_selected(container.read(selectedBrandsProvider)), m_dark(container.read(posThemeModeProvider)),
      m_brands(std::move(brands))
{
    setObjectName(u"posBrandsBar"_s);
    connect(m_selected.get(), &PosSelectionBase::changed, this, &PosBrandsBar::refresh);
    connect(m_dark.get(), &PosSelectionBase::changed, this, [this] { setDark(m_dark->value()); });
    setDark(m_dark->value());
    refresh();
}

void PosBrandsBar::setBrands(QStringList brands)
{
    if (brands == m_brands)
        return;
    m_brands = std::move(brands);
    refresh();
}

void PosBrandsBar::tapAll()
{
    m_selected->set({});
}

void PosBrandsBar::tapBrand(const QString &brand)
{
    m_selected->set(toggled(m_selected->value(), brand));
}

void PosBrandsBar::refresh()
{
    const QStringList &chosen = m_selected->value();
    QList<PosFilterChip::Look> looks;
    QList<std::function<void()>> taps;
    // Looks and taps pair up by position, so both lists must grow together. With two brands chosen
    // this chip shows the clear icon, unselected, with a count of 2.
    looks.append({chosen.isEmpty() ? u"grid_view"_s : u"clear"_s, kAll, chosen.isEmpty(), int(chosen.size()), false});
    taps.append([this] { tapAll(); });
    for (const QString &brand : m_brands) {
        looks.append({u"branding_watermark"_s, brand, chosen.contains(brand), 0, false});
        // The brand is captured by value, because setBrands may replace the list that the loop
        // variable refers to.
        taps.append([this, brand] { tapBrand(brand); });
    }
    showChips(looks, taps);
}

} // namespace norvale
