#pragma once

#include "core/base/keyed_lock.h"
#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "core/utils/arabic_id_provider.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/domain/fifo_consumption_result.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class Box;
struct BoxEvent;
class ConsumedCostLayerRepository;

// The shop's cost layers, offline first. Reads answer from the box and let the cloud refresh it
// behind the answer; a layer with a change still queued, or staged by a running saga, is never
// replaced by the cloud's older copy. "remainingQuantity" changes only by increments: a rewrite of
// a layer never carries it.
//
// Operations that write several records take an optional caller's saga and stage their writes in
// it; without one they run in a saga of their own.
class CostLayerRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("cost_layers");
    static constexpr int kCloudPage = 200;
    static constexpr std::chrono::milliseconds kFirstReadLimit{3000};
    static constexpr std::chrono::milliseconds kShopReadLimit{8000};

    CostLayerRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth *auth,
                        UnifiedArabicIdGenerator &ids, std::shared_ptr<ConsumedCostLayerRepository> consumed,
                        RepositoryEnvironment environment = {});
    ~CostLayerRepository() override;

    // The product's layers, oldest first. The box answers at once when it holds any; the cloud
    // (every page of the product's layers) then refreshes the box behind that answer. Only with
    // none stored and the device online does the read wait on the cloud, for at most 3 s. A failed
    // or slow cloud leaves the local answer. Never fails.
    QCoro::Task<QList<CostLayer>> getCostLayersForProduct(QString shopId, QString productId) const;
    // Local layers with the cloud's copies over them in place, new cloud ids after them, id-less
    // local layers last; the cloud is given 8 s. Not written to the box. Never fails.
    QCoro::Task<QList<CostLayer>> getAllCostLayers(QString shopId) const;

    // Stores the layer under a new id and queues its creation; with a saga, as a staged step of it.
    void createCostLayerLocally(const QString &shopId, CostLayer layer, SagaScope *saga = nullptr) const;
    // Stores the layer's fields and queues them, keeping the stored "remainingQuantity" (which only
    // increments change). Throws "Cost layer ID cannot be null for an update." for an id-less layer.
    void updateCostLayer(const QString &shopId, const CostLayer &layer, SagaScope *saga = nullptr) const;
    // Sets the product's expiry date to the earliest expiry of its layers that still hold stock
    // (those staged in `saga` included). No such layer leaves the product's date alone; an equal
    // date writes nothing. Never fails.
    void recomputeProductExpiryFromLayers(const QString &shopId, const QString &productId,
                                          SagaScope *saga = nullptr) const;
    static std::optional<Timestamp> earliestActiveExpiry(const QList<CostLayer> &layers);

    // Layer order.
    static int _compareLayersFifo(const CostLayer &a, const CostLayer &b);
    static int _compareLayersFefo(const CostLayer &a, const CostLayer &b);
    // The layers not expired at `now`, in the given order, then the expired ones.
    static QList<CostLayer> orderLayersForSale(const QList<CostLayer> &layers, const Timestamp &now);
    // What `quantity` of the line would cost from the layers now (its variant key selects them, as
    // a sale's consumption does); writes nothing. Never fails.
    QCoro::Task<FifoConsumptionResult> calculateCostOfGoodsSoldWithValidation(QString productId, QString shopId,
                                                                              std::optional<QString> variantId,
                                                                              double quantity) const;

    // The product's local layers, oldest first, ties by id; with a saga, as the saga leaves them.
    QList<CostLayer> _getLocalLayersSorted(const QString &shopId, const QString &productId,
                                           const SagaScope *saga = nullptr) const;
    CloudPath _getCostLayersCollection(const QString &shopId, const QString &productId) const;

    // The dual-currency helpers of the exchange-rate revaluation.
    QCoro::Task<QList<CostLayer>> getUsdCostLayers(QString shopId) const;
    // updateCostLayer for every layer with an id, in order, as one saga (the caller's or its own);
    // the first failure ends it and nothing of it is written.
    void updateCostLayers(const QString &shopId, const QList<CostLayer> &layers, SagaScope *saga = nullptr) const;

    ConsumedCostLayerRepository &consumedLayers() const { return *m_consumed; }
    // The per-product-and-variant lock of the consumption and restoration of layers.
    KeyedLock &locks() const { return m_locks; }

private:
    static QString collectionOf(const QString &productId);
    static QString keyOf(const QString &shopId, const QString &layerId);
    // Pages through the product's cloud layers and stores every one that has no queued or staged
    // change here; throws on a cloud failure.
    QCoro::Task<void> refreshProduct(QString shopId, QString productId) const;
    static QCoro::Task<void> refreshInBackground(const CostLayerRepository *self, std::shared_ptr<bool> alive,
                                                 QString shopId, QString productId);
    void stageOrWrite(SagaScope *saga, SyncOperation operation, const QString &shopId, const QString &collection,
                      const QString &docId, const QVariantMap &data, const std::function<void()> &localWrite,
                      const QList<SagaScope::StagedEntry> &staged) const;

    // The shop's local layers by product, decoded once and then kept in step with the box one
    // entry at a time: a cart asks for the layers of each line, and a sale changes a few layers,
    // while decoding the whole box costs seconds.
    QList<CostLayer> localLayersOf(const QString &shopId, const QString &productId) const;
    void applyBoxChange(const BoxEvent &event) const;

    struct ShopLayers {
        QHash<QString, QList<CostLayer>> byProduct;
        QHash<QString, QString> productOf;  // layer id to its product
    };

    mutable ArabicIdProvider m_ids;
    mutable QHash<QString, ShopLayers> m_byProduct;
    mutable std::weak_ptr<Box> m_watchedBox;
    mutable std::unique_ptr<QObject> m_watchContext = std::make_unique<QObject>();
    std::shared_ptr<ConsumedCostLayerRepository> m_consumed;
    mutable KeyedLock m_locks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<CostLayerRepository> costLayerRepositoryProvider;

} // namespace norvale
