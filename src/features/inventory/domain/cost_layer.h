#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// One purchase's stock at one unit cost, consumed first in first out: local box "cost_layers"
// (<shopId>_<id>) and the cloud's shops/{shopId}/products/{productId}/cost_layers/{id}.
// A plain value: copy-and-assign is its copy, == compares every field.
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

    bool isPurchasedInUsd() const { return purchaseCurrency == QStringLiteral("USD"); }

    // The map form that is stored and queued: "id" only when set, every other key always (null
    // for an absent value), times as timestamps.
    QVariantMap toMap() const;
    // The map form without "id".
    QVariantMap toFirestore() const;
    // Requires the texts "productId", "shopId", "purchaseOrderId" and a number
    // "costInPrimaryCurrency" (FormatError otherwise). `id` wins over the map's "id".
    static CostLayer fromMap(const QVariantMap &map, const std::optional<QString> &id = std::nullopt);
    // The stored form of layer `id` with only "remainingQuantity" set to `remaining`, when
    // `stored` holds exactly the keys toMap writes, each in a form toMap writes (integers read
    // back from the store count as written) and "id" equal to `id`: the answer then is the map
    // that fromMap, the change and toMap would give, without building the layer. None for any
    // other value.
    static std::optional<QVariantMap> storedWithRemaining(const QVariant &stored, const QString &id, int remaining);
    // The lenient reader of maps from elsewhere (cloud documents, older stores): the quantities
    // and "createdAt" are required too; quantities are truncated to whole numbers; a "createdAt"
    // of a shape no reader knows reads as the clock's now (logged), an unreadable "expiryDate" as
    // none.
    static CostLayer fromJson(const QVariantMap &map, const Clock &clock = Clock::system());
    // The document's data with its id; a document without data is a FormatError.
    static CostLayer fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    // "CostLayer(id: l1, productId: p1, ...)", every field in declaration order.
    QString toString() const;

    friend bool operator==(const CostLayer &, const CostLayer &) = default;
};

size_t qHash(const CostLayer &layer, size_t seed = 0) noexcept;

} // namespace norvale
