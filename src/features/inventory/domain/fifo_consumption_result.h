#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace norvale {

// One take of the cost-of-goods walk: how much came from one layer at its unit cost.
struct ConsumedLayerDetail {
    double quantity = 0;
    double unitCost = 0;

    friend bool operator==(const ConsumedLayerDetail &, const ConsumedLayerDetail &) = default;
};

// What a sale line would cost if it took its quantity from the layers now; nothing is taken.
struct FifoConsumptionResult {
    double totalCost = 0;
    bool fullyConsumed = false;
    double shortfall = 0;
    QList<ConsumedLayerDetail> consumedLayers;
    bool hasValidationErrors = false;
    QStringList validationMessages;
};

} // namespace norvale
