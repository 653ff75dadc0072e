#include "features/inventory/data/cost_layer_repository.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/delta_stream_config.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/inventory/data/consumed_cost_layer_repository.h"
#include "features/inventory/data/product_change.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/domain/product.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCostLayers, "norvale.inventory.cost_layers")

namespace norvale {

namespace {
const QString kProductsBox = u"products"_s;
const QString kProductsCollection = u"products"_s;

QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

int compareText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.value_or(QString()).compare(b.value_or(QString()));
}
} // namespace

CostLayerRepository::CostLayerRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                         CloudAuth *auth, UnifiedArabicIdGenerator &ids,
                                         std::shared_ptr<ConsumedCostLayerRepository> consumed,
                                         RepositoryEnvironment environment, std::shared_ptr<KeyedLock> stockLock)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_ids(ids), m_consumed(std::move(consumed)),
      m_stockLock(stockLock ? std::move(stockLock) : std::make_shared<KeyedLock>())
{
}

CostLayerRepository::~CostLayerRepository()
{
    *m_alive = false;
}

QString CostLayerRepository::collectionOf(const QString &productId)
{
    return kProductsCollection + u'/' + productId + u"/cost_layers"_s;
}

QString CostLayerRepository::keyOf(const QString &shopId, const QString &layerId)
{
    return shopId + u'_' + layerId;
}

CloudPath CostLayerRepository::_getCostLayersCollection(const QString &shopId, const QString &productId) const
{
    return CloudPath::fromSegments({u"shops"_s, shopId, kProductsCollection, productId, kBox});
}

// ---- order ----

int CostLayerRepository::_compareLayersFifo(const CostLayer &a, const CostLayer &b)
{
    if (a.createdAt != b.createdAt)
        return a.createdAt < b.createdAt ? -1 : 1;
    return compareText(a.id, b.id);
}

int CostLayerRepository::_compareLayersFefo(const CostLayer &a, const CostLayer &b)
{
    if (a.expiryDate && b.expiryDate) {
        if (*a.expiryDate != *b.expiryDate)
            return *a.expiryDate < *b.expiryDate ? -1 : 1;
        return _compareLayersFifo(a, b);
    }
    if (a.expiryDate || b.expiryDate)
        return a.expiryDate ? -1 : 1;
    return _compareLayersFifo(a, b);
}

QList<CostLayer> CostLayerRepository::orderLayersForSale(const QList<CostLayer> &layers, const Timestamp &now)
{
    QList<CostLayer> fresh;
    QList<CostLayer> expired;
    for (const CostLayer &layer : layers)
        (layer.expiryDate && *layer.expiryDate < now ? expired : fresh).append(layer);
    return fresh + expired;
}

std::optional<Timestamp> CostLayerRepository::earliestActiveExpiry(const QList<CostLayer> &layers)
{
    std::optional<Timestamp> earliest;
    for (const CostLayer &layer : layers) {
        if (layer.remainingQuantity >= 1 && layer.expiryDate && (!earliest || *layer.expiryDate < *earliest))
            earliest = layer.expiryDate;
    }
    return earliest;
}

// ---- reads ----

QList<CostLayer> CostLayerRepository::localLayersOf(const QString &shopId, const QString &productId) const
{
    BoxStore *store = localStorage().store();
    const std::shared_ptr<Box> box = store ? store->openedBox(kBox) : nullptr;
    if (!box || box != m_watchedBox.lock()) {
        ++m_layerChanges;
        m_byProduct.clear();
        m_quantityWrites.clear();
        m_watchContext = std::make_unique<QObject>();
        m_watchedBox = box;
        if (!box) {
            // Not open: the store opens it for this read; the next read starts watching it.
            QList<CostLayer> layers;
            for (const CostLayer &layer : InventoryLocalRecords(localStorage()).getAllCostLayers(shopId)) {
                if (layer.productId == productId)
                    layers.append(layer);
            }
            return layers;
        }
        QObject::connect(box.get(), &Box::changed, m_watchContext.get(),
                         [this](const BoxEvent &event) { applyBoxChange(event); });
    }
    auto shop = m_byProduct.find(shopId);
    if (shop == m_byProduct.end()) {
        ShopLayers layers;
        for (const CostLayer &layer : InventoryLocalRecords(localStorage()).getAllCostLayers(shopId)) {
            if (layer.id)
                layers.productOf.insert(*layer.id, layer.productId);
            layers.byProduct[layer.productId].append(layer);
        }
        shop = m_byProduct.insert(shopId, std::move(layers));
    }
    return shop->byProduct.value(productId);
}

// One written or removed entry moves one layer of the kept index, read the way the store's
// listing reads it: the id is the key after the shop's prefix, an unreadable entry is left out.
void CostLayerRepository::applyBoxChange(const BoxEvent &event) const
{
    ++m_layerChanges;
    // The very map a quantity write put (shared, not just equal): the indexed layer was read from
    // the map it was made from, so only its quantity differs.
    std::optional<int> remaining;
    if (const auto write = m_quantityWrites.find(event.key); write != m_quantityWrites.end()) {
        if (!event.deleted && event.value.typeId() == QMetaType::QVariantMap &&
            event.value.toMap().isSharedWith(write->written)) {
            remaining = write->remaining;
            m_quantityWrites.erase(write);
        }
    }
    for (auto shop = m_byProduct.begin(); shop != m_byProduct.end(); ++shop) {
        const QString prefix = shop.key() + u'_';
        if (!event.key.startsWith(prefix))
            continue;
        const QString id = event.key.mid(prefix.size());
        ShopLayers &layers = shop.value();
        if (remaining) {
            if (const auto product = layers.productOf.constFind(id); product != layers.productOf.cend()) {
                QList<CostLayer> &ofProduct = layers.byProduct[*product];
                const auto layer = std::find_if(ofProduct.begin(), ofProduct.end(),
                                                [&id](const CostLayer &l) { return l.id == id; });
                if (layer != ofProduct.end()) {
                    layer->remainingQuantity = *remaining;
                    continue;
                }
            }
        }
        if (const auto old = layers.productOf.constFind(id); old != layers.productOf.cend()) {
            layers.byProduct[*old].removeIf([&id](const CostLayer &layer) { return layer.id == id; });
            layers.productOf.erase(old);
        }
        if (event.deleted || !event.value.isValid())
            continue;
        if (event.value.typeId() != QMetaType::QVariantMap) {
            qCWarning(lcCostLayers) << "left out unreadable entry" << event.key << ": not a map";
            continue;
        }
        try {
            CostLayer layer = CostLayerForm::codec.fromStored(event.value.toMap(), id);
            layers.productOf.insert(id, layer.productId);
            layers.byProduct[layer.productId].append(std::move(layer));
        } catch (const std::exception &e) {
            qCWarning(lcCostLayers) << "left out unreadable entry" << event.key << ":" << e.what();
        }
    }
}

QList<CostLayer> CostLayerRepository::_getLocalLayersSorted(const QString &shopId, const QString &productId,
                                                            const SagaScope *saga) const
{
    QList<CostLayer> layers;
    QSet<QString> stagedIds;
    if (saga) {
        // A sale stages many layers: only this product's group is read.
        const QString prefix = shopId + u'_';
        const auto staged = saga->stagedGroup(kBox, keyOf(shopId, productId));
        for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
            const QString id = it.key().mid(prefix.size());
            stagedIds.insert(id);
            if (it.value() && it.value()->isValid())
                layers.append(CostLayer::fromMap(it.value()->toMap(), id));
        }
    }
    for (const CostLayer &layer : localLayersOf(shopId, productId)) {
        if (!(layer.id && stagedIds.contains(*layer.id)))
            layers.append(layer);
    }
    std::stable_sort(layers.begin(), layers.end(),
                     [](const CostLayer &a, const CostLayer &b) { return _compareLayersFifo(a, b) < 0; });
    return layers;
}

QCoro::Task<void> CostLayerRepository::refreshProduct(QString shopId, QString productId) const
{
    const CloudQuery first = CloudQuery::collection(_getCostLayersCollection(shopId, productId)).orderBy(u"createdAt");
    std::optional<DocumentSnapshot> last;
    for (;;) {
        CloudQuery page = first.limit(kCloudPage);
        if (last)
            page = page.startAfter(last->path(), last->data().value_or(QVariantMap()));
        // The page may have been read in the cloud before a change queued now got there, and
        // arrive after that change was sent and left the queue: a layer queued when the page was
        // asked for, or written here while it was on its way, keeps its local copy (the next
        // refresh brings the cloud's).
        QSet<QString> queued = delta_streams::queuedDocumentIds(localStorage(), collectionOf(productId));
        QHash<QString, CostLayer> before;
        for (const CostLayer &layer : localLayersOf(shopId, productId)) {
            if (layer.id)
                before.insert(*layer.id, layer);
        }
        const QuerySnapshot snapshot = co_await database().get(page);
        // Read again after the answer arrived: a change queued while the page was on its way counts.
        queued.unite(delta_streams::queuedDocumentIds(localStorage(), collectionOf(productId)));
        const QList<CostLayer> layers = delta_streams::readDocuments<CostLayer>(
            localStorage(), snapshot.docs(), [this](const DocumentSnapshot &doc) { return CostLayer::fromFirestore(doc, clock()); });
        for (const CostLayer &layer : layers) {
            const QString id = layer.id.value_or(QString());
            const QString key = keyOf(shopId, id);
            // The local copy is newer than the cloud's while its change waits to be sent.
            if (id.isEmpty() || queued.contains(id) || SagaScope::isStagedAnywhere(kBox, key))
                continue;
            const std::optional<CostLayer> now = InventoryLocalRecords(localStorage()).getCostLayer(shopId, id);
            if (now == layer)
                continue;
            const auto seen = before.constFind(id);
            if (now && (seen == before.cend() || !(*seen == *now)))
                continue;
            InventoryLocalRecords(localStorage()).saveCostLayer(shopId, layer);
        }
        if (snapshot.docs().size() < kCloudPage)
            break;
        last = snapshot.docs().last();
    }
}

QCoro::Task<void> CostLayerRepository::refreshInBackground(const CostLayerRepository *self, std::shared_ptr<bool> alive,
                                                           QString shopId, QString productId)
{
    try {
        if (co_await self->isOnlineQuick() && *alive)
            co_await self->refreshProduct(shopId, productId);
    } catch (const std::exception &e) {
        qCInfo(lcCostLayers) << "refresh of the layers of" << productId << "failed:" << e.what();
    }
}

CostLayerRepository::LayersRead CostLayerRepository::sortedLocalRead(const QString &shopId,
                                                                     const QString &productId) const
{
    LayersRead read;
    read.layers = _getLocalLayersSorted(shopId, productId);
    if (!m_watchedBox.expired())
        read.changesSeen = m_layerChanges;
    return read;
}

QCoro::Task<QList<CostLayer>> CostLayerRepository::getCostLayersForProduct(QString shopId, QString productId) const
{
    // A failed local read answers what the first read had: nothing.
    const std::optional<LayersRead> read = co_await readLayersOfProduct(shopId, productId);
    QList<CostLayer> layers;
    if (read)
        layers = read->layers;
    co_return layers;
}

QCoro::Task<std::optional<CostLayerRepository::LayersRead>> CostLayerRepository::readLayersOfProduct(
    QString shopId, QString productId) const
{
    std::optional<LayersRead> local;
    try {
        local = sortedLocalRead(shopId, productId);
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "local layers of" << productId << "unreadable:" << e.what();
    }
    if (local && !local->layers.isEmpty()) {
        startDetached(refreshInBackground(this, m_alive, shopId, productId), u"cost layer refresh"_s);
        co_return local;
    }
    try {
        if (!co_await isOnlineQuick())
            co_return local;
        co_await withDeadline<void>(clock(), kFirstReadLimit, refreshProduct(shopId, productId),
                                    u"cost layers of "_s + productId);
    } catch (const std::exception &e) {
        qCInfo(lcCostLayers) << "first read of the layers of" << productId << "failed:" << e.what();
    }
    try {
        std::optional<LayersRead> again = sortedLocalRead(shopId, productId);
        co_return again;
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "local layers of" << productId << "unreadable:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<QList<CostLayer>> CostLayerRepository::getAllCostLayers(QString shopId) const
{
    QList<CostLayer> local;
    try {
        local = InventoryLocalRecords(localStorage()).getAllCostLayers(shopId);
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "local layers of" << shopId << "unreadable:" << e.what();
    }
    try {
        const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(
            clock(), kShopReadLimit,
            database().get(CloudQuery::collectionGroup(kBox).where(u"shopId", FilterOp::Equal, shopId)),
            u"cost layers of the shop"_s);
        QList<CostLayer> merged;
        QHash<QString, qsizetype> position;
        QList<CostLayer> idless;
        for (const CostLayer &layer : std::as_const(local)) {
            if (!layer.id || layer.id->isEmpty()) {
                idless.append(layer);
                continue;
            }
            if (const auto at = position.constFind(*layer.id); at != position.cend()) {
                merged[*at] = layer;
                continue;
            }
            position.insert(*layer.id, merged.size());
            merged.append(layer);
        }
        QHash<QString, QSet<QString>> queuedByProduct;
        int cloudCount = 0;
        for (const DocumentSnapshot &doc : snapshot.docs()) {
            const CostLayer layer = CostLayer::fromFirestore(doc, clock());
            ++cloudCount;
            const auto at = position.constFind(doc.id());
            if (at == position.cend()) {
                position.insert(doc.id(), merged.size());
                merged.append(layer);
                continue;
            }
            auto queued = queuedByProduct.find(layer.productId);
            if (queued == queuedByProduct.end())
                queued = queuedByProduct.insert(
                    layer.productId, delta_streams::queuedDocumentIds(localStorage(), collectionOf(layer.productId)));
            if (queued->contains(doc.id()) || SagaScope::isStagedAnywhere(kBox, keyOf(shopId, doc.id())))
                continue;
            merged[*at] = layer;
        }
        merged += idless;
        qCInfo(lcCostLayers) << "all layers of" << shopId << ": result" << merged.size() << "local" << local.size()
                             << "cloud" << cloudCount;
        co_return merged;
    } catch (const std::exception &e) {
        qCInfo(lcCostLayers) << "cloud layers of" << shopId << "unavailable, answering locally:" << e.what();
        co_return local;
    }
}

QCoro::Task<QList<CostLayer>> CostLayerRepository::getUsdCostLayers(QString shopId) const
{
    try {
        QList<CostLayer> usd;
        for (const CostLayer &layer : co_await getAllCostLayers(shopId)) {
            if (layer.isPurchasedInUsd())
                usd.append(layer);
        }
        co_return usd;
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "dollar layers of" << shopId << "unreadable:" << e.what();
        co_return QList<CostLayer>();
    }
}

// ---- writes ----

void CostLayerRepository::stageOrWrite(SagaScope *saga, SyncOperation operation, const QString &shopId,
                                       const QString &collection, const QString &docId, const QVariantMap &data,
                                       const std::function<void()> &localWrite,
                                       const QList<SagaScope::StagedEntry> &staged) const
{
    if (saga)
        saga->write(operation, shopId, collection, docId, data, localWrite, {}, staged);
    else
        localFirstWrite(collection, data, docId, operation, localWrite, shopId);
}

void CostLayerRepository::createCostLayerLocally(const QString &shopId, CostLayer layer, SagaScope *saga) const
{
    const QString id = m_ids.generateCostLayerId();
    layer.id = id;
    stageOrWrite(saga, SyncOperation::add, shopId, collectionOf(layer.productId), id, layer.toFirestore(),
                 [this, shopId, layer] { InventoryLocalRecords(localStorage()).saveCostLayer(shopId, layer); },
                 {{kBox, keyOf(shopId, id), layer.toMap(), keyOf(shopId, layer.productId)}});
}

void CostLayerRepository::updateCostLayer(const QString &shopId, const CostLayer &layer, SagaScope *saga) const
{
    if (!layer.id)
        throw AppError(u"Cost layer ID cannot be null for an update."_s);
    const QString id = *layer.id;
    const QString key = keyOf(shopId, id);
    // What the saga will leave stored, so the staged view keeps the remaining quantity too.
    std::optional<CostLayer> stored;
    if (saga) {
        const QVariant entry = saga->read(kBox, key);
        if (entry.isValid())
            stored = CostLayer::fromMap(entry.toMap(), id);
    } else {
        stored = InventoryLocalRecords(localStorage()).getCostLayer(shopId, id);
    }
    CostLayer staged = layer;
    if (stored)
        staged.remainingQuantity = stored->remainingQuantity;
    QVariantMap data = layer.toFirestore();
    data.remove(u"remainingQuantity"_s);
    stageOrWrite(
        saga, SyncOperation::update, shopId, collectionOf(layer.productId), id, data,
        [this, shopId, layer, id] {
            // Taken at the write itself: a sale that consumed the layer meanwhile stays consumed.
            CostLayer kept = layer;
            if (const std::optional<CostLayer> current = InventoryLocalRecords(localStorage()).getCostLayer(shopId, id))
                kept.remainingQuantity = current->remainingQuantity;
            InventoryLocalRecords(localStorage()).saveCostLayer(shopId, kept);
        },
        {{kBox, key, staged.toMap(), keyOf(shopId, layer.productId)}});
}

void CostLayerRepository::updateCostLayers(const QString &shopId, const QList<CostLayer> &layers, SagaScope *saga) const
{
    if (saga) {
        for (const CostLayer &layer : layers) {
            if (layer.id)
                updateCostLayer(shopId, layer, saga);
        }
        return;
    }
    SagaScope own = beginSaga(u"cost_layers_update_"_s + m_ids.generateCostLayerId());
    updateCostLayers(shopId, layers, &own);
    own.commit();
}

std::optional<Product> CostLayerRepository::productInSaga(const QString &shopId, const QString &productId,
                                                         const SagaScope *saga) const
{
    const QString key = keyOf(shopId, productId);
    if (saga && saga->isStaged(kProductsBox, key)) {
        const QVariant entry = saga->read(kProductsBox, key);
        if (!entry.isValid())
            return std::nullopt;
        return Product::fromMap(entry.toMap(), productId);
    }
    return ProductLocalRecords(localStorage()).getProduct(shopId, productId);
}

void CostLayerRepository::recomputeProductExpiryFromLayers(const QString &shopId, const QString &productId,
                                                           SagaScope *saga) const
{
    QList<CostLayer> layers;
    try {
        layers = _getLocalLayersSorted(shopId, productId, saga);
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "expiry of" << productId << "not derived from its layers:" << e.what();
        return;
    }
    recomputeProductExpiry(shopId, productId, saga, layers);
}

void CostLayerRepository::recomputeProductExpiry(const QString &shopId, const QString &productId, SagaScope *saga,
                                                 const QList<CostLayer> &layers) const
{
    try {
        const std::optional<Timestamp> earliest = earliestActiveExpiry(layers);
        if (!earliest)
            return;
        const std::optional<Product> product = productInSaga(shopId, productId, saga);
        if (!product || product->expiryDate == earliest)
            return;
        const Timestamp now = clock().now();
        const QVariantMap data{{u"expiryDate"_s, QVariant::fromValue(*earliest)}, {u"updatedAt"_s, serverTime()}};
        const auto edit = [earliest, now](Product &p) {
            p.expiryDate = earliest;
            p.updatedAt = now;
        };
        if (saga) {
            saga->writeChange(SyncOperation::update, shopId, kProductsCollection, productId, data,
                              productChange(localStorage(), clock(), shopId, productId, edit));
            return;
        }
        Product updated = *product;
        edit(updated);
        localFirstWrite(kProductsCollection, data, productId, SyncOperation::update,
                        [this, shopId, updated] { ProductLocalRecords(localStorage()).saveProduct(shopId, updated); }, shopId);
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "expiry of" << productId << "not derived from its layers:" << e.what();
    }
}

// ---- cost of goods ----

QCoro::Task<FifoConsumptionResult> CostLayerRepository::calculateCostOfGoodsSoldWithValidation(
    QString productId, QString shopId, std::optional<QString> variantId, double quantity) const
{
    try {
        const QList<CostLayer> layers = co_await getCostLayersForProduct(shopId, productId);
        bool fefo = false;
        try {
            const std::optional<Product> product = ProductLocalRecords(localStorage()).getProduct(shopId, productId);
            fefo = product && product->useFEFO;
        } catch (const std::exception &e) {
            qCInfo(lcCostLayers) << "order of" << productId << "falls back to first in, first out:" << e.what();
        }
        // The same selection as the sale's consumption, so the recorded cost is the cost taken.
        const QList<CostLayer> selected =
            orderLayersForSale(orderedSelection(layers, _variantKey(variantId), fefo), clock().now());

        FifoConsumptionResult result;
        double need = quantity;
        for (const CostLayer &layer : std::as_const(selected)) {
            if (need <= 0)
                break;
            if (layer.remainingQuantity < 1)
                continue;
            const double take = need > layer.remainingQuantity ? layer.remainingQuantity : need;
            result.consumedLayers.append({take, layer.costInPrimaryCurrency});
            need -= take;
            result.totalCost += take * layer.costInPrimaryCurrency;
        }
        if (need > 0)
            result.validationMessages.append(u"Insufficient inventory: "_s + QString::number(need, 'f', 2) +
                                             u" units short for product "_s + productId);
        const double consumed = quantity - need;
        if (std::abs(consumed - quantity) > 0.001)
            result.validationMessages.append(u"Consumption mismatch: requested "_s + QString::number(quantity, 'f', 3) +
                                             u", consumed "_s + QString::number(consumed, 'f', 3) + u" for product "_s +
                                             productId);
        const auto zeroCost = std::count_if(result.consumedLayers.cbegin(), result.consumedLayers.cend(),
                                            [](const ConsumedLayerDetail &d) { return !(d.unitCost > 0); });
        if (zeroCost > 0)
            result.validationMessages.append(u"Zero-cost layers detected: "_s + QString::number(zeroCost) +
                                             u" layers with no cost for product "_s + productId);
        result.fullyConsumed = need == 0;
        result.shortfall = need;
        result.hasValidationErrors = !result.validationMessages.isEmpty();
        co_return result;
    } catch (const std::exception &e) {
        qCWarning(lcCostLayers) << "cost of goods of" << productId << "failed:" << e.what();
        FifoConsumptionResult failed;
        failed.shortfall = quantity;
        failed.hasValidationErrors = true;
        failed.validationMessages = {u"صار خطأ — حاول مرة ثانية"_s};
        co_return failed;
    }
}

const Provider<CostLayerRepository> costLayerRepositoryProvider{
    "costLayerRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<CostLayerRepository>(*c.read(firestoreProvider), *c.read(localStorageServiceProvider),
                                                     *c.read(syncServiceProvider), c.read(firebaseAuthProvider).get(),
                                                     *c.read(unifiedArabicIdGeneratorProvider),
                                                     c.read(consumedCostLayerRepositoryProvider), RepositoryEnvironment{},
                                                     c.read(stockLockProvider));
    }};

} // namespace norvale
