#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// The fields PurchaseOrderItem::copyWith may replace; what is not given is copied unchanged.
struct PurchaseOrderItemChanges {
    std::optional<QString> batchNumber;
    std::optional<double> costPriceInPrimaryCurrency;
    std::optional<double> costPriceInTransactionCurrency;
    std::optional<Timestamp> expiryDate;
    std::optional<int> quantity;
    std::optional<int> receivedQuantity;
};

// One line of a purchase order: a product (or one of its variants), how many are ordered and
// received in the line's unit, and the unit cost in the order's currency and in the shop's
// primary currency. An order holds at most one line per product and variant (see lineKey).
struct PurchaseOrderItem {
    QString productId;
    QString productName;
    int quantity = 0;
    int receivedQuantity = 0;
    double costPriceInTransactionCurrency = 0;
    double costPriceInPrimaryCurrency = 0;
    std::optional<QString> unit;
    std::optional<QString> variantId;
    std::optional<QString> variantDisplayName;
    std::optional<Timestamp> expiryDate;
    std::optional<QString> batchNumber;

    // The line's cost in the order's currency.
    double lineTotal() const { return quantity * costPriceInTransactionCurrency; }
    // What is still to come: ordered minus received, at least 0.
    int remainingQuantity() const { return quantity > receivedQuantity ? quantity - receivedQuantity : 0; }

    // "{productId}__{variantId}", the variant part empty for a line without a variant: how
    // receiving, the controller and the screens find a line of an order.
    static QString lineKey(const QString &productId, const std::optional<QString> &variantId);
    QString lineKey() const { return lineKey(productId, variantId); }

    // The stored line: every key, the optional ones only when set; the expiry as UTC ISO text
    // ending in "Z".
    QVariantMap toMap() const;
    // Reads a stored line, older ones included (their "costPriceIqd" and "costPriceUsd"). Throws
    // FormatError without a text "productId" or "productName" or a numeric "quantity", or for a
    // unit cost that is no number. Quantities are truncated to whole numbers.
    static PurchaseOrderItem fromMap(const QVariantMap &map);

    PurchaseOrderItem copyWith(const PurchaseOrderItemChanges &changes) const;

    friend bool operator==(const PurchaseOrderItem &, const PurchaseOrderItem &) = default;
};

} // namespace norvale
