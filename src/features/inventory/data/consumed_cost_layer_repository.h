#pragma once

#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/consumed_cost_layer.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace norvale {

// The consumed-layer rows of the shop's sales: written by the sale's consumption, read back to
// give quantities back on a void or a return.
class ConsumedCostLayerRepository : public OfflineBaseRepository {
public:
    static inline const QString kCollection = QStringLiteral("consumed_cost_layers");

    using OfflineBaseRepository::OfflineBaseRepository;

    // The local rows of the sale; only when the box holds none, and the device is online, the
    // cloud's rows (then stored locally). Never fails: any failure gives an empty list.
    QCoro::Task<QList<ConsumedCostLayer>> getConsumedCostLayersForSale(QString shopId, QString saleId) const;
    // The same, telling "none here and the cloud can't be asked" (offline, or its read failed:
    // none) apart from "the sale has no rows" (an empty list).
    QCoro::Task<std::optional<QList<ConsumedCostLayer>>> findConsumedCostLayersForSale(QString shopId,
                                                                                       QString saleId) const;

    CloudPath _getConsumedCostLayersCollection(const QString &shopId) const;
};

extern const Provider<ConsumedCostLayerRepository> consumedCostLayerRepositoryProvider;

} // namespace norvale
