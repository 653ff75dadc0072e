#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QPushButton;

namespace norvale {

// Chooses the one variant of a product that a bundle line holds: the variants in stock and
// switched on as tiles to choose, the others listed (three at most) and not choosable.
class VariantPickerDialog : public KitDialog {
    Q_OBJECT
public:
    static constexpr int kShownUnavailable = 3;
    // Below this stock a choosable tile shows its stock in orange.
    static constexpr int kLowStock = 11;

    VariantPickerDialog(Product product, QList<ProductVariant> variants, QWidget *parent = nullptr);

    // Opens the dialog over `parent` and answers the chosen variant, none when it was left.
    static QCoro::Task<std::optional<ProductVariant>> pick(QWidget *parent, Product product, QList<ProductVariant> variants);

    const QList<ProductVariant> &available() const { return m_available; }
    const QList<ProductVariant> &unavailable() const { return m_unavailable; }
    // The tiles shown, choosable ones first.
    QList<QWidget *> tiles() const;
    const std::optional<ProductVariant> &chosen() const { return m_chosen; }
    void choose(int availableIndex);

private:
    QWidget *tile(const ProductVariant &variant, bool enabled, int index);

    Product m_product;
    QList<ProductVariant> m_available;
    QList<ProductVariant> m_unavailable;
    std::optional<ProductVariant> m_chosen;
};

} // namespace norvale
