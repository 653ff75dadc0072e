/*
 * Reads the consumed-layer rows of a sale from the local store and, when that holds none and the
 * device is online, from the cloud. findConsumedCostLayersForSale does the work, and its optional
 * result tells a read that failed or couldn't be made from a sale without rows;
 * getConsumedCostLayersForSale turns both into a plain list. Rows fetched from the cloud are saved
 * locally, so a later call finds them there.
 */
#include "features/inventory/data/consumed_cost_layer_repository.h"

#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/inventory/data/inventory_local_records.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcConsumedLayers, "norvale.inventory.consumed_layers")

namespace norvale {

CloudPath ConsumedCostLayerRepository::_getConsumedCostLayersCollection(const QString &shopId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kCollection});
}

QCoro::Task<QList<ConsumedCostLayer>> ConsumedCostLayerRepository::getConsumedCostLayersForSale(QString shopId,
                                                                                                QString saleId) const
{
    // An unreadable sale and one without rows look the same from here on, so a caller that must
    // tell them apart needs the find method.
    const std::optional<QList<ConsumedCostLayer>> rows = co_await findConsumedCostLayersForSale(shopId, saleId);
    co_return rows.value_or(QList<ConsumedCostLayer>());
}

QCoro::Task<std::optional<QList<ConsumedCostLayer>>>
ConsumedCostLayerRepository::findConsumedCostLayersForSale(QString shopId, QString saleId) const
{
    using Rows = std::optional<QList<ConsumedCostLayer>>;
    try {
        QList<ConsumedCostLayer> rows;
        for (const ConsumedCostLayer &row : InventoryLocalRecords(localStorage()).getAllConsumedCostLayers(shopId)) {
            if (row.saleId == saleId)
                rows.append(row);
        }
        // One local row is enough to settle the answer without asking the cloud. An empty local
        // result settles nothing, since the rows may have been written on another device.
        if (!rows.isEmpty())
            co_return Rows(rows);
        // Offline, an empty list would claim that the sale has no rows, so the answer is none.
        if (!co_await isOnlineQuick())
            co_return Rows();
        const QuerySnapshot snapshot = co_await database().get(
            CloudQuery::collection(_getConsumedCostLayersCollection(shopId)).where(u"saleId", FilterOp::Equal, saleId));
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            const ConsumedCostLayer row = ConsumedCostLayer::fromFirestore(doc);
            InventoryLocalRecords(localStorage()).saveConsumedCostLayer(shopId, row);
            rows.append(row);
        }
        co_return Rows(rows);
    } catch (const std::exception &e) {
        qCWarning(lcConsumedLayers) << "consumed layers of sale" << saleId << "unreadable:" << e.what();
        co_return Rows();
    }
}

const Provider<ConsumedCostLayerRepository> consumedCostLayerRepositoryProvider{
    "consumedCostLayerRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<ConsumedCostLayerRepository>(*c.read(firestoreProvider),
                                                             *c.read(localStorageServiceProvider),
                                                             *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get());
    }};

} // namespace norvale
