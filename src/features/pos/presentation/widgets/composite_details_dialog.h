#pragma once

#include "features/products/domain/composite_product.h"

#include "shared/widgets/kit_dialog.h"


#include <functional>

namespace norvale {

// A bundle's details: its components with their stored unit costs, the total cost and the price
// it sells at; "إضافة للسلة" closes the dialog and then adds it.
class CompositeDetailsDialog final : public KitDialog {
    Q_OBJECT
public:
    CompositeDetailsDialog(CompositeProduct composite, double priceIqd, std::function<void()> onAddToCart,
                           QWidget *parent = nullptr);

    // The sum over the components of the unit cost times the quantity.
    static double totalCost(const CompositeProduct &composite);
    QString costText() const;
    QString priceText() const;
    void addToCart();

private:
    CompositeProduct m_composite;
    double m_price;
    std::function<void()> m_onAddToCart;
};

// Opens the details of the bundle, selling at `priceIqd`, and returns at once.
CompositeDetailsDialog *showCompositeDetailsDialog(QWidget *context, const CompositeProduct &composite, double priceIqd,
                                                   std::function<void()> onAddToCart);

} // namespace norvale
