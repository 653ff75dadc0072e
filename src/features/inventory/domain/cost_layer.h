#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One purchase's stock at one unit cost, consumed first in first out: local box "cost_layers"
// (<shopId>_<id>) and the cloud's shops/{shopId}/products/{productId}/cost_layers/{id}.
struct CostLayer {
    std::optional<QString> id;
    QString productId;
    QString shopId;
    QString purchaseOrderId;
    double costInPrimaryCurrency = 0;
    std::optional<double> costInSecondaryCurrency;
    std::optional<double> exchangeRate;
    std::optional<QString> purchaseCurrency;
    int initialQuantity = 0;
    int remainingQuantity = 0;
    Timestamp createdAt;
    std::optional<Timestamp> expiryDate;
    std::optional<QString> batchNumber;
    std::optional<QString> variantId;

    // The map form that is stored and queued: "id" only when set, every other key always (null
    // for an absent value), times as timestamps.
    QVariantMap toMap() const;
    // The map form without "id".
    QVariantMap toFirestore() const;
    // Requires the texts "productId", "shopId", "purchaseOrderId" and a number
    // "costInPrimaryCurrency" (FormatError otherwise). `id` wins over the map's "id".
    static CostLayer fromMap(const QVariantMap &map, const std::optional<QString> &id = std::nullopt);

    friend bool operator==(const CostLayer &, const CostLayer &) = default;
};

} // namespace norvale
