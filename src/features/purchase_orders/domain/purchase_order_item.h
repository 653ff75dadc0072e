#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One line of a purchase order: a product (or one of its variants), how many are ordered and
// received, and the unit cost in the order's currency and in the shop's primary currency.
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

    // Every key; the optional ones only when set.
    QVariantMap toMap() const;

    friend bool operator==(const PurchaseOrderItem &, const PurchaseOrderItem &) = default;
};

} // namespace norvale
