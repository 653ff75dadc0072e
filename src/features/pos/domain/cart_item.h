#pragma once

#include "features/products/domain/composite_product.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One line of the point-of-sale cart and, unchanged, one line of a recorded sale. A bundle line
// carries its components (product, variant and how many of each one bundle holds).
struct CartItem {
    QString productId;
    // Real: a line sold by weight holds a fraction.
    double quantity = 1;
    std::optional<QString> variantId;
    bool isComposite = false;
    std::optional<QList<CompositeComponent>> compositeComponents;

    // The line's variant id trimmed; blank text is no variant.
    std::optional<QString> variantKey() const;
    // True for a bundle line whose components are known.
    bool sellsComponents() const { return isComposite && compositeComponents && !compositeComponents->isEmpty(); }

    // "variantId" and "compositeComponents" only when set.
    QVariantMap toMap() const;
    // "productId" must be text and "quantity" a number (FormatError otherwise); "variantId"
    // optional text; "isComposite" false when absent; every map element of "compositeComponents"
    // is read as a component, other elements are skipped.
    static CartItem fromMap(const QVariantMap &map);

    friend bool operator==(const CartItem &, const CartItem &) = default;
};

} // namespace norvale
