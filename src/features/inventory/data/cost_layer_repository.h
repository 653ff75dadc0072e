#pragma once

#include "core/base/keyed_lock.h"
#include "core/cloud/cloud_path.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "core/utils/arabic_id_provider.h"
#include "features/inventory/domain/consumed_cost_layer.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/domain/cost_layer_restoration.h"
#include "features/inventory/domain/fifo_consumption_result.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class Box;
struct BoxEvent;
class ConsumedCostLayerRepository;
struct Product;

// The shop's cost layers, offline first. Reads answer from the box and let the cloud refresh it
// behind the answer; a layer with a change still queued, or staged by a running saga, is never
// replaced by the cloud's older copy. "remainingQuantity" changes only by increments: a rewrite of
// a layer never carries it.
//
// Operations that write several records take an optional caller's saga and stage their writes in
// it; without one they run in a saga of their own.
//
// Taking stock out of the layers (a sale, an online order, a manual decrease) and giving it back
// (a deleted sale, a return) hold the products' keys of the one stock lock: taken in sorted order
// before the first read, kept by the saga until it ends, never taken twice by one saga. Every
// change of "remainingQuantity" and of a row's "quantityConsumed" reaches the cloud as an
// increment, so two tills taking from one layer lose nothing.
class CostLayerRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("cost_layers");
    static constexpr int kCloudPage = 200;
    static constexpr std::chrono::milliseconds kFirstReadLimit{3000};
    static constexpr std::chrono::milliseconds kShopReadLimit{8000};

    CostLayerRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth *auth,
                        UnifiedArabicIdGenerator &ids, std::shared_ptr<ConsumedCostLayerRepository> consumed,
                        RepositoryEnvironment environment = {}, std::shared_ptr<KeyedLock> stockLock = nullptr);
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

    // ---- taking stock out ----

    // A variant id as every key, selection and group of the layers reads it: trimmed, and blank
    // text is no variant.
    static std::optional<QString> _variantKey(const std::optional<QString> &variantId);
    // The layers of the variant key (none: the variant-less ones) in the product's order.
    static QList<CostLayer> orderedSelection(const QList<CostLayer> &layers, const std::optional<QString> &variantKey,
                                             bool fefo);

    // Whether the shop sells by variant: its feature "advancedVariants" when its stored feature
    // map holds that key, else its business type's default. No stored shop, or any failure: false.
    bool _isVariantsEnabledForShop(const QString &shopId) const;

    // Takes every line of the sale out of its layers and writes one consumed-layer row per take.
    // A line takes its quantity rounded (halves away from zero) from the layers of its variant
    // (none: the variant-less layers), in the product's order with expired layers last; a bundle
    // line takes each component's quantity times the line's from the component's layers. What
    // no layer covers is costed by a row "fallback_cost_layer" at the product's cost (none when
    // the product has no cost above 0). A shop that sells by variant refuses, before anything is
    // taken, a line without variant of a product that has variants: "لا يمكن احتساب التكلفة بدون
    // اختيار المقاس/اللون (Variant) للمنتج: " and the product's name. A sale without id fails.
    // Answers the cost the rows give each line of the sale, in the sale's order (a bundle line:
    // its components' rows).
    QCoro::Task<QList<double>> consumeCostLayersForSale(Sale sale, QString shopId, SagaScope *saga = nullptr) const;
    // An accepted online order's line, as a sale line with the order id in the rows' "saleId";
    // what no layer covers is only logged.
    QCoro::Task<void> consumeCostLayersForOnlineOrderItem(QString orderId, QString productId, int quantity,
                                                          QString shopId, std::optional<QString> variantId,
                                                          SagaScope *saga = nullptr) const;
    // A manual decrease: `quantity` truncated, from the layers selected by `variantId`, in the
    // product's order (expired layers are not moved); no rows. Runs inside the movement's saga,
    // whose key of the product it then does not take again.
    QCoro::Task<void> consumeCostLayersInTransaction(QString productId, QString shopId, std::optional<QString> variantId,
                                                     double quantity, SagaScope *saga = nullptr) const;

    // ---- giving stock back ----

    // Gives every row of the sale (or online order) back to its layer and deletes the rows.
    QCoro::Task<CostLayerRestoration> returnCostLayersForSale(QString saleId, QString shopId,
                                                              SagaScope *saga = nullptr) const;
    // Gives the items' quantities back row by row, oldest row first, and answers the cost of the
    // goods given back.
    QCoro::Task<CostLayerRestoration> returnCostLayersForSaleItems(QList<CostLayerReturnItem> items, QString saleId,
                                                                   QString shopId, SagaScope *saga = nullptr) const;

    ConsumedCostLayerRepository &consumedLayers() const { return *m_consumed; }
    // The one stock lock, shared with every other writer of stock.
    KeyedLock &locks() const { return *m_stockLock; }

private:
    enum class Consumption { sale, onlineOrder, manualDecrease };
    // One product's share of a consuming operation.
    struct ConsumptionLine {
        QString productId;
        std::optional<QString> variantKey;
        int need = 0;
    };

    // The sorted local layers of a product, and how many box changes the kept index had seen when
    // they were read: while that count stands, the read still holds. None when the box was not
    // watched, whose changes nothing counts.
    struct LayersRead {
        QList<CostLayer> layers;
        std::optional<quint64> changesSeen;
    };
    // getCostLayersForProduct's read; none when the last local read failed (where that answers
    // an empty list).
    QCoro::Task<std::optional<LayersRead>> readLayersOfProduct(QString shopId, QString productId) const;
    LayersRead sortedLocalRead(const QString &shopId, const QString &productId) const;
    // The product as `saga` will leave it (the local copy without a saga).
    std::optional<Product> productInSaga(const QString &shopId, const QString &productId, const SagaScope *saga) const;
    // The caller's saga, or a new one of the operation's own put into `own`.
    SagaScope &sagaFor(SagaScope *saga, std::optional<SagaScope> &own, const QString &purpose) const;
    // Takes the line's share out of the layers; answers the rows to write, without their ids.
    // `stored` is readLayersOfProduct's answer, read before the saga staged anything: nothing
    // here waits, so nothing the saga stages waits on the network before its commit.
    QList<ConsumedCostLayer> consumeLine(Consumption kind, const ConsumptionLine &line, const QString &saleId,
                                         const QString &shopId, SagaScope *saga, std::optional<LayersRead> stored) const;
    // The shared take loop: walks the ordered layers, skips those holding less than 1, hands each
    // take to `write`; answers what is still needed.
    static int _takeFromLayers(const QList<CostLayer> &ordered, int need,
                               const std::function<void(const CostLayer &, int)> &write);
    // Stages a change of the layer's remaining quantity by `change` (an increment for the cloud).
    void stageRemainingChange(SagaScope &saga, const QString &shopId, const CostLayer &layer, int change) const;
    // Gives the rows their ids (asked for at once) and stages them.
    void stageNewRows(SagaScope &saga, const QString &shopId, QList<ConsumedCostLayer> rows) const;
    ConsumedCostLayer newRow(const QString &saleId, const QString &productId, const std::optional<QString> &variantKey,
                             double quantity, double cost, const QString &layerId) const;
    // Resets the product's cost fields from its oldest layer that still holds stock; queues only
    // the fields it has values for. `layers` are the product's, as the saga leaves them, in the
    // order _getLocalLayersSorted gives. Never fails.
    void refreshProductCost(const QString &shopId, const QString &productId, SagaScope &saga,
                            const QList<CostLayer> &layers) const;
    // recomputeProductExpiryFromLayers with the product's layers as the saga leaves them already
    // at hand. Never fails.
    void recomputeProductExpiry(const QString &shopId, const QString &productId, SagaScope *saga,
                                const QList<CostLayer> &layers) const;

    // The sale's rows as `saga` leaves them; none stored here: the cloud's (stored then), or none
    // when the cloud can't be asked.
    QCoro::Task<std::optional<QList<ConsumedCostLayer>>> rowsOfSale(QString shopId, QString saleId,
                                                                    const SagaScope *saga) const;
    // The sale's local rows as `saga` leaves them; `storedHere` tells whether the box holds any.
    QList<ConsumedCostLayer> localRowsOfSale(const QString &shopId, const QString &saleId, const SagaScope *saga,
                                             bool *storedHere = nullptr) const;
    // Gives `quantity` (rounded) back to the row's layer; a missing layer is logged.
    void restoreToLayer(SagaScope &saga, const QString &shopId, const ConsumedCostLayer &row, double quantity,
                        const QString &saleId) const;
    // Lowers the row by `taken`, or deletes it when nothing (0.0001 or less) is left.
    void stageRowReduction(SagaScope &saga, const QString &shopId, const ConsumedCostLayer &row, double taken) const;

    static QVariantMap incrementBy(int change);
    static QVariantMap incrementBy(double change);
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
    // A layer's stored map that a sale's write put with only its quantity changed: the kept
    // index, already holding the layer read from the map before, takes the quantity instead of
    // reading the written map again.
    struct QuantityWrite {
        QVariantMap written;
        int remaining = 0;
    };

    mutable ArabicIdProvider m_ids;
    mutable QHash<QString, ShopLayers> m_byProduct;
    // By box key; an entry whose write never reached the box (a failed commit) is dropped with
    // the index, or replaced by the key's next write.
    mutable QHash<QString, QuantityWrite> m_quantityWrites;
    // The box changes the kept index has seen, and its rebuilds.
    mutable quint64 m_layerChanges = 0;
    mutable std::weak_ptr<Box> m_watchedBox;
    mutable std::unique_ptr<QObject> m_watchContext = std::make_unique<QObject>();
    std::shared_ptr<ConsumedCostLayerRepository> m_consumed;
    std::shared_ptr<KeyedLock> m_stockLock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<CostLayerRepository> costLayerRepositoryProvider;

} // namespace norvale
