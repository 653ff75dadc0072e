#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// Which layer gave how much to one sale at what unit cost, so that a void or return can give it
// back: the cloud's shops/{shopId}/consumed_cost_layers/{id} and the local box
// "consumed_cost_layers" (<shopId>_<id>), both holding toFirestore (no "id").
struct ConsumedCostLayer {
    static inline const QString kFallbackLayerId = QStringLiteral("fallback_cost_layer");

    QString id;
    QString originalCostLayerId;
    QString saleId;
    QString productId;
    std::optional<QString> variantId;
    double quantityConsumed = 0;
    double costAtTimeOfConsumption = 0;
    Timestamp createdAt;

    // "variantId" only when set; "createdAt" a timestamp.
    QVariantMap toFirestore() const;
    // Requires the three texts and a timestamp "createdAt" (FormatError otherwise); the amounts
    // take any number.
    static ConsumedCostLayer fromMap(const QVariantMap &map, const QString &id);
    static ConsumedCostLayer fromFirestore(const DocumentSnapshot &document);

    friend bool operator==(const ConsumedCostLayer &, const ConsumedCostLayer &) = default;
};

} // namespace norvale
