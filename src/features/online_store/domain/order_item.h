#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One ordered line of an online order, in the buyer's cart order.
struct OrderItem {
    QString productId;
    std::optional<QString> variantId;
    QString productName;
    std::optional<QString> imageUrl;
    // The unit price, in the order's currency.
    double price = 0;
    // In the unit of `unit`.
    int quantity = 1;
    // The line's unit name as the storefront's cart holds it.
    std::optional<QString> unit;
    std::optional<QString> sku;
    std::optional<QString> category;
    std::optional<QString> notes;

    // "productId", "variantId" when set, "productName", "price", "quantity", then "unit",
    // "imageUrl", "sku", "category", "notes" each when set.
    QVariantMap toMap() const;
    // A value of the wrong type (a fractional quantity, a text price) throws FormatError.
    static OrderItem fromMap(const QVariantMap &map);

    friend bool operator==(const OrderItem &, const OrderItem &) = default;
};

} // namespace norvale
