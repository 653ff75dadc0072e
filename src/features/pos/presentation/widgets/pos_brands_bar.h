#pragma once

#include "features/pos/presentation/widgets/pos_chip_bar.h"

#include <QStringList>

#include <memory>

namespace norvale {

class ProviderContainer;
template<typename T>
class PosSelection;

// The selling screen's brand chips: "الكل", then the offered brands; several may be chosen. A
// chosen brand stays chosen while a search hides it, and "الكل" still counts it.
class PosBrandsBar final : public PosChipBar {
    Q_OBJECT
public:
    static inline const QString kAll = QStringLiteral("الكل");

    PosBrandsBar(ProviderContainer &container, QStringList brands, bool embedded, QWidget *parent = nullptr);

    void setBrands(QStringList brands);

    void tapAll();
    void tapBrand(const QString &brand);

private:
    void refresh();

    std::shared_ptr<PosSelection<QStringList>> m_selected;
    std::shared_ptr<PosSelection<bool>> m_dark;
    QStringList m_brands;
};

} // namespace norvale
