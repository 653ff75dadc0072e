#pragma once

#include "features/pos/presentation/widgets/pos_chip_bar.h"

#include <QStringList>

#include <memory>

namespace norvale {

class ProviderContainer;
template<typename T>
class PosSelection;

// The selling screen's category chips: "الباقات" (when the shop has an active bundle), "الكل",
// then the offered categories. Several categories may be chosen; "الباقات" switches the grid to
// bundles. The chips read and write the shared selections only, so a chosen category stays
// chosen (and filtering) when the offered list no longer holds it.
class PosCategoriesBar final : public PosChipBar {
    Q_OBJECT
public:
    static inline const QString kAll = QStringLiteral("الكل");
    static inline const QString kPackages = QStringLiteral("الباقات");

    PosCategoriesBar(ProviderContainer &container, QStringList categories, bool showPackagesChip, bool embedded,
                     QWidget *parent = nullptr);

    void setCategories(QStringList categories, bool showPackagesChip);

    void tapPackages();
    void tapAll();
    void tapCategory(const QString &category);

private:
    void refresh();

    std::shared_ptr<PosSelection<QStringList>> m_selected;
    std::shared_ptr<PosSelection<bool>> m_packages;
    std::shared_ptr<PosSelection<bool>> m_dark;
    QStringList m_categories;
    bool m_showPackages;
};

} // namespace norvale
