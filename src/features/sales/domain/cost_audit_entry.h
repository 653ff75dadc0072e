#pragma once

#include "core/base/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <variant>

namespace norvale {

// The cost audit of a sale: one entry per line, written by completion when it costs the line and
// read by the reports. `productName` is the line's full display name; `validationTimestamp` the
// moment of costing, stored as ISO-8601 text in UTC.

// A plain line costed from its cost layers.
struct LayerCostAudit {
    QString productId;
    QString productName;
    double quantityConsumed = 0;
    double totalCost = 0;
    int layersConsumed = 0;
    bool fullyConsumed = false;
    bool hasValidationErrors = false;
    double shortfall = 0;
    QStringList validationMessages;
    // The layers' cost before the fall-back to the line's own cost.
    double fifoRawCost = 0;
    Timestamp validationTimestamp;
    std::optional<QString> variantId;
    std::optional<QString> variantDisplayName;  // written only with a variant id
    // Set when the line has modifiers ("hasModifiers" true and "modifierCount").
    std::optional<int> modifierCount;

    friend bool operator==(const LayerCostAudit &, const LayerCostAudit &) = default;
};

struct ComponentCostAudit {
    QString componentProductId;
    QString componentName;
    int quantityPerComposite = 0;
    double totalQuantity = 0;  // per bundle times the line quantity
    double cost = 0;

    friend bool operator==(const ComponentCostAudit &, const ComponentCostAudit &) = default;
};

// A bundle line costed from its components.
struct CompositeCostAudit {
    QString productId;
    QString productName;
    int quantityConsumed = 0;  // the line quantity rounded
    double totalCost = 0;
    QList<ComponentCostAudit> componentCosts;
    Timestamp validationTimestamp;

    friend bool operator==(const CompositeCostAudit &, const CompositeCostAudit &) = default;
};

// A line whose costing failed and that took the line's own cost instead.
struct FallbackCostAudit {
    QString productId;
    QString productName;
    double quantityConsumed = 0;
    double totalCost = 0;
    QString error;
    Timestamp validationTimestamp;

    friend bool operator==(const FallbackCostAudit &, const FallbackCostAudit &) = default;
};

using CostAuditEntry = std::variant<LayerCostAudit, CompositeCostAudit, FallbackCostAudit>;

// The keys of the entry's shape, in its order.
QVariantMap costAuditMap(const CostAuditEntry &entry);
// The shape from its marker ("isComposite" true, "fallbackUsed" true, else the layer shape).
// Lenient, as an audit is only read back for reports: numbers of any kind, what is missing or
// of another kind reads 0, empty or none; an unreadable time reads as the zero timestamp.
CostAuditEntry readCostAudit(const QVariantMap &map);
// The cost the entry records, whatever its shape.
double auditedCost(const CostAuditEntry &entry);

} // namespace norvale
