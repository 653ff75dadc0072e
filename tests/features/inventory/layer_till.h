#pragma once

#include "features/products/product_repository_fixture.h"

#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace norvale::test {

// A till with its product and cost layer repositories as the application builds them.
struct LayerTill : ProductTill {
    LayerTill(SharedCloud &cloud, const QString &uid)
        : ProductTill(cloud, uid),
          consumed(std::make_shared<ConsumedCostLayerRepository>(machine.database, *machine.local, *machine.sync,
                                                                  &machine.auth,
                                                                  RepositoryEnvironment{&machine.clock, &machine.connectivity})),
          layers(machine.database, *machine.local, *machine.sync, &machine.auth, ids, consumed,
                 RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    QList<SyncTransaction> queued() { return machine.queue->list().records; }
    // The queue's latest sequence, to tell later records apart (the listing is in key order).
    qint64 lastQueued()
    {
        qint64 last = 0;
        for (const SyncTransaction &t : queued())
            last = std::max(last, t.sequence);
        return last;
    }
    // The records queued after `sequence`, in queueing order.
    QList<SyncTransaction> queuedAfter(qint64 sequence)
    {
        QList<SyncTransaction> out;
        for (const SyncTransaction &t : queued()) {
            if (t.sequence > sequence)
                out.append(t);
        }
        std::sort(out.begin(), out.end(),
                  [](const SyncTransaction &a, const SyncTransaction &b) { return a.sequence < b.sequence; });
        return out;
    }

    std::shared_ptr<ConsumedCostLayerRepository> consumed;
    CostLayerRepository layers;
};

inline CostLayer layerOf(const QString &productId, int remaining, double cost, std::int64_t createdSeconds,
                         std::optional<QString> id = std::nullopt)
{
    CostLayer layer;
    layer.id = std::move(id);
    layer.productId = productId;
    layer.shopId = u"owner1"_s;
    layer.purchaseOrderId = u"manual_adjustment"_s;
    layer.costInPrimaryCurrency = cost;
    layer.purchaseCurrency = u"IQD"_s;
    layer.initialQuantity = remaining;
    layer.remainingQuantity = remaining;
    layer.createdAt = Timestamp(createdSeconds, 0);
    return layer;
}

inline QStringList idsOf(const QList<CostLayer> &layers)
{
    QStringList out;
    for (const CostLayer &l : layers)
        out.append(l.id.value_or(u"-"_s));
    return out;
}

class CostLayerRepositoryTest : public ProductCloudFixture {
protected:
    CloudPath layerPath(const QString &productId, const QString &id) { return productPath(productId, u"cost_layers/"_s + id); }
    void seedCloudLayer(const CostLayer &layer)
    {
        norvale::waitFor(cloud.trusted().set(layerPath(layer.productId, *layer.id), layer.toFirestore()));
    }
    // A product of the shop stored on the till, with its cost, and synced: the cloud holds it too,
    // so the changes a sale queues for it have a record to land on.
    void saveProduct(LayerTill &till, const QString &id, std::optional<double> cost, bool hasVariants = false)
    {
        Product p = sellable(u"منتج "_s + id, 0);
        p.id = id;
        p.costPriceInPrimaryCurrency = cost;
        p.hasVariants = hasVariants;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
        norvale::waitFor(cloud.trusted().set(productPath(id), p.toFirestore()));
    }
    int remainingOf(LayerTill &till, const QString &layerId)
    {
        return InventoryLocalRecords(*till.machine.local).getCostLayer(kShop, layerId)->remainingQuantity;
    }
};

} // namespace norvale::test
